/*
 * Runs two in-game dialogs. The pause dialog carries sound and music sliders and owns a leave-game
 * confirmation, which it shows over a dimmed pause and polls each frame for the player's answer.
 * The volumes take effect as the sliders move and are written to the stored settings once per
 * show, on hide. The help dialog shows one section of pages at a time, with open and close effects
 * that carry the dialog's transition and page-turn effects that hold back the page change until
 * their animation ends. Both dialogs report missing or mistyped layout controls in the log but
 * keep working without them.
 */
#include "game/game_dialogs.h"

#include "engine/base/engine_helpers.h"
#include "engine/base/engine_log.h"
#include "engine/base/engine_xml.h"
#include "engine/core/engine_core.h"
#include "engine/particles/engine_pyro2.h"
#include "engine/sound/engine_sound.h"
#include "engine/sound/engine_soundqueue.h"
#include "gui/gui_controls.h"
#include "player/player_prices.h"
#include "player/player_user.h"

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string>

namespace {

// Alpha of the pause darkened under the leave confirmation, and the fader's step per frame.
constexpr int kDimmedAlpha = 64;
constexpr int kFaderStep = 4;

// The control of that id and class, or null; the layout decides which controls a dialog has.
template <class T>
std::shared_ptr<T> Find(const CBaseDialog& dialog, const std::string& id)
{
    return std::dynamic_pointer_cast<T>(dialog.FindControl(id));
}

// Logs each id that the dialog lacks (or holds as another kind of control).
template <class T>
void ReportMissing(const CBaseDialog& dialog, const char* dialog_name, std::initializer_list<const char*> ids)
{
    for (const char* id : ids) {
        // A control that FindControl returns but the cast rejects exists under another class, so a
        // second, untyped lookup tells the two errors apart.
        if (Find<T>(dialog, id)) continue;
        if (dialog.FindControl(id)) GetLog().Error("Error: control '%s' has different type!", id);
        else GetLog().Error("Error: control '%s' not found in dialog %s!", id, dialog_name);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CLeaveGameDialog

void CLeaveGameDialog::OnClick(CBaseControl* control)
{
    if (!IsShown()) return;
    const std::string id = IdOf(control);
    // SetResult only records the answer; CPauseDialog::OnAfterProcess polls it while in pmLeave
    // and resets it to 0.
    if (id == "ID_LEAVE") SetResult(lrLeave);
    else if (id == "ID_CANCEL") SetResult(lrCancel);
}

// ---------------------------------------------------------------------------------------------
// CPauseDialog

CPauseDialog::CPauseDialog() = default;
CPauseDialog::~CPauseDialog() = default;

bool CPauseDialog::Load(const CXMLNode& dialogs_root)
{
    const CXMLNode pause = dialogs_root.SelectSingleNode("PauseDialog");
    const CXMLNode leave = dialogs_root.SelectSingleNode("LeaveGameConfirmationDialog");
    if (!pause.IsValid()) GetLog().Error("Error: the dialogs have no PauseDialog node.");
    if (!leave.IsValid()) GetLog().Error("Error: the dialogs have no LeaveGameConfirmationDialog node.");
    // Both loads run even when a node is missing, so each succeeds or fails on its own; the dialog
    // reports success only when both loaded.
    const bool loaded = CSlideableBaseDialog::Load(pause);
    const bool leave_loaded = _leave.Load(leave);
    if (loaded) {
        ReportMissing<CMenuTrackBar>(*this, "PauseDialog", {"ID_SOUND", "ID_MUSIC"});
        ReportMissing<CBaseControl>(*this, "PauseDialog", {"ID_MENU", "ID_GAME", "ID_HELP"});
    }
    if (leave_loaded) ReportMissing<CBaseControl>(_leave, "LeaveGameConfirmationDialog", {"ID_LEAVE", "ID_CANCEL"});
    _fader.Init(kFaderStep);
    _mode = pmPause;
    // With no settings taken, a hide before any show saves nothing.
    _settings_taken = false;
    return loaded && leave_loaded;
}

void CPauseDialog::ClearControls()
{
    CSlideableBaseDialog::ClearControls();
    _leave.ClearControls();
}

bool CPauseDialog::CanClose() const
{
    switch (_mode) {
    // In pause mode the dialog may close only while the confirmation is not visible at all; in
    // leave mode only once the confirmation is fully shown.
    case pmPause: return !_leave.IsVisible();
    case pmLeave: return _leave.IsShown();
    default: return true;
    }
}

void CPauseDialog::OnShow(bool immediate)
{
    CSlideableBaseDialog::OnShow(immediate);
    // The settings are copied here, and the flag tells OnHide that one save is owed for this show.
    _settings = g_Settings.EnsureLoaded();
    _settings_taken = true;
    // Stored volumes out of range are brought inside it: -5 becomes 0, and anything above
    // kMaxVolume becomes kMaxVolume.
    _sound_volume = std::clamp(_settings.snd_vol, 0, kMaxVolume);
    _music_volume = std::clamp(_settings.mus_vol, 0, kMaxVolume);
    if (auto sound = Find<CMenuTrackBar>(*this, "ID_SOUND")) sound->SetPosition(_sound_volume);
    if (auto music = Find<CMenuTrackBar>(*this, "ID_MUSIC")) music->SetPosition(_music_volume);
    // A confirmation left over from an earlier show is dropped at once and its result cleared, so
    // an old lrLeave is not read as a new answer.
    _leave.HideImmediately();
    _leave.SetResult(0);
    // Clear at once: a fade from 0 to 0 ends on its first step and hides the square.
    if (_fader.GetSprite()) _fader.StartFadeIn(0, 0);
    _mode = pmPause;
}

void CPauseDialog::OnHide(bool immediate)
{
    CSlideableBaseDialog::OnHide(immediate);
    // One save per show: a slide-out followed by an immediate hide, or a hide of a dialog that
    // was never shown, writes nothing more.
    if (!_settings_taken) return;
    _settings_taken = false;
    // The sound keeper gets the final slider values before they are copied into the record.
    ApplyVolumes();
    _settings.snd_vol = _sound_volume;
    _settings.mus_vol = _music_volume;
    // Only the volumes are the dialog's: whatever else changed in the settings while the pause was
    // open (the window mode by Alt+Enter) stays as it is now.
    SettingsRecord& record = g_Settings.EnsureLoaded();
    record.snd_vol = _settings.snd_vol;
    record.mus_vol = _settings.mus_vol;
    g_Settings.Save();
}

void CPauseDialog::ApplyVolumes() const
{
    // Without a sound keeper nothing is applied, but the volumes are still kept and saved on hide.
    if (g_SoundKeeper) g_SoundKeeper->SetVolumes(_music_volume, _sound_volume);
}

void CPauseDialog::OnChange(CBaseControl* control)
{
    if (!IsShown()) return;
    auto bar = dynamic_cast<CMenuTrackBar*>(control);
    if (!bar) return;
    // Moving a slider sets and applies its volume at once; a track bar with any other id changes
    // nothing.
    const int volume = std::clamp(bar->GetPosition(), 0, kMaxVolume);
    const std::string& id = bar->GetId();
    if (id == "ID_SOUND") _sound_volume = volume;
    else if (id == "ID_MUSIC") _music_volume = volume;
    else return;
    ApplyVolumes();
}

void CPauseDialog::OnClick(CBaseControl* control)
{
    if (!IsShown()) return;
    const std::string id = IdOf(control);
    if (id == "ID_MENU") {
        // The pause is dimmed to kDimmedAlpha and gives up being modal so the confirmation can be;
        // pmLeave makes OnAfterProcess poll the confirmation's answer.
        if (_fader.GetSprite()) _fader.FadeOutTo(kDimmedAlpha);
        SetModal(false);
        _leave.ShowModal();
        _mode = pmLeave;
    } else if (id == "ID_GAME") {
        // These results are left for the dialog's owner to act on.
        SetResult(prBackToGame);
    } else if (id == "ID_HELP") {
        SetResult(prHelp);
    }
}

void CPauseDialog::CloseLeaveDialog()
{
    // Undoes the steps taken for ID_MENU: the pause fades back to clear, becomes modal again, the
    // confirmation hides, and the mode returns to pmPause.
    if (_fader.GetSprite()) _fader.FadeInTo(0);
    SetModal(true);
    _leave.Hide();
    _mode = pmPause;
}

void CPauseDialog::OnAfterProcess()
{
    // The fader and the confirmation are drawn and processed every frame, in pmPause as well as
    // pmLeave.
    _fader.Draw();
    _leave.Process();
    if (_mode != pmLeave) return;
    // The answer is read and cleared in the same frame, so each choice acts once; 0 means no
    // answer yet and changes nothing.
    const int result = _leave.GetResult();
    _leave.SetResult(0);
    if (result == lrLeave) {
        CloseLeaveDialog();
        // The confirmation is closed before prLeaveGame is handed to the owner.
        SetResult(prLeaveGame);
    } else if (result == lrCancel) {
        CloseLeaveDialog();
    }
}

// ---------------------------------------------------------------------------------------------
// CGameHelpDialog

namespace {

// LoadEffects reads these by effect index, so the names follow the order of the EEffect values
// below heCount.
const char* const kEffectNodes[CGameHelpDialog::heCount] = {"OpenEffect", "CloseEffect", "PageBackwardEffect",
                                                           "PageForwardEffect"};

// A sprite of the node's "graphics" child at (x, y), w x h (at least one pixel each way: a sprite of
// no size cannot grow); null without a picture.
std::unique_ptr<CSprite> EffectSprite(const CXMLNode& node, float x, float y, float w, float h)
{
    // Without a "graphics" child or with an empty texture there is no sprite; every use of an
    // effect's sprite checks for it first.
    if (!node.SelectSingleNode("graphics").IsValid()) return nullptr;
    GraphicsDesc desc;
    ReadGraphics(node, desc);
    if (desc.texture.empty()) return nullptr;
    desc.width = std::max(1, int(w));
    desc.height = std::max(1, int(h));
    auto sprite = std::make_unique<CSprite>();
    sprite->Init(x, y, desc);
    // Animation 0 is the resting state; StartTransitionEffect and PlayPageEffect play animation 1
    // for the effect's pass.
    sprite->PlayAnimation(0);
    return sprite;
}

void PlaceSprite(CSprite& sprite, float x, float y, float w, float h)
{
    // As in EffectSprite, a side below one pixel is drawn one pixel wide: a closing effect that
    // reaches width 0.4 is drawn at width 1.
    sprite.SetSize(std::max(1.0f, w), std::max(1.0f, h));
    sprite.SetPosition(x, y);
}

} // namespace

HelpEffect::HelpEffect() = default;
HelpEffect::~HelpEffect() = default;

CGameHelpDialog::CGameHelpDialog() = default;
CGameHelpDialog::~CGameHelpDialog() = default;

bool CGameHelpDialog::Load(const CXMLNode& node)
{
    const bool loaded = CBaseDialog::Load(node);
    _pages.reset();
    _section = 0;
    _page_shown = _page_target = 0;
    float max_x = 0.0f, max_y = 0.0f;
    // The corner must be known before LoadEffects, which places the page-turn sprites and emitters
    // at offsets from it; without bounds it is (0, 0).
    if (!GetBounds(_corner_x, _corner_y, max_x, max_y)) _corner_x = _corner_y = 0.0f;
    LoadEffects(node);
    if (loaded) {
        // Page controls must be CMenuPageControl; the buttons and section selectors only need to
        // exist.
        std::vector<std::string> pages, buttons{"ID_CONTINUE", "ID_EXIT", "ID_FORWARD", "ID_BACKWARD"}, selectors;
        for (int n = 1; n <= kSections; ++n) {
            pages.push_back("ID_PAGES_" + std::to_string(n));
            buttons.push_back("ID_GOTO_" + std::to_string(n));
            selectors.push_back("ID_SELECT_" + std::to_string(n));
        }
        auto report = [this](const std::vector<std::string>& ids, bool is_pages) {
            for (const std::string& id : ids) {
                const CBaseControlPtr c = FindControl(id);
                if (!c) GetLog().Error("Error: control '%s' not found in dialog HelpDialog!", id.c_str());
                else if (is_pages && !std::dynamic_pointer_cast<CMenuPageControl>(c))
                    GetLog().Error("Error: control '%s' has different type!", id.c_str());
            }
        };
        report(pages, true);
        report(buttons, false);
        report(selectors, false);
    }
    return loaded;
}

void CGameHelpDialog::LoadEffects(const CXMLNode& node)
{
    for (int i = 0; i < heCount; ++i) {
        HelpEffect& e = _effects[i];
        // Each effect is emptied before it is read, so a reload keeps no old sprite, particles or
        // running flag.
        e.sprite.reset();
        e.pyro.reset();
        e.running = false;
        const CXMLNode n = node.SelectSingleNode(kEffectNodes[i]);
        if (!n.IsValid()) {
            // The warning is logged only when the dialog node itself exists.
            if (node.IsValid()) GetLog().Warning("Warning: the help dialog has no %s; it goes without one.", kEffectNodes[i]);
            continue;
        }
        // Open and close effects move and resize from start to end values; page turns stay at an
        // offset from the corner and bring particles and a sound.
        if (i == heOpen || i == heClose) {
            e.start_x = n.GetFloatAttribute("start_x", 0.0f);
            e.start_y = n.GetFloatAttribute("start_y", 0.0f);
            e.end_x = n.GetFloatAttribute("end_x", 0.0f);
            e.end_y = n.GetFloatAttribute("end_y", 0.0f);
            e.start_size_x = n.GetFloatAttribute("start_size_x", 0.0f);
            e.start_size_y = n.GetFloatAttribute("start_size_y", 0.0f);
            e.end_size_x = n.GetFloatAttribute("end_size_x", 0.0f);
            e.end_size_y = n.GetFloatAttribute("end_size_y", 0.0f);
            e.sprite = EffectSprite(n, e.start_x, e.start_y, e.start_size_x, e.start_size_y);
        } else {
            // The page-turn sprite has the size it is scaled to, in whole pixels.
            e.scale_to_x = float(int(n.GetFloatAttribute("scale_to_x", 0.0f)));
            e.scale_to_y = float(int(n.GetFloatAttribute("scale_to_y", 0.0f)));
            e.offset_x = n.GetFloatAttribute("offset_x", 0.0f);
            e.offset_y = n.GetFloatAttribute("offset_y", 0.0f);
            // A scale of 120.7 gives a sprite 120 pixels wide.
            e.sprite = EffectSprite(n, _corner_x + e.offset_x, _corner_y + e.offset_y, e.scale_to_x, e.scale_to_y);
            const CXMLNode pyro = n.SelectSingleNode("pyro");
            e.emitter = pyro.GetAttribute("alias", "");
            e.emitter_x = pyro.GetFloatAttribute("offset_x", 0.0f);
            e.emitter_y = pyro.GetFloatAttribute("offset_y", 0.0f);
            e.speed_x = pyro.GetFloatAttribute("speed_x", 0.0f);
            e.speed_y = pyro.GetFloatAttribute("speed_y", 0.0f);
            e.sound = n.SelectSingleNode("sound").GetAttribute("alias", "");
            // A particle system is created even without a "pyro" child; with an empty alias
            // PlayPageEffect adds no emitter to it.
            e.pyro = std::make_unique<CPyro2>();
        }
    }
}

void CGameHelpDialog::ClearControls()
{
    CBaseDialog::ClearControls();
    _pages.reset();
}

void CGameHelpDialog::StartTransitionEffect(EEffect which)
{
    // Only one transition effect runs at a time: the other is stopped first.
    StopTransitionEffects();
    HelpEffect& e = _effects[which];
    if (!e.sprite) return;
    e.x = e.start_x;
    e.y = e.start_y;
    e.size_x = e.start_size_x;
    e.size_y = e.start_size_y;
    PlaceSprite(*e.sprite, e.x, e.y, e.size_x, e.size_y);
    // A picture without frames has no pass to wait for: the transition completes at once.
    if (!e.sprite->PlayAnimation(1)) return;
    // The steps spread the move over the animation's total delay, at least 1: with start_x 100,
    // end_x 300 and a delay of 50, step_x is 4 and x reaches 300 after 50 updates.
    const float frames = float(std::max(1, e.sprite->GetAnimation().GetTotalDelay()));
    e.step_x = (e.end_x - e.start_x) / frames;
    e.step_y = (e.end_y - e.start_y) / frames;
    e.step_size_x = (e.end_size_x - e.start_size_x) / frames;
    e.step_size_y = (e.end_size_y - e.start_size_y) / frames;
    e.running = true;
    // The bit stays set while the effect runs; StopTransitionEffects clears it.
    SetStateBits(dsRenderListHidden, true);
}

void CGameHelpDialog::StopTransitionEffects()
{
    // Both effects are stopped, rested on animation 0 and the bit cleared, whether or not one was
    // running.
    for (EEffect which : {heOpen, heClose}) {
        HelpEffect& e = _effects[which];
        e.running = false;
        if (e.sprite) e.sprite->PlayAnimation(0);
    }
    SetStateBits(dsRenderListHidden, false);
}

void CGameHelpDialog::StopPageEffects()
{
    for (EEffect which : {hePageBackward, hePageForward}) {
        HelpEffect& e = _effects[which];
        if (e.sprite) e.sprite->PlayAnimation(0);
        // Particles of an unfinished turn are removed along with its sprite animation.
        if (e.pyro) e.pyro->Clear();
    }
}

void CGameHelpDialog::OnShow(bool immediate)
{
    // Both show and hide return to section 1 at its default page and cancel any page turn.
    if (immediate) StopTransitionEffects();
    else StartTransitionEffect(heOpen);
    SelectSection(1);
    StopPageEffects();
}

void CGameHelpDialog::OnHide(bool immediate)
{
    if (immediate) StopTransitionEffects();
    else StartTransitionEffect(heClose);
    SelectSection(1);
    StopPageEffects();
}

void CGameHelpDialog::UpdateTransition()
{
    HelpEffect* effect = nullptr;
    for (EEffect which : {heOpen, heClose})
        if (_effects[which].running) effect = &_effects[which];
    // With the dialog neither opening nor closing there is no transition to carry.
    if (!(GetState() & (dsOpening | dsClosing))) {
        // Nothing to complete: an effect left over from a transition that another request cut short.
        if (effect) StopTransitionEffects();
        return;
    }
    // While the effect plays, each call advances one step and the transition stays open.
    if (effect && effect->IsPlaying()) {
        effect->x += effect->step_x;
        effect->y += effect->step_y;
        effect->size_x += effect->step_size_x;
        effect->size_y += effect->step_size_y;
        PlaceSprite(*effect->sprite, effect->x, effect->y, effect->size_x, effect->size_y);
        return;
    }
    // When the effect has ended, or none is running (no sprite or no frames), the transition
    // finishes in this same call: a dialog without OpenEffect opens on its first update.
    StopTransitionEffects();
    FinishTransition();
}

void CGameHelpDialog::OnDraw()
{
    // running is set only after a sprite was checked, so the draw needs no null test; each page
    // turn's particles then move by the effect's speed on every draw.
    for (EEffect which : {heOpen, heClose})
        if (_effects[which].running) _effects[which].sprite->Draw();
    for (EEffect which : {hePageBackward, hePageForward}) {
        HelpEffect& e = _effects[which];
        if (e.IsPlaying()) e.sprite->Draw();
        if (e.pyro && e.pyro->HasEmitters()) {
            e.pyro->Move(e.speed_x, e.speed_y);
            e.pyro->Render();
        }
    }
}

void CGameHelpDialog::OnDrawEnd()
{
    // The page is switched only after both page-turn animations have stopped playing, so the new
    // page appears once the turn is over.
    if (IsTurning() && !_effects[hePageBackward].IsPlaying() && !_effects[hePageForward].IsPlaying()) ApplyPage();
}

void CGameHelpDialog::SelectSection(int section)
{
    // An unknown section is logged and the current section, pages and page stay as they were.
    if (section < 1 || section > kSections) {
        GetLog().Error("Error: help section %d does not exist.", section);
        return;
    }
    _section = section;
    _pages.reset();
    for (int n = 1; n <= kSections; ++n) {
        const std::string number = std::to_string(n);
        const CBaseControlPtr pages = FindControl("ID_PAGES_" + number);
        if (pages) pages->SetVisible(n == section);
        // _pages stays null when the section's control is missing or is not a CMenuPageControl;
        // such a section still counts one page.
        if (n == section) _pages = std::dynamic_pointer_cast<CMenuPageControl>(pages);
        if (const CBaseControlPtr selector = FindControl("ID_SELECT_" + number)) selector->SetVisible(n == section);
    }
    // The section opens at its default page at once; SetPage clamps that page into range.
    SetPage(GetDefaultPage(section), true);
}

std::optional<int> CGameHelpDialog::GetSectionLimit(int section) const
{
    // Section 2 is limited by the player's title, and a title outside the promotions allows 1
    // page; sections 1 and 3 by the epoch callback, 1 page when it fails; any other section, or no
    // callback, has no limit.
    if (section == 2) {
        const CPromotions& promotions = GetPromotions();
        const int title = g_User.GetTitleIndex();
        return title >= 0 && title < promotions.GetCount() ? promotions.GetHelpLimit(title) : 1;
    }
    if ((section != 1 && section != 3) || !_epoch_help) return std::nullopt;
    EpochHelp help;
    if (!_epoch_help(g_User.GetEpoch(), help)) return 1;
    return section == 1 ? help.limit_01 : help.limit_03;
}

int CGameHelpDialog::GetDefaultPage(int section) const
{
    // Uses the same sources as GetSectionLimit, with other fallbacks (0 for a bad title, 1 for a
    // failed callback); SetPage clamps the result, so a default of 1 with a limit of 1 becomes
    // page 0.
    if (section == 2) {
        const CPromotions& promotions = GetPromotions();
        const int title = g_User.GetTitleIndex();
        return title >= 0 && title < promotions.GetCount() ? promotions.GetHelpDefaultPage(title) : 0;
    }
    if ((section != 1 && section != 3) || !_epoch_help) return 0;
    EpochHelp help;
    if (!_epoch_help(g_User.GetEpoch(), help)) return 1;
    return section == 1 ? help.default_page_01 : help.default_page_03;
}

int CGameHelpDialog::GetPageCount() const
{
    // A section always has a page to show, even when its control holds none or the player's
    // progress allows none.
    const int count = _pages ? std::max(1, int(_pages->GetPages().size())) : 1;
    const std::optional<int> limit = GetSectionLimit(_section);
    // With 5 pages: a limit of 3 gives 3, a limit of 0 gives 1, and no limit gives 5.
    return limit ? std::min(count, std::max(1, *limit)) : count;
}

void CGameHelpDialog::SetPage(int index, bool immediate)
{
    const int count = GetPageCount();
    // With 3 pages an index of 5 becomes 2; forward is enabled only below the last page and
    // backward only above the first.
    index = std::clamp(index, 0, count - 1);
    if (const CBaseControlPtr forward = FindControl("ID_FORWARD")) forward->SetEnabled(index < count - 1);
    if (const CBaseControlPtr backward = FindControl("ID_BACKWARD")) backward->SetEnabled(index > 0);
    _page_target = index;
    // Without immediate the target is only recorded and a turn played toward it; OnDrawEnd applies
    // it later, and a target equal to the shown page plays nothing.
    if (immediate) {
        // A page switched at once leaves no turn to show over it.
        StopPageEffects();
        ApplyPage();
    } else if (index > _page_shown) PlayPageEffect(hePageForward);
    else if (index < _page_shown) PlayPageEffect(hePageBackward);
}

void CGameHelpDialog::PlayPageEffect(EEffect which)
{
    HelpEffect& e = _effects[which];
    if (e.sprite) e.sprite->PlayAnimation(1);
    if (e.pyro) {
        // Old particles are cleared first so repeated turns do not pile up; the emitter is placed
        // at the corner plus its offset.
        e.pyro->Clear();
        if (!e.emitter.empty()) e.pyro->AddEmitter(e.emitter, _corner_x + e.emitter_x, _corner_y + e.emitter_y);
    }
    if (!e.sound.empty()) g_SoundQueue.QueueSound(e.sound);
}

void CGameHelpDialog::ApplyPage()
{
    // The index is checked against the control's real page count, since GetPageCount counts one
    // page even for an empty control.
    if (_pages && size_t(_page_target) < _pages->GetPages().size()) _pages->SetPage(size_t(_page_target));
    for (EEffect which : {hePageBackward, hePageForward})
        if (_effects[which].pyro) _effects[which].pyro->Clear();
    _page_shown = _page_target;
    // The label gets the page number from 1 and the page count: index 0 of 3 pages shows 1 and 3.
    if (const auto number = std::dynamic_pointer_cast<CMenuLabel>(FindControl("ID_PAGE_NUMBER")))
        number->SetParams(CParamValue(_page_shown + 1), CParamValue(GetPageCount()));
}

void CGameHelpDialog::OnClick(CBaseControl* control)
{
    if (!IsShown()) return;
    const std::string id = IdOf(control);
    // Forward and backward are ignored while a turn is pending and step from the shown page; a
    // section button must be "ID_GOTO_" plus one digit from 1 to kSections, so ID_GOTO_2 opens
    // section 2 and ID_GOTO_12 does nothing.
    if (id == "ID_CONTINUE") SetResult(hrContinue);
    else if (id == "ID_EXIT") SetResult(hrExit);
    else if (id == "ID_FORWARD" && !IsTurning()) SetPage(_page_shown + 1, false);
    else if (id == "ID_BACKWARD" && !IsTurning()) SetPage(_page_shown - 1, false);
    else if (id.rfind("ID_GOTO_", 0) == 0 && id.size() == 9 && id[8] >= '1' && id[8] <= '0' + kSections)
        SelectSection(id[8] - '0');
}

