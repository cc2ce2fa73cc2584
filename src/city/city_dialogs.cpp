/*
 * Implements the city screen's panels. The shop pages its items through a fixed set of slots, each
 * with an image, a hover mark and three buy buttons, one of which shows per item state. Hovering a
 * mark shows the item's help page and price and makes the top panel blink the short resources. The
 * epoch panels start a ring animation and sound on their first processed frame after showing. The
 * warning and game-won dialogs turn button ids into results. The relax dialog fades its owner and
 * message labels in and out one after the other. Every control is looked up by id, and a missing
 * one is skipped.
 */
#include "city/city_dialogs.h"

#include "engine/base/engine_log.h"
#include "engine/base/engine_registry.h"
#include "engine/base/engine_xml.h"
#include "engine/core/engine_input.h"
#include "engine/core/engine_scene.h"
#include "engine/sound/engine_soundqueue.h"
#include "game/game_panels.h"
#include "gui/gui_controls.h"
#include "player/player_prices.h"
#include "player/player_resources.h"
#include "player/player_user.h"
#include "settings/main_userfiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <initializer_list>

namespace {

// The slot number is appended in decimal: prefix "ID_MARK_" and slot 3 give "ID_MARK_3".
std::string SlotId(const char* prefix, unsigned slot) { return prefix + std::to_string(slot); }

template <class T>
std::shared_ptr<T> Find(const CBaseDialog& dialog, const std::string& id)
{
    // Null both when no control has the id and when the control found is not a T.
    return std::dynamic_pointer_cast<T>(dialog.FindControl(id));
}

// Logs each id that the dialog lacks or holds as another kind of control. The dialog works without
// them: every use looks the control up again and skips a missing one.
template <class T>
void ReportMissing(const CBaseDialog& dialog, const char* name, const std::vector<std::string>& ids)
{
    for (const std::string& id : ids) {
        if (Find<T>(dialog, id)) continue;
        if (dialog.FindControl(id)) GetLog().Error("Error: control '%s' has different type!", id.c_str());
        else GetLog().Error("Error: control '%s' not found in dialog %s!", id.c_str(), name);
    }
}

void SetVisible(const CBaseDialog& dialog, const std::string& id, bool visible)
{
    if (const CBaseControlPtr control = dialog.FindControl(id)) control->SetVisible(visible);
}

void SetEnabled(const CBaseDialog& dialog, const std::string& id, bool enabled)
{
    if (const CBaseControlPtr control = dialog.FindControl(id)) control->SetEnabled(enabled);
}

// A bool of the run's registry; false when the name was never registered or holds another type.
bool RegistryFlag(const char* name)
{
    try {
        return GetGlobalVars().GetBool(name);
    } catch (const std::exception&) {
        return false;
    }
}

// The shop's buttons that turn the pages of items.
const char* const kItemsBack = "ID_SHOP_LEFT";
const char* const kItemsForward = "ID_SHOP_RIGHT";

} // namespace

// ---------------------------------------------------------------------------------------------
// CShopPanel

bool CShopPanel::Load(const CXMLNode& node)
{
    // Cleared before the base load so nothing from an earlier layout is kept: the label pointers
    // point into its controls.
    _money = _staff = _food = nullptr;
    _hovered_mark.clear();
    const bool loaded = CSlideableBaseDialog::Load(node);
    // It rises from 70 pixels below its place.
    SetSlide(0.0f, 0.0f, 0.0f, -70.0f, 2.0f);
    // Slide and sounds are set before the failure check, so they hold whether or not the node
    // loaded.
    SetSounds("panel_up", "panel_down");
    if (!loaded) {
        GetLog().Error("Error: the dialogs have no ShopDialog node.");
        return false;
    }
    // Each slot expects an image and a mark, plus three buy buttons of which FillSlots shows at
    // most one.
    std::vector<std::string> images, buttons;
    for (unsigned i = 0; i < kSlots; ++i) {
        images.push_back(SlotId("ID_IMAGE_", i));
        images.push_back(SlotId("ID_MARK_", i));
        for (const char* prefix : {"ID_BUY_R_", "ID_BUY_G_", "ID_BUY_B_"}) buttons.push_back(SlotId(prefix, i));
    }
    buttons.insert(buttons.end(), {"ID_CONTINUE", "ID_FINISH_GAME", kItemsBack, kItemsForward});
    ReportMissing<CMenuImage>(*this, "ShopDialog", images);
    ReportMissing<CMenuButton>(*this, "ShopDialog", buttons);
    ReportMissing<CMenuPageControl>(*this, "ShopDialog", {"ID_PAGES"});
    // The slots are filled right away from whatever items are already held.
    FillSlots();
    return true;
}

void CShopPanel::ClearControls()
{
    // The price label pointers point into controls the base class is about to discard, so they are
    // dropped first.
    _money = _staff = _food = nullptr;
    _hovered_mark.clear();
    CSlideableBaseDialog::ClearControls();
}

int CShopPanel::GetItemPageCount() const
{
    // Ceiling division with a floor of one page. With kSlots of 4, 9 items give (9 + 3) / 4 = 3
    // pages, and no items still give 1, so page clamps never get an upper bound below zero.
    return std::max<int>(1, int((_items.size() + kSlots - 1) / kSlots));
}

void CShopPanel::SetItems(const std::vector<ShopItem>& items)
{
    _items = items;
    // The current page is kept while it exists; otherwise the view moves to the last page of the
    // new list.
    _item_page = std::clamp(_item_page, 0, GetItemPageCount() - 1);
    FillSlots();
}

void CShopPanel::ShowItemPage(int page)
{
    // An out-of-range request, such as -1 from the back button on page 0, lands on the nearest
    // page.
    _item_page = std::clamp(page, 0, GetItemPageCount() - 1);
    FillSlots();
}

void CShopPanel::FillSlots()
{
    // The slots change under the pointer: a mark of a bought item is hidden and gets no leave, so
    // the blink stops here, and each mark notices the pointer again for the item it now stands for.
    if (_top_panel && !_hovered_mark.empty()) _top_panel->StopBlink();
    _hovered_mark.clear();
    for (unsigned i = 0; i < kSlots; ++i)
        if (const CBaseControlPtr mark = FindControl(SlotId("ID_MARK_", i))) mark->CancelInput();
    const size_t first = size_t(_item_page) * kSlots;
    // Items on this page: with kSlots of 4 and 10 items, page 2 gives first 8 and _shown 2. A page
    // past the end gives 0.
    _shown = unsigned(std::min<size_t>(kSlots, _items.size() > first ? _items.size() - first : 0));
    for (unsigned i = 0; i < kSlots; ++i) {
        const bool used = i < _shown;
        ShopItem* item = used ? &_items[first + i] : nullptr;
        if (const auto image = Find<CMenuImage>(*this, SlotId("ID_IMAGE_", i))) {
            if (item) {
                // The catalogue's icon fills the slot's picture.
                GraphicsDesc icon = item->description.icon;
                // Only the descriptor's size changes, to the image control's own, so the icon
                // fills the slot.
                icon.width = int(image->GetWidth());
                icon.height = int(image->GetHeight());
                image->SetImage(icon);
            }
            image->SetVisible(used);
        }
        // -1 stands for no item and picks no buy button.
        const int state = item ? item->state : -1;
        const std::pair<const char*, int> buttons[] = {
            {"ID_BUY_R_", sisAffordable}, {"ID_BUY_G_", sisBought}, {"ID_BUY_B_", sisTooExpensive}};
        // Recomputed on each fill. It stays empty when the matching button is absent from the
        // layout, and OnClick then ignores the slot.
        if (item) item->button_id.clear();
        for (const auto& [prefix, shows_for] : buttons) {
            const std::string id = SlotId(prefix, i);
            const bool visible = state == shows_for;
            SetVisible(*this, id, visible);
            if (visible && FindControl(id)) item->button_id = id;
        }
        // A slot without an item keeps nothing of the previous offer.
        SetVisible(*this, SlotId("ID_MARK_", i), item && state != sisBought);
    }
    // The page buttons show only when there is more than one page, and each is disabled at its own
    // end.
    const bool paged = GetItemPageCount() > 1;
    SetVisible(*this, kItemsBack, paged);
    SetVisible(*this, kItemsForward, paged);
    SetEnabled(*this, kItemsBack, _item_page > 0);
    SetEnabled(*this, kItemsForward, _item_page + 1 < GetItemPageCount());
    // After the slots change, the help pages go back to page 0 and the price labels are cleared.
    ResetPage();
}

int CShopPanel::SlotOf(const CBaseControl* control, const char* prefix) const
{
    if (!control) return -1;
    // Only shown slots are searched, so a control of an empty slot or one outside the slots yields
    // -1.
    for (unsigned i = 0; i < _shown; ++i)
        if (control->GetId() == SlotId(prefix, i)) return int(i);
    return -1;
}

void CShopPanel::OnClick(CBaseControl* control)
{
    if (!IsShown() || !control) return;
    const std::string id = control->GetId();
    // The clicked id is compared with each shown item's recorded button. Only an affordable item
    // sets the selection, stored as an index into all of _items, not into the page.
    const size_t first = size_t(_item_page) * kSlots;
    for (unsigned i = 0; i < _shown; ++i) {
        const ShopItem& item = _items[first + i];
        if (item.state == sisAffordable && !item.button_id.empty() && item.button_id == id) {
            _selected = unsigned(first + i);
            SetResult(srBuy);
            return;
        }
    }
    // Both end buttons give the same result; OnShow shows only one of them.
    if (id == "ID_CONTINUE" || id == "ID_FINISH_GAME") SetResult(srContinue);
    else if (id == kItemsBack) ShowItemPage(_item_page - 1);
    else if (id == kItemsForward) ShowItemPage(_item_page + 1);
}

void CShopPanel::OnMouseEnter(CBaseControl* control)
{
    if (!IsShown()) return;
    const int slot = SlotOf(control, "ID_MARK_");
    if (slot < 0) return;
    // slot is below _shown, so the index lies inside _items.
    const ShopItem& item = _items[size_t(_item_page) * kSlots + size_t(slot)];
    _hovered_mark = control->GetId();
    // A bought item shows no help page, but its price is still shown.
    if (!item.bought) ShowPage(item.description.help_page);
    else ResetPage();
    ShowPrice(item);
}

void CShopPanel::ShowPrice(const ShopItem& item)
{
    ResourceList price;
    try {
        // The price of the item's construction at level 0.
        price = GetConstructionRes().GetConstructionPrice(item.construct_id, 0);
    } catch (const std::exception&) {
        // Logged by the price table; the description shows without a price.
        return;
    }
    // Records which of money, staff and food the player lacks, for the top panel's blink. Other
    // types neither blink nor have a label.
    bool short_of[4] = {};
    for (const auto& [type, amount] : price) {
        const bool is_short = GetResources().GetAmount(type) < amount;
        if (type >= rtMoney && type <= rtFood) short_of[type] = is_short;
        if (CMenuLabel* label = GetPriceLabel(type)) {
            label->SetParam(CParamValue(int(amount)));
            label->GetLabel().SetColor(is_short ? kShortColor : kPriceColor);
        }
    }
    if (_top_panel) _top_panel->StartBlink(short_of[rtMoney], short_of[rtStaff], short_of[rtFood]);
}

void CShopPanel::OnMouseLeave(CBaseControl* control)
{
    // Only the mark entered last ends the hover: a late leave from a mark that was refilled since
    // then is ignored.
    if (!IsShown() || SlotOf(control, "ID_MARK_") < 0 || control->GetId() != _hovered_mark) return;
    _hovered_mark.clear();
    ResetPage();
    if (_top_panel) _top_panel->StopBlink();
}

CMenuLabel* CShopPanel::GetPriceLabel(int resource_type) const
{
    // The labels come from the help page ShowPage picked and are null on page 0.
    switch (resource_type) {
    case rtMoney: return _money;
    case rtStaff: return _staff;
    case rtFood: return _food;
    default: return nullptr;
    }
}

void CShopPanel::ShowPage(int page)
{
    const auto pages = Find<CMenuPageControl>(*this, "ID_PAGES");
    if (!pages || pages->GetPages().empty()) return;
    _page = std::clamp(page, 0, int(pages->GetPages().size()) - 1);
    pages->SetPage(size_t(_page));
    _money = _staff = _food = nullptr;
    // Page 0 holds no price labels. Other pages are searched for ID_MONEY, ID_STAFF and ID_FOOD,
    // each null when absent.
    if (_page == 0) return;
    const CBaseDialog& shown = *pages->GetPages()[size_t(_page)].page;
    _money = Find<CMenuLabel>(shown, "ID_MONEY").get();
    _staff = Find<CMenuLabel>(shown, "ID_STAFF").get();
    _food = Find<CMenuLabel>(shown, "ID_FOOD").get();
}

void CShopPanel::ResetPage()
{
    ShowPage(0);
    // Needed because ShowPage returns before clearing the labels when there is no page control or
    // it has no pages.
    _money = _staff = _food = nullptr;
}

void CShopPanel::OnShow(bool immediate)
{
    CSlideableBaseDialog::OnShow(immediate);
    // Read at each show. An unregistered flag counts as not the last level, so ID_CONTINUE shows.
    const bool last = RegistryFlag("is_last_level");
    SetVisible(*this, "ID_CONTINUE", !last);
    SetVisible(*this, "ID_FINISH_GAME", last);
}

void CShopPanel::OnHide(bool immediate)
{
    CSlideableBaseDialog::OnHide(immediate);
    // The blink is stopped only when a mark was hovered, as ShowPrice started it.
    if (_top_panel && !_hovered_mark.empty()) _top_panel->StopBlink();
    _hovered_mark.clear();
    ResetPage();
}

// ---------------------------------------------------------------------------------------------
// CEpochCompletePanel

bool CEpochCompletePanel::Load(const CXMLNode& node)
{
    const bool loaded = CSlideableBaseDialog::Load(node);
    // Reset before the failure check, so a failed load leaves no earlier sound or start.
    _started = false;
    _sound.clear();
    if (!loaded) {
        GetLog().Error("Error: the dialogs have no EpochCompleteDialog node.");
        return false;
    }
    const CXMLNode ring = node.SelectSingleNode("Ring");
    if (ring.IsValid()) {
        _ring.Load(ring);
    } else {
        GetLog().Error("Error: the epoch complete dialog has no Ring.");
        // A disabled ring is skipped by OnShow and OnDraw.
        _ring.SetEnabled(false);
    }
    _ring.SetHeldVisible(true);
    if (_ring.IsEnabled()) {
        // The ring waits at zero, stopped, until the first processed frame while shown.
        _ring.SetLastValue(0);
        _ring.Stop();
    }
    _sound = node.GetAttribute("sound");
    ReportMissing<CMenuButton>(*this, "EpochCompleteDialog", {"ID_OK"});
    ReportMissing<CMenuPageControl>(*this, "EpochCompleteDialog", {"ID_PAGES"});
    return true;
}

void CEpochCompletePanel::OnShow(bool immediate)
{
    CSlideableBaseDialog::OnShow(immediate);
    if (_ring.IsEnabled()) {
        _ring.SetLastValue(0);
        _ring.Stop();
    }
    // The next processed frame while shown starts the ring and the sound, once.
    _started = false;
}

void CEpochCompletePanel::OnProcessed()
{
    CSlideableBaseDialog::OnProcessed();
    if (!IsShown()) return;
    // The start happens here rather than in OnShow, on the first frame the panel processes while
    // shown.
    if (!_started) {
        _ring.Start(1);
        if (!_sound.empty()) g_SoundQueue.QueueSound(_sound);
        _started = true;
    }
    if (_ring.IsRunning()) _ring.Update();
}

void CEpochCompletePanel::OnDraw()
{
    if (_started && _ring.IsEnabled()) _ring.Draw();
}

void CEpochCompletePanel::SetEpochPage(int epoch)
{
    const auto pages = Find<CMenuPageControl>(*this, "ID_PAGES");
    if (!pages) return;
    const int count = int(pages->GetPages().size());
    // An epoch outside the pages falls back to page 0.
    pages->SetPage(size_t(epoch >= 0 && epoch < count ? epoch : 0));
}

namespace {

// "ID_OK" of the epoch complete, all epochs complete and game complete panels.
void OkHides(CSlideableBaseDialog& dialog, CBaseControl* control)
{
    if (!dialog.IsShown() || IdOf(control) != "ID_OK") return;
    // All three panels report the same erOk result.
    dialog.SetResult(CEpochCompletePanel::erOk);
    dialog.Hide();
}

} // namespace

void CEpochCompletePanel::OnClick(CBaseControl* control) { OkHides(*this, control); }
void CEpochAllCompletePanel::OnClick(CBaseControl* control) { OkHides(*this, control); }
void CGameCompleteDialog::OnClick(CBaseControl* control) { OkHides(*this, control); }

// ---------------------------------------------------------------------------------------------
// CWarningDialog, CGameWonDialog

void CWarningDialog::OnClick(CBaseControl* control)
{
    if (!IsShown()) return;
    const std::string id = IdOf(control);
    if (id == "ID_YES") {
        Hide();
        SetResult(wrYes);
    } else if (id == "ID_NO") {
        Hide();
        SetResult(wrNo);
    }
}

void CGameWonDialog::SetPage(int page)
{
    _page = page;
    const auto pages = Find<CMenuPageControl>(*this, "ID_PAGES");
    if (!pages) return;
    const int count = int(pages->GetPages().size());
    // With no pages, the min gives -1 and the max lifts it to 0, so _page is 0 and the page
    // control is left alone.
    _page = std::max(0, std::min(_page, count - 1));
    if (count > 0) pages->SetPage(size_t(_page));
    // With 3 pages on page 2, forward is disabled and backward enabled. With no pages, both are
    // disabled.
    SetEnabled(*this, "ID_FORWARD", _page < count - 1);
    SetEnabled(*this, "ID_BACKWARD", _page > 0);
}

void CGameWonDialog::OnShow(bool immediate)
{
    CSlideableBaseDialog::OnShow(immediate);
    _page = 0;
    SetPage(0);
}

void CGameWonDialog::OnClick(CBaseControl* control)
{
    if (!IsShown()) return;
    const std::string id = IdOf(control);
    if (id == "ID_EXIT") {
        Hide();
        SetResult(gwExit);
    } else if (id == "ID_CONTINUE") {
        Hide();
        SetResult(gwContinue);
    } else if (id == "ID_FORWARD") {
        SetPage(_page + 1);
    } else if (id == "ID_BACKWARD") {
        SetPage(_page - 1);
    }
}

// ---------------------------------------------------------------------------------------------
// CRelaxDialog

bool CRelaxDialog::Load(const CXMLNode& node)
{
    _current = nullptr;
    const bool loaded = CBaseDialog::Load(node);
    // Looked up even when the load fails; either may be null, and every use checks.
    _owner = Find<CMenuLabel>(*this, "ID_OWNER");
    _message = Find<CMenuLabel>(*this, "ID_MESSAGE");
    if (!loaded) return false;
    ReportMissing<CMenuLabel>(*this, "RelaxDialog", {"ID_OWNER", "ID_MESSAGE"});
    return true;
}

void CRelaxDialog::ClearControls()
{
    _current = nullptr;
    _owner.reset();
    _message.reset();
    CBaseDialog::ClearControls();
}

void CRelaxDialog::UpdateOwner(const CUser& user)
{
    if (!_owner) return;
    // The title goes in front of the name only when the title index is non-zero.
    const std::string line = user.GetTitleIndex() != 0 ? user.GetTitleText() + " " + user.GetName() : user.GetName();
    _owner->SetParam(CParamValue(line));
}

void CRelaxDialog::SetLabelAlpha(CMenuLabel* label, uint32_t alpha)
{
    if (!label) return;
    CStaticLabel& text = label->GetLabel();
    // The colour's RGB is kept and its top byte replaced: colour 0x80112233 with alpha 300 becomes
    // 0xFF112233.
    text.SetColor((text.GetColor() & 0x00FFFFFFu) | (std::min<uint32_t>(alpha, 255) << 24));
}

void CRelaxDialog::OnShow(bool immediate)
{
    (void)immediate;
    // The fade starts rising on the owner label after kHoldFrames, with both labels hidden.
    _phase = fpRising;
    _alpha = 0.0f;
    _step = 1.0f;
    _fading = true;
    _paused = false;
    _delay.Start(kHoldFrames);
    _current = _owner.get();
    SetLabelAlpha(_owner.get(), 0);
    SetLabelAlpha(_message.get(), 0);
}

void CRelaxDialog::OnHide(bool immediate)
{
    if (immediate) {
        // Gone at once: nothing is left to fade.
        _fading = false;
        _alpha = 0.0f;
        SetLabelAlpha(_owner.get(), 0);
        SetLabelAlpha(_message.get(), 0);
        return;
    }
    // Falling 10 per step closes quickly: from 200 it reaches 0 in 20 steps, after a one-frame
    // delay.
    _step = -10.0f;
    _phase = fpFalling;
    _fading = true;
    _paused = false;
    _delay.Start(1);
}

void CRelaxDialog::UpdateTransition()
{
    // Opening finishes at once. Closing waits until the fade has brought alpha down to 0.
    if (_state & dsOpening) FinishTransition();
    else if ((_state & dsClosing) && _alpha <= 0.0f) FinishTransition();
}

void CRelaxDialog::StepFade()
{
    if (!_fading) return;
    // While paused the delay does not count down, so the fade holds.
    if (!_paused) _delay.Tick();
    if (_delay.Done()) {
        _alpha += _step;
        // Rising by 1 per step reaches 255 after 255 steps. It is clamped there, held kHoldFrames,
        // and then falls by 1 per step.
        if (_phase == fpRising && _alpha >= 255.0f) {
            _alpha = 255.0f;
            _delay.Start(kHoldFrames);
            _phase = fpFalling;
            _step = -_step;
        } else if (_phase == fpFalling && _alpha <= 0.0f) {
            _alpha = 0.0f;
            // While closing, the next rise waits only one frame instead of the hold.
            _delay.Start((_state & dsClosing) ? 1 : kHoldFrames);
            _phase = fpRising;
            _step = -_step;
            SetLabelAlpha(_current, 0);
            // The labels alternate: the faded one is cleared, and the other becomes the one the
            // fade writes to.
            _current = _current == _owner.get() ? _message.get() : _owner.get();
        }
    }
    // Written on every call, even while waiting, so the current label always carries the current
    // alpha.
    SetLabelAlpha(_current, uint32_t(std::lround(std::clamp(_alpha, 0.0f, 255.0f))));
}

void CRelaxDialog::OnProcessed()
{
    StepFade();
    // Any left press inside the window closes the dialog when it is shown and modal.
    if (IsShown() && IsModal() && g_Mouse && g_Mouse->IsButtonDown(0) && g_Mouse->IsInsideWindow())
        SetResult(rrClosed);
}

void CRelaxDialog::OnKey(int key)
{
    if (!IsShown()) return;
    CBaseDialog::OnKey(key);
    // Any key closes the dialog, after the base class has handled it.
    SetResult(rrClosed);
}

void CRelaxDialog::OnClick(CBaseControl* control)
{
    if (IsShown() && IdOf(control) == "ID_RELAX") SetResult(rrClosed);
}
