// The game scene at a level's end: the statistics, a promotion and its prize, the hiscores, the gains
// credited and the way to the city.
#include "game/game_game.h"

#include "engine/base/engine_log.h"
#include "engine/base/engine_registry.h"
#include "engine/sound/engine_soundqueue.h"
#include "field/people/field_people.h"
#include "game/game_hints.h"
#include "player/player_hiscores.h"
#include "player/player_prices.h"
#include "player/player_resources.h"
#include "player/player_user.h"
#include "settings/main_userfiles.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <list>

namespace {

bool IsResourceTypeId(int type) { return type >= rtMoney && type <= rtFood; }

} // namespace

// ---------------------------------------------------------------------------------------------
// Finishing a level: the statistics, a promotion and its prize, the gains, then the city

void CGameScene::CrsFinishLevel(bool start)
{
    int& stage = Stage(gcsLevelFinish);
    CHintsManager& hints = GetHintsManager();
    if (start) {
        LogCrossState("crsFinishLevel");
        g_User.SetPlayState(upsLevelFinished);
        LockPanels();
        _field.EndLevel(true);
        stage = 1;
        return;
    }
    switch (stage) {
    case 1:
        // The people who joined during the level introduce themselves first.
        if (hints.Update()) return;
        for (int id : GetPeople().TakePendingHints()) _people_hints.push_back(id);
        while (!_people_hints.empty()) {
            const int id = _people_hints.front();
            _people_hints.pop_front();
            if (hints.ShowHint(id, 0.0f, 0.0f)) return;
        }
        stage = 2;
        return;
    case 2:
        if (_field.EndLevel(false)) return;
        HidePanels();
        _fader1.FadeOutTo(kDimAlpha);
        FileHiscores();
        // The result is kept before the player sees it: a game ended now finishes this level
        // again when it is continued.
        SaveLevelProgress();
        SaveUserProgress();
        _statistics_dialog.Fill(_field.GetLevelRecord());
        _statistics_dialog.ShowModal();
        _statistics_up = true;
        stage = 3;
        return;
    case 3: {
        if (!_statistics_up) {
            // The dialog went away without its answer: the finish goes on rather than stop here
            // with the level's gains not yet credited.
            GetLog().Error("Error: %s (%s:%d)", "\"Cross logic fault\"", __FILE__, __LINE__);
            stage = 4;
            return;
        }
        const int result = _statistics_dialog.GetResult();
        _statistics_dialog.SetResult(0);
        if (result != 1) return;
        _statistics_dialog.Hide();
        stage = 4;
        return;
    }
    case 4:
        if (_statistics_dialog.IsVisible()) return;
        if (g_User.CheckPromotion()) {
            _promotion_dialog.ShowModal();
            LowerMusic(kPromotionMusic);
            _promotion_timer.StartFor(kPromotionMs);
            g_SoundQueue.QueueSound("promotion");
            stage = 5;
        } else {
            FadeOutClosingLevel(upsToShop);
            stage = 8;
        }
        return;
    case 5: {
        if (_promotion_timer.IsRunning() && _promotion_timer.IsPassed()) {
            _promotion_timer.Stop();
            RaiseMusic(100);
        }
        if (_promotion_dialog.IsVisible()) return;
        const int result = _promotion_dialog.GetResult();
        _promotion_dialog.SetResult(0);
        if (result == 1) {
            FadeOutClosingLevel(upsToShop);
            stage = 8;
        } else if (result == 4) {
            FadeOutClosingLevel(upsNextBonus);
            stage = 6;
        } else if (result == 5) {
            _fader1.FadeOutTo(kDimAlpha);
            OfferBonusResources();
            _resources_dialog.Fill(_field.GetLevelRecord());
            _resources_dialog.ShowModal();
            stage = 7;
        }
        RaiseMusic(100);
        return;
    }
    case 6:
        if (_fader1.IsRunning()) return;
        stage = 0;
        EndCrossState();
        SetNextScene("Game");
        SetResult(srNextScene);
        SetTransition(gtLevelDone);
        return;
    case 7:
        if (_resources_dialog.IsVisible()) return;
        // Leaving the prize, the screen goes black before the city.
        FadeOutClosingLevel(upsToShop);
        stage = 8;
        return;
    case 8:
        if (_fader1.IsRunning()) return;
        stage = 0;
        HandOver(gcsFinishToShop);
        return;
    default:
        return;
    }
}

// A bonus level's finish logs no line; its gains reached the player during play.
void CGameScene::CrsFinishBonusLevel(bool start)
{
    int& stage = Stage(gcsBonusFinish);
    if (start) {
        g_User.SetPlayState(upsBonusFinished);
        LockPanels();
        _field.EndLevel(true);
        stage = 1;
        return;
    }
    switch (stage) {
    case 1:
        if (_field.EndLevel(false)) return;
        HidePanels();
        _fader1.FadeOutTo(kDimAlpha);
        SaveLevelProgress();
        SaveUserProgress();
        _bonus_complete_dialog.Fill(_field.GetLevelRecord());
        _bonus_complete_dialog.ShowModal();
        stage = 2;
        return;
    case 2:
        if (_bonus_complete_dialog.IsVisible()) return;
        _bonus_complete_dialog.SetResult(0);
        // Kept while the result still shows, not on the black that follows.
        StoreFinishedGame();
        _fader1.FadeOutTo(255);
        stage = 3;
        return;
    case 3:
        if (_fader1.IsRunning()) return;
        stage = 0;
        HandOver(gcsFinishToShop);
        return;
    default:
        return;
    }
}

void CGameScene::CrsFinishToShop(bool start)
{
    if (!start) return;
    LogCrossState("crsFinishToShop");
    EndCrossState();
    CVariableRegistry& vars = GetGlobalVars();
    SetResult(srNextScene);
    if (IsAllEpochsComplete() && !vars.GetBool("is_last_level")) {
        // Every epoch's city is built: straight on to the next level.
        g_User.SetPlayState(upsNextLevel);
        SaveUserProgress();
        SetNextScene("Game");
        SetTransition(gtLevelDone);
        return;
    }
    g_User.SetPlayState(upsToShop);
    vars.SetInt("city_start_state", 4);
    vars.SetString("city_caller_scene", "Game");
    SetNextScene("City");
    SetTransition(gtToCity);
}

void CGameScene::FileHiscores()
{
    // A test start plays without a player: it files no results.
    if (g_User.Empty()) return;
    LevelRecord& record = _field.GetLevelRecord();
    if (!g_Hiscores.FileLevelRecord(record))
        GetLog().Error("Error: the hiscores could not be written; the level's result is kept in memory.");
}

void CGameScene::CloseFinishedLevel(int play_state)
{
    g_User.SetPlayState(play_state);
    g_User.RecordTitle();
    CreditLevelGains();
    StoreFinishedGame();
}

// The level is closed and kept as the screen starts to go black, while the finish still shows: the
// files take their time on a busy disk, and the black lasts only as long as its fade.
void CGameScene::FadeOutClosingLevel(int play_state)
{
    CloseFinishedLevel(play_state);
    _fader1.FadeOutTo(255);
}

void CGameScene::StoreFinishedGame()
{
    g_User.GetStatistics().Reset();
    SaveUserProgress();
}

// ---------------------------------------------------------------------------------------------
// The level's gains and the bonus-resources prize

void CGameScene::OfferBonusResources()
{
    LevelRecord& record = _field.GetLevelRecord();
    std::list<int> types;
    GetResources().GetAvailableTypes(types);
    const int amount = types.empty() ? 0 : GetPromotions().GetPrizeAmount(g_User.GetTitleIndex());
    for (int slot = 0; slot < 3; ++slot) {
        record.offer_amounts[slot] = amount;
        record.offer_multipliers[slot] = 1;
        RerollBonusResource(slot);
    }
    if (types.empty()) GetLog().Warning("Game: no resource is available, so the bonus resources offer nothing.");
}

int CGameScene::RerollBonusResource(int slot)
{
    LevelRecord& record = _field.GetLevelRecord();
    if (slot < 0 || slot > 2) return 0;
    std::list<int> types;
    GetResources().GetAvailableTypes(types);
    // With nothing to draw from the slot keeps its type and stays empty.
    if (types.empty()) return record.offer_types[slot];
    auto it = types.begin();
    std::advance(it, RandomInt(0, int(types.size()) - 1));
    record.offer_types[slot] = *it;
    return *it;
}

std::array<int, 3> CGameScene::CountBonusResourceMatches()
{
    LevelRecord& record = _field.GetLevelRecord();
    const int* t = record.offer_types;
    int* m = record.offer_multipliers;
    if (t[0] == t[1] && t[1] == t[2]) {
        m[0] = m[1] = m[2] = 3;
    } else if (t[0] == t[1]) {
        m[0] = m[1] = 2;
    } else if (t[1] == t[2]) {
        m[1] = m[2] = 2;
    } else if (t[0] == t[2]) {
        m[0] = m[2] = 2;
    }
    std::list<int> types;
    GetResources().GetAvailableTypes(types);
    const int limit = std::max(1, int(types.size()));
    for (int slot = 0; slot < 3; ++slot) m[slot] = std::min(m[slot], limit);
    return {m[0], m[1], m[2]};
}

void CGameScene::CreditLevelGains()
{
    const LevelRecord& record = _field.GetLevelRecord();
    CResources& resources = GetResources();
    // The people's gains of the level (record.people_gains) reached the player when they were
    // handed out at the level's end; only what the level still owes is added here.
    if (IsResourceTypeId(record.bonus_res_type) && record.bonus_res_amount != 0)
        resources.Add(record.bonus_res_type, record.bonus_res_amount);
    for (int slot = 0; slot < 3; ++slot) {
        if (record.offer_amounts[slot] == 0 || !IsResourceTypeId(record.offer_types[slot])) continue;
        resources.Add(record.offer_types[slot], record.offer_amounts[slot] * record.offer_multipliers[slot]);
    }
    ApplyPendingGains(false);
}
