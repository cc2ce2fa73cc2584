/*
 * Holds the current player in the global CUser and moves its game between the stored profiles and
 * the live game. AddScore and AddResource update the game slot and also pile up pending gains,
 * which the game screen drains once through the Take methods. NewGame, StartGame and
 * LoadFromProfile replace the slot and then push it into the live resource and credit tables and
 * the people via RefillLiveTables. UpdateProfile goes the other way: it pulls live resources and
 * people back into the slot before storing it. The game configuration and the people callbacks are
 * file-level pointers set from outside.
 */
#include "player/player_user.h"

#include "player/player_prices.h"
#include "player/player_profiles.h"
#include "player/player_resources.h"

#include "engine/base/engine_helpers.h"
#include "engine/base/engine_log.h"
#include "engine/base/engine_registry.h"

#include <algorithm>
#include <climits>

CUser g_User;

namespace {

const CVariableRegistry* g_game_cfg = nullptr;
PeopleSaver g_people_saver = nullptr;
PeopleRestorer g_people_restorer = nullptr;

int ConfigInt(const char* name)
{
    // With no configuration set, an empty registry answers, so every name is looked up as an
    // unregistered one.
    static const CVariableRegistry empty;
    return (g_game_cfg ? *g_game_cfg : empty).GetInt(name);
}

} // namespace

void SetUserGameConfig(const CVariableRegistry* cfg) { g_game_cfg = cfg; }
const CVariableRegistry* GetUserGameConfig() { return g_game_cfg; }
void SetPeopleSaver(PeopleSaver saver) { g_people_saver = saver; }
void SetPeopleRestorer(PeopleRestorer restorer) { g_people_restorer = restorer; }
PeopleSaver GetPeopleSaver() { return g_people_saver; }
PeopleRestorer GetPeopleRestorer() { return g_people_restorer; }

// ---------------------------------------------------------------------------------------------

int32_t CUser::GetPendingResource(int type) const
{
    switch (type) {
    case 1: return _pending_money;
    case 2: return _pending_staff;
    case 3: return _pending_food;
    default: return 0;
    }
}

int32_t CUser::TakePendingScore()
{
    // The gain is returned and reset in one step, so each gain is handed over only once.
    return std::exchange(_pending_score, 0);
}

int32_t CUser::TakePendingResource(int type)
{
    switch (type) {
    case 1: return std::exchange(_pending_money, 0);
    case 2: return std::exchange(_pending_staff, 0);
    case 3: return std::exchange(_pending_food, 0);
    default: return 0;
    }
}

void CUser::AddScore(int32_t points)
{
    const long long old_score = _game.score;
    // The sum is taken in long long so that it cannot overflow before it is clamped to the int32
    // range.
    const long long new_score = std::clamp<long long>(old_score + points, INT32_MIN, INT32_MAX);
    if (_score_for_life > 0) {
        // Lives equal the multiples crossed, found by integer division: with 20000 per life, going
        // from 19500 to 20500 gives 1 - 0 = 1 life. Negative points give none and take none away.
        const long long gained = new_score / _score_for_life - old_score / _score_for_life;
        if (gained > 0) {
            _game.lives = static_cast<int32_t>(std::min<long long>(INT32_MAX, _game.lives + gained));
            _last_lives_gain = static_cast<int32_t>(gained);
        }
    }
    // The pending score is clamped on its own, and it can go below zero.
    _pending_score = static_cast<int32_t>(std::clamp<long long>(0LL + _pending_score + points, INT32_MIN, INT32_MAX));
    _game.score = static_cast<int32_t>(new_score);
}

int32_t CUser::GetCityScore() const
{
    // For example, title 2 and one bought construction with upgrade 3 give 50 + 503 = 553.
    long long score = 25LL * _title_index;
    for (const auto& [id, entry] : _game.city)
        if (entry.bought) score += 500LL + entry.upgrade;
    return static_cast<int32_t>(std::clamp<long long>(score, INT32_MIN, INT32_MAX));
}

bool CUser::CheckPromotion()
{
    const CPromotions& promotions = GetPromotions();
    // Only one step is taken per call, even when the score reaches several higher titles.
    if (promotions.GetTitleIndex(_game.score) <= _title_index) return false;
    ++_title_index;
    _title_text = promotions.GetTitleText(_title_index);
    return true;
}

void CUser::RecordTitle()
{
    // A stored title at or beyond the ladder's count stays until the current index reaches it.
    if (_title_index >= _game.title || _game.title < GetPromotions().GetCount()) _game.title = _title_index;
}

void CUser::BuyConstruction(int32_t id)
{
    BuyConstructionIn(_game.city, id);
}

void CUser::AddResource(int type, int32_t amount)
{
    // Every type goes into the collect map, but only types 1 to 3 add to a pending gain.
    _game.collect[type] = AddSaturated(_game.collect[type], amount);
    switch (type) {
    case 1: _pending_money = AddSaturated(_pending_money, amount); break;
    case 2: _pending_staff = AddSaturated(_pending_staff, amount); break;
    case 3: _pending_food = AddSaturated(_pending_food, amount); break;
    default: break;
    }
}

void CUser::SpendResource(int type, int32_t amount)
{
    // INT32_MIN cannot be negated in int32, so INT32_MAX is added in its place.
    AddResource(type, amount == INT32_MIN ? INT32_MAX : -amount);
}

void CUser::SetResource(int type, int32_t amount)
{
    _game.collect[type] = amount;
}

void CUser::AddBonusCredit(int type, int32_t amount)
{
    _game.bonus[type] = AddSaturated(_game.bonus[type], amount);
}

int32_t CUser::GetCollectAmount(int type) const
{
    auto it = _game.collect.find(type);
    return it == _game.collect.end() ? 0 : it->second;
}

bool CUser::IsHintShown(int32_t type) const
{
    auto it = Shown_hints.find(type);
    return it != Shown_hints.end() && it->second;
}

bool CUser::IsEpochAvailable(int epoch) const
{
    if (epoch == 0) return true;
    // GetProfile is reached only after HasProfile confirms the profile; only epochs 1 to 6 are
    // looked up.
    if (epoch < 0 || epoch > 6 || !g_Profiles.HasProfile(_name)) return false;
    return g_Profiles.GetProfile(_name).HasGame(GetEpochStartSlot(epoch));
}

void CUser::TakeScoreForLife()
{
    _score_for_life = ConfigInt("score_for_life");
    VERIFY(_score_for_life != 0);
}

void CUser::RefillLiveTables()
{
    // Other CUser objects keep their slot only; the live tables follow g_User alone.
    if (this != &g_User) return;
    GetResources().Assign(_game.collect);
    GetResCredits().Assign(_game.bonus);
    if (g_people_restorer) g_people_restorer(_game);
}

void CUser::NewGame()
{
    _game.Reset();
    _game.alias = kCurrentGameSlot;
    _pending_score = 0;
    _last_lives_gain = 0;
    _game.lives = ConfigInt("start_lives");
    TakeScoreForLife();
    _title_text = GetPromotions().GetTitleTextForScore(_game.score);
    _title_index = GetPromotions().GetTitleIndex(_game.score);
    // This runs last, so the tables reflect the reset slot.
    RefillLiveTables();
}

void CUser::StartGame(int epoch)
{
    if (epoch == 0) {
        NewGame();
    } else {
        LoadFromProfile(g_Profiles.GetProfile(_name), GetEpochStartSlot(epoch));
        // The epoch-start slot is renamed so that it is later stored as the current game; its
        // saved lives are replaced by the configured start value.
        _game.alias = kCurrentGameSlot;
        _game.lives = ConfigInt("start_lives");
    }
    _game.play_state = upsNone;
    _game.game_state = ugsNew;
}

void CUser::LoadFromProfile(const CProfile& profile, const std::string& slot)
{
    _name = profile.GetName();
    Settings() = profile.Settings();
    // A profile without this slot yields a fresh default slot.
    _game = profile.HasGame(slot) ? profile.GetGame(slot) : CGameSlot();
    _pending_score = 0;
    _last_lives_gain = 0;
    const CPromotions& promotions = GetPromotions();
    _title_index = _game.title;
    if (_title_index < 0 || _title_index >= promotions.GetCount()) {
        // A file written with a longer ladder, or changed by hand.
        // The stored title stays unless it is below the ladder: a ladder that lost titles (a
        // damaged or shorter table) must not take them from the saved game.
        const int32_t clamped = std::clamp<int32_t>(_title_index, 0, promotions.GetCount() - 1);
        GetLog().Warning("Warning: profile \"%s\": title %d is not on the ladder of %d titles; %d is used.",
                         _name.c_str(), _title_index, promotions.GetCount(), clamped);
        _title_index = clamped;
        // With 10 titles, a stored 12 plays as 9 but stays 12 in the slot. A stored -1 becomes 0
        // in both.
        if (_game.title < 0) _game.title = clamped;
    }
    _title_text = promotions.GetTitleText(_title_index);
    RefillLiveTables();
    TakeScoreForLife();
}

void CUser::UpdateProfile(CProfile& profile, const std::string& slot)
{
    VERIFY(!Empty());
    VERIFY(_name == profile.GetName());
    // Live resources and people are pulled only when this user is the one playing.
    if (_name == g_User._name) {
        GetResources().StoreInto(_game.collect);
        if (g_people_saver) g_people_saver(_game.people);
    }
    profile.Settings() = Settings();
    // The slot is copied so that renaming it for storage leaves the user's own alias unchanged.
    CGameSlot stored = _game;
    stored.alias = slot;
    profile.SetGame(slot, stored);
    GetLog().MessageBold("Update profile \"%s\" (game slot \"%s\").", _name.c_str(), slot.c_str());
}

void CUser::SaveToProfile(const std::string& slot)
{
    UpdateProfile(g_Profiles.GetProfile(_name), slot);
}

void CUser::SetMusic(const MusicTrack& music)
{
    _game.music = music;
    _game.music_plays = 0;
}

bool SaveUserProgress()
{
    if (g_User.Empty()) return false;
    // The profile may have been removed while the user stayed loaded.
    if (!g_Profiles.HasProfile(g_User.GetName())) {
        GetLog().Warning("Warning: the profile \"%s\" no longer exists; its game is not stored.",
                         g_User.GetName().c_str());
        return false;
    }
    g_User.SaveToProfile(kCurrentGameSlot);
    // The result is that of writing the profiles file.
    return g_Profiles.Save();
}
