/*
 * Builds the main menu from four dialogs of one layout and runs them as one. The main dialog loads
 * the menu buttons itself and holds the medal part and two boards as members, giving the bottom
 * board the opposite offset of the top one. In each frame its OnDraw runs the parts' own Process.
 * ForwardClicks then turns a part's result 1 and its recorded control into the main dialog's
 * OnClick, so a click on any part becomes one EMainDialogResult. The show and hide helpers keep
 * the parts' slides in step, and the title help dialog shows whatever page number its caller
 * passes.
 */
#include "menu/menu_main.h"

#include "engine/base/engine_helpers.h"
#include "engine/base/engine_log.h"
#include "engine/base/engine_xml.h"
#include "engine/text/engine_langtext.h"
#include "gui/gui_controls.h"
#include "gui/gui_fittext.h"

#include <algorithm>
#include <exception>

namespace {

// The boards slide at 5 pixels a frame; the medal comes in at 2.
constexpr float kBoardSpeed = 5.0f;
// Load and Show use this entry speed; Hide switches to kMedalOutSpeed, so the medal leaves two and
// a half times faster than it arrives.
constexpr float kMedalInSpeed = 2.0f;
constexpr float kMedalOutSpeed = 5.0f;
// How far above (top board, medal) or below (bottom board) their places the parts wait.
constexpr float kPartDistance = 200.0f;

} // namespace

CXMLNode MenuDialogsChild(const CXMLNode& root, const char* name)
{
    // An invalid root is never queried and gives an empty node. Either way the empty node goes
    // back to the caller, whose Load decides what to do with it; this function only logs.
    const CXMLNode node = root.IsValid() ? root.SelectSingleNode(name) : CXMLNode();
    if (!node.IsValid()) GetLog().Error("Error: the menu dialogs have no %s node.", name);
    return node;
}

// ---------------------------------------------------------------------------------------------
// CMenuDialog

bool CMenuDialog::Load(const CXMLNode& node)
{
    // The base load's outcome is kept and returned unchanged; indicators that fail to load below
    // never affect it.
    const bool loaded = CSlideableBaseDialog::Load(node);
    // These are default slide points at board speed. CMainDialog::Load replaces them right after
    // loading each board.
    CSlideableBaseDialog::SetSlide(0.0f, 0.0f, 0.0f, 100.0f, kBoardSpeed);
    SetSounds("panel_up", "panel_down");
    // The soft check flags a second load without a clear. The clear then makes any reload start
    // empty, so indicators are never listed twice.
    VERIFY_SOFT(_indicators.empty());
    _indicators.clear();
    if (node.IsValid()) {
        const CXMLNodeList list = node.SelectNodes("Indicators/Indicator");
        for (int i = 0; i < list.GetLength(); ++i) {
            // Each indicator is fully loaded before it is pushed, so a throwing Load leaves no
            // half-read entry in the list.
            auto indicator = std::make_shared<CGameIndicator>();
            try {
                indicator->Load(list.GetItem(i));
            } catch (const std::exception& e) {
                // A board shows the indicators it can; the one that cannot be read is left out.
                GetLog().Error("Error: indicator %d of the menu board skipped (%s).", i, e.what());
                continue;
            }
            _indicators.push_back(indicator);
        }
    }
    _clicked = nullptr;
    return loaded;
}

void CMenuDialog::SetSlide(float away_x, float away_y, float rest_x, float rest_y)
{
    CSlideableBaseDialog::SetSlide(away_x, away_y, rest_x, rest_y, kBoardSpeed);
}

void CMenuDialog::OnClick(CBaseControl* control)
{
    // Clicks on a hidden or moving board are dropped. The result 1 set here is read and reset to 0
    // by the owner's ForwardClicks.
    if (!IsShown()) return;
    _clicked = control;
    SetResult(1);
}

void CMenuDialog::OnDraw()
{
    for (const auto& indicator : _indicators) indicator->Draw();
}

void CMenuDialog::ClearControls()
{
    // The raw pointer to a clicked control is dropped before the base clears the controls it could
    // point to.
    _clicked = nullptr;
    CSlideableBaseDialog::ClearControls();
    _indicators.clear();
}

// ---------------------------------------------------------------------------------------------
// CVictoryDialog

bool CVictoryDialog::Load(const CXMLNode& node)
{
    const bool loaded = CSlideableBaseDialog::Load(node);
    // The medal's first entry uses the slow speed of 2 pixels a frame.
    SetSlide(0.0f, 0.0f, 0.0f, kPartDistance, kMedalInSpeed);
    SetSounds("panel_up", "panel_down");
    _clicked = nullptr;
    return loaded;
}

void CVictoryDialog::OnClick(CBaseControl* control)
{
    if (!IsShown()) return;
    _clicked = control;
    SetResult(1);
}

void CVictoryDialog::Show()
{
    // Only a medal that is fully out gets the slow entry speed back. A medal still visible, for
    // example halfway out, keeps the out speed of 5 and returns at that speed.
    if (!IsVisible()) SetSlide(0.0f, 0.0f, 0.0f, kPartDistance, kMedalInSpeed);
    CSlideableBaseDialog::Show();
}

void CVictoryDialog::Hide()
{
    // Only a medal standing in place switches to the fast out speed. A medal still coming in
    // leaves at whatever speed it has, which is why the owner first completes its entry.
    if (IsShown()) SetSlide(0.0f, 0.0f, 0.0f, kPartDistance, kMedalOutSpeed);
    CSlideableBaseDialog::Hide();
}

// ---------------------------------------------------------------------------------------------
// CMainDialog

bool CMainDialog::Load(const CXMLNode& root)
{
    // The icon is released first, so that if the lookup below fails it stays empty instead of
    // holding a control of the old layout.
    _user_icon.reset();
    // All four parts are loaded even if one fails; their results are only combined at the end, so
    // a missing node costs just that part.
    const bool main = CBaseDialog::Load(MenuDialogsChild(root, "MenuMainDialog"));
    const bool best = _best_city.Load(MenuDialogsChild(root, "BestCityDialog"));
    const bool top = _top.Load(MenuDialogsChild(root, "MenuMainTopDialog"));
    _top.SetSlide(0.0f, 0.0f, 0.0f, kPartDistance);
    const bool bottom = _bottom.Load(MenuDialogsChild(root, "MenuMainBottomDialog"));
    _bottom.SetSlide(0.0f, 0.0f, 0.0f, -kPartDistance);
    // Only a CMenuImage is accepted. A control of another type under this id gives null, which
    // IsUserIconHovered treats as not hovered.
    _user_icon = std::dynamic_pointer_cast<CMenuImage>(FindControl("ID_USER_ICON"));
    return main && best && top && bottom;
}

void CMainDialog::OnClick(CBaseControl* control)
{
    // Ids not listed here leave the result unchanged. Both medal buttons give the same result, and
    // ShowMedal makes only one of them visible.
    const std::string id = IdOf(control);
    if (id == "ID_START") SetResult(mdrStart);
    else if (id == "ID_OPTIONS") SetResult(mdrOptions);
    else if (id == "ID_EXIT") SetResult(mdrExit);
    else if (id == "ID_SELECT_PROFILE") SetResult(mdrProfile);
    else if (id == "ID_RELAX") SetResult(mdrRelax);
    else if (id == "ID_SILVER" || id == "ID_GOLD") SetResult(mdrBestCity);
}

// A medal that is still visible keeps running after the player loses the best city, so it can
// finish sliding out.
bool CMainDialog::BestCityActive() const { return _has_best_city || _best_city.IsVisible(); }

void CMainDialog::OnDraw()
{
    // The parts are run by the main dialog's frame: each one's own input, move and drawing.
    if (BestCityActive()) _best_city.Process();
    _top.Process();
    _bottom.Process();
    // Clicks are also forwarded from OnProcessInput, so a click recorded in either phase becomes
    // the result in the same frame.
    ForwardClicks();
}

void CMainDialog::OnProcessInput() { ForwardClicks(); }

void CMainDialog::ForwardClicks()
{
    // A click a part recorded in its frame reaches the menu as the main dialog's result for that
    // control, in the same frame.
    CSlideableBaseDialog* parts[] = {&_best_city, &_top, &_bottom};
    for (CSlideableBaseDialog* part : parts) {
        if (part == &_best_city && !BestCityActive()) continue;
        // The result is reset before OnClick, so the second forwarding pass in the frame does not
        // repeat the click. When two parts clicked in one frame, the later part in the array sets
        // the final result.
        if (part->GetResult() != 1) continue;
        part->SetResult(0);
        CBaseControl* clicked = part == &_best_city ? _best_city.GetClickedControl()
                                                    : static_cast<CMenuDialog*>(part)->GetClickedControl();
        OnClick(clicked);
    }
}

void CMainDialog::ClearControls()
{
    _user_icon.reset();
    CBaseDialog::ClearControls();
    _best_city.ClearControls();
    _top.ClearControls();
    _bottom.ClearControls();
}

void CMainDialog::SetModal(bool modal)
{
    CBaseDialog::SetModal(modal);
    // The medal takes clicks only for a player with a best city, so a medal sliding out after a
    // player change stays inert.
    _best_city.SetModal(modal && _has_best_city);
    _top.SetModal(modal);
    _bottom.SetModal(modal);
}

void CMainDialog::OnProcessed()
{
    // The parts queue their own slide sounds in their frames (run from OnDraw).
}

bool CMainDialog::IsMouseOver() const
{
    // While any part is still moving this reports false, so the scene keeps the city's hover on.
    // The medal part is not counted.
    if (!AreAllPartsShown()) return false;
    return CBaseDialog::IsMouseOver() || _top.IsMouseOver() || _bottom.IsMouseOver();
}

void CMainDialog::ShowBestCityPart()
{
    if (_has_best_city) {
        _best_city.Show();
        return;
    }
    // A medal still coming in (the player changed meanwhile) would otherwise arrive and stay.
    if (_best_city.GetState() & dsOpening) _best_city.ShowImmediately();
    _best_city.Hide();
}

void CMainDialog::ShowAll()
{
    Show();
    ShowBestCityPart();
    _top.Show();
    _bottom.Show();
}

void CMainDialog::ShowAllImmediately()
{
    ShowImmediately();
    ShowBestCityPart();
    _top.ShowImmediately();
    _bottom.ShowImmediately();
}

void CMainDialog::HideParts()
{
    // The same completion as in ShowBestCityPart, so the medal leaves at the out speed.
    if (_best_city.GetState() & dsOpening) _best_city.ShowImmediately();
    _best_city.Hide();
    _top.Hide();
    _bottom.Hide();
}

void CMainDialog::HideAllImmediately()
{
    Hide();
    _best_city.HideImmediately();
    _top.HideImmediately();
    _bottom.HideImmediately();
}

bool CMainDialog::AreAllPartsShown() const { return IsShown() && _top.IsShown() && _bottom.IsShown(); }

bool CMainDialog::IsUserIconHovered() const { return AreAllPartsShown() && _user_icon && _user_icon->IsMouseOver(); }

void CMainDialog::ShowProfileName(const std::string& name)
{
    auto button = std::dynamic_pointer_cast<CMenuButton>(FindControl("ID_SELECT_PROFILE"));
    // Without the button or its caption, no name is shown.
    if (!button || !button->HasCaption()) return;
    // A name of any length (the profiles file may hold one no edit would take) stays on the button,
    // inside its rim.
    constexpr float kRim = 16.0f;
    CStaticLabel& caption = button->GetCaption();
    caption.SetParam(name);
    // The text style's height is the starting size. The label is fitted to the button width minus
    // 16 on each side; for example, a 200-wide button leaves 168.
    FitLabelToWidth(caption, CTextKeeper::Instance().GetLabel(caption.GetLabel().alias).style.height,
                    button->GetWidth() - 2.0f * kRim);
}

void CMainDialog::ShowMedal(int value)
{
    // Only the flag is cleared here. Hiding the medal is left to ShowBestCityPart, and the
    // buttons' visibility stays as it was.
    if (value == kMedalNone) {
        _has_best_city = false;
        return;
    }
    // Any other value changes neither the flag nor the buttons.
    if (value != kMedalSilver && value != kMedalGold) return;
    const auto silver = _best_city.GetControl<CMenuButton>("ID_SILVER");
    const auto gold = _best_city.GetControl<CMenuButton>("ID_GOLD");
    _has_best_city = true;
    // Exactly one of the two medal buttons is visible afterwards.
    silver->SetVisible(value == kMedalSilver);
    gold->SetVisible(value == kMedalGold);
}

// ---------------------------------------------------------------------------------------------
// CUserTitleHelpDialog

void CUserTitleHelpDialog::ShowPage(int page)
{
    // The scene passes 0 on every frame in which the help should be closed.
    if (page <= 0) {
        HideImmediately();
        return;
    }
    auto pages = std::dynamic_pointer_cast<CMenuPageControl>(FindControl("ID_PAGES"));
    if (!pages) return;
    const int count = int(pages->GetPages().size());
    // The page is clamped to the last one; for example, page 7 with 5 pages shows page 4. With no
    // pages the page is left as it is, but the dialog is still shown.
    if (count > 0) pages->SetPage(size_t(std::min(page, count - 1)));
    // PostFrame calls this every frame, so the dialog is only shown when it is not already shown.
    if (!IsShown()) ShowImmediately();
}
