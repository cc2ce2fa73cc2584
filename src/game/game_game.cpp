/*
 * Runs the game scene: Init loads every panel and dialog from the dialogs file, binds the timer,
 * mover and hint handlers and loads the field's resources, and Destroy undoes each of these in
 * turn. A level is built either by InitLevel when Enter runs or earlier by PrepareLevelAhead,
 * which keeps it for the next Enter. The flags _level_loaded, _level_kept, _level_ahead and
 * _level_unplayable carry that handoff between PrepareLevelAhead, Enter, Leave, DropKeptLevel and
 * DestroyLevel. Each Frame steps the shown counters, the timer and the music, then draws and
 * updates in a fixed order: field, panels, effects, hint, lower fader, dialogs, cross state, upper
 * fader. The four value winders show score and resources, winding toward the gains the user
 * collects.
 */
#include "game/game_game.h"

#include "engine/base/engine_log.h"
#include "engine/base/engine_registry.h"
#include "engine/base/engine_xml.h"
#include "engine/core/engine_input.h"
#include "engine/sound/engine_sound.h"
#include "engine/sound/engine_soundqueue.h"
#include "field/balls/field_ballsdepot.h"
#include "field/config/field_config.h"
#include "field/field_levelcheck.h"
#include "field/graph/field_graphbase.h"
#include "field/people/field_people.h"
#include "field/timebar/field_timer.h"
#include "game/game_background.h"
#include "game/game_explosions.h"
#include "game/game_hints.h"
#include "gui/gui_onscreen.h"
#include "player/player_hiscores.h"
#include "player/player_prices.h"
#include "player/player_profiles.h"
#include "player/player_resources.h"
#include "player/player_scenes.h"
#include "player/player_user.h"
#include "settings/main_userfiles.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <list>
#include <utility>

namespace {

constexpr int kVkF1 = 112;
// Sample aliases loaded in Init and played by OnLivesChanged, once for each life gained or lost.
constexpr const char* kLivesUp = "lives_up";
constexpr const char* kLivesDown = "lives_down";
// Read twice by LoadLevelBackground: once to count its "//Game/Background" nodes, once for the
// chosen node's description.
constexpr const char* kBackgroundFile = "Settings\\Background.xml";
// The bonus levels' background: the last node of the background file.
constexpr int kBonusBackground = 7;

// Without a city: the first epoch's level and bonus-level music.
CityMusicInfo FirstEpochMusic()
{
    // The third field, false here, is the all-epochs-complete flag that ChooseLevelMusic otherwise
    // takes from the city.
    return CityMusicInfo{MusicTrack("MUS_GAME1", 0), MusicTrack("MUS_BONUS", 0), false};
}

// May be null; every caller checks before loading or playing a sample.
ISoundKeeper* Keeper() { return g_SoundKeeper; }

} // namespace

CGameScene::CGameScene() : AScene("Game")
{
    // Each cross-state id is registered with its name and the member handler for it;
    // StartCrossState later picks one by id.
    RegisterCrossState(gcsDefault, "ssDefault", [this](bool s) { CrsDefault(s); });
    RegisterCrossState(gcsHelp, "ssHelp", [this](bool s) { CrsHelp(s); });
    RegisterCrossState(gcsPaused, "ssPaused", [this](bool s) { CrsPaused(s); });
    RegisterCrossState(gcsHint, "ssHint", [this](bool s) { CrsHint(s); });
    RegisterCrossState(gcsStartLevel, "crsStartLevel", [this](bool s) { CrsStartLevel(s); });
    RegisterCrossState(gcsDie, "crsDie", [this](bool s) { CrsDie(s); });
    RegisterCrossState(gcsLivesOut, "crsLivesOut", [this](bool s) { CrsLivesOut(s); });
    RegisterCrossState(gcsLevelFinish, "crsFinishLevel", [this](bool s) { CrsFinishLevel(s); });
    RegisterCrossState(gcsBonusFinish, "crsFinishBonusLevel", [this](bool s) { CrsFinishBonusLevel(s); });
    RegisterCrossState(gcsPauseToMenu, "crsPauseToMenu", [this](bool s) { CrsPauseToMenu(s); });
    RegisterCrossState(gcsFinishToShop, "crsFinishToShop", [this](bool s) { CrsFinishToShop(s); });
    RegisterCrossState(gcsGameToRelax, "crsGameToRelax", [this](bool s) { CrsGameToRelax(s); });
}

CGameScene::~CGameScene() = default;

void CGameScene::ResetMouseButtons()
{
    // With no mouse there is nothing to reset.
    if (g_Mouse) g_Mouse->ResetButtons();
}

CGameScene& GetGameScene()
{
    // A single scene, built on the first call; building it registers the cross states.
    static CGameScene scene;
    return scene;
}

// ---------------------------------------------------------------------------------------------
// Start-up and shut-down

bool CGameScene::Init()
{
    CLog& log = GetLog();
    // The set is cleared and handed to a collector that lives until Init returns; Enter and
    // PrepareLevelAhead then join it with the level's set for the texture cacher.
    _scene_pictures.clear();
    const CPictureCollector collect(_scene_pictures);
    log.WriteRow(CLog::lvlMessage, " ");
    log.MessageBold("Initializing GAME...");
    _user_bridge.Install();
    SetFieldScene(this);
    // These registrations are removed in Destroy, but only while they still point at this scene.
    SetGameValueSource(this);

    log.Message("Creating interface panels...");
    const CXMLFile file(kDialogsFile);
    const CXMLNode root = file.SelectSingleNode("//Dialogs");
    // A null path loads the dialog from the "//Dialogs" root itself; the pause dialog needs the
    // root because it picks both its own node and the leave confirmation's from there.
    auto load = [&](const char* line, CBaseDialog& dialog, const char* path) {
        log.Message(line);
        dialog.Load(path ? file.SelectSingleNode(path) : root);
    };
    load("game top panel...", _top_panel, "//Dialogs/GameTopDialog");
    load("bonus game top panel...", _bonus_top_panel, "//Dialogs/GameBonusTopDialog");
    load("timer panel...", _timer_panel, "//Dialogs/TimerDialog");
    load("mover panel...", _mover_panel, "//Dialogs/MoverDialog");
    load("bonuses panel...", _bonus_panel, "//Dialogs/BonusesDialog");
    load("pause dialog...", _pause_dialog, nullptr);
    load("level complete dialog...", _statistics_dialog, "//Dialogs/LevelCompleteDialog");
    load("bonus level complete dialog...", _bonus_complete_dialog, "//Dialogs/BonusLevelCompleteDialog");
    load("game over dialog...", _game_over_dialog, "//Dialogs/GameOverDialog");
    load("help dialog...", _help_dialog, "//Dialogs/HelpDialog");
    load("promotion dialog...", _promotion_dialog, "//Dialogs/PromotionDialog");
    load("bonus resources dialog...", _resources_dialog, "//Dialogs/GetResourcesDialog");
    // The resources dialog draws through this scene until Destroy passes null; the top and bonus
    // panels read the field directly.
    _resources_dialog.SetDraw(this);
    _top_panel.SetField(&_field);
    _bonus_panel.SetField(&_field);

    log.Message("Init game timer...");
    // The timer drives the timer panel's time bar and danger images; Destroy unbinds them with
    // nulls.
    g_GameTimer.BindControls(_timer_panel.GetTimeBar(), _timer_panel.GetDangerOff(), _timer_panel.GetDanger());
    log.Message("Init game mover...");
    g_MovesCounter.SetPanel(&_mover_panel);
    log.Message("Creating background container...");
    _background = CreateComplexBackground();

    log.Message("Init game field...");
    ReloadGraphBases();
    GetBallsDepot().Load();
    GetPeople().Load();
    _field.LoadResources();

    log.Message("Init misc resources...");
    if (ISoundKeeper* keeper = Keeper()) {
        keeper->LoadSample(kLivesUp);
        keeper->LoadSample(kLivesDown);
    }
    // Enter makes the first fader opaque and the second clear; Frame draws the first beneath the
    // dialogs and the second above everything.
    _fader1.Init(kFaderStep);
    _fader2.Init(kFaderStep);
    GetHintsManager().SetClosedHandler([this](int id) { OnHintClosed(id); });
    FilterHints(g_User);
    // Drops any kept level first, then makes the counters jump to the user's current totals.
    SyncWithUser(g_User);
    log.MessageBold("GAME initialized.");
    return true;
}

void CGameScene::Destroy()
{
    CLog& log = GetLog();
    log.Message("Destroying GAME...");
    // Runs first, while field and background still exist; it returns at once when no level is
    // loaded.
    DestroyLevel();
    log.Message("Destroying background...");
    _background.reset();
    log.Message("Destroying game field...");
    _field.Clear();
    log.Message("Destroying interface panels...");
    // Each dialog is hidden immediately before its controls go, so no slide still runs over
    // cleared controls.
    auto clear = [&](const char* line, CBaseDialog& dialog) {
        log.Message(line);
        dialog.HideImmediately();
        dialog.ClearControls();
    };
    clear("game top panel...", _top_panel);
    clear("bonus game top panel...", _bonus_top_panel);
    clear("timer panel...", _timer_panel);
    clear("mover panel...", _mover_panel);
    clear("bonuses panel...", _bonus_panel);
    clear("pause dialog...", _pause_dialog);
    clear("level complete dialog...", _statistics_dialog);
    clear("bonus level complete dialog...", _bonus_complete_dialog);
    clear("game over dialog...", _game_over_dialog);
    clear("help dialog...", _help_dialog);
    clear("promotion dialog...", _promotion_dialog);
    clear("bonus resources dialog...", _resources_dialog);
    _resources_dialog.SetDraw(nullptr);
    GetHintsManager().HideActive();
    GetHintsManager().SetClosedHandler(nullptr);
    g_GameTimer.BindControls(nullptr, nullptr, nullptr);
    g_MovesCounter.SetPanel(nullptr);
    // Only a registration that still names this scene is cleared, so one set by another owner
    // meanwhile stays.
    if (GetGameValueSource() == this) SetGameValueSource(nullptr);
    if (GetFieldScene() == this) SetFieldScene(nullptr);
    _user_bridge.Uninstall();
    log.Message("GAME destroyed.");
}

// ---------------------------------------------------------------------------------------------
// Enter, Leave, input

void CGameScene::Enter()
{
    CLog& log = GetLog();
    log.WriteRow(CLog::lvlMessage, " ");
    log.MessageBold("Entering GAME loop...");
    if (g_User.GetGameState() == ugsCompleted) {
        // The last level of the last episode is behind the player: nothing is left to play.
        log.MessageBold("Game completed.");
        // The flag is cleared before DestroyLevel so a level prepared ahead is destroyed and not
        // carried over.
        _level_kept = false;
        DestroyLevel();
        SetNextScene("Menu");
        SetTransition(gtGameLeft);
        SetResult(srNextScene);
        return;
    }
    // std::exchange reads and clears the failure flag together, so a failed preparation is
    // reported once. A kept level is used as it is; otherwise InitLevel builds one now, and either
    // failure leaves the scene.
    const bool unplayable = std::exchange(_level_unplayable, false);
    if (unplayable || (!_level_kept && !InitLevel())) {
        LeaveUnplayableLevel();
        return;
    }
    // A press carried from the screen before does not reach the field.
    if (std::exchange(_level_ahead, false)) ResetMouseButtons();
    // The level is now in use, so Leave destroys it.
    _level_kept = false;
    // Both sets at once: their pictures are decoded side by side.
    CTextureCacher::PictureSet pictures = _scene_pictures;
    // A copy, so _scene_pictures keeps only the scene's own pictures for the next level.
    pictures.insert(pictures.end(), _level_pictures.begin(), _level_pictures.end());
    CTextureCacher::Prepare(pictures);
    if (_fader1.GetSprite()) _fader1.GetSprite()->SetAlpha(255);
    if (_fader2.GetSprite()) _fader2.GetSprite()->SetAlpha(0);
    StartGameMusic();
    SetNextScene("");
    SetResult(srRunning);
    // The scene starts in the entering state and hands control to the start-level cross state; the
    // next scene name is cleared so nothing is left pending.
    SetTransition(0);
    SetState(gssEntering);
    StartCrossState(gcsStartLevel);
}

void CGameScene::Leave()
{
    // Runs before the level is destroyed, since it reads the field only while a level is loaded. A
    // level kept for the next Enter survives Leave.
    SaveLevelProgress();
    if (!_level_kept) DestroyLevel();
    _music.StopGameMusic();
    GetLog().MessageBold("Leaving GAME loop.");
}

void CGameScene::PostFrame()
{
    // The field takes the frame's input inside the frame (UpdateField), between its drawing and
    // its update, so that a press acts in the update of the same frame.
}

void CGameScene::SetActive(bool active)
{
    AScene::SetActive(active);
    // The field stays paused for as long as the scene is inactive.
    _field.Pause(!active);
}

void CGameScene::OnKeyDown(int vk)
{
    // Only the low 16 bits are taken as the key code.
    const int key = vk & 0xFFFF;
    // The open dialog sees the key first; the scene then acts on the same key.
    if (_state == gssPaused) _pause_dialog.OnKey(key);
    if (_state == gssHelpShown) _help_dialog.OnKey(key);
    switch (key) {
    case kVkReturn:
        if (_state == gssHintShown) GetHintsManager().Dismiss();
        break;
    // Escape toggles play and pause: from playing it pauses; from the pause it returns only when
    // the dialog allows, not while the leave confirmation slides; from a hint or the help it
    // returns to play.
    case kVkEscape:
        if (_state == gssPlaying)
            StartCrossState(gcsPaused);
        else if (_state == gssPaused) {
            if (_pause_dialog.CanClose()) StartCrossState(gcsDefault);
        } else if (_state == gssHintShown || _state == gssHelpShown)
            StartCrossState(gcsDefault);
        break;
    case kVkF1:
        // F1 opens the help from play, the pause or a hint, and closes it when pressed again in
        // the help.
        if (_state == gssPlaying || _state == gssPaused || _state == gssHintShown)
            StartCrossState(gcsHelp);
        else if (_state == gssHelpShown)
            StartCrossState(gcsDefault);
        break;
    default:
        break;
    }
}

void CGameScene::StartCrossState(int id) { AScene::StartCrossState(id); }

void CGameScene::OnCrossStateStart(int /*id*/)
{
    // Every cross state starts with the system cursor shown and set to "default".
    if (g_Mouse) {
        g_Mouse->ShowSystemCursor(true);
        g_Mouse->SelectCursor("default");
    }
}

// ---------------------------------------------------------------------------------------------
// The frame

void CGameScene::Frame()
{
    // The counters freeze while the pause, a hint or the help is shown, and resume winding
    // afterwards.
    if (_state != gssPaused && _state != gssHintShown && _state != gssHelpShown) StepCounters();
    UpdateHintTimer();
    CheckTimeOut();
    // The music is told whether a cross state is running.
    _music.UpdateMusic(_cross_state != 0);
    if (_background) _background->Update(true);
    UpdateField();
    ProcessPanels();
    DrawEffects();
    ProcessHint();
    // The order sets what covers what: the first fader covers field, panels, effects and hint but
    // not dialogs; the second, drawn after the cross state, covers everything.
    _fader1.Draw();
    ProcessDialogs();
    StepCrossState();
    _fader2.Draw();
    g_SoundQueue.Update();
}

void CGameScene::UpdateField()
{
    // While a level is starting the field is neither drawn nor updated.
    if (!_level_starting) {
        _field.Render();
        // The field, for what is drawn over the frame (a notice) to keep clear of.
        const float left = float(g_LevelCfg.GetFieldPosX()), top = float(g_LevelCfg.GetFieldPosY());
        // The field's rectangle in pixels; for example a field at (100, 50) of 10 by 8 cells of 40
        // by 40 gives {100, 50, 500, 370}.
        NoteShown(FRect{left, top, left + float(g_LevelCfg.GetFieldWidth()) * g_GameCfg.GetCellW(),
                        top + float(g_LevelCfg.GetFieldHeight()) * g_GameCfg.GetCellH()});
        // Without a mouse the field gets a default-built FieldMouse.
        FieldMouse mouse;
        if (g_Mouse) {
            mouse.x = float(g_Mouse->GetX());
            mouse.y = float(g_Mouse->GetY());
            mouse.left_down = g_Mouse->IsButtonDown(0);
            mouse.left_pressed = g_Mouse->IsButtonPressed(0);
            mouse.right_pressed = g_Mouse->IsButtonPressed(1);
        }
        // The field takes input only in play, but updates in any state once the level has started.
        if (_state == gssPlaying) _field.HandleInput(mouse);
        _field.Update();
    }
    // Outside play, gains and life changes stay pending in the user until play resumes.
    if (_state != gssPlaying) return;
    ApplyPendingGains(false);
    // Read and reset together, so each change in lives plays its sounds once.
    const int lives = g_User.GetLastLivesGain();
    g_User.SetLastLivesGain(0);
    if (lives != 0) OnLivesChanged(lives);
    // State is checked again after OnLivesChanged, which calls into the field; the top panel takes
    // input only while no bonus is armed.
    if (_state == gssPlaying) PlayTopPanel().SetModal(!_field.IsBonusArmed());
}

void CGameScene::ProcessPanels()
{
    PlayClockPanel().Process();
    CSlideableBaseDialog& top = PlayTopPanel();
    // The result is reset before acting so it acts once: 4 starts the pause, 5 the cross state to
    // relax, any other is dropped.
    if (top.Process()) {
        const int result = top.GetResult();
        top.SetResult(0);
        if (result == 4) StartCrossState(gcsPaused);
        else if (result == 5) StartCrossState(gcsGameToRelax);
    }
    if (!_bonus_level) {
        const bool warning = g_GameTimer.GetWarningLevel() > 0;
        const IWarningImage* danger = _timer_panel.GetDanger();
        // Bonus levels skip this, having no timer. The danger shows when the timer warns and the
        // danger image is missing or animating.
        _top_panel.SetDanger(warning && (!danger || danger->IsAnimationPlaying()));
    }
    _bonus_panel.Process();
}

void CGameScene::DrawEffects()
{
    if (_explosions) _explosions->Render();
    _field.GetBonusController().DrawBonuses();
}

void CGameScene::ProcessDialogs()
{
    // Each dialog's result is reset after reading so it starts its cross state only once.
    if (_pause_dialog.Process()) {
        const int result = _pause_dialog.GetResult();
        _pause_dialog.SetResult(0);
        if (result == prBackToGame) StartCrossState(gcsDefault);
        else if (result == prHelp) StartCrossState(gcsHelp);
        else if (result == prLeaveGame) StartCrossState(gcsPauseToMenu);
    }
    if (_help_dialog.Process()) {
        const int result = _help_dialog.GetResult();
        _help_dialog.SetResult(0);
        // Both ways out of the help go back to play.
        if (result == hrExit || result == hrContinue) StartCrossState(gcsDefault);
    }
    _game_over_dialog.Process();
    _statistics_up = _statistics_dialog.Process();
    _bonus_complete_dialog.Process();
    _promotion_dialog.Process();
    _resources_dialog.Process();
}

void CGameScene::CheckTimeOut()
{
    // Bonus levels and a scene without a level do not run the timer at all.
    if (_bonus_level || !_level_loaded) return;
    g_GameTimer.Update();
    // The timer advances in any state, but only play can time out.
    if (_state != gssPlaying) return;
    if (g_GameTimer.GetMode() == CGameTimer::tmStopped) return;
    // Time is out once the position reaches the minimum or goes below it.
    if (g_GameTimer.GetPos() > g_GameTimer.GetMinPos()) return;
    // Dying starts only when the field is quiet; in both cases the timer is paused and its warning
    // cleared.
    if (_field.IsQuiet()) StartCrossState(gcsDie);
    g_GameTimer.Pause(true);
    g_GameTimer.SetWarningLevel(0);
}

// ---------------------------------------------------------------------------------------------
// Shown values and lives

void CGameScene::ApplyPendingGains(bool instant)
{
    auto apply = [instant](CValueWinder& winder, int gain) {
        // The winder restarts from the value shown toward its old target plus the gain; with 120
        // shown, target 150 and gain 30 it winds from 120 to 180 over kWinderSteps. Instant
        // finishes it even with no gain.
        if (gain != 0) winder.Start(winder.GetCurrent(), winder.GetTarget() + float(gain), kWinderSteps);
        if (instant) winder.Finish();
    };
    apply(_score_winder, g_User.TakePendingScore());
    apply(_money_winder, g_User.TakePendingResource(rtMoney));
    apply(_staff_winder, g_User.TakePendingResource(rtStaff));
    apply(_food_winder, g_User.TakePendingResource(rtFood));
}

void CGameScene::StepCounters()
{
    _score_winder.Step();
    _money_winder.Step();
    _staff_winder.Step();
    _food_winder.Step();
}

void CGameScene::SyncWithUser(CUser& user)
{
    // A level kept ahead belongs to the previous user state, so it goes before the values change.
    DropKeptLevel();
    auto set = [](CValueWinder& winder, int value) {
        // Start and end are equal and it finishes at once, so the shown value jumps without
        // winding.
        winder.Start(float(value), float(value), kWinderSteps);
        winder.Finish();
    };
    set(_score_winder, user.GetScore());
    set(_money_winder, user.GetCollectAmount(rtMoney));
    set(_staff_winder, user.GetCollectAmount(rtStaff));
    set(_food_winder, user.GetCollectAmount(rtFood));
    // Pending gains are taken and dropped so ApplyPendingGains does not add them on top of the
    // totals just set; the loop covers every type from rtMoney to rtFood.
    user.TakePendingScore();
    for (int type = rtMoney; type <= rtFood; ++type) user.TakePendingResource(type);
    GetResources().Assign(user.Game().collect);
    GetResCredits().Assign(user.Game().bonus);
    GetBallsDepot().ResetAvailable();
    // The citizens (read again with the balls when the scene was set up) are those of this game.
    RestorePeople(user.Game());
}

void CGameScene::FilterHints(CUser& user)
{
    // Filtering the hints changes what the level shows, so a kept level is dropped first.
    DropKeptLevel();
    GetHintsManager().FilterHints(user);
}

float CGameScene::GetShownResource(int type) const
{
    switch (type) {
    case rtMoney: return _money_winder.GetCurrent();
    case rtStaff: return _staff_winder.GetCurrent();
    case rtFood: return _food_winder.GetCurrent();
    // Any other type shows as 0.
    default: return 0.0f;
    }
}

int CGameScene::GetBonusResourceType() const { return _field.GetLevelRecord().bonus_res_type; }
int CGameScene::GetBonusResourceAmount() const { return _field.GetLevelRecord().bonus_res_amount; }

void CGameScene::OnLivesChanged(int delta)
{
    _field.OnLivesChanged(delta);
    ISoundKeeper* keeper = Keeper();
    // Each life gained plays one sound and the add-life effect on the panel in use; each life lost
    // only plays the down sample. For delta -2 that is two "lives_down" and no panel effect.
    for (int i = 0; i < delta; ++i) {
        if (keeper) keeper->PlaySample(kLivesUp);
        if (_bonus_level)
            _bonus_top_panel.PlayAddLife();
        else
            _top_panel.PlayAddLife();
    }
    for (int i = 0; i < -delta; ++i)
        if (keeper) keeper->PlaySample(kLivesDown);
}

void CGameScene::RefreshBalls() { _field.RefreshBallTypes(); }

// ---------------------------------------------------------------------------------------------
// What the field asks of the scene

void CGameScene::StartExplosion(const std::string& alias, float x, float y)
{
    if (_explosions) _explosions->Start(alias, x, y);
}

void CGameScene::SetMusicVolume(int percent)
{
    // Below 100 lowers the music; 100 or more raises it.
    if (percent < 100)
        _music.LowerMusic(percent);
    else
        _music.RaiseMusic(percent);
}

void CGameScene::ShowBonusResource(int /*resource_type*/) { _timer_panel.PlayBonusResourceAppearEffect(); }

void CGameScene::OnBonusLevelEnd()
{
    GetLog().Message("Bonus level %d played to its end.", g_User.GetBonusLevel() + 1);
}

bool CGameScene::GetBonusSlotPosition(int credit_type, float& x, float& y) const
{
    if (!_bonus_panel.IsShown()) return false;
    const GamePoint p = _bonus_panel.GetBonusIconPos(credit_type);
    // An icon at (0, 0) counts as no slot, as does a hidden panel; x and y are then left
    // untouched.
    if (p.x == 0.0f && p.y == 0.0f) return false;
    x = p.x;
    y = p.y;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Level life

bool CGameScene::InitLevel()
{
    CLog& log = GetLog();
    _level_pictures.clear();
    // Pictures loaded while the level is built collect into _level_pictures.
    const CPictureCollector collect(_level_pictures);
    _bonus_level = g_User.Game().IsInBonusLevel();
    // Level, bonus level and episode are logged one-based.
    log.MessageBold("Initializing %s %d in episode %d...", _bonus_level ? "bonus level" : "level",
                    (_bonus_level ? g_User.GetBonusLevel() : g_User.GetLevel()) + 1, g_User.GetEpisode() + 1);
    log.Message("Creating explosion manager...");
    _explosions = CreateExplosionManager();
    ResetMouseButtons();
    log.Message("Initializing game field...");
    const std::string file = GetGlobalVars().GetString("cur_level_file");
    // If starting fails the error is logged and reported, explosions and field are freed, and
    // false returns with _level_loaded left as it was.
    try {
        _field.StartLevel(file, _bonus_level);
    } catch (const std::exception& e) {
        log.Error("Error: the level '%s' cannot be started: %s", file.c_str(), e.what());
        ReportUnplayableLevelFile(file, _bonus_level);
        DestroyExplosionManager();
        _explosions = nullptr;
        _field.Clear();
        return false;
    }
    // Background and music are chosen only after the field has started.
    LoadLevelBackground();
    ChooseLevelMusic();
    _hint_countdown.Stop();
    _hint_countdown_active = false;
    log.MessageBold("Level initialized.");
    _level_loaded = true;
    return true;
}

void CGameScene::DropKeptLevel()
{
    // An earlier failure to prepare ahead is forgotten along with any kept level.
    _level_unplayable = false;
    if (_level_kept) {
        _level_kept = false;
        DestroyLevel();
    }
}

void CGameScene::PrepareLevelAhead()
{
    DropKeptLevel();
    // A finished game has no level: Enter leaves for the menu. A bonus level's stopwatch runs from
    // its setup: it is set up on entering, so that the fade out is not counted.
    if (g_User.GetGameState() == ugsCompleted || g_User.Game().IsInBonusLevel()) return;
    if (!InitLevel()) {
        // Enter reads this flag and leaves the scene instead of trying again.
        _level_unplayable = true;
        return;
    }
    _level_kept = true;
    // Makes Enter reset the mouse buttons, so a press from the screen before does not reach the
    // field.
    _level_ahead = true;
    _music.PreloadGameMusic();
    CTextureCacher::PictureSet pictures = _scene_pictures;
    pictures.insert(pictures.end(), _level_pictures.begin(), _level_pictures.end());
    CTextureCacher::PrepareAhead(pictures);
}

void CGameScene::LeaveUnplayableLevel()
{
    if (GetGlobalVars().GetBool("test_mode")) {
        // In test mode the scene only reports failure and names no next scene.
        SetResult(srFailure);
        return;
    }
    GetLog().ErrorBold("The level cannot be played: back to the menu; the saved game stays as it was.");
    SetNextScene("Menu");
    SetTransition(gtGameLeft);
    SetResult(srNextScene);
}

void CGameScene::DestroyLevel()
{
    // Safe to call repeatedly: with no level loaded it does nothing. The background is only
    // cleared, staying for the next level.
    if (!_level_loaded) return;
    CLog& log = GetLog();
    log.MessageBold("Destroying level...");
    log.Message("Complex background ...");
    if (_background) _background->Clear();
    log.Message("Explosion manager ...");
    DestroyExplosionManager();
    _explosions = nullptr;
    log.Message("Game field ...");
    _field.Clear();
    log.MessageBold("Level destroyed.");
    _level_loaded = false;
    _level_kept = false;
    _level_ahead = false;
}

void CGameScene::SaveLevelProgress()
{
    const int play_state = g_User.GetPlayState();
    CStatistics& statistics = g_User.GetStatistics();
    // The field is saved into the statistics only in these four play states with a level loaded;
    // otherwise the statistics are reset.
    if (_level_loaded && (play_state == upsLevelStarted || play_state == upsLevelFinished ||
                          play_state == upsBonusStarted || play_state == upsBonusFinished)) {
        FieldSaveRecord record;
        _field.SaveGame(record);
        statistics.FromFieldSave(record);
    } else {
        statistics.Reset();
    }
}

void CGameScene::LoadLevelBackground()
{
    if (!_background) return;
    CGameSlot& game = g_User.Game();
    // The choice starts from the slot's values and is written back after ChooseLevelBackground
    // updates it.
    BackgroundChoice choice{game.background, game.bonus_background, game.bg_shows};
    int count = 0;
    try {
        // On a read failure count stays 0: the choice is still written back, but no background is
        // created.
        count = int(CXMLFile(kBackgroundFile).SelectNodes("//Game/Background").GetLength());
    } catch (const std::exception& e) {
        GetLog().Error("Error: %s cannot be read: %s", kBackgroundFile, e.what());
    }
    // A level without a background yet takes the first epoch's.
    const int first = _city ? _city->GetLevelBackground(0, -1) : 0;
    const int first_bonus = _city ? _city->GetLevelBonusBackground(0, -1) : kBonusBackground;
    const int index = ChooseLevelBackground(choice, _bonus_level, IsAllEpochsComplete(), count, first, first_bonus);
    game.background = choice.background;
    game.bonus_background = choice.bonus_background;
    game.bg_shows = choice.shows;
    _background->Clear();
    BackgroundDesc desc;
    if (count > 0 && LoadLevelBackgroundDesc(kBackgroundFile, index, desc)) _background->Create(desc);
}

void CGameScene::ChooseLevelMusic()
{
    CityMusicInfo city = FirstEpochMusic();
    // A city overrides the first epoch's music and gives its own all-epochs-complete flag.
    if (_city) city = CityMusicInfo{_city->GetLevelMusic(0, -1), _city->GetLevelBonusMusic(0, -1), _city->IsAllEpochsComplete()};
    _music.ChooseLevelMusic(g_User, _bonus_level, city);
}

void CGameScene::GrantConstruction(int construct_id)
{
    // With a city the construction is granted through it; otherwise the user buys it.
    if (_city) _city->GrantConstruction(construct_id);
    else g_User.BuyConstruction(construct_id);
}

void CGameScene::SetCityFacts(ICityFacts* city)
{
    _city = city;
    // The help's source holds the city pointer, so it is valid only while that city is; a null
    // city removes the source and the help's first and third sections are then limited only by
    // their pages.
    if (city)
        _help_dialog.SetEpochHelpSource([city](int epoch, EpochHelp& help) { return city->GetEpochHelp(epoch, help); });
    else
        _help_dialog.SetEpochHelpSource(nullptr);
}

void CGameScene::StartGameMusic()
{
    // Bonus levels have no timer, so the span is 0; otherwise it is the timer's range, maximum
    // minus minimum.
    const float span = _bonus_level ? 0.0f : g_GameTimer.GetMaxPos() - g_GameTimer.GetMinPos();
    _music.StartGameMusic(g_User, span);
}

// ---------------------------------------------------------------------------------------------
// Panels

CSlideableBaseDialog& CGameScene::PlayTopPanel()
{
    // A bonus level plays with the bonus top panel and the mover panel; any other level with the
    // top panel and the timer panel.
    if (_bonus_level) return _bonus_top_panel;
    return _top_panel;
}

CSlideableBaseDialog& CGameScene::PlayClockPanel()
{
    if (_bonus_level) return _mover_panel;
    return _timer_panel;
}

void CGameScene::ShowPanels()
{
    PlayTopPanel().ShowModal();
    PlayClockPanel().ShowModal();
    _bonus_panel.ShowModal();
}

void CGameScene::HidePanels()
{
    PlayTopPanel().Hide();
    PlayClockPanel().Hide();
    _bonus_panel.Hide();
}

void CGameScene::LockPanels()
{
    // Makes the panels stop taking input without hiding them, unlike HidePanels.
    PlayTopPanel().SetModal(false);
    PlayClockPanel().SetModal(false);
    _bonus_panel.SetModal(false);
}

void CGameScene::LogPlayState(const char* name) { GetLog().Message("Changing game state: %s", name); }
void CGameScene::LogCrossState(const char* name) { GetLog().Message("Start cross-state: %s", name); }
