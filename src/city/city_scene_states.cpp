// The city scene's cross-states: the shop and the relax view, the pause and the help over the city, a
// purchase, the epoch change with its fireworks, the bonus construction and the game's end.
#include "city/city_scene.h"

#include "engine/base/engine_log.h"
#include "engine/base/engine_registry.h"
#include "engine/core/engine_input.h"
#include "engine/sound/engine_soundqueue.h"
#include "game/game_hints.h"
#include "player/player_profiles.h"
#include "player/player_scenes.h"
#include "player/player_slot.h"
#include "settings/main_userfiles.h"

#include <algorithm>
#include <exception>

namespace {

constexpr int kSaluteFadeMs = 1000;

void ResetMouseButtons()
{
    if (g_Mouse) g_Mouse->ResetButtons();
}

// Gone: the dialog has none of the opening, closing and shown bits.
bool FullyHidden(const CBaseDialog& dialog) { return !dialog.IsVisible(); }

} // namespace

// ---------------------------------------------------------------------------------------------
// Helpers of the cross-states

void CCityScene::LogCrossState(const char* name)
{
    GetLog().Message("Start cross-state: %s", name);
    ResetMouseButtons();
}

bool CCityScene::SaluteRetired() const
{
    return _salute._finished >= static_cast<int32_t>(_salute.GetRockets().size());
}

bool CCityScene::Begin(int from, bool dialogs_held, const char* name)
{
    if (!From(from)) return false;
    // Without the borrowed dialog the cross-state only goes back.
    if (!dialogs_held) {
        SetState(_prev_state);
        return false;
    }
    LogCrossState(name);
    return true;
}

void CCityScene::BackToShop(int& stage)
{
    SetTopModal(true);
    _shop.SetModal(true);
    stage = 0;
    SetState(cssShop);
}

bool CCityScene::From(int state)
{
    if (_prev_state == state) return true;
    SetState(_prev_state);
    return false;
}

void CCityScene::SaveGame(const std::string& slot)
{
    SaveGame(std::vector<std::string>{slot});
}

void CCityScene::SaveGame(const std::vector<std::string>& slots)
{
    // A test start plays without a player: there is no profile to keep the game in.
    if (g_User.Empty() || !g_Profiles.HasProfile(g_User.GetName())) return;
    for (const std::string& slot : slots) g_User.SaveToProfile(slot);
    if (!g_Profiles.Save()) GetLog().Error("Error: the game could not be stored in the profiles file.");
}

void CCityScene::RecordBestCity(int medal)
{
    g_User.SetGameState(ugsCompleted);
    g_User.SetPlayState(upsNone);
    const int score = g_User.GetCityScore();
    CProfileSettings& settings = g_User.Settings();
    if (settings.w_param_1 < medal || (settings.w_param_1 == medal && settings.w_param_2 < score)) {
        settings.w_param_1 = medal;
        settings.w_param_2 = score;
        RefreshUserInScenes(g_User);
        SaveGame(kBestGameSlot);
    }
    // The ended game is kept as it ends, whether or not it is the best.
    SaveGame(kCurrentGameSlot);
}

void CCityScene::LeaveTo(const std::string& scene, int transition)
{
    EndCrossState();
    SetNextScene(scene);
    SetTransition(transition);
    SetResult(srNextScene);
}

void CCityScene::LeaveToSelector()
{
    if (_selector) _selector->PrepareFromCity();
    LeaveTo("Selector", 0);
}

void CCityScene::ShowTop()
{
    if (_top) _top->Show();
}
void CCityScene::HideTop()
{
    if (_top) _top->Hide();
}
void CCityScene::SetTopModal(bool modal)
{
    if (_top) _top->SetModal(modal);
}
bool CCityScene::TopShown() const { return !_top || _top->IsShown(); }
bool CCityScene::TopHidden() const { return !_top || FullyHidden(*_top); }

// ---------------------------------------------------------------------------------------------
// The cross-states

void CCityScene::CrsStartRelax(bool start)
{
    int& stage = Stage(ccsStartRelax);
    if (start) {
        LogCrossState("crsStartRelax");
        _lower_fader.FadeInTo(0);
        _relax.UpdateOwner(g_User);
        _relax.Show();
        stage = 1;
        return;
    }
    if (stage != 1 || _lower_fader.IsRunning() || !_relax.IsShown()) return;
    _relax.SetModal(true);
    _relax_exit = ccsRelaxToNextScene;
    stage = 0;
    SetState(cssRelax);
}

void CCityScene::CrsStartShop(bool start)
{
    int& stage = Stage(ccsStartShop);
    CHintsManager& hints = GetHintsManager();
    if (start) {
        LogCrossState("crsStartShop");
        _lower_fader.FadeInTo(0);
        if (_city.IsAllComplete()) {
            stage = 5;
            return;
        }
        ShowTop();
        FillShop();
        _shop.Show();
        stage = 1;
        return;
    }
    switch (stage) {
    case 1:
        if (_lower_fader.IsRunning() || !_shop.IsShown() || !TopShown()) return;
        // The shop's first-visit hint, once per player (and never for a player who turned hints off).
        if (hints.IsToShow(kShopHint) && hints.ShowHint(kShopHint, 0.0f, 0.0f)) {
            stage = 2;
            return;
        }
        SetTopModal(true);
        _shop.SetModal(true);
        stage = 0;
        SetState(cssShop);
        return;
    case 2:
        if (!hints.Update()) stage = 1;
        return;
    case 5:
        if (_lower_fader.IsRunning()) return;
        stage = 0;
        HandOver(GetGlobalVars().GetBool("is_last_level") ? ccsBuildBonusConstruct : ccsAfterBuiltAllEpoches);
        return;
    default:
        return;
    }
}

void CCityScene::CrsShopToRelax(bool start)
{
    int& stage = Stage(ccsShopToRelax);
    if (start) {
        if (!Begin(cssShop, true, "crsShopToRelax")) return;
        HideTop();
        _shop.Hide();
        _relax.UpdateOwner(g_User);
        _relax.Show();
        stage = 1;
        return;
    }
    if (stage != 1 || !_relax.IsShown() || !TopHidden() || !FullyHidden(_shop)) return;
    _relax.SetModal(true);
    _relax_exit = ccsRelaxToShop;
    stage = 0;
    SetState(cssRelax);
}

void CCityScene::CrsRelaxToShop(bool start)
{
    int& stage = Stage(ccsRelaxToShop);
    if (start) {
        if (!Begin(cssRelax, true, "crsRelaxToShop")) return;
        ShowTop();
        _shop.Show();
        _relax.Hide();
        stage = 1;
        return;
    }
    if (stage != 1 || !FullyHidden(_relax) || !TopShown() || !_shop.IsShown()) return;
    BackToShop(stage);
}

void CCityScene::CrsShopToNextLevel(bool start)
{
    int& stage = Stage(ccsShopToNextLevel);
    if (start) {
        if (!Begin(cssShop, true, "crsShopToNextLevel")) return;
        if (!GetGlobalVars().GetBool("is_last_level")) {
            // The press is the player's: kept at once, and the level is set up while the city
            // fades out.
            g_User.SetPlayState(upsNextLevel);
            SaveGame(kCurrentGameSlot);
            SetNextScene(GetGlobalVars().GetString("city_caller_scene"));
            SetTransition(1);
            AnnounceLeaving();
            _lower_fader.FadeOutTo(255);
            HideTop();
            _shop.Hide();
            stage = 1;
        } else if (HasAffordableConstruction()) {
            _lower_fader.FadeOutTo(kDimAlpha);
            SetTopModal(false);
            _shop.SetModal(false);
            _warning.ShowModal();
            stage = 5;
        } else {
            HandOver(ccsGameComplete);
        }
        return;
    }
    switch (stage) {
    case 1:
        if (_lower_fader.IsRunning()) return;
        if (_top) _top->HideImmediately();
        _shop.HideImmediately();
        stage = 0;
        LeaveTo(GetNextScene(), 1);
        return;
    case 5: {
        if (_warning.Process()) return;
        const int result = _warning.GetResult();
        _warning.SetResult(0);
        if (result == 1) {
            _lower_fader.FadeInTo(0);
            stage = 6;
        } else if (result == 2) {
            _lower_fader.FadeInTo(0);
            stage = 7;
        }
        return;
    }
    case 6:
        if (_lower_fader.IsRunning() || !FullyHidden(_warning)) return;
        SetTopModal(true);
        _shop.SetModal(true);
        stage = 0;
        SetState(cssShop);
        return;
    case 7:
        if (_lower_fader.IsRunning() || !FullyHidden(_warning)) return;
        stage = 0;
        HandOver(ccsGameComplete);
        return;
    default:
        return;
    }
}

void CCityScene::CrsRelaxToNextScene(bool start)
{
    int& stage = Stage(ccsRelaxToNextScene);
    if (start) {
        if (!Begin(cssRelax, true, "crsRelaxToNextScene")) return;
        _lower_fader.FadeOutTo(255);
        _relax.Hide();
        stage = 1;
        return;
    }
    if (stage != 1 || _lower_fader.IsRunning()) return;
    _relax.HideImmediately();
    stage = 0;
    LeaveTo(GetGlobalVars().GetString("city_caller_scene"), 0);
}

void CCityScene::CrsShopToPause(bool start)
{
    int& stage = Stage(ccsShopToPause);
    if (start) {
        if (!Begin(cssShop, _pause, "crsShopToPause")) return;
        _lower_fader.FadeOutTo(kDimAlpha);
        HideTop();
        _shop.Hide();
        _pause->Show();
        stage = 1;
        return;
    }
    if (stage != 1 || _lower_fader.IsRunning() || !TopHidden() || !FullyHidden(_shop) || !_pause->IsShown()) return;
    _pause->SetModal(true);
    stage = 0;
    SetState(cssPaused);
}

void CCityScene::CrsPauseToShop(bool start)
{
    int& stage = Stage(ccsPauseToShop);
    if (start) {
        if (!Begin(cssPaused, _pause, "crsPauseToShop")) return;
        _lower_fader.FadeInTo(0);
        ShowTop();
        _shop.Show();
        _pause->Hide();
        _pause->GetLeaveDialog().Hide();
        stage = 1;
        return;
    }
    if (stage != 1 || _lower_fader.IsRunning() || !FullyHidden(*_pause) || !TopShown() || !_shop.IsShown()) return;
    BackToShop(stage);
}

void CCityScene::CrsPauseToHelp(bool start)
{
    int& stage = Stage(ccsPauseToHelp);
    if (start) {
        if (!Begin(cssPaused, _pause && _help, "crsPauseToHelp")) return;
        _pause->Hide();
        _pause->GetLeaveDialog().Hide();
        _help->Show();
        stage = 1;
        return;
    }
    if (stage != 1 || !FullyHidden(*_pause) || !_help->IsShown()) return;
    _help->SetModal(true);
    stage = 0;
    SetState(cssHelp);
}

void CCityScene::CrsPauseToMenu(bool start)
{
    int& stage = Stage(ccsPauseToMenu);
    if (start) {
        if (!Begin(cssPaused, _pause, "crsPauseToMenu")) return;
        _lower_fader.FadeOutTo(255);
        _pause->Hide();
        _pause->GetLeaveDialog().Hide();
        stage = 1;
        return;
    }
    if (stage != 1 || _lower_fader.IsRunning()) return;
    _pause->HideImmediately();
    stage = 0;
    LeaveTo("Menu", 0);
}

void CCityScene::CrsHelpToShop(bool start)
{
    int& stage = Stage(ccsHelpToShop);
    if (start) {
        if (!Begin(cssHelp, _help, "crsHelpToShop")) return;
        _lower_fader.FadeInTo(0);
        ShowTop();
        _shop.Show();
        _help->Hide();
        stage = 1;
        return;
    }
    if (stage != 1 || _lower_fader.IsRunning() || !FullyHidden(*_help) || !TopShown() || !_shop.IsShown()) return;
    BackToShop(stage);
}

void CCityScene::CrsBuyConstruct(bool start)
{
    if (!start) return;
    if (!From(cssShop)) return;
    LogCrossState("crsBuyConstruct");
    BuyConstruction();
    Stage(ccsBuyConstruct) = 0;
    if (_city.IsEpochComplete(_city.GetCurrentEpoch())) {
        HandOver(ccsToNextEpoch);
        return;
    }
    SetState(cssShop);
}

void CCityScene::CrsToNextEpoch(bool start)
{
    int& stage = Stage(ccsToNextEpoch);
    if (start) {
        LogCrossState("crsToNextEpoch");
        _epoch_complete.SetEpochPage(_city.GetCurrentEpoch());
        if (!_city.IsAllComplete()) {
            const int next = _city.GetCurrentEpoch() + 1;
            _city.SetCurrentEpoch(next);
            g_User.Game().epoch = next;
            // The restart point of the epoch that begins now, and the game going on in it: one
            // save, so that the game on disk is never in one epoch with the city of the next.
            SaveGame(std::vector<std::string>{GetEpochStartSlot(next), kCurrentGameSlot});
        } else {
            // The last epoch is built: the game as it stands is kept.
            SaveGame(kCurrentGameSlot);
        }
        stage = 1;
        return;
    }
    switch (stage) {
    case 1:
        if (_view.IsBuildAnimationRunning() || _scroll.running) return;
        HideTop();
        _shop.Hide();
        _salute.Start(kSaluteRockets);
        if (!_music.alias.empty()) g_SoundQueue.FadeMusic(_music, kSaluteFadeMs, 0);
        stage = 2;
        return;
    case 2:
        if (_salute._bursts <= kSaluteRockets) return;
        _epoch_complete.ShowModal();
        stage = 3;
        return;
    case 3:
        if (_epoch_complete.Process()) return;
        _salute._stop = true;
        stage = 4;
        return;
    case 4:
        if (!SaluteRetired()) return;
        if (!_music.alias.empty()) g_SoundQueue.FadeMusic(_music, kSaluteFadeMs, 100);
        if (!_city.IsAllComplete()) {
            _lower_fader.FadeOutTo(255);
            stage = 5;
        } else {
            stage = 0;
            HandOver(ccsAfterBuiltAllEpoches);
        }
        return;
    case 5:
        if (_lower_fader.IsRunning()) return;
        stage = 0;
        LeaveToSelector();
        return;
    default:
        return;
    }
}

void CCityScene::CrsAfterBuiltAllEpoches(bool start)
{
    int& stage = Stage(ccsAfterBuiltAllEpoches);
    if (start) {
        LogCrossState("crsAfterBuiltAllEpoches");
        if (GetGlobalVars().GetBool("is_last_level")) {
            HandOver(ccsBuildBonusConstruct);
            return;
        }
        g_User.SetPlayState(upsNextLevel);
        _all_complete.ShowModal();
        stage = 1;
        return;
    }
    switch (stage) {
    case 1:
        if (_all_complete.Process()) return;
        _lower_fader.FadeOutTo(255);
        stage = 2;
        return;
    case 2:
        if (_lower_fader.IsRunning()) return;
        stage = 0;
        LeaveToSelector();
        return;
    default:
        return;
    }
}

void CCityScene::CrsBuildBonusConstruct(bool start)
{
    int& stage = Stage(ccsBuildBonusConstruct);
    if (start) {
        LogCrossState("crsBuildBonusConstruct");
        BuildBonusConstruction();
        stage = 1;
        return;
    }
    switch (stage) {
    case 1:
        if (_view.IsBuildAnimationRunning()) return;
        _salute.Start(kSaluteRockets);
        _salute._stop = true;
        if (!_music.alias.empty()) g_SoundQueue.FadeMusic(_music, kSaluteFadeMs, 0);
        stage = 2;
        return;
    case 2:
        if (!SaluteRetired()) return;
        if (!_music.alias.empty()) g_SoundQueue.FadeMusic(_music, kSaluteFadeMs, 100);
        stage = 0;
        HandOver(ccsGameWon);
        return;
    default:
        return;
    }
}

void CCityScene::CrsGameComplete(bool start) { StepGameEnd(ccsGameComplete, "crsGameComplete", start); }

void CCityScene::CrsGameWon(bool start) { StepGameEnd(ccsGameWon, "crsGameWon", start); }

// The game ends in the city: the dialog (complete, or won), the best city recorded with its medal,
// black, then the menu. A won game blacks out over its dialog and tells the menu with code 3.
void CCityScene::StepGameEnd(int id, const char* name, bool start)
{
    int& stage = Stage(id);
    const bool won = id == ccsGameWon;
    CBaseDialog& dialog = won ? static_cast<CBaseDialog&>(_game_won) : static_cast<CBaseDialog&>(_game_complete);
    CCrossFader& fader = won ? _upper_fader : _lower_fader;
    if (start) {
        LogCrossState(name);
        HideTop();
        _shop.Hide();
        stage = 1;
        return;
    }
    switch (stage) {
    case 1:
        if (CEffectCounter::HasRunning()) return;
        dialog.ShowModal();
        stage = 2;
        return;
    case 2:
        if (dialog.Process()) return;
        RecordBestCity(won ? kMedalWon : kMedalComplete);
        fader.FadeOutTo(255);
        stage = 3;
        return;
    case 3:
        if (fader.IsRunning()) return;
        if (won) dialog.HideImmediately();
        stage = 0;
        LeaveTo("Menu", won ? 3 : 2);
        return;
    default:
        return;
    }
}
