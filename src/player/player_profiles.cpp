/*
 * Reads and writes the players' profile file: each profile with its settings and its saved games,
 * each game with its resources, city, people and an optional saved level. Reading goes through
 * ReadProfiles, where one NumberReader turns malformed numbers into defaults and counts them as
 * mends, names a player could not type are mended, and for repeated names or aliases the later one
 * is used. Load hands that reading to LoadPlayerFile, and MendFromPrevious replaces each mended
 * profile with the previous version's copy when that copy reads clean. Save builds the document
 * with WriteProfilesDocument and writes it with WritePlayerFile. CProfiles keeps the profiles in a
 * map by name, plus an active name that Load, SetActive, AddProfile and DeleteProfile set only to
 * a held name or to empty.
 */
#include "player/player_profiles.h"

#include "player/player_slotcheck.h"
#include "player/player_userfile.h"
#include "settings/main_userfiles.h"

#include "engine/base/engine_helpers.h"
#include "engine/base/engine_log.h"
#include "engine/base/engine_userfolder.h"
#include "engine/base/engine_xml.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

// GetPath uses this name in the user folder when no path was given to Load.
const char* const kProfilesFile = "Profiles.xml";

CProfiles g_Profiles;

namespace {

// The punctuation the name entry refuses; the path separators are among them.
const char kRefusedNameChars[] = "'!.#$%&()*+-/.,:;^<=>?@\\[]{}|~\"`";

// A new element appended under the parent (attributes are set on the returned node).
CXMLNode AddChild(CXMLFile& doc, CXMLNode& parent, const char* name)
{
    CXMLNode node = doc.CreateNode(name);
    parent.AppendChild(node);
    return node;
}

// Reads the whole numbers of a profile and notes each attribute whose text is not one; such a value
// is the attribute's default, as when it is missing.
class NumberReader {
public:
    // Only the Malformed outcome of ReadWholeNumber adds a line; in every case the value
    // ReadWholeNumber leaves is returned, and that starts as def.
    int Int(const CXMLNode& node, const char* name, int def)
    {
        int value = def;
        if (ReadWholeNumber(node, name, def, value) == ENumberRead::Malformed)
            _bad.push_back(std::string(name) + " " + QuotedAttribute(node, name) + " is not a whole number; " +
                           std::to_string(def) + " is used");
        return value;
    }
    // A flag is written as 0 or 1; any other whole number is a value the game cannot use.
    bool Bool(const CXMLNode& node, const char* name, bool def)
    {
        // The default goes through Int as 1 or 0, so text such as "yes" is noted once by Int and
        // returns def, which passes the check below; a whole number such as 2 passes Int and is
        // noted here, and def is returned.
        const int value = Int(node, name, def ? 1 : 0);
        if (value == 0 || value == 1) return value != 0;
        Note(std::string(name) + " " + QuotedAttribute(node, name) + " is not 0 or 1; " + (def ? "1" : "0") + " is used");
        return def;
    }
    // Notes a value the reading mended in another way.
    void Note(std::string line) { _bad.push_back(std::move(line)); }
    // Logs the values noted since the last call, for the profile and the game named, and counts them.
    int Report(const std::string& where)
    {
        // Each pending line is logged under the heading, then the list is cleared so the next
        // profile or game starts empty; callers add the count to their mends.
        for (const std::string& line : _bad) MendLine("Warning: %s: %s.", where.c_str(), line.c_str());
        const int count = static_cast<int>(_bad.size());
        _bad.clear();
        return count;
    }

private:
    // Lines gathered since the last Report.
    std::vector<std::string> _bad;
};

// Cell coordinates are stored as whole numbers.
int TruncCoordinate(float v)
{
    // The negated range test also sends NaN to -1, because every comparison with NaN is false; so
    // do infinities and values beyond ±1e9. Inside the range the cast truncates toward zero: 3.7
    // gives 3 and -0.5 gives 0.
    if (!(v > -1e9f && v < 1e9f)) return -1;
    return static_cast<int>(v);
}

void WriteEvents(CXMLFile& doc, CXMLNode& parent, const char* name, const std::list<BonusEvent>& events)
{
    // One element per event, in list order; ReadEvents appends them in document order, so the
    // order survives a save and a load.
    for (const BonusEvent& e : events) {
        CXMLNode n = AddChild(doc, parent, name);
        n.SetIntAttribute("type", e.type);
        n.SetIntAttribute("time", e.time);
        n.SetIntAttribute("grade", e.grade);
    }
}

void ReadEvents(NumberReader& in, const CXMLNode& parent, const char* name, std::list<BonusEvent>& events)
{
    CXMLNodeList list = parent.SelectNodes(name);
    for (int i = 0; i < list.GetLength(); ++i) {
        CXMLNode n = list.GetItem(i);
        // Events are appended, so reading into a list that already holds events adds to it.
        events.push_back(BonusEvent{in.Int(n, "type", 0), in.Int(n, "time", 0), in.Int(n, "grade", 0)});
    }
}

// Amounts by type: only those that are not 0 are written.
void WriteAmounts(CXMLFile& doc, CXMLNode& parent, const char* name, const std::map<int32_t, int32_t>& amounts)
{
    // Since reading sets only the types it finds, a type holding 0 comes back absent from the map,
    // not as 0.
    for (const auto& [type, amount] : amounts) {
        if (amount == 0) continue;
        CXMLNode n = AddChild(doc, parent, name);
        n.SetIntAttribute("type", type);
        n.SetIntAttribute("amount", amount);
    }
}

void ReadAmounts(NumberReader& in, const CXMLNode& parent, const char* name, std::map<int32_t, int32_t>& amounts)
{
    CXMLNodeList list = parent.SelectNodes(name);
    for (int i = 0; i < list.GetLength(); ++i) {
        CXMLNode n = list.GetItem(i);
        const int type = in.Int(n, "type", 0);
        // A type given twice is overwritten: the later element's amount is kept.
        amounts[type] = in.Int(n, "amount", 0);
    }
}

// The attributes of "Stats", in the order they are written.
struct StatsField {
    const char* name;
    int32_t LevelStats::*number;
    bool LevelStats::*flag;
};

// One table drives both writing and reading, so a field added here is both written and read.
// Reading looks each attribute up by name, so this order affects only the written document.
const StatsField kStatsFields[] = {
    {"i_level", &LevelStats::i_level, nullptr},
    {"is_bonus_level", nullptr, &LevelStats::is_bonus_level},
    {"time_cap", &LevelStats::time_cap, nullptr},
    {"moves_cap", &LevelStats::moves_cap, nullptr},
    {"n_puzzles", &LevelStats::n_puzzles, nullptr},
    {"n_finishers", &LevelStats::n_finishers, nullptr},
    {"was_double_puzzles", nullptr, &LevelStats::was_double_puzzles},
    {"was_locks", nullptr, &LevelStats::was_locks},
    {"was_double_locks", nullptr, &LevelStats::was_double_locks},
    {"was_boxes", nullptr, &LevelStats::was_boxes},
    {"was_double_boxes", nullptr, &LevelStats::was_double_boxes},
    {"was_walls", nullptr, &LevelStats::was_walls},
    {"was_double_walls", nullptr, &LevelStats::was_double_walls},
    {"was_triple_walls", nullptr, &LevelStats::was_triple_walls},
    {"was_disable_areas", nullptr, &LevelStats::was_disable_areas},
    {"was_finishers", nullptr, &LevelStats::was_finishers},
    {"score", &LevelStats::score, nullptr},
    {"time", &LevelStats::time, nullptr},
    {"n_moves", &LevelStats::n_moves, nullptr},
    {"n_puzzles_broke", &LevelStats::n_puzzles_broke, nullptr},
    {"n_lives_gain", &LevelStats::n_lives_gain, nullptr},
    {"n_lives_loss", &LevelStats::n_lives_loss, nullptr},
    {"was_time_alert", nullptr, &LevelStats::was_time_alert},
    {"was_finish_move", nullptr, &LevelStats::was_finish_move},
    {"bonus_res_type", &LevelStats::bonus_res_type, nullptr},
    {"bonus_res_amount", &LevelStats::bonus_res_amount, nullptr},
    {"max_chain_length", &LevelStats::max_chain_length, nullptr},
    {"max_chain_score", &LevelStats::max_chain_score, nullptr},
    {"total_chain_length", &LevelStats::total_chain_length, nullptr},
    {"total_chain_score", &LevelStats::total_chain_score, nullptr},
    {"n_chains", &LevelStats::n_chains, nullptr},
};

// A Level element is appended to the game holding Timer, Stats with its Collect, BonusGain and
// BonusUse children, then the ball types, cells, places and balls.
void WriteLevel(CXMLFile& doc, CXMLNode& game, const CStatistics& s)
{
    CXMLNode level = AddChild(doc, game, "Level");
    CXMLNode timer = AddChild(doc, level, "Timer");
    timer.SetIntAttribute("elapsed_time", s.elapsed_time);
    timer.SetIntAttribute("remained_time", s.remained_time);
    timer.SetIntAttribute("moves_left", s.moves_left);

    CXMLNode stats = AddChild(doc, level, "Stats");
    for (const StatsField& f : kStatsFields) {
        // Numbers are written as integers and flags as booleans, matching the Int and Bool reads
        // in ReadLevel.
        if (f.number) stats.SetIntAttribute(f.name, s.stats.*f.number);
        else stats.SetBoolAttribute(f.name, s.stats.*f.flag);
    }
    WriteAmounts(doc, stats, "Collect", s.stats.collect);
    WriteEvents(doc, stats, "BonusGain", s.stats.bonus_gain);
    WriteEvents(doc, stats, "BonusUse", s.stats.bonus_use);

    // One Available_ball element per graph type, in vector order.
    for (int32_t graph_type : s.available_balls) AddChild(doc, level, "Available_ball").SetIntAttribute("graph_type", graph_type);
    for (const SavedCell& c : s.cells) {
        CXMLNode n = AddChild(doc, level, "Cell");
        // Coordinates are stored truncated; ReadLevel reads them back as floats with a default of
        // -1, the same value TruncCoordinate writes for one out of range.
        n.SetIntAttribute("x", TruncCoordinate(c.x));
        n.SetIntAttribute("y", TruncCoordinate(c.y));
        n.SetIntAttribute("puzzle", c.puzzle);
    }
    for (const SavedPlace& p : s.places) {
        CXMLNode n = AddChild(doc, level, "Place");
        n.SetIntAttribute("x", TruncCoordinate(p.x));
        n.SetIntAttribute("y", TruncCoordinate(p.y));
        n.SetBoolAttribute("disable", p.disable);
        n.SetIntAttribute("wall", p.wall);
    }
    for (const SavedBall& b : s.balls) {
        CXMLNode n = AddChild(doc, level, "Ball");
        n.SetIntAttribute("x", TruncCoordinate(b.x));
        n.SetIntAttribute("y", TruncCoordinate(b.y));
        n.SetIntAttribute("graph_type", b.graph_type);
        n.SetIntAttribute("lock", b.lock);
        n.SetIntAttribute("box", b.box);
    }
}

// Every number goes through the caller's reader, so malformed values are reported under the
// heading of the game being read.
void ReadLevel(NumberReader& in, const CXMLNode& level, CStatistics& s)
{
    CXMLNode timer = level.SelectSingleNode("Timer");
    s.elapsed_time = in.Int(timer, "elapsed_time", 0);
    s.remained_time = in.Int(timer, "remained_time", 0);
    s.moves_left = in.Int(timer, "moves_left", 0);

    CXMLNode stats = level.SelectSingleNode("Stats");
    for (const StatsField& f : kStatsFields) {
        // A missing or malformed field reads as 0 or false.
        if (f.number) s.stats.*f.number = in.Int(stats, f.name, 0);
        else s.stats.*f.flag = in.Bool(stats, f.name, false);
    }
    // The field loop runs whether or not Stats exists; its child lists are read only when it does.
    if (stats.IsValid()) {
        ReadAmounts(in, stats, "Collect", s.stats.collect);
        ReadEvents(in, stats, "BonusGain", s.stats.bonus_gain);
        ReadEvents(in, stats, "BonusUse", s.stats.bonus_use);
    }

    CXMLNodeList list = level.SelectNodes("Available_ball");
    for (int i = 0; i < list.GetLength(); ++i) s.available_balls.push_back(in.Int(list.GetItem(i), "graph_type", 0));
    list = level.SelectNodes("Cell");
    for (int i = 0; i < list.GetLength(); ++i) {
        CXMLNode n = list.GetItem(i);
        // Coordinates are read with GetFloatAttribute, not through the reader, so a malformed
        // coordinate is never counted as a mend.
        s.cells.push_back(SavedCell{n.GetFloatAttribute("x", -1.0f), n.GetFloatAttribute("y", -1.0f),
                                    in.Int(n, "puzzle", 0)});
    }
    list = level.SelectNodes("Place");
    for (int i = 0; i < list.GetLength(); ++i) {
        CXMLNode n = list.GetItem(i);
        s.places.push_back(SavedPlace{n.GetFloatAttribute("x", -1.0f), n.GetFloatAttribute("y", -1.0f),
                                      in.Bool(n, "disable", false), in.Int(n, "wall", 0)});
    }
    list = level.SelectNodes("Ball");
    for (int i = 0; i < list.GetLength(); ++i) {
        CXMLNode n = list.GetItem(i);
        s.balls.push_back(SavedBall{n.GetFloatAttribute("x", -1.0f), n.GetFloatAttribute("y", -1.0f),
                                    in.Int(n, "graph_type", 0), in.Int(n, "box", 0),
                                    in.Int(n, "lock", 0)});
    }
}

// The hints are written under one Shown_hints child, one Hint per type in map order.
void WriteSettings(CXMLFile& doc, CXMLNode& node, const CProfileSettings& s)
{
    node.SetIntAttribute("w_param_1", s.w_param_1);
    node.SetIntAttribute("w_param_2", s.w_param_2);
    node.SetIntAttribute("w_param_3", s.w_param_3);
    node.SetBoolAttribute("not_show_hints", s.not_show_hints);
    node.SetBoolAttribute("pass_smart_test", s.pass_smart_test);
    CXMLNode hints = AddChild(doc, node, "Shown_hints");
    for (const auto& [type, shown] : s.Shown_hints) {
        CXMLNode h = AddChild(doc, hints, "Hint");
        h.SetIntAttribute("type", type);
        h.SetBoolAttribute("show", shown);
    }
}

void ReadSettings(NumberReader& in, const CXMLNode& node, CProfileSettings& s)
{
    s.w_param_1 = in.Int(node, "w_param_1", 0);
    s.w_param_2 = in.Int(node, "w_param_2", 0);
    s.w_param_3 = in.Int(node, "w_param_3", 0);
    s.not_show_hints = in.Bool(node, "not_show_hints", false);
    s.pass_smart_test = in.Bool(node, "pass_smart_test", false);
    CXMLNodeList hints = node.SelectNodes("Shown_hints/Hint");
    for (int i = 0; i < hints.GetLength(); ++i) {
        CXMLNode h = hints.GetItem(i);
        const int type = in.Int(h, "type", -1);
        // A hint whose type is missing or malformed reads as -1 and is skipped, as is one given as
        // -1; a type given twice keeps the later flag.
        if (type != -1) s.Shown_hints[type] = in.Bool(h, "show", false);
    }
}

// Bytes below 0x20 and 0x7F are control codes; every other byte, 0x80 to 0xFF included, passes
// unless Windows-1252 leaves it undefined.
bool IsPrintableCp1252(unsigned char c)
{
    if (c < 0x20 || c == 0x7F) return false;
    // Code points that Windows-1252 leaves undefined.
    return c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D;
}

} // namespace

// Rules shared by typed and read names: not empty, at most kMaxProfileNameLength bytes, not only
// spaces, and every byte printable and not refused. "Ann Lee" passes; "A.B" and a name of three
// spaces do not. Leading or trailing spaces are allowed.
bool IsValidProfileName(const std::string& name)
{
    if (name.empty() || name.size() > kMaxProfileNameLength) return false;
    if (name.find_first_not_of(' ') == std::string::npos) return false;
    for (char ch : name) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // Because of the short-circuit, a zero byte is refused by IsPrintableCp1252 before strchr,
        // which would otherwise match the terminator.
        if (!IsPrintableCp1252(c) || std::strchr(kRefusedNameChars, ch)) return false;
    }
    return true;
}

namespace {

// A name read from the file is kept when a player could have typed it and no profile read before
// holds it (names compare byte for byte, case included).
bool AcceptableReadName(const std::string& name, const std::map<std::string, CProfile>& profiles)
{
    // Called before the profile is inserted, so a name is compared only with profiles read
    // earlier.
    return IsValidProfileName(name) && profiles.count(name) == 0;
}

// The name without the characters a player cannot type, cut to the longest name; "Player" when
// nothing is left; a number after it while another profile holds it.
std::string MendedName(const std::string& name, const std::map<std::string, CProfile>& profiles)
{
    std::string base;
    for (char ch : name) {
        // Four bytes are kept free for a space and a number of up to three digits.
        if (base.size() >= kMaxProfileNameLength - 4) break;   // room for a number
        const unsigned char c = static_cast<unsigned char>(ch);
        if (IsPrintableCp1252(c) && !std::strchr(kRefusedNameChars, ch)) base += ch;
    }
    // Filtering can leave nothing or only spaces: "!!" gives "", which falls back to "Player".
    if (!IsValidProfileName(base)) base = "Player";
    std::string mended = base;
    // Numbers are tried from 2 upward: with "Bob" already held, "Bob!" becomes "Bob 2", or "Bob 3"
    // when "Bob 2" is held too.
    for (int n = 2; !AcceptableReadName(mended, profiles); ++n) mended = base + " " + std::to_string(n);
    return mended;
}

} // namespace

// Writes one saved game under the parent; ReadGameSlot reads the element back, looking up each
// attribute and child by the same name.
void WriteGameSlot(CXMLFile& doc, CXMLNode& parent, const CGameSlot& slot)
{
    CXMLNode game = AddChild(doc, parent, "Game");
    game.SetAttribute("alias", slot.alias);
    game.SetIntAttribute("game_state", slot.game_state);
    game.SetIntAttribute("play_state", slot.play_state);
    game.SetIntAttribute("episode", slot.episode);
    game.SetIntAttribute("epoch", slot.epoch);
    game.SetIntAttribute("level", slot.level);
    game.SetIntAttribute("bonus_level", slot.bonus_level);
    game.SetIntAttribute("title", slot.title);
    game.SetIntAttribute("background", slot.background);
    game.SetIntAttribute("bonus_background", slot.bonus_background);
    game.SetIntAttribute("bg_shows", slot.bg_shows);
    game.SetAttribute("music_alias", slot.music.alias);
    game.SetIntAttribute("music_track", slot.music.track);
    game.SetAttribute("bonus_music_alias", slot.bonus_music.alias);
    game.SetIntAttribute("bonus_music_track", slot.bonus_music.track);
    game.SetIntAttribute("music_plays", slot.music_plays);

    CXMLNode resources = AddChild(doc, game, "Resources");
    CXMLNode base = AddChild(doc, resources, "Base");
    base.SetIntAttribute("lives", slot.lives);
    base.SetIntAttribute("score", slot.score);
    WriteAmounts(doc, resources, "Collect", slot.collect);
    WriteAmounts(doc, resources, "Bonus", slot.bonus);

    CXMLNode city = AddChild(doc, game, "City");
    for (const auto& [id, entry] : slot.city) {
        // Constructions not bought are not written, so they come back absent from the city rather
        // than as entries marked not bought.
        if (!entry.bought) continue;
        CXMLNode c = AddChild(doc, city, "Construction");
        c.SetIntAttribute("id", id);
        c.SetBoolAttribute("bought", entry.bought);
        c.SetIntAttribute("upgrade", entry.upgrade);
    }

    CXMLNode people = AddChild(doc, game, "People");
    for (const auto& [id, man] : slot.people) {
        CXMLNode m = AddChild(doc, people, "Man");
        m.SetIntAttribute("construct_id", id);
        m.SetBoolAttribute("is_can_exist", man.is_can_exist);
        m.SetIntAttribute("if_counter", man.if_counter);
        m.SetBoolAttribute("is_acquired", man.is_acquired);
        for (int32_t v : man.time) AddChild(doc, m, "Time").SetIntAttribute("value", v);
        for (int32_t v : man.stamp) AddChild(doc, m, "Stamp").SetIntAttribute("value", v);
    }

    // The Statistics element is written empty; the saved level goes into a sibling Level element,
    // which is where ReadGameSlot looks.
    AddChild(doc, game, "Statistics");
    // The same test as field_saved in ReadGameSlot, so a level is read only when one was written.
    if (slot.HasSavedLevel() || slot.HasSavedBonusLevel()) WriteLevel(doc, game, slot.statistics);
}

namespace {

// Missing or malformed numbers read as 0; the notes collect in the caller's reader until it
// reports them.
CGameSlot ReadGameSlot(NumberReader& in, const CXMLNode& node)
{
    CGameSlot slot;
    slot.alias = node.GetAttribute("alias");
    slot.game_state = in.Int(node, "game_state", 0);
    slot.play_state = in.Int(node, "play_state", 0);
    slot.episode = in.Int(node, "episode", 0);
    slot.epoch = in.Int(node, "epoch", 0);
    slot.level = in.Int(node, "level", 0);
    slot.bonus_level = in.Int(node, "bonus_level", 0);
    slot.title = in.Int(node, "title", 0);
    slot.background = in.Int(node, "background", 0);
    slot.bonus_background = in.Int(node, "bonus_background", 0);
    slot.bg_shows = in.Int(node, "bg_shows", 0);
    slot.music = MusicTrack(node.GetAttribute("music_alias"), in.Int(node, "music_track", 0));
    slot.bonus_music = MusicTrack(node.GetAttribute("bonus_music_alias"), in.Int(node, "bonus_music_track", 0));
    slot.music_plays = in.Int(node, "music_plays", 0);

    CXMLNode base = node.SelectSingleNode("Resources/Base");
    slot.lives = in.Int(base, "lives", 0);
    slot.score = in.Int(base, "score", 0);
    CXMLNode resources = node.SelectSingleNode("Resources");
    // Collect and Bonus are read only when Resources exists; lives and score are looked up either
    // way.
    if (resources.IsValid()) {
        ReadAmounts(in, resources, "Collect", slot.collect);
        ReadAmounts(in, resources, "Bonus", slot.bonus);
    }

    CXMLNodeList list = node.SelectNodes("City/Construction");
    for (int i = 0; i < list.GetLength(); ++i) {
        CXMLNode c = list.GetItem(i);
        // A construction id given twice keeps the later entry without a note.
        slot.city[in.Int(c, "id", 0)] = CityEntry{in.Bool(c, "bought", false), in.Int(c, "upgrade", 0)};
    }

    list = node.SelectNodes("People/Man");
    for (int i = 0; i < list.GetLength(); ++i) {
        CXMLNode m = list.GetItem(i);
        ManState man;
        man.is_can_exist = in.Bool(m, "is_can_exist", false);
        man.if_counter = in.Int(m, "if_counter", 0);
        man.is_acquired = in.Bool(m, "is_acquired", false);
        CXMLNodeList values = m.SelectNodes("Time");
        for (int k = 0; k < values.GetLength(); ++k) man.time.push_back(in.Int(values.GetItem(k), "value", 0));
        values = m.SelectNodes("Stamp");
        for (int k = 0; k < values.GetLength(); ++k) man.stamp.push_back(in.Int(values.GetItem(k), "value", 0));
        // The id is read after the Time and Stamp values, so a malformed id is noted after theirs.
        const int id = in.Int(m, "construct_id", 0);
        if (slot.people.count(id))
            in.Note("the citizen of construction " + std::to_string(id) + " is given twice; the later one is used");
        // A repeated id is noted above, but the later citizen still replaces the earlier one.
        slot.people[id] = std::move(man);
    }

    // Whether a level was saved comes from the slot's own state, not from a stored flag; without
    // one the statistics keep their defaults.
    slot.statistics.field_saved = slot.HasSavedLevel() || slot.HasSavedBonusLevel();
    if (slot.statistics.field_saved) ReadLevel(in, node.SelectSingleNode("Level"), slot.statistics);
    return slot;
}

} // namespace

// The notes gathered by this reader are never reported: malformed values take their defaults
// without a log line.
CGameSlot ReadGameSlot(const CXMLNode& node)
{
    NumberReader in;
    return ReadGameSlot(in, node);
}

namespace {

// The profiles of a document as reading gives them, and what the reading mended in each.
struct ProfilesAsRead {
    std::map<std::string, CProfile> profiles;
    std::string active;
    // Only names with at least one mend appear here.
    std::map<std::string, int> mended;   // by the name read under: how many values were mended
    int left_out = 0;                    // profiles without a name
    // The lines about the mends in the order read, each with the profile's name ("" for one left
    // out); empty while a file is weighed.
    std::vector<std::pair<std::string, std::string>> lines;

    // The mends of the whole document; 0 means it read clean.
    int Count() const
    {
        int count = left_out;
        for (const auto& entry : mended) count += entry.second;
        return count;
    }
    bool NeedsMending(const std::string& name) const { return mended.count(name) != 0; }
};

// Reads one profile element into the profiles; returns the name it is read under ("" when it is
// left out) and adds how many values were mended to `mends`.
std::string ReadProfileElement(NumberReader& in, const CXMLNode& node, int index, ProfilesAsRead& read, int& mends)
{
    std::map<std::string, CProfile>& profiles = read.profiles;
    const std::string read_name = node.GetAttribute("name");
    if (read_name.empty()) {
        MendLine("Warning: profile #%d has no name; it is left out.", index + 1);
        ++mends;
        return std::string();
    }
    // The name gets the checks of a typed one; a later profile of exactly the same name still
    // replaces an earlier one.
    std::string name = read_name;
    if (profiles.count(read_name)) {
        MendLine("Warning: profile %s is given twice; the later one is used.", QuotedText(read_name).c_str());
        ++mends;
    } else if (!AcceptableReadName(read_name, profiles)) {
        name = MendedName(read_name, profiles);
        MendLine("Warning: profile name %s is not a name a player could type; it is read as \"%s\".",
                 QuotedText(read_name).c_str(), name.c_str());
        // The active name follows the mended name so it still finds this profile.
        if (read.active == read_name) read.active = name;
        ++mends;
    }
    CProfile profile(name);
    const std::string where = "profile \"" + profile.GetName() + "\"";
    // Settings are reported before any game, so each profile's lines come out grouped by profile
    // and then by game.
    ReadSettings(in, node, profile.Settings());
    mends += in.Report(where);
    CXMLNodeList games = node.SelectNodes("Game");
    for (int k = 0; k < games.GetLength(); ++k) {
        CGameSlot slot = ReadGameSlot(in, games.GetItem(k));
        if (slot.alias.empty())
            in.Note("game #" + std::to_string(k + 1) + " has no name; it is left out");
        else if (profile.HasGame(slot.alias))
            in.Note("the game is given twice; the later one is used");
        mends += in.Report(where + ", game \"" + slot.alias + "\"");
        // A game without an alias is dropped after its values have been reported.
        if (!slot.alias.empty()) profile.SetGame(slot.alias, slot);
    }
    // With a name given twice this assignment replaces the earlier profile.
    profiles[name] = std::move(profile);
    return name;
}

// Reads the document and says nothing: the lines are kept with their profiles. With `check_games`
// the saved games are checked as well, as loading checks them.
ProfilesAsRead ReadProfiles(const CXMLFile& doc, bool check_games)
{
    ProfilesAsRead read;
    CXMLNode root = doc.SelectSingleNode("/Profiles");
    read.active = root.GetAttribute("active_user");
    CXMLNodeList list = root.SelectNodes("Profile");
    NumberReader in;
    CMendLines kept;
    const auto note = [&](const std::string& name, int mends) {
        if (mends == 0) return;
        // Mends of an unnamed profile count as left out, and its lines are kept under the name "".
        if (name.empty()) read.left_out += mends;
        else read.mended[name] += mends;
        for (std::string& line : kept.Take()) read.lines.emplace_back(name, std::move(line));
    };
    for (int i = 0; i < list.GetLength(); ++i) {
        int mends = 0;
        const std::string name = ReadProfileElement(in, list.GetItem(i), i, read, mends);
        note(name, mends);
    }
    if (check_games)
        for (auto& [name, profile] : read.profiles) note(name, profile.MendValues());
    return read;
}

// Says the lines kept about the profile of that name ("": those left out).
void SayMendLines(const ProfilesAsRead& read, const std::string& name)
{
    for (const auto& [profile, line] : read.lines)
        if (profile == name) MendLine("%s", line.c_str());
}

// Players' names as a player reads them in one line: at most three, then how many more.
std::string PlayerNames(const std::vector<std::string>& names)
{
    // Each name is quoted by QuotedText: one name gives player "A"; two give players "A" and "B";
    // five give players "A", "B", "C" and 2 more.
    constexpr size_t kShown = 3;
    std::string text = names.size() == 1 ? "player " : "players ";
    const size_t shown = std::min(names.size(), kShown);
    for (size_t i = 0; i < shown; ++i) {
        if (i > 0) text += i + 1 == shown && names.size() <= kShown ? " and " : ", ";
        text += QuotedText(names[i]);
    }
    if (names.size() > kShown) text += " and " + std::to_string(names.size() - kShown) + " more";
    return text;
}

// A profile that needs mending is taken from the previous version where it reads clean there; any
// other is kept as read, mended. Profiles only in the previous version stay out (the player deleted
// them), unless the file holds a profile without a name, which may be any of them: then they are
// taken back. Returns what that cost the player in a few words.
PlayerFileMends MendFromPrevious(ProfilesAsRead& newest, const ReadPreviousVersion& read_previous)
{
    // A document that reads clean never opens the previous version.
    if (newest.Count() == 0) return PlayerFileMends();
    ProfilesAsRead previous;
    // When the previous version cannot be read, previous stays empty, reads_clean is false for
    // every name, and each profile keeps its mended values.
    if (CXMLFile doc; read_previous(doc)) previous = ReadProfiles(doc, true);
    const auto reads_clean = [&](const std::string& name) {
        return previous.profiles.count(name) != 0 && !previous.NeedsMending(name);
    };
    std::vector<std::string> taken;
    std::vector<std::string> reset;
    int reset_values = 0;
    for (auto& [name, profile] : newest.profiles) {
        if (!newest.NeedsMending(name)) continue;
        if (reads_clean(name)) {
            // The whole profile is replaced, and its mend lines are not said.
            profile = previous.profiles.at(name);
            GetLog().Warning("Warning: profile %s needs mending; it is taken from the previous version, where it "
                             "reads clean.",
                             QuotedText(name).c_str());
            taken.push_back(name);
        } else {
            // Lines are said only for profiles kept with mended values.
            SayMendLines(newest, name);
            reset.push_back(name);
            reset_values += newest.mended.at(name);
        }
    }
    // Lines about unnamed profiles are always said.
    SayMendLines(newest, "");
    if (newest.left_out > 0)
        for (const auto& [name, profile] : previous.profiles) {
            // Names already present are skipped, including ones just taken back above.
            if (newest.profiles.count(name) || !reads_clean(name)) continue;
            newest.profiles.emplace(name, profile);
            GetLog().Warning("Warning: profile %s is taken from the previous version, where it reads clean: a profile "
                             "without a name may be it.",
                             QuotedText(name).c_str());
            taken.push_back(name);
        }

    std::vector<std::string> said;
    if (!taken.empty())
        said.push_back(PlayerNames(taken) + (taken.size() == 1 ? " was" : " were") + " taken from the previous save");
    if (reset.size() == 1)
        said.push_back(PlayerNames(reset) + " had " +
                       (reset_values == 1 ? std::string("a value") : std::to_string(reset_values) + " values") + " reset");
    else if (!reset.empty())
        said.push_back(PlayerNames(reset) + " had values reset");
    // A result might read: player "A" was taken from the previous save, players "B" and "C" had
    // values reset, a player without a name was left out.
    if (newest.left_out > 0)
        said.push_back(newest.left_out == 1 ? std::string("a player without a name was left out")
                                            : std::to_string(newest.left_out) + " players without a name were left out");
    // The count is the newest file's, taken before any replacement, so mends of profiles taken
    // back still count.
    PlayerFileMends mends{newest.Count(), std::string()};
    for (const std::string& part : said) mends.said += (mends.said.empty() ? "" : ", ") + part;
    return mends;
}

// Reads with the same game checks as Load, so the counts agree.
int CountProfilesMends(const CXMLFile& doc)
{
    return ReadProfiles(doc, true).Count();
}

} // namespace

// Unlike Load, this checks no games, takes nothing from a previous version and says every kept
// line at once; the result is the document's mend count.
int ReadProfilesDocument(const CXMLFile& doc, std::map<std::string, CProfile>& profiles, std::string& active)
{
    ProfilesAsRead read = ReadProfiles(doc, false);
    for (const auto& entry : read.lines) MendLine("%s", entry.second.c_str());
    profiles = std::move(read.profiles);
    active = std::move(read.active);
    return read.Count();
}

// The kind given to LoadPlayerFile and WritePlayerFile, with CountProfilesMends as its mend
// counter.
const PlayerFileKind kProfilesFileKind{"Profiles", true, "profiles", &CountProfilesMends};

// ---------------------------------------------------------------------------------------------

int CProfile::MendValues()
{
    int mended = 0;
    // The sum of what CheckGameSlot mended in each game.
    for (auto& entry : _games) mended += CheckGameSlot(entry.second, _name);
    return mended;
}

const CGameSlot& CProfile::GetGame(const std::string& slot) const
{
    auto pos = _games.find(slot);
    // An alias the profile does not hold fails the VERIFY.
    VERIFY(pos != _games.end());
    return pos->second;
}

std::string CProfiles::GetPath() const
{
    // An empty _path means no path was given to Load; the user folder's file is then used.
    return _path.empty() ? UserFilePath(kProfilesFile) : _path;
}

bool CProfiles::Load()
{
    return Load(UserFilePath(kProfilesFile));
}

bool CProfiles::Load(const std::string& path)
{
    // The path is kept before reading, so Save writes there even when the reading fails.
    _path = path;
    // Emptied first so a failed read leaves no profiles and no active name.
    _profiles.clear();
    _active.clear();
    const auto take = [this](const CXMLFile& doc, const ReadPreviousVersion& read_previous) {
        ProfilesAsRead read = ReadProfiles(doc, true);
        const PlayerFileMends mended = MendFromPrevious(read, read_previous);
        _profiles = std::move(read.profiles);
        _active = std::move(read.active);
        // An active name no profile holds is dropped, and the first profile is picked below.
        if (!_active.empty() && !HasProfile(_active)) {
            GetLog().Error("Active user profile not found.");
            _active.clear();
        }
        // The first profile by the map's byte order of names.
        if (_active.empty() && !_profiles.empty()) _active = _profiles.begin()->first;
        return mended;
    };
    // Save is passed as the writer LoadPlayerFile may call; take returns what the mending cost the
    // player.
    const EPlayerFileRead read = LoadPlayerFile(GetPath(), kProfilesFileKind, take, [this] { return Save(); });
    // Only a file read, or a previous version taken instead, counts as loaded.
    return read == EPlayerFileRead::Read || read == EPlayerFileRead::Previous;
}

void WriteProfilesDocument(CXMLFile& doc, const std::map<std::string, CProfile>& profiles, const std::string& active)
{
    doc.CreateRoot("Profiles");
    CXMLNode root = doc.SelectSingleNode("/Profiles");
    VERIFY(root.IsValid());
    root.SetAttribute("active_user", active);
    // Profiles are written in the map's name order, whatever order the file they came from had.
    for (const auto& [name, profile] : profiles) {
        CXMLNode node = doc.CreateNode("Profile");
        root.AppendChild(node);
        node.SetAttribute("name", name);
        WriteSettings(doc, node, profile.Settings());
        for (const auto& [alias, slot] : profile.GetGames()) {
            // A copy, so storing the alias leaves the profile's own slot as it was.
            CGameSlot stored = slot;
            stored.alias = alias;   // the slot is read back under the name it is stored under
            WriteGameSlot(doc, node, stored);
        }
    }
}

bool CProfiles::Save()
{
    GetLog().MessageBold("Saving profiles...");
    CXMLFile doc;
    WriteProfilesDocument(doc, _profiles, _active);
    const std::string path = GetPath();
    // WritePlayerFile gets the same kind as loading; failure is logged with the path.
    if (!WritePlayerFile(path, kProfilesFileKind, doc)) {
        GetLog().Error("Error: failed to save profiles to '%s'!", path.c_str());
        return false;
    }
    return true;
}

CProfile& CProfiles::GetProfile(const std::string& name)
{
    auto pos = _profiles.find(name);
    VERIFY(pos != _profiles.end());
    return pos->second;
}

std::string CProfiles::GetProfileName(int index) const
{
    // The cast to unsigned makes a negative index fail this test too: -1 becomes the largest
    // unsigned value.
    if (static_cast<unsigned>(index) >= _profiles.size()) return std::string();
    auto it = _profiles.begin();
    // Walks the map from the start, so the index follows the names' byte order.
    std::advance(it, index);
    return it->first;
}

void CProfiles::GetNames(std::vector<std::string>& names) const
{
    names.clear();
    for (const auto& entry : _profiles) names.push_back(entry.first);
}

bool CProfiles::SetActive(const std::string& name)
{
    if (!HasProfile(name)) return false;
    _active = name;
    return true;
}

bool CProfiles::AddProfile(const std::string& name)
{
    // Names get the same checks as names read from the file; the first profile added to an empty
    // set becomes active.
    if (!IsValidProfileName(name) || HasProfile(name)) return false;
    _profiles.emplace(name, CProfile(name));
    if (_active.empty()) _active = name;
    return true;
}

bool CProfiles::DeleteProfile(const std::string& name)
{
    if (!HasProfile(name)) return false;
    _profiles.erase(name);
    // When the active profile is deleted, the first remaining name becomes active, or none when
    // the set is empty.
    if (_active == name) _active = _profiles.empty() ? std::string() : _profiles.begin()->first;
    return true;
}
