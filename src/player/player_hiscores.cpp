/*
 * Keeps per-level score and time tables plus a champions table, reads and writes them as XML, and
 * files new results into them. Episodes map level numbers to a LevelEntry of two HiscoreTables.
 * HiscoreTable::File merges a row by player name, sorts by Better and trims to a row limit. Load
 * clears the tables and reads the user's file through LoadPlayerFile, otherwise falling back to
 * the game folder's copy; ReadHiscoresDocument drops and counts rows whose numbers are bad. _saved
 * marks unsaved changes, and Save writes only when it is false.
 */
#include "player/player_hiscores.h"

#include "player/player_user.h"
#include "player/player_userfile.h"

#include "engine/base/engine_helpers.h"
#include "engine/base/engine_log.h"
#include "engine/base/engine_userfolder.h"
#include "engine/base/engine_xml.h"
#include "settings/main_userfiles.h"

#include <algorithm>
#include <optional>
#include <string>

const char* const kHiscoresFile = "Hiscores.xml";

CHiscores g_Hiscores;

namespace {

constexpr size_t kLevelRows = 3;
constexpr size_t kChampionRows = 5;

// The whole number of the attribute, or nothing, with a log line naming it, when its text is not one
// or it lies below `low` (the default stands in for a missing attribute).
std::optional<int32_t> ReadNumber(const CXMLNode& node, const char* name, int def, int low, const std::string& where,
                                  int& refused)
{
    // Example: score="-5" with low 0 reads -5, fails the range test, is logged as out of range and
    // adds one to refused.
    int value = def;
    const ENumberRead read = ReadWholeNumber(node, name, def, value);
    if (read != ENumberRead::Malformed && value >= low) return value;
    MendLine("Warning: hiscores, %s: %s %s is %s; it is left out.", where.c_str(), name,
             QuotedAttribute(node, name).c_str(), read == ENumberRead::Malformed ? "not a whole number" : "out of range");
    ++refused;
    return std::nullopt;
}

// Scores and times are never below 0.
void ReadRows(const CXMLNode& table, HiscoreTable& out, const std::string& where, int& refused)
{
    // Rows are appended in file order, neither sorted nor trimmed; a refused row is dropped and
    // its siblings kept.
    CXMLNodeList rows = table.SelectNodes("Result");
    for (int i = 0; i < rows.GetLength(); ++i) {
        CXMLNode r = rows.GetItem(i);
        const std::string name = r.GetAttribute("name");
        if (const auto value = ReadNumber(r, "score", 0, 0, where + ", \"" + name + "\"", refused))
            out.rows.push_back(HiscoreRow{name, *value});
    }
}

void WriteRows(CXMLFile& doc, CXMLNode& parent, const char* name, const HiscoreTable& table)
{
    CXMLNode node = doc.CreateNode(name);
    parent.AppendChild(node);
    for (const HiscoreRow& row : table.rows) {
        CXMLNode r = doc.CreateNode("Result");
        node.AppendChild(r);
        r.SetAttribute("name", row.name);
        r.SetIntAttribute("score", row.value);
    }
}

} // namespace

bool HiscoreTable::File(const HiscoreRow& row, size_t limit)
{
    // A held name is updated in place: its value is replaced only when Better prefers the new one,
    // and otherwise nothing changes and false is returned.
    auto held = std::find_if(rows.begin(), rows.end(), [&](const HiscoreRow& r) { return r.name == row.name; });
    if (held != rows.end()) {
        if (!Better(row.value, held->value)) return false;
        held->value = row.value;
    } else {
        rows.push_back(row);
    }
    rows.sort([this](const HiscoreRow& a, const HiscoreRow& b) { return Better(a.value, b.value); });   // stable
    while (rows.size() > limit) rows.pop_back();
    return true;
}

int ReadHiscoresDocument(const CXMLFile& doc, std::map<int32_t, CHiscores::Episode>& episodes,
                         HiscoreTable& champions)
{
    // Refusals from all tables add into one count; the maps are filled, not cleared, so Load hands
    // them over empty.
    int refused = 0;
    CXMLNodeList episode_nodes = doc.SelectNodes("/Hiscores/Episode");
    for (int i = 0; i < episode_nodes.GetLength(); ++i) {
        CXMLNode e = episode_nodes.GetItem(i);
        // An entry numbered -1 (or without a number) is dropped, as it always was, without a word.
        const auto number = ReadNumber(e, "number", -1, -1, "episode #" + std::to_string(i + 1), refused);
        // A number below -1 is refused and counted; a repeated episode number replaces the earlier
        // episode whole, as a repeated level does within it.
        if (!number || *number == -1) continue;
        CHiscores::Episode episode;
        CXMLNodeList levels = e.SelectNodes("Level");
        for (int k = 0; k < levels.GetLength(); ++k) {
            CXMLNode l = levels.GetItem(k);
            const std::string where = "episode " + std::to_string(*number);
            const auto level = ReadNumber(l, "number", -1, -1, where + ", level #" + std::to_string(k + 1), refused);
            if (!level || *level == -1) continue;
            CHiscores::LevelEntry entry;
            const std::string at = where + ", level " + std::to_string(*level);
            ReadRows(l.SelectSingleNode("Score"), entry.score, at + ", score", refused);
            ReadRows(l.SelectSingleNode("Time"), entry.time, at + ", time", refused);
            episode[*level] = std::move(entry);
        }
        episodes[*number] = std::move(episode);
    }
    // Champion rows are kept as read, not sorted or cut to kChampionRows until the next File.
    ReadRows(doc.SelectSingleNode("/Hiscores/Champions/Score"), champions, "champions", refused);
    return refused;
}

namespace {

int CountHiscoresMends(const CXMLFile& doc)
{
    std::map<int32_t, CHiscores::Episode> episodes;
    HiscoreTable champions;
    return ReadHiscoresDocument(doc, episodes, champions);
}

} // namespace

// Hiscore rows stand alone: a file with a row the game cannot use is read without it (the rest is
// newer than any previous version), so the file does not give way to its previous version; it never
// becomes the previous version itself either.
const PlayerFileKind kHiscoresFileKind{"Hiscores", false, "hiscores", &CountHiscoresMends};

CHiscores::CHiscores()
{
    Clear();
}

void CHiscores::Clear()
{
    _episodes.clear();
    _champions = HiscoreTable{{}, false};
}

std::string CHiscores::GetPath() const
{
    return _path.empty() ? UserFilePath(kHiscoresFile) : _path;
}

bool CHiscores::Load()
{
    return Load(UserFilePath(kHiscoresFile));
}

bool CHiscores::Load(const std::string& path)
{
    _path = path;
    // Clearing first means nothing from earlier tables survives a load; _saved starts true so
    // loading alone forces no write.
    Clear();
    _saved = true;
    const EPlayerFileRead read = LoadPlayerFile(
        GetPath(), kHiscoresFileKind,
        [this](const CXMLFile& doc, const ReadPreviousVersion&) {
            return PlayerFileMends{ReadHiscoresDocument(doc, _episodes, _champions), ""};
        },
        [this] {
            _saved = false;
            return Save();
        });
    if (read != EPlayerFileRead::Missing) return read != EPlayerFileRead::Damaged;
    // The tables the game folder ships, from the package or the loose file.
    ByteVector bytes;
    if (!CFileSystem::Instance().ReadFile(kHiscoresFile, bytes)) return false;
    CXMLFile doc;
    if (!ParsePlayerFile(bytes, false, "Hiscores", doc)) {
        GetLog().Error("Error: the game folder's hiscores file cannot be read.");
        return false;
    }
    // The shipped tables load with _saved still true, so they reach the user file only once a
    // result is filed; their refusals go uncounted.
    ReadHiscoresDocument(doc, _episodes, _champions);
    return true;
}

void WriteHiscoresDocument(CXMLFile& doc, const std::map<int32_t, CHiscores::Episode>& episodes,
                           const HiscoreTable& champions)
{
    doc.CreateRoot("Hiscores");
    CXMLNode root = doc.SelectSingleNode("/Hiscores");
    VERIFY(root.IsValid());
    // std::map iteration writes episodes and levels in ascending number order, whatever order they
    // were read or filed in.
    for (const auto& [number, episode] : episodes) {
        CXMLNode e = doc.CreateNode("Episode");
        root.AppendChild(e);
        e.SetIntAttribute("number", number);
        for (const auto& [level, entry] : episode) {
            CXMLNode l = doc.CreateNode("Level");
            e.AppendChild(l);
            l.SetIntAttribute("number", level);
            WriteRows(doc, l, "Score", entry.score);
            WriteRows(doc, l, "Time", entry.time);
        }
    }
    CXMLNode node = doc.CreateNode("Champions");
    root.AppendChild(node);
    WriteRows(doc, node, "Score", champions);
}

bool CHiscores::Save()
{
    // A failed write below leaves _saved false, so a later Save tries again.
    if (_saved) return true;
    CXMLFile doc;
    WriteHiscoresDocument(doc, _episodes, _champions);
    const std::string path = GetPath();
    if (!WritePlayerFile(path, kHiscoresFileKind, doc)) {
        GetLog().Error("Error: failed to save hiscores to '%s'!", path.c_str());
        return false;
    }
    _saved = true;
    return true;
}

HiscoreTable& CHiscores::GetTable(int type, int32_t episode, int32_t level)
{
    if (type != httScore && type != httTime) THROW_ERROR("\"Ask for hiscore table type which not supported.\"");
    // operator[] creates an empty episode and level for numbers not yet held, so even a lookup
    // through GetBest adds an entry that the next write includes as a Level with empty tables.
    LevelEntry& entry = _episodes[episode][level];
    return type == httScore ? entry.score : entry.time;
}

HiscoreTable& CHiscores::GetChampionTable(int type)
{
    if (type != httScore) THROW_ERROR("\"Ask for champion table type which not supported.\"");
    return _champions;
}

void CHiscores::AddResult(const LevelStats& stats)
{
    const std::string& name = g_User.GetName();
    // Both tables are filed under the current user's name, episode and level, and _saved is
    // cleared even when neither File call changed anything.
    GetTable(httScore, g_User.GetEpisode(), g_User.GetLevel()).File(HiscoreRow{name, stats.score}, kLevelRows);
    GetTable(httTime, g_User.GetEpisode(), g_User.GetLevel()).File(HiscoreRow{name, stats.time}, kLevelRows);
    _saved = false;
}

void CHiscores::AddChampion(int type, const HiscoreRow& row)
{
    // Unlike AddResult, the data is marked unsaved only when File reports a filed row.
    if (GetChampionTable(type).File(row, kChampionRows)) _saved = false;
}

bool CHiscores::FileLevelRecord(LevelRecord& record)
{
    // Filing comes first so the bests read below include this run; the champion row takes g_User's
    // score, not the record's.
    AddResult(record);
    AddChampion(httScore, HiscoreRow{g_User.GetName(), g_User.GetScore()});
    HiscoreRow best;
    // Each best is copied only when its table has a row; otherwise the record keeps what it held.
    if (GetBest(httScore, g_User.GetEpisode(), g_User.GetLevel(), best)) {
        record.best_score_name = best.name;
        record.best_score = best.value;
    }
    if (GetBest(httTime, g_User.GetEpisode(), g_User.GetLevel(), best)) {
        record.best_time_name = best.name;
        record.best_time = best.value;
    }
    return Save();
}

bool CHiscores::GetBest(int type, int32_t episode, int32_t level, HiscoreRow& row)
{
    const HiscoreTable& table = GetTable(type, episode, level);
    if (table.rows.empty()) return false;
    // The front row is the best once File has sorted the table; rows read from a file stay in file
    // order until then.
    row = table.rows.front();
    return true;
}
