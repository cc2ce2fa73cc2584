#include "player/player_slotcheck.h"

#include "player/player_userfile.h"

#include <algorithm>

namespace {

std::vector<EpisodeShape> g_episodes;
std::set<int32_t> g_citizens;

// Counters of levels played stay far below this; a larger one would overflow when counted on.
constexpr int32_t kMaxLevelCounter = 1000000;
constexpr int32_t kLastEpoch = 6;

class SlotMender {
public:
    SlotMender(const std::string& profile, const std::string& slot) : _profile(profile), _slot(slot) {}

    // Sets the value to `to` when it is not already, with the reason in the log.
    void Mend(int32_t& value, int32_t to, const char* name, const char* why)
    {
        if (value == to) return;
        MendLine("Warning: profile \"%s\", game \"%s\": %s %d %s; %d is used.", _profile.c_str(), _slot.c_str(), name,
                 value, why, to);
        value = to;
        ++_mended;
    }
    void Clamp(int32_t& value, int32_t low, int32_t high, const char* name)
    {
        Mend(value, std::clamp(value, low, std::max(low, high)), name, "is out of range");
    }
    void Dropped(const char* what, int32_t type)
    {
        MendLine("Warning: profile \"%s\", game \"%s\": %s of unknown type %d is left out.", _profile.c_str(),
                 _slot.c_str(), what, type);
        ++_mended;
    }
    void DroppedCitizen(int32_t construct_id)
    {
        MendLine("Warning: profile \"%s\", game \"%s\": the citizen of construction %d is none of the game's; he is left out.",
                 _profile.c_str(), _slot.c_str(), construct_id);
        ++_mended;
    }
    int Mended() const { return _mended; }

private:
    const std::string& _profile;
    const std::string& _slot;
    int _mended = 0;
};

// Drops the entries whose type is outside [low, high]. Any amount is kept: spending may take one
// below 0, and every sum saturates.
void CheckTypes(SlotMender& m, std::map<int32_t, int32_t>& amounts, int32_t low, int32_t high, const char* what)
{
    for (auto it = amounts.begin(); it != amounts.end();) {
        if (it->first >= low && it->first <= high) {
            ++it;
            continue;
        }
        m.Dropped(what, it->first);
        it = amounts.erase(it);
    }
}

void CheckProgress(SlotMender& m, CGameSlot& slot)
{
    // An unknown game state holds a game all the same: Play offers to continue it, never starts
    // a new one over it.
    if (slot.game_state < ugsNone || slot.game_state > ugsCompleted)
        m.Mend(slot.game_state, ugsPlaying, "game state", "is unknown");
    m.Clamp(slot.epoch, 0, kLastEpoch, "epoch");
    m.Clamp(slot.episode, 0, g_episodes.empty() ? INT32_MAX : static_cast<int32_t>(g_episodes.size()) - 1, "episode");
    int32_t levels = INT32_MAX, bonus_levels = INT32_MAX;
    if (!g_episodes.empty()) {
        levels = g_episodes[static_cast<size_t>(slot.episode)].levels;
        bonus_levels = g_episodes[static_cast<size_t>(slot.episode)].bonus_levels;
    }
    m.Clamp(slot.level, -1, levels - 1, "level");
    m.Clamp(slot.bonus_level, -1, bonus_levels - 1, "bonus level");

    // The play state must name something the game can go on with: a level it has, a bonus level
    // it has, or the next one. Otherwise the level at hand is played again from its start (or the
    // first one is due).
    const int32_t replay = slot.level >= 0 ? upsLevelLoaded : upsNextLevel;
    if (slot.play_state < upsNone || slot.play_state > upsToShop) {
        m.Mend(slot.play_state, replay, "play state", "is unknown");
    } else if ((slot.IsInLevel() || slot.play_state == upsToShop) && slot.level < 0) {
        m.Mend(slot.play_state, upsNextLevel, "play state", "needs a level and there is none");
    } else if (slot.IsInBonusLevel() && slot.bonus_level < 0) {
        m.Mend(slot.play_state, upsNextBonus, "play state", "needs a bonus level and there is none");
    } else if (slot.game_state == ugsPlaying && slot.play_state == upsNone) {
        m.Mend(slot.play_state, replay, "play state", "leaves a game in progress with nothing to play");
    }
    if (!slot.HasSavedLevel() && !slot.HasSavedBonusLevel()) slot.statistics.Reset();
}

// Leaves out the citizens whose construction names no citizen of the game.
void CheckCitizens(SlotMender& m, std::map<int32_t, ManState>& people)
{
    if (g_citizens.empty()) return;
    for (auto it = people.begin(); it != people.end();) {
        if (g_citizens.count(it->first)) {
            ++it;
            continue;
        }
        m.DroppedCitizen(it->first);
        it = people.erase(it);
    }
}

} // namespace

void SetKnownCitizens(std::set<int32_t> construct_ids) { g_citizens = std::move(construct_ids); }

void SetPlayableEpisodes(std::vector<EpisodeShape> episodes) { g_episodes = std::move(episodes); }
const std::vector<EpisodeShape>& GetPlayableEpisodes() { return g_episodes; }

int CheckGameSlot(CGameSlot& slot, const std::string& profile)
{
    SlotMender m(profile, slot.alias);
    CheckProgress(m, slot);
    m.Clamp(slot.lives, 0, INT32_MAX, "lives");
    m.Clamp(slot.score, 0, INT32_MAX, "score");
    m.Clamp(slot.bg_shows, 0, kMaxLevelCounter, "background count");
    m.Clamp(slot.music_plays, 0, kMaxLevelCounter, "music count");
    CheckTypes(m, slot.collect, 1, 3, "resource");
    CheckTypes(m, slot.bonus, 10, 17, "bonus credit");
    CheckCitizens(m, slot.people);
    return m.Mended();
}
