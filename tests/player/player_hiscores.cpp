// Hiscores: filing rows into the level and champion tables, the file and its faults.
#include "player/player_test_util.h"

#include "settings/main_userfiles.h"
#include "support/test_support.h"

#include <filesystem>
#include <functional>
#include <random>
#include <set>

using namespace player_test;

namespace {

using Rows = std::list<HiscoreRow>;

// Each row builds a table from start, files the rows in order and compares the result. changed is
// overwritten on every filing, so only the last File's return is checked.
TEST(HiscoreTable, FilingTable)
{
    struct Filing { const char* name; int value; };
    struct Row { const char* what; bool smaller_is_better; size_t limit; Rows start; std::vector<Filing> files; Rows want; bool last_changed; };
    // Worked through row one: D's 700 ties B's and goes after it, and A's 500 falls off the limit
    // of 3. In row two E's 600 equals the worst row of a full table and is dropped, yet File still
    // returns true. In row five the unsorted four-row table is neither sorted nor cut to 3.
    const Row rows[] = {
        {"equal scores keep their order", false, 3, {}, {{"A", 500}, {"B", 700}, {"C", 600}, {"D", 700}},
         {{"B", 700}, {"D", 700}, {"C", 600}}, true},
        {"equal to the worst of a full table: dropped", false, 3, {{"B", 700}, {"D", 700}, {"C", 600}}, {{"E", 600}},
         {{"B", 700}, {"D", 700}, {"C", 600}}, true},
        {"a worse time of a holder changes nothing", true, 3, {{"A", 80}, {"B", 85}}, {{"A", 90}}, {{"A", 80}, {"B", 85}}, false},
        {"a better time replaces it and sorts", true, 3, {{"B", 75}, {"A", 80}}, {{"A", 70}}, {{"A", 70}, {"B", 75}}, true},
        {"a lower score of a holder: not sorted, not cut", false, 3, {{"Z", 1}, {"A", 900}, {"B", 5}, {"C", 4}}, {{"A", 800}},
         {{"Z", 1}, {"A", 900}, {"B", 5}, {"C", 4}}, false},
        {"names are case-sensitive", false, 3, {{"ann", 100}}, {{"Ann", 50}}, {{"ann", 100}, {"Ann", 50}}, true},
        {"a sixth champion above the lowest pushes it out", false, 5,
         {{"A", 900}, {"B", 800}, {"C", 700}, {"D", 600}, {"E", 500}}, {{"F", 650}},
         {{"A", 900}, {"B", 800}, {"C", 700}, {"F", 650}, {"D", 600}}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        HiscoreTable table{r.start, r.smaller_is_better};
        bool changed = false;
        for (const Filing& f : r.files) changed = table.File(HiscoreRow{f.name, f.value}, r.limit);
        EXPECT_EQ(table.rows, r.want);
        EXPECT_EQ(changed, r.last_changed);
    }
}

// Random filings: every table stays best first within its limit, names once, each holding the best
// value its player ever filed while the player is in it.
TEST(HiscoreTable, RandomFilingsKeepTheTablesInOrder)
{
    // The fixed seed makes every run file the same sequence.
    std::mt19937 rng(11);
    for (bool smaller : {false, true}) {
        HiscoreTable table{{}, smaller};
        std::map<std::string, int> best;
        for (int i = 0; i < 3000; ++i) {
            // Only eight names with values 0..199 make repeat filings by the same player common,
            // so the paths that replace or keep a holder's row run often.
            const std::string name(1, static_cast<char>('A' + rng() % 8));
            const int value = static_cast<int>(rng() % 200);
            table.File(HiscoreRow{name, value}, 3);
            auto it = best.find(name);
            // best follows each player's best value by the table's own Better, so the one check
            // works for both directions.
            if (it == best.end() || table.Better(value, it->second)) best[name] = value;
            ASSERT_LE(table.rows.size(), 3u);
            std::set<std::string> names;
            for (auto a = table.rows.begin(); a != table.rows.end(); ++a) {
                ASSERT_TRUE(names.insert(a->name).second);
                // This holds even for a player pushed out earlier: a full table drops a value
                // equal to its worst, so getting back in takes a value better than the one
                // dropped, which then is that player's best.
                ASSERT_EQ(a->value, best[a->name]);
                if (std::next(a) != table.rows.end()) {
                    // No row is better than the row above it; equal neighbours pass.
                    ASSERT_FALSE(table.Better(std::next(a)->value, a->value));
                }
            }
        }
    }
}

class Hiscores : public PlayerFixture {};

TEST_F(Hiscores, ResultsChampionsAndTheSavedFlag)
{
    ASSERT_TRUE(g_Profiles.AddProfile("Ann"));
    g_User.LoadFromProfile(g_Profiles.GetProfile("Ann"), kCurrentGameSlot);
    g_User.SetEpisode(1);
    g_User.SetLevel(2);
    CHiscores& h = g_Hiscores;
    // Tables that have never been filed count as saved, and Save on them succeeds without writing
    // a file.
    EXPECT_TRUE(h.IsSaved());
    EXPECT_TRUE(h.Save());
    EXPECT_FALSE(std::filesystem::exists(dir / "Hiscores.xml"));   // nothing filed, nothing written

    LevelStats stats;
    stats.score = 5200;
    stats.time = 61000;
    // AddResult files under the episode and level set on g_User (1 and 2), in both the score table
    // and the time table.
    h.AddResult(stats);
    EXPECT_FALSE(h.IsSaved());
    HiscoreRow best;
    ASSERT_TRUE(h.GetBest(httScore, 1, 2, best));
    EXPECT_EQ(best, (HiscoreRow{"Ann", 5200}));
    ASSERT_TRUE(h.GetBest(httTime, 1, 2, best));
    EXPECT_EQ(best, (HiscoreRow{"Ann", 61000}));
    ASSERT_TRUE(h.Save());
    EXPECT_TRUE(h.IsSaved());

    // A result that changes no table still marks the tables unsaved; a champion that changes none does not.
    stats.score = 100;
    stats.time = 99000;
    // 100 and 99000 lose to 5200 and 61000 (a smaller time is better), so no row changes, but the
    // flag is still cleared.
    h.AddResult(stats);
    EXPECT_FALSE(h.IsSaved());
    ASSERT_TRUE(h.Save());
    h.AddChampion(httScore, HiscoreRow{"Ann", 48000});
    EXPECT_FALSE(h.IsSaved());
    ASSERT_TRUE(h.Save());
    // 47000 is below Ann's 48000, so her champion row stays as it is and the tables remain saved.
    h.AddChampion(httScore, HiscoreRow{"Ann", 47000});
    EXPECT_TRUE(h.IsSaved());

    // A level never played: no best row, and an empty entry that the file keeps.
    EXPECT_FALSE(h.GetBest(httScore, 0, 5, best));
    // Bob's row changes the champions, so the Save below writes the file again.
    h.AddChampion(httScore, HiscoreRow{"Bob", 1});
    ASSERT_TRUE(h.Save());
    const std::string raw = ReadTextFile(dir / "Hiscores.xml");
    // The first byte on disk is not a plain '<', so the file is not stored as readable text.
    EXPECT_EQ(static_cast<uint8_t>(raw[0]), '<' ^ 0x5A);
    // Scrambled is used both to scramble test files and to turn this raw text back into XML, so
    // the test relies on it undoing itself.
    const std::string text = Scrambled(raw);
    EXPECT_TRUE(zftest::InOrder(text, {"<Episode number=\"0\">", "<Level number=\"5\">", "<Score />", "<Time />",
                                       "<Episode number=\"1\">", "<Level number=\"2\">", "<Champions>"}))
        << text;

    // A fresh CHiscores reads the file back, so the checks below test what was written, not the
    // tables in memory.
    CHiscores back;
    ASSERT_TRUE(back.Load(dir / "Hiscores.xml"));
    EXPECT_EQ(back.GetEpisodes().size(), 2u);
    EXPECT_EQ(back.GetTable(httScore, 1, 2).rows, (Rows{{"Ann", 5200}}));
    EXPECT_EQ(back.GetTable(httTime, 1, 2).rows, (Rows{{"Ann", 61000}}));
    EXPECT_EQ(back.GetChampionTable(httScore).rows, (Rows{{"Ann", 48000}, {"Bob", 1}}));
    EXPECT_TRUE(back.GetTable(httScore, 0, 5).rows.empty());
}

// A won level as the game screen files it: the record gets the level's best score and time, and the
// file holds the result at once.
TEST_F(Hiscores, AWonLevelIsFiledIntoItsRecordAndTheFile)
{
    struct Play { const char* player; int score, time, total; const char* best_score_name; int best_score;
                  const char* best_time_name; int best_time; };
    // Worked through: Bob's 4000 loses to Ann's 5200, but his 50000 time beats her 61000. Ann's
    // 6000 then replaces her 5200, while her 70000 time loses to her own 61000. The champions come
    // from the game total, so Bob's 90000 leads Ann's 60000.
    const Play plays[] = {
        {"Ann", 5200, 61000, 43000, "Ann", 5200, "Ann", 61000},
        {"Bob", 4000, 50000, 90000, "Ann", 5200, "Bob", 50000},
        {"Ann", 6000, 70000, 60000, "Ann", 6000, "Bob", 50000},
    };
    for (const Play& p : plays) {
        SCOPED_TRACE(p.player);
        if (!g_Profiles.HasProfile(p.player)) {
            ASSERT_TRUE(g_Profiles.AddProfile(p.player));
        }
        g_User.LoadFromProfile(g_Profiles.GetProfile(p.player), kCurrentGameSlot);
        g_User.SetEpisode(0);
        g_User.SetLevel(1);
        g_User.Game().score = p.total;
        LevelRecord record;
        record.score = p.score;
        record.time = p.time;
        ASSERT_TRUE(g_Hiscores.FileLevelRecord(record));
        EXPECT_EQ(record.best_score_name, p.best_score_name);
        EXPECT_EQ(record.best_score, p.best_score);
        EXPECT_EQ(record.best_time_name, p.best_time_name);
        EXPECT_EQ(record.best_time, p.best_time);
        // FileLevelRecord writes the file itself, so no Save is needed here.
        EXPECT_TRUE(g_Hiscores.IsSaved());
    }
    CHiscores back;
    ASSERT_TRUE(back.Load(dir / "Hiscores.xml"));
    EXPECT_EQ(back.GetTable(httScore, 0, 1).rows, (Rows{{"Ann", 6000}, {"Bob", 4000}}));
    EXPECT_EQ(back.GetTable(httTime, 0, 1).rows, (Rows{{"Bob", 50000}, {"Ann", 61000}}));
    EXPECT_EQ(back.GetChampionTable(httScore).rows, (Rows{{"Bob", 90000}, {"Ann", 60000}}));
}

TEST_F(Hiscores, ReadingKeepsRowsAsTheyStandAndDropsUnnumberedEntries)
{
    std::string xml = "<Hiscores><Episode number=\"0\"><Level number=\"1\"><Score>";
    for (int i = 0; i < 6; ++i) xml += "<Result name=\"P" + std::to_string(i) + "\" score=\"" + std::to_string(100 * i) + "\"/>";
    // The Level with no number and the Episode with no number are dropped. The champion Result
    // with no name is kept with an empty name.
    xml += "</Score></Level><Level><Score><Result name=\"X\" score=\"1\"/></Score></Level></Episode>"
           "<Episode><Level number=\"4\"/></Episode><Champions><Score><Result score=\"3\"/></Score></Champions></Hiscores>";
    WriteText(dir / "Hiscores.xml", Scrambled(xml));
    CHiscores h;
    ASSERT_TRUE(h.Load(dir / "Hiscores.xml"));
    EXPECT_EQ(h.GetEpisodes().size(), 1u);
    EXPECT_EQ(h.GetEpisodes().at(0).size(), 1u);
    // Six rows are read as they stand even though filings here use a limit of 3, and they stay in
    // file order, P0 first.
    EXPECT_EQ(h.GetTable(httScore, 0, 1).rows.size(), 6u);   // as read, not sorted or cut
    EXPECT_EQ(h.GetTable(httScore, 0, 1).rows.front().name, "P0");
    EXPECT_EQ(h.GetChampionTable(httScore).rows, (Rows{{"", 3}}));
    // Filing a new name, even one that does not make the cut, sorts the table best first and cuts
    // it to 3.
    h.GetTable(httScore, 0, 1).File(HiscoreRow{"Q", 50}, 3);
    EXPECT_EQ(h.GetTable(httScore, 0, 1).rows, (Rows{{"P5", 500}, {"P4", 400}, {"P3", 300}}));
}

// Rows are checked as profile values are: a score or time that is not a whole number of at least 0,
// and an entry whose number is not a whole number, is left out with a log line naming it, and the
// file is kept as it was.
TEST_F(Hiscores, RowsWithValuesTheGameCannotUseAreLeftOutAndTheFileIsKept)
{
    const std::string path = dir / "Hiscores.xml";
    // Five values are bad: A's NaN, C's " 12junk" with its leading space, D's -5, the level number
    // 1e40 and G's 1.5e9. That count matches the summary line. H's 2147483647, the int maximum, is
    // kept.
    const std::string xml =
        "<Hiscores><Episode number=\"0\"><Level number=\"1\"><Score><Result name=\"A\" score=\"NaN\"/>"
        "<Result name=\"B\" score=\"300\"/><Result name=\"C\" score=\" 12junk\"/></Score>"
        "<Time><Result name=\"D\" score=\"-5\"/><Result name=\"E\" score=\"90\"/></Time></Level>"
        "<Level number=\"1e40\"><Score><Result name=\"F\" score=\"1\"/></Score></Level></Episode>"
        "<Champions><Score><Result name=\"G\" score=\"1.5e9\"/><Result name=\"H\" score=\"2147483647\"/>"
        "</Score></Champions></Hiscores>";
    WriteText(path, Scrambled(xml));
    CHiscores h;
    LogWatch log;
    ASSERT_TRUE(h.Load(path));
    EXPECT_EQ(h.GetTable(httScore, 0, 1).rows, (Rows{{"B", 300}}));
    EXPECT_EQ(h.GetTable(httTime, 0, 1).rows, (Rows{{"E", 90}}));
    EXPECT_EQ(h.GetEpisodes().at(0).size(), 1u);
    EXPECT_EQ(h.GetChampionTable(httScore).rows, (Rows{{"H", 2147483647}}));
    // "level #2" names the entry by its place in the episode, because its number could not be
    // read.
    for (const char* line : {"hiscores, episode 0, level 1, score, \"A\": score \"NaN\" is not a whole number; it is left out.",
                             "episode 0, level 1, score, \"C\": score \" 12junk\" is not a whole number",
                             "episode 0, level 1, time, \"D\": score \"-5\" is out of range; it is left out.",
                             "episode 0, level #2: number \"1e40\" is not a whole number",
                             "champions, \"G\": score \"1.5e9\" is not a whole number",
                             "held 5 value(s) the game cannot use; they are mended, the file as it was is kept as"})
        EXPECT_TRUE(log.Has(line)) << line << "\n" << log.Text();
    // The file as it was is kept aside byte for byte, still scrambled.
    EXPECT_EQ(ReadTextFile(path + ".bad-1"), Scrambled(xml));
}

// Tables read from the previous version (the file damaged or missing), or read without rows the game
// cannot use, are written back at once: the file and its previous version read clean, the file as
// it was is kept aside, and a later start reads the tables without a word.
TEST_F(Hiscores, TablesReadFromThePreviousVersionOrMendedAreWrittenBackAtOnce)
{
    const std::string path = dir / "Hiscores.xml";
    // The previous version is the file as it stood before the last Save.
    const std::string previous = PreviousVersionPath(path);
    const std::string garbage = "a disk that lost its sectors";
    const std::string bad_row = Scrambled("<Hiscores><Champions><Score><Result name=\"A\" score=\"NaN\"/>"
                                          "<Result name=\"Ann\" score=\"100\"/></Score></Champions></Hiscores>");
    struct Case {
        const char* name;
        std::function<void()> damage;
        std::vector<std::pair<std::string, std::string>> kept;   // file, what it holds
    };
    // Each case damages the file in its own way. kept lists the files set aside and the exact text
    // each must hold; a missing file leaves nothing to set aside.
    const Case cases[] = {
        {"a damaged file", [&] { WriteText(path, garbage); }, {{path + ".bad-1", garbage}}},
        {"a missing file", [&] { std::filesystem::remove(path); }, {}},
        {"a row the game cannot use, no previous version",
         [&] {
             WriteText(path, bad_row);
             std::filesystem::remove(previous);
         },
         {{path + ".bad-1", bad_row}}},
        {"a row the game cannot use, in the previous version too",
         [&] {
             WriteText(path, bad_row);
             WriteText(previous, bad_row);
         },
         {{path + ".bad-1", bad_row}, {previous + ".bad-1", bad_row}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder, so no file or .bad copy from an earlier case is
        // left behind.
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        {
            CHiscores h;
            h.Load(path);
            h.AddChampion(httScore, HiscoreRow{"Ann", 100});
            ASSERT_TRUE(h.Save());
            h.AddChampion(httScore, HiscoreRow{"Bob", 200});
            // The file now holds Ann and Bob. Every case expects Ann alone after loading, whether
            // from the previous version or from the mended bad_row, whose one good row is Ann 100.
            ASSERT_TRUE(h.Save());   // Ann alone is the previous version
        }
        c.damage();
        CHiscores h;
        ASSERT_TRUE(h.Load(path));
        EXPECT_EQ(h.GetChampionTable(httScore).rows, (Rows{{"Ann", 100}}));
        // IsSaved is true right after Load because the tables have already been written back.
        EXPECT_TRUE(h.IsSaved());
        for (const std::string& file : {path, previous}) {
            SCOPED_TRACE(file);
            LogWatch later;
            CHiscores back;
            // Both the file and its previous version are loaded on their own, and each must load
            // without any warning or error line.
            ASSERT_TRUE(back.Load(file));
            EXPECT_EQ(back.GetChampionTable(httScore).rows, (Rows{{"Ann", 100}}));
            EXPECT_FALSE(later.Has("Warning")) << later.Text();
            EXPECT_FALSE(later.Has("Error")) << later.Text();
        }
        for (const auto& [file, text] : c.kept) EXPECT_EQ(ReadTextFile(file), text) << file;
    }
}

TEST_F(Hiscores, DamagedFilesAndTheGameFolderCopy)
{
    // A plain file is not a hiscores file: it is kept aside and the tables are empty.
    const std::string path = dir / "Hiscores.xml";
    const std::string plain = "<Hiscores><Champions><Score><Result name=\"A\" score=\"5\"/></Score></Champions></Hiscores>";
    WriteText(path, plain);
    CHiscores h;
    LogWatch mark;
    // Text that is not scrambled is refused: Load returns false, logs, and moves the file to
    // .bad-1, so the path itself no longer exists.
    EXPECT_FALSE(h.Load(path));
    EXPECT_TRUE(mark.Has("hiscores file"));
    EXPECT_TRUE(h.GetChampionTable(httScore).rows.empty());
    EXPECT_EQ(ReadTextFile(path + ".bad-1"), plain);
    EXPECT_FALSE(std::filesystem::exists(path));

    // Without a file of its own, the copy of the game folder is read (and never moved).
    TempDir game;
    WriteText(game / "Hiscores.xml", Scrambled(plain));
    {
        // With no file of its own, Load reads Hiscores.xml from the current directory, and
        // ScopedChdir points that at the game folder for this block only.
        zftest::ScopedChdir in(game.path());
        ASSERT_TRUE(h.Load(path));
    }
    EXPECT_EQ(h.GetChampionTable(httScore).rows, (Rows{{"A", 5}}));
    EXPECT_TRUE(std::filesystem::exists(game / "Hiscores.xml"));
    WriteText(game / "Hiscores.xml", "damaged");
    {
        zftest::ScopedChdir in(game.path());
        // A damaged copy makes Load return false and empties the tables that held A 5 a moment
        // ago, while the copy stays as it was.
        EXPECT_FALSE(h.Load(path));
    }
    EXPECT_TRUE(h.GetChampionTable(httScore).rows.empty());
    EXPECT_EQ(ReadTextFile(game / "Hiscores.xml"), "damaged");
}

TEST_F(Hiscores, UnsupportedTableTypes)
{
    struct Row { int type; bool champion; const char* text; };
    // Each row gives a type, whether to ask for a champion table or a level table, and the exact
    // text the exception must carry.
    const Row rows[] = {
        {2, false, "\"Ask for hiscore table type which not supported.\""},
        {-1, false, "\"Ask for hiscore table type which not supported.\""},
        {1, true, "\"Ask for champion table type which not supported.\""},
    };
    for (const Row& r : rows) {
        LogWatch mark;
        try {
            if (r.champion) g_Hiscores.AddChampion(r.type, HiscoreRow{"A", 1});
            else g_Hiscores.GetTable(r.type, 0, 0);
            FAIL() << r.type;
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), r.text);
        }
        // The same text goes to the log after an "Error: " prefix, quotes included.
        EXPECT_TRUE(mark.Has(std::string("Error: ") + r.text));
    }
    // The rejected GetTable calls add no episode to the tables.
    EXPECT_TRUE(g_Hiscores.GetEpisodes().empty());
}

} // namespace
