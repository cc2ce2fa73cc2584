#include "player/player_slotcheck.h"

#include "player/player_prices.h"
#include "player/player_userfile.h"

#include "field/chain/field_savedlevel.h"
#include "field/field_levelrecord.h"

#include "engine/base/engine_filesys.h"
#include "engine/base/engine_xml.h"

#include <algorithm>
#include <exception>
#include <map>

namespace {

std::vector<EpisodeShape> g_episodes;
std::set<int32_t> g_citizens;
std::set<int32_t> g_constructions;
std::function<bool(int32_t)> g_ball_type_known;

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
    // Notes a mend of another kind, said as a whole.
    void Note(const std::string& what)
    {
        MendLine("Warning: profile \"%s\", game \"%s\": %s.", _profile.c_str(), _slot.c_str(), what.c_str());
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

// Leaves out the constructions the shop does not list and brings each upgrade level into the range
// of its construction's prices, as the city does when it takes the saved city.
void CheckCity(SlotMender& m, CityConstructions& city)
{
    std::map<int32_t, int32_t> top_level;
    for (const ConstructionPrice& price : GetConstructionRes().GetRecords()) {
        const auto [it, added] = top_level.emplace(price.type, price.update_id);
        if (!added) it->second = std::max(it->second, price.update_id);
    }
    for (auto it = city.begin(); it != city.end();) {
        if (!g_constructions.empty() && !g_constructions.count(it->first)) {
            m.Note("construction " + std::to_string(it->first) + " is none of the shop's; it is left out");
            it = city.erase(it);
            continue;
        }
        int32_t& upgrade = it->second.upgrade;
        const auto known = top_level.find(it->first);
        const int32_t in_range = known == top_level.end() ? upgrade : std::clamp(upgrade, 0, known->second);
        if (upgrade != in_range) {
            m.Note("construction " + std::to_string(it->first) + " at upgrade level " + std::to_string(upgrade) +
                     " is out of range; " + std::to_string(in_range) + " is used");
            upgrade = in_range;
        }
        ++it;
    }
}

// The file of the level the slot's saved level was saved from; empty when it is not known.
std::string SavedLevelFile(const CGameSlot& slot, bool bonus_level)
{
    if (slot.episode < 0 || size_t(slot.episode) >= g_episodes.size()) return {};
    const EpisodeShape& episode = g_episodes[size_t(slot.episode)];
    const std::vector<std::string>& files = bonus_level ? episode.bonus_level_files : episode.level_files;
    const int32_t index = bonus_level ? slot.bonus_level : slot.level;
    if (index < 0 || size_t(index) >= files.size()) return {};
    return files[size_t(index)];
}

// Why the saved level in progress does not fit its level file; empty when it fits, or when there is
// nothing saved or no level file to judge it by (the field judges it when the level starts).
std::string LevelInProgressProblem(const CGameSlot& slot)
{
    const CStatistics& s = slot.statistics;
    const bool bonus_level = slot.HasSavedBonusLevel();
    if (!s.field_saved || !(bonus_level || slot.HasSavedLevel())) return {};
    if (s.available_balls.empty() && s.cells.empty() && s.places.empty() && s.balls.empty()) return {};
    const std::string file = SavedLevelFile(slot, bonus_level);
    if (file.empty()) return {};
    // A level file that cannot be read stops the level when it starts, not the saved game.
    ByteVector bytes;
    if (!CFileSystem::Instance().ReadFile(file, bytes)) return {};
    SavedLevelFrame frame;
    try {
        CXMLFile level;
        level.LoadXml(bytes);
        if (!ReadSavedLevelFrame(level.SelectSingleNode("Level"), frame)) return {};
    } catch (const std::exception&) {
        return {};
    }
    if (g_ball_type_known) frame.type_known = [](int graph_type) { return g_ball_type_known(graph_type); };
    FieldSaveRecord record;
    s.ToFieldSave(record);
    return SavedLevelProblem(record, bonus_level, frame);
}

void CheckSavedLevel(SlotMender& m, CGameSlot& slot)
{
    const std::string problem = LevelInProgressProblem(slot);
    if (problem.empty()) return;
    m.Note("the saved level is damaged (" + problem + "); the level starts afresh");
    slot.play_state = slot.HasSavedBonusLevel() ? upsBonusLoaded : upsLevelLoaded;
    slot.statistics.Reset();
}

} // namespace

void SetKnownConstructions(std::set<int32_t> construct_ids) { g_constructions = std::move(construct_ids); }

void SetBallTypeCheck(std::function<bool(int32_t graph_type)> known) { g_ball_type_known = std::move(known); }

void SetKnownCitizens(std::set<int32_t> construct_ids) { g_citizens = std::move(construct_ids); }

void SetPlayableEpisodes(std::vector<EpisodeShape> episodes) { g_episodes = std::move(episodes); }
const std::vector<EpisodeShape>& GetPlayableEpisodes() { return g_episodes; }

int CheckGameSlot(CGameSlot& slot, const std::string& profile)
{
    SlotMender m(profile, slot.alias);
    CheckProgress(m, slot);
    CheckSavedLevel(m, slot);
    m.Clamp(slot.lives, 0, INT32_MAX, "lives");
    m.Clamp(slot.score, 0, INT32_MAX, "score");
    m.Clamp(slot.bg_shows, 0, kMaxLevelCounter, "background count");
    m.Clamp(slot.music_plays, 0, kMaxLevelCounter, "music count");
    CheckTypes(m, slot.collect, 1, 3, "resource");
    CheckTypes(m, slot.bonus, 10, 17, "bonus credit");
    CheckCity(m, slot.city);
    CheckCitizens(m, slot.people);
    return m.Mended();
}
