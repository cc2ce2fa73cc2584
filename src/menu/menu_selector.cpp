/*
 * Runs the epoch selector: a dialog of per-epoch controls and buttons, and the scene that hosts it
 * between the menu, the game and the city. Before Enter, one of the Prepare calls sets the
 * dialog's layout and records the scenes for back and forward. Enter runs the start cross-state,
 * which fades in, may hand over to the epoch-change state that plays an epoch's opening, and
 * leaves the dialog taking input. The dialog's fades advance once per frame from OnProcessed
 * through a one-tick timer. HandleResult reads the dialog's result, starts a game when the menu
 * called, and runs the finish cross-state, which fades out and reports srNextScene.
 */
#include "menu/menu_selector.h"

#include "city/city_scene.h"
#include "engine/base/engine_log.h"
#include "engine/base/engine_registry.h"
#include "engine/base/engine_xml.h"
#include "engine/core/engine_input.h"
#include "engine/particles/engine_pyro2.h"
#include "gui/gui_controls.h"
#include "player/player_profiles.h"
#include "player/player_scenes.h"
#include "player/player_slot.h"
#include "player/player_user.h"
#include "settings/main_userfiles.h"

#include <algorithm>
#include <exception>

namespace {

// The navigation buttons; SetButtons shows some of them for each caller, and OnClick maps each to
// erBack or erGoOn.
const char* const kButtonBack = "ID_BACK";
const char* const kButtonMenu = "ID_MENU";
const char* const kButtonStart = "ID_START";
const char* const kButtonContinue = "ID_CONTINUE";
const char* const kButtonRestart = "ID_RESTART";

// Per-epoch ids are a prefix plus the index. For example, Numbered("ID_EPOCH_TITLE_", 2) gives
// "ID_EPOCH_TITLE_2".
std::string Numbered(const char* prefix, int n) { return prefix + std::to_string(n); }

// The keys of _effects follow the same scheme, one per epoch.
std::string EffectId(int epoch) { return Numbered("ID_ACTIVATE_EFFECT_", epoch); }

bool IsEpoch(int n) { return n >= 0 && n < CSelectEpochDialog::kEpochs; }

// Out-of-range values go to the nearest end: -1 gives 0, and kEpochs gives kEpochs - 1.
int ClampEpoch(int n) { return std::clamp(n, 0, CSelectEpochDialog::kEpochs - 1); }

// The alpha of the pictures and titles the fades move.
uint32_t AlphaOf(CBaseControl& control)
{
    // Only images and labels carry an alpha here; any other control counts as opaque, so FadeIn
    // leaves it alone.
    if (auto* image = dynamic_cast<CMenuImage*>(&control)) return image->GetSprite().GetAlpha();
    if (auto* label = dynamic_cast<CMenuLabel*>(&control)) return label->GetLabel().GetAlpha();
    return 255;
}

void SetAlphaOf(CBaseControl& control, uint32_t alpha)
{
    if (auto* image = dynamic_cast<CMenuImage*>(&control)) image->SetAlpha(alpha);
    else if (auto* label = dynamic_cast<CMenuLabel*>(&control)) label->GetLabel().SetAlpha(alpha);
}

void SetShown(CBaseControl* control, bool visible)
{
    if (control) control->SetVisible(visible);
}

void ShowAt(CBaseControl* control, bool visible, uint32_t alpha)
{
    if (!control) return;
    SetAlphaOf(*control, alpha);
    control->SetVisible(visible);
}

// One step of a fade-out: the control is hidden once its alpha is below the step. False when it
// was already gone (missing or hidden).
bool FadeOut(CBaseControl* control, int step)
{
    if (!control || !control->IsVisible()) return false;
    const uint32_t alpha = AlphaOf(*control);
    // The alpha drops by step while it can; once it is below the step, the control is hidden so
    // the unsigned value never goes under zero. For example, with step 8, alpha 10 becomes 2, and
    // the next step hides it at 2.
    if (alpha >= uint32_t(step)) {
        SetAlphaOf(*control, alpha - step);
    } else {
        control->SetVisible(false);
    }
    return true;
}

// One step of a fade-in up to full opacity. False when there was nothing to do.
bool FadeIn(CBaseControl* control, int step)
{
    if (!control || !control->IsVisible()) return false;
    const uint32_t alpha = AlphaOf(*control);
    // A control already at full opacity reports no work, which is how the step functions see that
    // a fade-in is done.
    if (alpha >= 255) return false;
    // Capped at 255: alpha 250 with step 8 becomes 255, not 258.
    SetAlphaOf(*control, std::min<uint32_t>(alpha + step, 255));
    return true;
}

// An all-null set returned for an epoch out of range, so callers can pass its members without a
// range check; every helper here skips null.
const EpochControls kNoControls{};

} // namespace

// ---------------------------------------------------------------------------------------------
// The dialog

CSelectEpochDialog::CSelectEpochDialog() = default;
CSelectEpochDialog::~CSelectEpochDialog() = default;

const EpochControls& CSelectEpochDialog::GetEpoch(int epoch) const
{
    return IsEpoch(epoch) ? _epochs[epoch] : kNoControls;
}

bool CSelectEpochDialog::Load(const CXMLNode& node)
{
    // Controls are resolved even when the base load failed, so each missing one is logged.
    const bool loaded = CBaseDialog::Load(node);
    ResolveControls();
    _effects.clear();
    _sound.clear();
    if (node.IsValid()) {
        const CXMLNodeList list = node.SelectNodes("ActivateEffect");
        // Effects are keyed by id, so a later entry with the same id replaces an earlier one.
        for (int i = 0; i < list.GetLength(); ++i) {
            const CXMLNode entry = list.GetItem(i);
            const std::string id = entry.GetAttribute("id");
            if (id.empty()) {
                GetLog().Error("Error: an activation effect of the selector has no id; it is left out.");
                continue;
            }
            _effects[id] = Effect{entry.GetAttribute("pyro"), entry.GetFloatAttribute("left", 0.0f),
                                  entry.GetFloatAttribute("top", 0.0f)};
        }
        const CXMLNode sound = node.SelectSingleNode("Sound");
        // Without a Sound node, _sound stays empty and StartActivation queues no sound.
        if (sound.IsValid()) _sound = sound.GetAttribute("epoch_change");
    }
    // Selection, mode, fades and timer all start at rest; SetupMenu then shows the menu layout for
    // epoch 0.
    _previous = _selected = 0;
    _choice_mode = false;
    _activation_pending = _activating = _selection_fading = false;
    _timer_running = _timer_paused = false;
    _timer_countdown = 0;
    SetupMenu();
    return loaded;
}

void CSelectEpochDialog::ClearControls()
{
    // The effect is dropped before the controls go.
    DropEffect();
    CBaseDialog::ClearControls();
    // The cached control pointers are cleared along with the controls.
    _epochs = {};
}

void CSelectEpochDialog::ResolveControls()
{
    // A control of the table that the layout lacks, or that is of another class, is left out.
    auto find = [this]<class T>(std::shared_ptr<T>& out, const std::string& id) {
        // A missing id gives a null control, and another class gives a null cast, so either way
        // the slot stays null and every helper skips it.
        const CBaseControlPtr control = FindControl(id);
        out = std::dynamic_pointer_cast<T>(control);
        if (!control) GetLog().Warning("Selector: the layout has no control '%s'.", id.c_str());
        else if (!out) GetLog().Error("Error: the selector's control '%s' has a different type!", id.c_str());
    };
    // Six controls are looked up for each epoch: the button, the disabled, enabled and active
    // controls, and the two titles.
    for (int n = 0; n < kEpochs; ++n) {
        EpochControls& e = _epochs[n];
        find(e.button, Numbered("ID_EPOCH_BUTTON_", n));
        find(e.disabled, Numbered("ID_EPOCH_DISABLE_", n));
        find(e.enabled, Numbered("ID_EPOCH_ENABLE_", n));
        find(e.active, Numbered("ID_EPOCH_ACTIVE_", n));
        find(e.title_disabled, Numbered("ID_EPOCH_TITLE_DISABLE_", n));
        find(e.title, Numbered("ID_EPOCH_TITLE_", n));
    }
}

void CSelectEpochDialog::SetButtons(bool back, bool menu, bool start, bool go_on, bool restart)
{
    SetShown(FindControl(kButtonBack).get(), back);
    SetShown(FindControl(kButtonMenu).get(), menu);
    SetShown(FindControl(kButtonStart).get(), start);
    SetShown(FindControl(kButtonContinue).get(), go_on);
    SetShown(FindControl(kButtonRestart).get(), restart);
}

void CSelectEpochDialog::SetupDisplay()
{
    // c is the last epoch shown as open. Epochs up to c show enabled with their title, later ones
    // disabled, and c alone shows the active marker. For example, c = 1 shows 0 and 1 enabled and
    // every later epoch disabled.
    const int c = _previous;
    for (int n = 0; n < kEpochs; ++n) {
        EpochControls& e = _epochs[n];
        if (!_choice_mode) {
            SetShown(e.button.get(), false);
            ShowAt(e.disabled.get(), n > c, 255);
            ShowAt(e.enabled.get(), n <= c, 255);
            ShowAt(e.active.get(), n == c, 255);
            // The titles come back at full opacity too: an earlier opening may have faded them out.
            ShowAt(e.title_disabled.get(), n > c, 255);
            ShowAt(e.title.get(), n <= c, 255);
        } else {
            // In choice mode only the buttons and the active marker show; each button is enabled
            // by whether the user has that epoch available.
            if (e.button) {
                e.button->SetVisible(true);
                e.button->SetEnabled(g_User.IsEpochAvailable(n));
            }
            SetShown(e.disabled.get(), false);
            SetShown(e.enabled.get(), false);
            ShowAt(e.active.get(), n == c, 255);
            SetShown(e.title_disabled.get(), false);
            SetShown(e.title.get(), false);
        }
    }
}

void CSelectEpochDialog::SetupMenu()
{
    // From the menu nothing is opened: the selected epoch shows as current, only Back and Start
    // show, and any fade, timer or effect is stopped.
    _previous = _selected;
    SetupDisplay();
    SetButtons(true, false, true, false, false);
    _activation_pending = _activating = _selection_fading = false;
    _timer_running = false;
    DropEffect();
}

void CSelectEpochDialog::SetupCity(bool activate)
{
    _choice_mode = false;
    // With an opening to play, the display starts one epoch short, so that the opening shows as
    // the step from _previous to _selected. For example, selected 3 sets previous to 2 and shows 0
    // to 2 enabled and 3 disabled.
    _previous = activate ? _selected - 1 : _selected;
    SetupDisplay();
    SetButtons(false, true, false, true, false);
    if (activate) {
        PrepareActivation();
    } else {
        _activation_pending = _activating = _selection_fading = false;
        _timer_running = false;
        DropEffect();
    }
}

void CSelectEpochDialog::SetupGame()
{
    _choice_mode = false;
    // From the game the selected epoch already counts as open; the activation still runs, but with
    // no marker change, since _previous equals _selected.
    _previous = _selected;
    SetupDisplay();
    SetButtons(false, true, false, false, true);
    PrepareActivation();
}

void CSelectEpochDialog::PrepareActivation()
{
    _activation_pending = true;
    _activating = _selection_fading = false;
    _timer_running = false;
    DropEffect();
    // The effect of the selected epoch is looked up by its id; when none is found, _effect stays
    // null and the activation runs without one.
    const auto found = IsEpoch(_selected) ? _effects.find(EffectId(_selected)) : _effects.end();
    if (found == _effects.end()) return;
    _effect = std::make_shared<CPyro2>();
    // The offsets are cut to whole numbers before use: 12.7 gives 12.
    _effect->AddEmitter(found->second.pyro, float(int(found->second.left)), float(int(found->second.top)));
}

void CSelectEpochDialog::DropEffect() { _effect.reset(); }

void CSelectEpochDialog::StartTimer()
{
    // A countdown of 1 makes the first TimerStep fire at once.
    _timer_countdown = 1;
    _timer_running = true;
    _timer_paused = false;
}

bool CSelectEpochDialog::TimerStep()
{
    if (!_timer_running || _timer_paused) return false;
    // The countdown reaches zero and is rearmed at 1, so a running, unpaused timer fires on every
    // call and each fade advances one step per frame.
    if (_timer_countdown > 0 && --_timer_countdown > 0) return false;
    _timer_countdown = 1;
    return true;
}

void CSelectEpochDialog::StartActivation()
{
    // Only a pending activation of a valid epoch starts; otherwise the flag is just cleared.
    if (!_activation_pending || !IsEpoch(_selected)) {
        _activation_pending = false;
        return;
    }
    _activation_pending = false;
    EpochControls& e = _epochs[_selected];
    // When the epoch changes, its title and marker start transparent and fade in. When it does not
    // change, they show at once, and only the disabled pair fades out while the enabled control
    // fades in.
    const uint32_t alpha = _previous != _selected ? 0 : 255;
    ShowAt(e.enabled.get(), true, 0);
    ShowAt(e.title.get(), true, alpha);
    ShowAt(e.active.get(), true, alpha);
    StartTimer();
    if (!_sound.empty()) g_SoundQueue.QueueSound(_sound);
    _activating = true;
}

void CSelectEpochDialog::SelectEpoch(int epoch)
{
    if (!IsEpoch(epoch)) return;
    // A selection fade that is still running is finished at once (old marker hidden, new one at
    // full opacity) before the next one starts.
    if (_selection_fading) {
        SetShown(GetEpoch(_previous).active.get(), false);
        ShowAt(GetEpoch(_selected).active.get(), true, 255);
        _selection_fading = false;
    }
    _previous = _selected;
    _selected = epoch;
    // Clicking the epoch already selected starts no fade.
    if (_selected != _previous) {
        ShowAt(_epochs[_selected].active.get(), true, 0);
        StartTimer();
        _selection_fading = true;
    }
}

bool CSelectEpochDialog::StepActivation()
{
    const EpochControls& e = GetEpoch(_selected);
    const bool moved = _previous != _selected;
    bool changed = false;
    // Each fade call reports whether it did work; the activation ends on the first frame on which
    // none of them changed anything.
    if (moved) changed |= FadeOut(GetEpoch(_previous).active.get(), kActivationStep);
    changed |= FadeOut(e.disabled.get(), kActivationStep);
    changed |= FadeOut(e.title_disabled.get(), kActivationStep);
    changed |= FadeIn(e.enabled.get(), kActivationStep);
    changed |= FadeIn(e.title.get(), kActivationStep);
    if (moved) changed |= FadeIn(e.active.get(), kActivationStep);
    return changed;
}

bool CSelectEpochDialog::StepSelection()
{
    // Both steps are taken into variables first, because writing out || in before in would skip
    // the fade-in while the fade-out still had work.
    const bool out = FadeOut(GetEpoch(_previous).active.get(), kSelectionStep);
    const bool in = FadeIn(GetEpoch(_selected).active.get(), kSelectionStep);
    return out || in;
}

void CSelectEpochDialog::OnProcessed()
{
    if (!_activating && !_selection_fading) return;
    if (!TimerStep()) return;
    // When a selection click comes during an activation, the activation is stepped first and the
    // selection fade waits until it ends.
    if (_activating) {
        if (StepActivation()) return;
        // Once a fade is done, the effect is dropped and the timer stops.
        DropEffect();
        _activating = false;
    } else {
        if (StepSelection()) return;
        DropEffect();
        _selection_fading = false;
    }
    _timer_running = false;
}

void CSelectEpochDialog::OnDraw()
{
    // The effect plays with the opening it belongs to, not before it.
    if (_effect && _activating) _effect->Render();
}

void CSelectEpochDialog::OnClick(CBaseControl* control)
{
    if (!control || !IsShown()) return;
    const std::string& id = control->GetId();
    // Epoch buttons are matched by pointer against the cached table, before the ids of the
    // navigation buttons.
    for (int n = 0; n < kEpochs; ++n)
        if (_epochs[n].button && _epochs[n].button.get() == control) {
            SelectEpoch(n);
            return;
        }
    if (id == kButtonBack || id == kButtonMenu) SetResult(erBack);
    else if (id == kButtonStart || id == kButtonContinue || id == kButtonRestart) SetResult(erGoOn);
}

// ---------------------------------------------------------------------------------------------
// The scene

CSelectorScene::CSelectorScene() : AScene("Selector")
{
    // Each cross-state is registered with its id and log name; its handler gets true when it
    // starts and false on the later steps.
    RegisterCrossState(selcrsStart, "crsStart", [this](bool s) { CrsStart(s); });
    RegisterCrossState(selcrsEpochChange, "crsEpochChange", [this](bool s) { CrsEpochChange(s); });
    RegisterCrossState(selcrsFinish, "crsFinish", [this](bool s) { CrsFinish(s); });
}

CSelectorScene::~CSelectorScene() = default;

CSelectorScene& GetSelectorScene()
{
    // One selector scene for the program, made on first use.
    static CSelectorScene scene;
    return scene;
}

bool CSelectorScene::Init()
{
    CLog& log = GetLog();
    log.WriteRow(CLog::lvlMessage, " ");
    log.MessageBold("Initializing SELECTOR...");
    log.Message("Creating interface panels:");
    log.Message("selector dialog...");
    // Reading the file or loading the dialog may throw; any such error is logged and fails Init.
    try {
        const CXMLFile file(kLayoutFile);
        const CXMLNode node = file.SelectSingleNode("//Dialogs/SelectorDialog");
        if (!node.IsValid()) {
            log.Error("Error: %s has no selector dialog.", kLayoutFile);
            return false;
        }
        _dialog.Load(node);
    } catch (const std::exception& e) {
        // Without its buttons the selector could never be left: the program cannot start.
        log.Error("Error: the selector's dialog cannot be read from %s (%s).", kLayoutFile, e.what());
        return false;
    }
    _fader.Init(kFaderStep);
    log.MessageBold("SELECTOR initialized.");
    return true;
}

void CSelectorScene::Destroy()
{
    CLog& log = GetLog();
    log.Message("Destroying SELECTOR...");
    log.Message("Destroying interface panels:");
    log.Message("selector dialog...");
    // The dialog is hidden at once before its controls are cleared.
    _dialog.HideImmediately();
    _dialog.ClearControls();
    log.MessageBold("SELECTOR destroyed.");
}

void CSelectorScene::PrepareFromMenu()
{
    _dialog.SetSelected(0);
    // Choice mode, with a button per epoch, is used from the menu when the user's w_param_1 is
    // above zero.
    _dialog.SetChoiceMode(g_User.Settings().w_param_1 > 0);
    _dialog.SetupMenu();
    _back = "Menu";
    _next = "Game";
    _caller = scMenu;
    _all_complete = false;
    _play_activation = false;
}

void CSelectorScene::PrepareFromCity()
{
    // With every epoch of the city complete, the next epoch is the one to open and the scene goes
    // on to the game; otherwise the current one is shown again and the scene returns to the city.
    _all_complete = GetCityScene().IsAllEpochsComplete();
    const int wanted = g_User.GetEpoch() + (_all_complete ? 1 : 0);
    // Past the last epoch there is nothing left to open: every epoch is shown open, the last one
    // chosen.
    const bool opens = IsEpoch(wanted);
    _dialog.SetSelected(ClampEpoch(wanted));
    _dialog.SetChoiceMode(false);
    _dialog.SetupCity(opens);
    _back = "Menu";
    _next = _all_complete ? "Game" : "City";
    _caller = scCity;
    _play_activation = opens;
}

void CSelectorScene::PrepareFromGame()
{
    // The user's epoch, clamped into range, is opened. From epoch 0 the next scene is the game;
    // from a later one it is the city.
    const int epoch = ClampEpoch(g_User.GetEpoch());
    _dialog.SetSelected(epoch);
    _dialog.SetChoiceMode(false);
    _dialog.SetupGame();
    _back = "Menu";
    _next = epoch > 0 ? "City" : "Game";
    _caller = scGame;
    _all_complete = false;
    _play_activation = true;
}

void CSelectorScene::SetMusic(const MusicTrack& music) { _music = music; }

void CSelectorScene::Enter()
{
    CLog& log = GetLog();
    log.WriteRow(CLog::lvlMessage, " ");
    log.MessageBold("Entering SELECTOR loop...");
    const MusicTrack playing = g_User.GetPlayingMusic();
    // The user's playing music, when there is any, replaces the track given by SetMusic.
    if (!playing.alias.empty()) _music = playing;
    if (!_music.alias.empty()) g_SoundQueue.StartMusic(_music, kMusicFadeMs, 100);
    // The scene goes back to running with no next scene and transition 0 before the start
    // cross-state begins.
    SetNextScene("");
    SetResult(srRunning);
    SetTransition(0);
    EndCrossState();
    SetState(selInteractive);
    StartCrossState(selcrsStart);
}

void CSelectorScene::Leave()
{
    if (!_music.alias.empty()) g_SoundQueue.FadeMusic(_music, kMusicFadeMs, 0);
    GetLog().MessageBold("Leaving SELECTOR loop.");
}

void CSelectorScene::Frame()
{
    // The result is handled before the cross-state steps, so a finish started this frame already
    // takes its first step.
    HandleResult();
    StepCrossState();
    _fader.Draw();
    g_SoundQueue.Update();
}

void CSelectorScene::HandleResult()
{
    // The result is read and reset together, so each click is acted on once.
    if (!_dialog.Process()) return;
    const int result = _dialog.GetResult();
    _dialog.SetResult(0);
    if (result == CSelectEpochDialog::erGoOn) {
        CVariableRegistry& vars = GetGlobalVars();
        if (_caller == scMenu) {
            // An epoch that is not available falls back to 0; the log counts from 1, so index 2 is
            // written as epoch 3.
            int epoch = _dialog.GetSelected();
            if (!g_User.IsEpochAvailable(epoch)) {
                GetLog().Error("Error: epoch %d has no start for this player; the game starts at the first.", epoch + 1);
                epoch = 0;
            }
            g_User.StartGame(epoch);
            SyncScenesWithUser(g_User);
            // A test start plays without a player: there is no profile to keep the game in.
            if (!g_User.Empty() && g_Profiles.HasProfile(g_User.GetName())) {
                g_User.SaveToProfile(kCurrentGameSlot);
                if (!g_Profiles.Save()) GetLog().Error("Error: the new game could not be stored in the profiles file.");
            }
            // A game started past the first epoch goes to the city instead, which is given "Game"
            // as its caller and start state 4.
            if (g_User.GetEpoch() > 0) {
                _next = "City";
                vars.SetString("city_caller_scene", "Game");
                vars.SetInt("city_start_state", 4);
            }
            // Menu and game callers leave with transition 2, a completed city with 1, and any
            // other city case with the 0 set in Enter.
            SetTransition(2);
        } else if (_caller == scGame) {
            vars.SetString("city_caller_scene", "Game");
            vars.SetInt("city_start_state", 4);
            SetTransition(2);
        } else if (_all_complete) {
            SetTransition(1);
        }
        SetNextScene(_next);
        StartCrossState(selcrsFinish);
    } else if (result == CSelectEpochDialog::erBack) {
        SetNextScene(_back);
        StartCrossState(selcrsFinish);
    }
}

void CSelectorScene::OnCrossStateStart(int id)
{
    GetLog().Message("Start selector cross-state: %s", GetCrossStateName(id));
    // The mouse buttons are reset at each cross-state start, so button state is not carried across
    // it.
    if (g_Mouse) g_Mouse->ResetButtons();
}

void CSelectorScene::CrsStart(bool start)
{
    if (start) {
        // The fader is made opaque and then clears, showing the dialog that was put up underneath
        // at once.
        if (_fader.GetSprite()) _fader.GetSprite()->SetAlpha(255);
        _fader.FadeInTo(0);
        _dialog.ShowImmediately();
        return;
    }
    // This state waits for the fader; then it either hands over to the epoch change or makes the
    // dialog modal and interactive.
    if (_fader.IsRunning()) return;
    if (_play_activation) {
        HandOver(selcrsEpochChange);
        return;
    }
    _dialog.SetModal(true);
    SetState(selInteractive);
}

void CSelectorScene::CrsEpochChange(bool start)
{
    if (start) {
        // The opening itself is stepped by the dialog's OnProcessed; this state only starts it
        // and, on its next step, gives the input back.
        _dialog.StartActivation();
        return;
    }
    // The opening goes on while the dialog takes input.
    _dialog.SetModal(true);
    SetState(selInteractive);
}

void CSelectorScene::CrsFinish(bool start)
{
    if (start) {
        // The dialog stops taking input while the screen fades to opaque; only after the fade is
        // it hidden and srNextScene reported, with the next scene that HandleResult set.
        AnnounceLeaving();
        _fader.FadeOutTo(255);
        _dialog.SetModal(false);
        return;
    }
    if (_fader.IsRunning()) return;
    _dialog.HideImmediately();
    EndCrossState();
    SetResult(srNextScene);
}
