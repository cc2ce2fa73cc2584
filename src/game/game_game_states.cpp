// The game scene's play states: playing, the pause, the help and the hints, a level's start, a life
// lost, the lives run out, and the ways out to the menu and the relax view.
#include "game/game_game.h"

#include "engine/base/engine_log.h"
#include "engine/base/engine_registry.h"
#include "engine/core/engine_core.h"
#include "engine/core/engine_input.h"
#include "engine/render/engine_texture.h"
#include "field/field_levelcheck.h"
#include "field/timebar/field_timer.h"
#include "game/game_hints.h"
#include "player/player_profiles.h"
#include "player/player_scenes.h"
#include "player/player_user.h"
#include "settings/main_userfiles.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <list>

// ---------------------------------------------------------------------------------------------
// The play states

void CGameScene::CrsDefault(bool start)
{
    int& stage = Stage(gcsDefault);
    if (start) {
        LogPlayState("ssDefault");
        // A hint put away without the player's answer is shown again another time.
        GetHintsManager().HideActive();
        if (g_Mouse) g_Mouse->ShowSystemCursor(true);
        ResetMouseButtons();
        _fader1.FadeInTo(0);
        _help_dialog.Hide();
        _pause_dialog.Hide();
        ShowPanels();
        _field.ShowField();
        stage = 1;
        return;
    }
    if (stage != 1) return;
    if (_help_dialog.IsVisible()) return;
    _bonus_panel.EnableHelp(true);
    if (_pause_dialog.IsVisible()) return;
    if (!PlayTopPanel().IsShown() || !PlayClockPanel().IsShown() || !_bonus_panel.IsShown()) return;
    if (_fader1.IsRunning() || _field.GetAppearer().IsRunning()) return;
    ArmHintCountdown(kMinHintCountdown);
    stage = 0;
    SetState(gssPlaying);
}

void CGameScene::CrsPaused(bool start)
{
    int& stage = Stage(gcsPaused);
    if (start) {
        if (_prev_state != gssPlaying) {
            SetState(_prev_state);
            return;
        }
        if (!_field.IsQuiet()) {
            SetState(gssPlaying);
            return;
        }
        LogPlayState("ssPaused");
        _field.ResetInput();
        ResetMouseButtons();
        _fader1.FadeOutTo(kDimAlpha);
        HidePanels();
        _field.HideField();
        _pause_dialog.ShowModal();
        stage = 1;
        return;
    }
    if (stage == 1 && !_field.GetAppearer().IsRunning() && _pause_dialog.IsShown()) {
        stage = 0;
        SetState(gssPaused);
    }
}

void CGameScene::CrsHelp(bool start)
{
    int& stage = Stage(gcsHelp);
    if (start) {
        if (_prev_state != gssPlaying && _prev_state != gssPaused) {
            SetState(_prev_state);
            return;
        }
        if (!_field.IsQuiet()) {
            SetState(_prev_state);
            return;
        }
        LogPlayState("ssHelp");
        GetHintsManager().HideActive();
        _field.ResetInput();
        ResetMouseButtons();
        _fader1.FadeOutTo(kDimAlpha);
        LockPanels();
        _field.HideField();
        _pause_dialog.Hide();
        _bonus_panel.EnableHelp(false);
        _help_dialog.ShowModal();
        stage = 1;
        return;
    }
    if (stage == 1 && !_field.GetAppearer().IsRunning() && _help_dialog.IsShown()) {
        stage = 0;
        SetState(gssHelpShown);
    }
}

void CGameScene::CrsHint(bool start)
{
    if (!start) return;
    if (_prev_state != gssPlaying) {
        GetHintsManager().HideActive();
        SetState(_prev_state);
        return;
    }
    if (!_field.IsIdle()) {
        GetHintsManager().HideActive();
        SetState(gssPlaying);
        return;
    }
    LogPlayState("ssHint");
    ResetMouseButtons();
    LockPanels();
    SetState(gssHintShown);
}

// ---------------------------------------------------------------------------------------------
// Level start, death and leaving

void CGameScene::CrsStartLevel(bool start)
{
    int& stage = Stage(gcsStartLevel);
    if (start) {
        LogCrossState("crsStartLevel");
        ResetMouseButtons();
        _fader1.FadeInTo(0);
        ShowPanels();
        _field.StepShowField(true);
        _level_starting = true;
        stage = 1;
        return;
    }
    switch (stage) {
    case 1:
        if (_fader1.IsRunning()) return;
        _level_starting = false;
        stage = 2;
        return;
    case 2: {
        if (_field.StepShowField(false)) return;
        // Play begins with the level's time whole on the bar.
        if (!_bonus_level && g_GameTimer.GetMode() == CGameTimer::tmFilling) return;
        RequestLevelHints();
        int play_state = g_User.GetPlayState();
        if (play_state == upsLevelLoaded) play_state = upsLevelStarted;
        else if (play_state == upsBonusLoaded) play_state = upsBonusStarted;
        g_User.SetPlayState(play_state);
        // The level's screen stands: pictures of the last level that this one did not show (another
        // epoch's background) go.
        CTextureCacher::Instance().SettleScene(g_EngineCore ? g_EngineCore->GetFrameCount() : 0);
        stage = 0;
        EndCrossState();
        switch (play_state) {
        case upsLevelStarted:
        case upsBonusStarted: StartCrossState(gcsDefault); break;
        case upsLevelFinished: StartCrossState(gcsLevelFinish); break;
        case upsBonusFinished: StartCrossState(gcsBonusFinish); break;
        default:
            // No road of the game enters a level in another play state: play it as started.
            GetLog().Warning("Game: the level was entered in play state %d; it is played as started.", play_state);
            g_User.SetPlayState(_bonus_level ? upsBonusStarted : upsLevelStarted);
            StartCrossState(gcsDefault);
            break;
        }
        return;
    }
    default:
        return;
    }
}

void CGameScene::CrsDie(bool start)
{
    int& stage = Stage(gcsDie);
    if (start) {
        LogCrossState("crsDie");
        ResetMouseButtons();
        if (g_User.GetLives() <= 0) {
            HandOver(gcsLivesOut);
            return;
        }
        g_User.SetLives(g_User.GetLives() - 1);
        const int gained = g_User.GetLastLivesGain();
        g_User.SetLastLivesGain(0);
        OnLivesChanged(gained - 1);
        if (g_User.GetLives() <= 0) {
            HandOver(gcsLivesOut);
            return;
        }
        _field.StepHideField(true);
        g_User.SetPlayState(_bonus_level ? upsBonusLoaded : upsLevelLoaded);
        LockPanels();
        stage = 1;
        return;
    }
    switch (stage) {
    case 1:
        if (_field.StepHideField(false)) return;
        _message.SetHold(kLifeMessageHold);
        _message.SetMessage(g_User.GetLives() > 1 ? "LivesLeft" : "LastLive");
        _message.SetParam(g_User.GetLives());
        _message.Start();
        stage = 2;
        return;
    case 2:
        if (_message.Update()) return;
        stage = 0;
        try {
            _field.RestartLevel();
        } catch (const std::exception& e) {
            GetLog().Error("Error: the level '%s' cannot be started again: %s", _field.GetLevelPath().c_str(), e.what());
            ReportUnplayableLevelFile(_field.GetLevelPath(), _bonus_level);
            EndCrossState();
            LeaveUnplayableLevel();
            return;
        }
        HandOver(gcsStartLevel);
        return;
    default:
        return;
    }
}

void CGameScene::CrsLivesOut(bool start)
{
    int& stage = Stage(gcsLivesOut);
    if (start) {
        LogCrossState("crsLivesOut");
        ResetMouseButtons();
        _field.StepHideField(true);
        stage = 1;
        return;
    }
    switch (stage) {
    case 1:
        if (_field.StepHideField(false)) return;
        _fader1.FadeOutTo(kDimAlpha);
        HidePanels();
        _game_over_dialog.Fill(_field.GetLevelRecord());
        _game_over_dialog.ShowModal();
        StoreGameOver();
        stage = 2;
        return;
    case 2: {
        if (_game_over_dialog.IsVisible()) return;
        const int result = _game_over_dialog.GetResult();
        _game_over_dialog.SetResult(0);
        if (result != rdOk) return;
        // The game the player goes on with is kept as the screen starts to go black, while the
        // dialog still shows: the black lasts only as long as its fade, however slow the disk.
        const int epoch = g_User.GetEpoch();
        g_User.StartGame(epoch);
        if (epoch > 0) {
            g_User.SetGameState(ugsPlaying);
            g_User.SetPlayState(upsToShop);
            GetGlobalVars().SetString("city_caller_scene", "Game");
            GetGlobalVars().SetInt("city_start_state", 4);
        }
        SaveUserProgress();
        _fader1.FadeOutTo(255);
        stage = 3;
        return;
    }
    case 3: {
        if (_fader1.IsRunning()) return;
        _game_over_dialog.HideImmediately();
        SyncScenesWithUser(g_User);
        stage = 0;
        EndCrossState();
        if (_selector) _selector->PrepareFromGame();
        SetNextScene("Selector");
        SetResult(srNextScene);
        SetTransition(gtLivesOut);
        return;
    }
    default:
        return;
    }
}

void CGameScene::StoreGameOver()
{
    // A test start plays without a player: there is no profile to keep the game in.
    if (g_User.Empty() || !g_Profiles.HasProfile(g_User.GetName())) return;
    // The game the player goes on with after the game over is stored while the dialog still shows
    // the game that ended, so that the lost game stays lost even if the program ends here.
    CProfile& profile = g_Profiles.GetProfile(g_User.GetName());
    CUser after;
    after.LoadFromProfile(profile, kCurrentGameSlot);
    const int epoch = g_User.GetEpoch();
    after.StartGame(epoch);
    if (epoch > 0) {
        after.SetGameState(ugsPlaying);
        after.SetPlayState(upsToShop);
    }
    CGameSlot stored = after.Game();
    stored.alias = kCurrentGameSlot;
    profile.SetGame(kCurrentGameSlot, stored);
    if (!g_Profiles.Save()) GetLog().Error("Error: the game over could not be stored in the profiles file.");
}

void CGameScene::CrsPauseToMenu(bool start)
{
    int& stage = Stage(gcsPauseToMenu);
    if (start) {
        if (_prev_state != gssPaused) {
            SetState(_prev_state);
            return;
        }
        LogCrossState("crsPauseToMenu");
        // The level left is kept as an exit keeps it, before the menu: a run that ends there
        // without an exit (killed, a lost display) loses nothing. It is kept now, while the paused
        // level still shows, so that the screen is black no longer than its fade: the files take
        // their time on a busy disk. A test start has no player and saves nothing.
        if (!GetGlobalVars().GetBool("test_mode")) {
            SaveLevelProgress();
            SaveUserProgress();
        }
        _fader2.FadeOutTo(255);
        _pause_dialog.Hide();
        stage = 1;
        return;
    }
    if (stage != 1 || _fader2.IsRunning()) return;
    _pause_dialog.HideImmediately();
    stage = 0;
    const bool test_mode = GetGlobalVars().GetBool("test_mode");
    EndCrossState();
    SetNextScene("Menu");
    SetResult(srNextScene);
    // A test start has no menu to go back to: the run ends.
    SetTransition(test_mode ? gtQuitTestMode : gtGameLeft);
}

void CGameScene::CrsGameToRelax(bool start)
{
    int& stage = Stage(gcsGameToRelax);
    if (start) {
        if (_prev_state != gssPlaying) {
            SetState(_prev_state);
            return;
        }
        LogCrossState("crsGameToRelax");
        _field.HideField();
        HidePanels();
        _fader1.FadeOutTo(255);
        stage = 1;
        return;
    }
    if (stage != 1 || _field.GetAppearer().IsRunning() || _fader1.IsRunning()) return;
    stage = 0;
    EndCrossState();
    _level_kept = true;
    GetGlobalVars().SetInt("city_start_state", 3);
    GetGlobalVars().SetString("city_caller_scene", "Game");
    SetNextScene("City");
    SetResult(srNextScene);
    SetTransition(gtToRelax);
}
