/*
 * Runs the menu scene, a single instance that owns the city view drawn behind the menu, the main
 * menu with its sub-dialogs, two faders and the menu music. In each Frame the city is scrolled and
 * drawn, results from the main menu and the sub-dialogs start cross-states, and StepCrossState
 * advances the one that is running. Each cross-state handler does its start work when passed true
 * and otherwise checks its stage kept through Stage. Once the stage is back at 0, the handler sets
 * the scene state, hands over to another cross-state or ends the scene. _state decides which keys
 * and city input are taken. Viewing the best city loads the profile's best game into the user in
 * place of the current game, and leaving that view or the scene puts the current game back.
 */
#include "menu/menu_menu.h"

#include "city/city_view.h"
#include "engine/base/engine_log.h"
#include "engine/base/engine_registry.h"
#include "engine/base/engine_xml.h"
#include "engine/core/engine_input.h"
#include "menu/menu_selector.h"
#include "player/player_profiles.h"
#include "player/player_scenes.h"
#include "player/player_slot.h"
#include "player/player_user.h"
#include "settings/main_settings.h"
#include "settings/main_userfiles.h"

#include <utility>

namespace {

// Windows virtual-key codes of the keys the menu answers besides Return and Escape.
constexpr int kVkLeft = 0x25;
constexpr int kVkRight = 0x27;
constexpr int kVkF12 = 0x7B;
// The mouse button that holds the title help open.
constexpr int kRightButton = 1;

void ResetMouseButtons()
{
    // Without a mouse device nothing is reset.
    if (g_Mouse) g_Mouse->ResetButtons();
}

void ShowCursor(bool show)
{
    if (g_Mouse) g_Mouse->ShowSystemCursor(show);
}

// The dialog's result when its frame ran, reset for the next one; 0 otherwise.
int TakeResult(CBaseDialog& dialog)
{
    // False from Process means the dialog's frame did not run, so any stored result waits for a
    // later frame.
    if (!dialog.Process()) return 0;
    const int result = dialog.GetResult();
    // The result is reset, so each result is acted on once.
    dialog.SetResult(0);
    return result;
}

// The menu's own music: "//MainMenu/Music" of the menu configuration; none (track -999) when the
// node or the file is missing.
MusicTrack ReadMenuMusic(const char* path)
{
    GetLog().Message("Loading music...");
    try {
        CXMLFile file(path);
        const CXMLNode node = file.SelectSingleNode("//MainMenu/Music");
        // A missing track attribute reads as 0. A file that opens but lacks the node gives the
        // empty track without a warning.
        if (node.IsValid()) return MusicTrack(node.GetAttribute("alias"), node.GetIntAttribute("track", 0));
    } catch (const std::exception& e) {
        GetLog().Warning("Warning: menu configuration not read (%s), no menu music.", e.what());
    }
    // The empty alias is what Leave, StartMenuMusic and CrsExit check to skip the music.
    return MusicTrack(std::string(), -999);
}

} // namespace

CMenuScene::CMenuScene() : AScene("Menu"), _view(GetCityView())
{
    // Each cross-state id is bound to its handler. The four sub-dialog crosses share
    // CrsToSubState, each with its own dialog and target state.
    RegisterCrossState(mcsStart, "crsStart", [this](bool s) { CrsStart(s); });
    RegisterCrossState(mcsToDefault, "crsToDefault", [this](bool s) { CrsToDefault(s); });
    RegisterCrossState(mcsToFirstUser, "crsToFirstUser",
                       [this](bool s) { CrsToSubState(s, mcsToFirstUser, _first_profile, msFirstUser); });
    RegisterCrossState(mcsToProfiles, "crsToProfiles",
                       [this](bool s) { CrsToSubState(s, mcsToProfiles, _profiles, msProfiles); });
    RegisterCrossState(mcsToOptions, "crsToOptions",
                       [this](bool s) { CrsToSubState(s, mcsToOptions, _options, msOptions); });
    RegisterCrossState(mcsToContinueGame, "crsToContinueGame",
                       [this](bool s) { CrsToSubState(s, mcsToContinueGame, _continue, msContinueGame); });
    RegisterCrossState(mcsToRelax, "crsToRelax", [this](bool s) { CrsToRelax(s); });
    RegisterCrossState(mcsToBestCity, "crsToBestCity", [this](bool s) { CrsToBestCity(s); });
    RegisterCrossState(mcsExitBestCity, "crsExitBestCity", [this](bool s) { CrsExitBestCity(s); });
    RegisterCrossState(mcsFinish, "crsFinish", [this](bool s) { CrsFinish(s); });
    RegisterCrossState(mcsExit, "crsExit", [this](bool s) { CrsExit(s); });
}

CMenuScene::~CMenuScene() = default;

CMenuScene& GetMenuScene()
{
    // A function-local static is created on the first call and lives until program exit.
    static CMenuScene scene;
    return scene;
}

// ---------------------------------------------------------------------------------------------
// The scene's life

bool CMenuScene::Init()
{
    CLog& log = GetLog();
    log.MessageBold("Initializing MENU...");
    log.Message("Creating interface panels:");
    {
        const CXMLFile file(kDialogsFile);
        // The main, continue and profiles dialogs get the whole Dialogs element and pick their own
        // children; the others get their own node directly.
        const CXMLNode root = file.SelectSingleNode("//Dialogs");
        auto load = [&](const char* line, CBaseDialog& dialog, const CXMLNode& node) {
            log.Message(line);
            dialog.Load(node);
        };
        load("main panel...", _main, root);
        load("options dialog...", _options, file.SelectSingleNode("//Dialogs/OptionsDialog"));
        load("continue game dialog...", _continue, root);
        load("profiles dialog...", _profiles, root);
        load("first profile create dialog...", _first_profile, file.SelectSingleNode("//Dialogs/FirstProfileCreateDialog"));
        load("relax dialog...", _relax, file.SelectSingleNode("//Dialogs/RelaxDialog"));
        load("user title help dialog...", _title_help, file.SelectSingleNode("//Dialogs/UserTitleHelpDialog"));
    }
    _music = ReadMenuMusic(kConfigFile);
    // The user must be shown before ShowAllImmediately, because that call decides from the medal
    // flag whether the medal comes in.
    ShowUser(g_User);
    _lower_fader.Init(kFaderStep);
    _upper_fader.Init(kFaderStep);
    _main.ShowAllImmediately();
    log.MessageBold("MENU initialized.");
    return true;
}

void CMenuScene::Destroy()
{
    CLog& log = GetLog();
    log.MessageBold("Destroying MENU...");
    log.Message("Destroying interface panels:");
    auto clear = [&](const char* line, CBaseDialog& dialog) {
        log.Message(line);
        dialog.ClearControls();
    };
    clear("main panel...", _main);
    clear("options dialog...", _options);
    clear("continue game dialog...", _continue);
    clear("profiles dialog...", _profiles);
    clear("first profile create dialog...", _first_profile);
    clear("relax dialog...", _relax);
    clear("user title help dialog...", _title_help);
    log.Message("Destroying misc resources...");
    log.MessageBold("MENU destroyed.");
}

void CMenuScene::Enter()
{
    CLog& log = GetLog();
    log.WriteRow(CLog::lvlMessage, " ");
    log.MessageBold("Entering MENU loop...");
    StartMenuMusic();
    SetResult(srRunning);
    SetTransition(0);
    _upper_fader.SetStep(kFaderStep);
    SetState(msDefault);
    // A click still pending from an earlier visit to the menu is dropped.
    _main_pending = 0;
    StartCrossState(mcsStart);
}

void CMenuScene::Leave()
{
    // If the scene is left while the best game is still loaded in the user, the current game is
    // put back first.
    if (_best_city_loaded) RestoreCurrentGame();
    if (!_music.alias.empty()) g_SoundQueue.FadeMusic(_music, kMusicFadeMs, 0);
    GetLog().MessageBold("Leaving MENU loop.");
}

void CMenuScene::StartMenuMusic()
{
    // A music of the same alias already sounding goes on without a break.
    const MusicTrack playing = g_User.GetPlayingMusic();
    // For example, a game track still playing when the menu's own track has another alias is
    // stopped; a track with the same alias just continues.
    if (!playing.alias.empty() && playing.alias != _music.alias) g_SoundQueue.StopMusic(playing, kMusicFadeMs);
    g_User.SetPlayingMusic(_music);
    if (!_music.alias.empty()) g_SoundQueue.StartMusic(_music, kMusicFadeMs, 100);
}

void CMenuScene::ShowUser(CUser& user)
{
    _main.ShowProfileName(user.GetName());
    // The first setting holds the medal value, read with the EMedal meanings.
    _main.ShowMedal(user.Settings().w_param_1);
}

void CMenuScene::StartCrossState(int id)
{
    // Id 0 is passed through; an id with no registered name is logged and ignored.
    if (id != 0 && !GetCrossStateName(id)) {
        GetLog().Warning("Menu scene: unknown cross.");
        return;
    }
    AScene::StartCrossState(id);
}

void CMenuScene::OnCrossStateStart(int /*id*/)
{
    // Every cross-state start restores the system cursor and the default cursor shape.
    if (g_Mouse) {
        g_Mouse->ShowSystemCursor(true);
        g_Mouse->SelectCursor("default");
    }
}

// ---------------------------------------------------------------------------------------------
// Input

void CMenuScene::PostFrame()
{
    // The edge-scroll step is computed every frame, but Frame applies it only in the states where
    // the city is active.
    _scroll_step = g_Mouse ? _view.GetEdgeScrollStep(g_Mouse->GetX(), g_Mouse->GetY()) : 0;
    // The help shows only in the default state while the right button is held over the icon.
    // Otherwise page 0 hides it at once, so releasing the button closes it in the next frame.
    if (_state == msDefault && g_Mouse && g_Mouse->IsButtonDown(kRightButton) && _main.IsUserIconHovered())
        // The pages of the titles follow a page on titles in general: the first title has its page.
        _title_help.ShowPage(g_User.GetTitleIndex() + 1);
    else
        _title_help.ShowPage(0);
}

void CMenuScene::OnKeyDown(int vk)
{
    // Only the low 16 bits of the key value are compared.
    const int key = vk & 0xFFFF;
    switch (_state) {
    case msDefault:
        // When the settings' keys flag is false, the arrow keys and F12 do nothing.
        if (!g_Settings.EnsureLoaded().keys) return;
        // Left scrolls by +kKeyScroll and Right by the same amount negated.
        if (key == kVkLeft) _view.Scroll(float(kKeyScroll), 0.0f);
        else if (key == kVkRight) _view.Scroll(-float(kKeyScroll), 0.0f);
        else if (key == kVkF12) _view.SetScrollEnabled(true);
        return;
    case msFirstUser:
        // The first profile must be created.
        return;
    default:
        break;
    }
    // Apart from the default and first-profile states, only Escape is handled.
    if (key != kVkEscape) return;
    switch (_state) {
    case msProfiles:
        // A profiles dialog that cannot close ignores Escape; otherwise the live user is re-synced
        // to the active profile before returning.
        if (!_profiles.CanClose()) return;
        SelectActiveProfile(g_User);
        StartCrossState(mcsToDefault);
        return;
    case msContinueGame:
        if (_continue.CanClose()) StartCrossState(mcsToDefault);
        return;
    case msBestCity:
        // The best city has its own exit, which puts the current game back.
        StartCrossState(mcsExitBestCity);
        return;
    default:
        StartCrossState(mcsToDefault);
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// The frame

void CMenuScene::Frame()
{
    const bool city_state = _state == msDefault || _state == msRelax || _state == msBestCity;
    if (_scroll_step != 0 && city_state) _view.Scroll(float(_scroll_step), 0.0f);
    _view.SetInputEnabled(city_state);
    _view.Draw();
    _view.UpdateConstructions();

    // The main menu takes clicks as soon as it stands in place (a player clicks what is shown),
    // also while the rest of its coming in (the fade, a dialog going) still runs: what was clicked
    // then is done when it ends.
    if (const int clicked = TakeResult(_main)) _main_pending = clicked;
    // A click taken while a cross-state runs waits in _main_pending and is acted on in the first
    // frame without one; exchange clears it so it runs once. For example, clicking Options during
    // crsStart's fade stores 6, and the options open as soon as the fade ends.
    const int result = GetCrossState() == 0 ? std::exchange(_main_pending, 0) : 0;
    switch (result) {
    case mdrProfile: StartCrossState(mcsToProfiles); break;
    case mdrOptions: StartCrossState(mcsToOptions); break;
    case mdrStart: StartGame(); break;
    case mdrRelax: StartCrossState(mcsToRelax); break;
    case mdrBestCity: StartCrossState(mcsToBestCity); break;
    case mdrExit: StartCrossState(mcsExit); break;
    default: break;
    }
    // The city's hover is off while the mouse is over the menu.
    if (_state == msDefault) _view.SetHoverEnabled(!_main.IsMouseOver());

    // The lower fader dims the city beneath the dialogs. The upper fader, drawn after the
    // cross-state step, covers everything including the dialogs.
    _lower_fader.Draw();
    ProcessDialogs();
    _title_help.Process();
    StepCrossState();
    _upper_fader.Draw();
    g_SoundQueue.Update();
}

void CMenuScene::ProcessDialogs()
{
    switch (TakeResult(_profiles)) {
    case prChosen:
    case prBack:
        // Also after a back: the live user follows the active profile, which a deletion may
        // have changed.
        SelectActiveProfile(g_User);
        StartCrossState(mcsToDefault);
        break;
    default: break;
    }
    // A name no profile may have keeps the dialog open.
    if (TakeResult(_first_profile) == cprName && CreateFirstProfile(g_User, _first_profile.GetName()))
        StartCrossState(mcsToDefault);
    if (TakeResult(_options) == orClosed) StartCrossState(mcsToDefault);
    switch (TakeResult(_continue)) {
    case cgrContinue: ContinueGame(); break;
    case cgrBack: StartCrossState(mcsToDefault); break;
    case cgrNewGame: NewGame(); break;
    default: break;
    }
    // The relax dialog serves both relax and the best city, so the way out depends on the state.
    if (TakeResult(_relax) == CRelaxDialog::rrClosed) {
        if (_state == msRelax) StartCrossState(mcsToDefault);
        else if (_state == msBestCity) StartCrossState(mcsExitBestCity);
    }
}

// ---------------------------------------------------------------------------------------------
// Leaving the menu

void CMenuScene::StartGame()
{
    const int state = g_User.GetGameState();
    // A game that is new or in progress first asks through the continue dialog; any other game
    // state starts a new game directly.
    if (state == ugsNew || state == ugsPlaying) StartCrossState(mcsToContinueGame);
    else NewGame();
}

void CMenuScene::ContinueGame()
{
    if (g_User.GetPlayState() == upsToShop) {
        // Two global values are set before finishing to the City scene, which happens only for
        // this play state.
        GetGlobalVars().SetInt("city_start_state", 4);
        GetGlobalVars().SetString("city_caller_scene", "Game");
        Finish("City", 1);
    } else {
        Finish("Game", 1);
    }
}

void CMenuScene::NewGame()
{
    CSelectorScene& selector = GetSelectorScene();
    selector.PrepareFromMenu();
    // The selector keeps the menu's music playing.
    selector.SetMusic(_music);
    Finish(selector.GetAlias(), 0);
}

void CMenuScene::Finish(const std::string& next, int transition)
{
    // The next scene and transition are only recorded here; crsFinish ends with srNextScene once
    // the upper fader has covered the screen.
    SetNextScene(next);
    SetTransition(transition);
    StartCrossState(mcsFinish);
}

void CMenuScene::RestoreCurrentGame()
{
    // The current game is reloaded only when a profile is active, but the flag is cleared and the
    // scenes are re-synced either way.
    if (g_Profiles.HasActive()) g_User.LoadFromProfile(g_Profiles.GetProfile(g_Profiles.GetActiveName()), kCurrentGameSlot);
    _best_city_loaded = false;
    SyncScenesWithUser(g_User);
}

// ---------------------------------------------------------------------------------------------
// The sub-dialogs

void CMenuScene::ShowSubDialog(CBaseDialog& dialog)
{
    ResetMouseButtons();
    // The city is dimmed under the dialog, and the main menu stops taking clicks while the dialog
    // covers it.
    _lower_fader.FadeOutTo(kDimAlpha);
    _main.SetModal(false);
    _view.SetHoverEnabled(false);
    dialog.Show();
}

bool CMenuScene::SubDialogsGone() const
{
    // Only these four dialogs are awaited by crsToDefault; relax and the confirmations are not
    // checked.
    return !_options.IsVisible() && !_continue.IsVisible() && !_profiles.IsVisible() && !_first_profile.IsVisible();
}

void CMenuScene::HideSubDialogs(bool immediately)
{
    // The nested confirmation and create dialogs are included, so none stays open over the menu.
    CBaseDialog* dialogs[] = {&_options,
                              &_continue,
                              &_continue.GetConfirmation(),
                              &_profiles,
                              &_profiles.GetCreateDialog(),
                              &_profiles.GetFalseNameDialog(),
                              &_profiles.GetDeleteConfirmation(),
                              &_first_profile,
                              &_relax};
    for (CBaseDialog* dialog : dialogs) {
        if (immediately) dialog->HideImmediately();
        else dialog->Hide();
    }
}

// ---------------------------------------------------------------------------------------------
// The cross-states

void CMenuScene::CrsStart(bool start)
{
    int& stage = Stage(mcsStart);
    if (start) {
        GetLog().Message("Start cross-state: crsStart");
        // The screen starts fully covered by the lower fader, which fades to clear, while the
        // upper fader starts transparent.
        if (_lower_fader.GetSprite()) _lower_fader.GetSprite()->SetAlpha(255);
        _lower_fader.StartFadeIn(255, 0);
        if (_upper_fader.GetSprite()) _upper_fader.GetSprite()->SetAlpha(0);
        ShowCursor(true);
        ResetMouseButtons();
        HideSubDialogs(true);
        _main.ShowAll();
        stage = 1;
        return;
    }
    if (stage != 1) return;
    // Once every part stands, the menu takes clicks while the fade still runs, and Frame keeps
    // them pending. A user with no name gets no modal here, since the first-profile dialog comes
    // next.
    if (!g_User.GetName().empty() && _main.AreAllPartsShown()) _main.SetModal(true);
    // The cross-state ends only after the fade is over and the main dialog is shown.
    if (_lower_fader.IsRunning() || !_main.IsShown()) return;
    stage = 0;
    _main.SetModal(true);
    _view.SetHoverEnabled(true);
    // A user with no name must first create a profile.
    if (g_User.GetName().empty()) HandOver(mcsToFirstUser);
    else SetState(msDefault);
}

void CMenuScene::CrsToDefault(bool start)
{
    int& stage = Stage(mcsToDefault);
    if (start) {
        GetLog().Message("Start cross-state: crsToDefault");
        ShowCursor(true);
        ResetMouseButtons();
        _lower_fader.FadeInTo(0);
        HideSubDialogs(false);
        _main.ShowAll();
        stage = 1;
        return;
    }
    // Clicks are taken as soon as the parts are in, but the state changes only after every
    // sub-dialog has gone.
    if (stage != 1 || !_main.AreAllPartsShown()) return;
    _main.SetModal(true);
    if (!SubDialogsGone()) return;
    stage = 0;
    _relax.HideImmediately();
    _main.SetModal(true);
    _view.SetHoverEnabled(true);
    SetState(msDefault);
}

void CMenuScene::CrsToSubState(bool start, int id, CBaseDialog& dialog, int state)
{
    int& stage = Stage(id);
    if (start) {
        GetLog().Message("Start cross-state: %s", GetCrossStateName(id));
        ShowSubDialog(dialog);
        stage = 1;
        return;
    }
    // The state changes and the dialog takes clicks only once it is fully shown.
    if (stage != 1 || !dialog.IsShown()) return;
    stage = 0;
    dialog.SetModal(true);
    SetState(state);
}

void CMenuScene::CrsToRelax(bool start)
{
    int& stage = Stage(mcsToRelax);
    if (start) {
        GetLog().Message("Start cross-state: crsToRelax");
        ResetMouseButtons();
        _main.SetModal(false);
        // The boards and the medal slide out while the main part stays.
        _main.HideParts();
        _view.SetHoverEnabled(false);
        _relax.UpdateOwner(g_User);
        _relax.Show();
        stage = 1;
        return;
    }
    if (stage != 1 || !_relax.IsShown()) return;
    stage = 0;
    _relax.SetModal(true);
    _view.SetHoverEnabled(true);
    SetState(msRelax);
}

void CMenuScene::CrsToBestCity(bool start)
{
    int& stage = Stage(mcsToBestCity);
    if (start) {
        GetLog().Message("Start cross-state: crsToBestCity");
        ResetMouseButtons();
        // The screen is first covered fully, so the game swap in stage 1 is never seen.
        _lower_fader.FadeOutTo(255);
        _main.SetModal(false);
        _main.HideParts();
        _view.SetHoverEnabled(false);
        _relax.Show();
        stage = 1;
        return;
    }
    switch (stage) {
    case 1:
        if (_lower_fader.IsRunning()) return;
        // The best game takes the current one's place in the user for a while; the current game
        // waits in the profile (in memory only).
        g_User.SaveToProfile(kCurrentGameSlot);
        g_User.LoadFromProfile(g_Profiles.GetProfile(g_Profiles.GetActiveName()), kBestGameSlot);
        _best_city_loaded = true;
        SyncScenesWithUser(g_User);
        _relax.UpdateOwner(g_User);
        _lower_fader.FadeInTo(0);
        stage = 2;
        return;
    case 2:
        if (_lower_fader.IsRunning()) return;
        stage = 0;
        _relax.SetModal(true);
        SetState(msBestCity);
        return;
    default:
        return;
    }
}

void CMenuScene::CrsExitBestCity(bool start)
{
    int& stage = Stage(mcsExitBestCity);
    if (start) {
        GetLog().Message("Start cross-state: crsExitBestCity");
        ResetMouseButtons();
        // The screen is covered again before the current game is restored, and crsToDefault then
        // fades it back in.
        _lower_fader.FadeOutTo(255);
        _relax.Hide();
        stage = 1;
        return;
    }
    if (stage != 1 || _lower_fader.IsRunning()) return;
    stage = 0;
    _relax.HideImmediately();
    RestoreCurrentGame();
    HandOver(mcsToDefault);
}

void CMenuScene::CrsFinish(bool start)
{
    int& stage = Stage(mcsFinish);
    if (start) {
        GetLog().Message("Start cross-state: crsFinish");
        // After the upper fader covers everything, every dialog is hidden at once and the scene
        // reports srNextScene.
        AnnounceLeaving();
        _upper_fader.FadeOutTo(255);
        HideSubDialogs(false);
        _main.HideParts();
        stage = 1;
        return;
    }
    if (stage != 1 || _upper_fader.IsRunning()) return;
    stage = 0;
    HideSubDialogs(true);
    _main.HideAllImmediately();
    EndCrossState();
    SetResult(srNextScene);
}

void CMenuScene::CrsExit(bool start)
{
    int& stage = Stage(mcsExit);
    if (start) {
        GetLog().Message("Start cross-state: crsExit");
        // Exiting uses its own fader step and its own music fade length, then reports srQuit.
        _upper_fader.SetStep(kExitFaderStep);
        _upper_fader.FadeOutTo(255);
        if (!_music.alias.empty()) g_SoundQueue.FadeMusic(_music, kExitMusicFadeMs, 0);
        ShowCursor(false);
        _view.SetHoverEnabled(false);
        stage = 1;
        return;
    }
    if (stage != 1 || _upper_fader.IsRunning()) return;
    stage = 0;
    EndCrossState();
    SetResult(srQuit);
}
