// Start-up that never fails silently and never needs to write: settings saved only when they
// change and repaired when out of range, content errors of the episode list found at start, stale
// temporaries of killed saves removed, damaged user files kept aside copy after copy, and the one
// line that reports a failed stage.
#include "support/shell_test_util.h"

#include "engine/core/engine_core.h"
#include "engine/base/engine_filesys.h"
#include "engine/text/engine_langtext.h"
#include "engine/base/engine_userfolder.h"
#include "engine/base/engine_xml.h"
#include "player/player_profiles.h"
#include "player/player_hiscores.h"
#include "shell/main_entry.h"
#include "settings/main_settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

using namespace shell_test;

namespace {

// The file is read again on every call, and a missing attribute gives "".
std::string OptionsAttr(const std::string& path, const char* name)
{
    CXMLFile file(path);
    return file.SelectSingleNode("//Config/Options").GetAttribute(name, "");
}

class StartupSettings : public ::testing::Test {
protected:
    TempDir user;
    TempDir current;
    ScopedChdir in_current{current.path()};
    std::string path = user / "Config.xml";
};

TEST_F(StartupSettings, OutOfRangeValuesAreRepairedOnLoadAndTheFileMended)
{
    struct Case {
        const char* attribute;
        const char* stored;
        // A pointer to a member lets one table check different int fields of the record.
        int SettingsRecord::*field;
        int used;
    };
    // Values are held within their ranges: snd_vol and mus_vol 0 to 100, gamma 0 to kMaxGamma,
    // sensitivity 1 to 20, and a negative language becomes 0.
    const Case cases[] = {
        {"snd_vol", "2147483647", &SettingsRecord::snd_vol, 100},
        {"snd_vol", "-1", &SettingsRecord::snd_vol, 0},
        {"mus_vol", "101", &SettingsRecord::mus_vol, 100},
        {"gamma", "99", &SettingsRecord::gamma, kMaxGamma},
        {"gamma", "-4", &SettingsRecord::gamma, 0},
        {"sensitivity", "0", &SettingsRecord::sensitivity, 1},
        {"sensitivity", "500", &SettingsRecord::sensitivity, 20},
        {"language", "-3", &SettingsRecord::language, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + "=" + c.stored);
        // keys="1" stands for a value set by hand that the mended file must keep.
        WriteText(path, std::string("<Config><Options keys=\"1\" ") + c.attribute + "=\"" + c.stored + "\"/></Config>");
        CGameSettings settings(path);
        LogWatch mark;
        EXPECT_EQ(settings.EnsureLoaded().*c.field, c.used);
        EXPECT_TRUE(mark.Has(std::string("Warning: game setting ") + c.attribute + "=")) << mark.Text();
        // The file is mended at once with the value actually used.
        EXPECT_EQ(OptionsAttr(path, c.attribute), std::to_string(c.used));
        EXPECT_EQ(OptionsAttr(path, "keys"), "1");   // what was set by hand stays
    }
}

TEST_F(StartupSettings, ValuesInRangeLeaveTheFileAlone)
{
    // All values sit on their range bounds; the double space before snd_vol would be lost by any
    // rewrite, so identical text proves nothing was written.
    const std::string text = "<Config><Options  snd_vol=\"0\" mus_vol=\"100\" gamma=\"10\" sensitivity=\"20\"/></Config>";
    WriteText(path, text);
    CGameSettings settings(path);
    LogWatch mark;
    EXPECT_EQ(settings.EnsureLoaded().gamma, 10);
    EXPECT_FALSE(mark.Has("out of range")) << mark.Text();
    EXPECT_EQ(ReadTextFile(path), text);
}

TEST_F(StartupSettings, FailedSavesAreLoggedAndTheGameGoesOn)
{
    // A folder in place of the file: nothing can be written there.
    std::filesystem::create_directory(path);
    // A directory where the file should be makes every save fail.
    CGameSettings settings(path);
    LogWatch mark;
    EXPECT_NO_THROW(settings.EnsureLoaded());
    // Even though the defaults could not be written, the settings count as loaded, so later calls
    // do not try again.
    EXPECT_TRUE(settings.IsLoaded());   // the defaults, and no new attempt at every access
    EXPECT_EQ(settings.Record(), SettingsRecord());
    EXPECT_FALSE(settings.Save());
    SettingsRecord copy = settings.Record();
    copy.snd_vol = 5;
    // Assign returns false but keeps the new values in memory.
    EXPECT_FALSE(settings.Assign(copy));
    EXPECT_EQ(settings.Record().snd_vol, 5);   // the game goes on with the new values
    // Three save errors are expected: writing the defaults during the load, Save, and Assign; the
    // load message appears only once.
    EXPECT_EQ(mark.Count("Error: \"Unable to save game settings!\""), 3u) << mark.Text();
    EXPECT_EQ(mark.Count("Unable to load game settings, create default."), 1u);
}

// The program's settings and text keeper on the shipped languages.
class StartupLanguage : public ::testing::Test {
protected:
    // Working from the game data folder lets the text keeper find the shipped languages.
    ScopedChdir in_data{ZF_GAME_DATA_DIR};
    std::string path = g_Settings.GetPath();
};

TEST_F(StartupLanguage, SelectingTheStoredLanguageWritesNothing)
{
    // Selecting the index that is already stored must not write anything, and the extra spaces
    // would show any rewrite.
    const std::string text = "<Config><Options   language=\"0\"/></Config>";   // a save would reformat it
    WriteText(path, text);
    g_Settings.Load();
    SetLanguage(0);
    EXPECT_EQ(ReadTextFile(path), text);
}

TEST_F(StartupLanguage, UnknownLanguageIsReplacedAndStoredOnce)
{
    // Three past the number of shipped languages, so the index is surely unknown.
    const int unknown = static_cast<int>(CTextKeeper::Instance().GetLanguages().size()) + 3;
    WriteText(path, "<Config><Options language=\"" + std::to_string(unknown) + "\"/></Config>");
    g_Settings.Load();
    LogWatch mark;
    // The unknown index is logged, replaced by 0, and 0 is stored in the file.
    SetLanguage(g_Settings.EnsureLoaded().language);
    EXPECT_TRUE(mark.Has("incorrect language #" + std::to_string(unknown))) << mark.Text();
    EXPECT_EQ(g_Settings.Record().language, 0);
    EXPECT_EQ(OptionsAttr(path, "language"), "0");
    // The next start finds a valid index: no error any more.
    g_Settings.Load();
    LogWatch next;
    SetLanguage(g_Settings.EnsureLoaded().language);
    EXPECT_FALSE(next.Has("incorrect language")) << next.Text();
}

TEST(StartupEpisodes, ContentErrorsStopTheStartNamingFileAndEntry)
{
    struct Case {
        const char* name;
        // Pairs of level count and bonus count, one per valid episode; how many there are sets the
        // damaged episode's index, which is 1, 0, 2 and 0 in the rows.
        std::vector<std::pair<int, int>> good_before;   // episodes before the damaged one
        const char* damaged;
        const char* line;
    };
    // An episode with no name is reported as "ERROR", and an empty file attribute counts as naming
    // no file.
    const Case cases[] = {
        {"level count", {{1, 1}}, "<Episode name='Two' level_count='3' bonus_level_count='1'><Level file='a'/>"
                                  "<Level file='b'/><Bonus file='c'/></Episode>",
         "content error in 'Settings\\Episodes.xml', episode #1 (\"Two\"): must be 3 levels in episode, found 2"},
        {"no bonus levels", {}, "<Episode name='One' level_count='1' bonus_level_count='0'><Level file='a'/></Episode>",
         "episode #0 (\"One\"): game can't run without bonus levels."},
        {"entry without file", {{2, 1}, {1, 1}}, "<Episode name='Three' level_count='2' bonus_level_count='1'>"
                                                 "<Level file='a'/><Level number='2'/><Bonus file='c'/></Episode>",
         "episode #2 (\"Three\"): Level entry 2 of the episode names no file."},
        {"bonus without file", {}, "<Episode level_count='1' bonus_level_count='1'><Level file='a'/><Bonus file=''/>"
                                   "</Episode>",
         "episode #0 (\"ERROR\"): Bonus entry 1 of the episode names no file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string xml = EpisodesXml(c.good_before);
        // The damaged episode is inserted before the closing tag, so it comes after the valid
        // ones.
        xml.insert(xml.rfind("</Episodes>"), c.damaged);
        GameFolder folder(xml);
        ScriptedScenes scenes;
        CAppGame app(scenes.Set());
        LogWatch mark;
        // LoadEpisodes logs the file and the entry at fault; once it has failed, LoadPlayerData
        // throws.
        EXPECT_FALSE(app.LoadEpisodes());
        EXPECT_TRUE(mark.Has(c.line)) << mark.Text();
        EXPECT_THROW(app.LoadPlayerData(), std::runtime_error);
    }
    // A valid list, one episode with two bonus levels, loads fine.
    GameFolder good(EpisodesXml({{2, 1}, {1, 2}}));
    ScriptedScenes scenes;
    CAppGame app(scenes.Set());
    EXPECT_TRUE(app.LoadEpisodes());
}

// Every level file the episodes name is looked at before the menu: one that is missing, holds no
// level or cannot be laid as its start would lay it stops the start with its name and the value; a
// cell outside its field is left out with a warning and the start goes on.
TEST(StartupEpisodes, EveryLevelFileMustHoldALevel)
{
    struct Case {
        const char* name;
        const char* file;      // e1l0 of the second episode, written with this text (none: missing)
        const char* line;      // the log line
        bool goes_on = false;  // the start goes on
        const char* level = "e1l0";   // the file written: a normal level, or "e1b0", a bonus level
    };
    // A normal level of two cells, (0, 0) with a tile to break and (1, 0) with its ground only, and
    // what is put into its Config, its first cell and its Balls.
    const auto level = [](const std::string& config, const std::string& groups, const std::string& balls = "") {
        // A field of 2 x 1 with the time bar at pos 1; cell (0, 0) holds the given groups, and
        // cell (1, 0) holds only tile 1, its ground.
        return "<Level><Config field_width='2' field_height='1' " + config + "/><State pos='1'/><Field>"
               "<Cell x='0' y='0' active='1'>" + groups + "</Cell><Cell x='1' y='0' active='1'><Group tile='1'/></Cell>"
               "</Field><Balls>" + balls + "</Balls></Level>";
    };
    // Ground tile 1 with tile 2 above it to break.
    const std::string tiles = "<Group tile='1'/><Group tile='2'/>";
    const std::string zero_field = "<Level><Config field_width='0' field_height='0'/><State pos='1'/><Field>"
                                   "<Cell x='0' y='0' active='1'>" + tiles + "</Cell></Field></Level>";
    // With no size attributes the field is read as 0 x 0.
    const std::string no_size = "<Level><State pos='1'/><Field><Cell x='0' y='0' active='1'>" + tiles + "</Cell></Field></Level>";
    const std::string tile_999 = level("", "<Group tile='1'/><Group tile='999'/>");
    const std::string tile_minus_5 = level("", "<Group tile='-5'/><Group tile='2'/>");
    // Cell (1, 0) is inactive, but its tile 999 is still checked.
    const std::string inactive_999 = "<Level><Config field_width='2' field_height='1'/><State pos='1'/><Field>"
                                     "<Cell x='0' y='0' active='1'>" + tiles + "</Cell><Cell x='1' y='0'><Group tile='999'/>"
                                     "</Cell></Field></Level>";
    // The third group repeats ground tile 1.
    const std::string repeated_ground = level("", "<Group tile='1'/><Group tile='2'/><Group tile='1'/>");
    // Tile 0 has no picture: under another tile it is refused, on top it is allowed.
    const std::string no_picture = level("", "<Group tile='1'/><Group tile='0'/><Group tile='2'/>");
    const std::string no_picture_on_top = level("", "<Group tile='1'/><Group tile='2'/><Group tile='0'/>");
    const std::string no_ball_types = level("allow_ball_types='0'", tiles);
    const std::string more_bonus_types = level("allow_ball_types='2' allow_bonus_types='3'", tiles);
    // 60 + 50 gives lock odds of 110, and the level still plays.
    const std::string lock_odds = level("ordinary_locked_probability='60' double_locked_probability='50'", tiles);
    // The ball sits at (1, 0), but the field lays only (0, 0), so the ball has no active cell
    // under it.
    const std::string ball_off_cells = "<Level><Config field_width='2' field_height='1'/><State pos='1'/><Field>"
                                       "<Cell x='0' y='0' active='1'>" + tiles + "</Cell></Field><Balls><Cell x='1' y='0'>"
                                       "<Ball graph_type='1'/></Cell></Balls></Level>";
    const std::string two_balls = level("", tiles, "<Cell x='1' y='0'><Ball graph_type='1'/></Cell><Cell x='1' y='0'>"
                                                   "<Ball graph_type='2'/></Cell>");
    // The ball of unknown type 99 is not placed, so the type 2 ball after it is the first on its
    // cell and the level plays.
    const std::string unknown_ball = level("", tiles, "<Cell x='1' y='0'><Ball graph_type='99'/></Cell><Cell x='1' y='0'>"
                                                      "<Ball graph_type='2'/></Cell>");
    const std::string ground_only = level("", "<Group tile='3'/>");
    // The only tiles lie under inactive cell (1, 0), and active cell (0, 0) is empty, yet the
    // level plays.
    const std::string tiles_off_cells = "<Level><Config field_width='2' field_height='1'/><State pos='1'/><Field>"
                                        "<Cell x='0' y='0' active='1'/><Cell x='1' y='0' active='0'>" + tiles +
                                        "</Cell></Field></Level>";
    // With no attributes the time bar has min 0, max 1 and pos 0, so it starts at its minimum; pos
    // 2 below min 5 starts at 5; y=3 lies outside a height of 3 (rows 0 to 2), and x=4 outside a
    // width of 4.
    const Case cases[] = {
        {"missing", nullptr, "Error: level file 'e1l0' of episode #1 (\"E1\") cannot be played: error opening xml!"},
        {"not XML", "<Level><State/>", "Error: level file 'e1l0' of episode #1 (\"E1\") cannot be played: XML parse error!"},
        {"other root", "<Field/>", "cannot be played: it holds no Level element"},
        {"no State", "<Level><Config/></Level>", "cannot be played: its Level holds no State element"},
        {"time bar at its minimum", "<Level><State/></Level>",
         "cannot be played: its time bar starts at 0, at or below its minimum 0 (min 0, max 1, pos 0)"},
        {"time bar below its minimum", "<Level><State min='5' max='100' pos='2'/></Level>",
         "cannot be played: its time bar starts at 5, at or below its minimum 5 (min 5, max 100, pos 2)"},
        {"cell outside the field",
         "<Level><Config field_width='4' field_height='3'/><State pos='1'/><Field>"
         "<Cell x='0' y='0' active='1'><Group tile='1'/><Group tile='2'/></Cell><Cell x='1' y='3' active='1'/></Field></Level>",
         "Warning: level file 'e1l0' of episode #1 (\"E1\"): its Field/Cell (1, 3) lies outside its 4 x 3 field; it is "
         "left out.",
         true},
        {"ball outside the field",
         "<Level><Field field_width='4' field_height='3'><Cell x='0' y='0' active='1'><Group tile='1'/><Group tile='2'/></Cell></Field>"
         "<State pos='1'/><Balls><Cell x='-1' y='0'/></Balls></Level>",
         "its Balls/Cell (-1, 0) lies outside its 4 x 3 field; it is left out.", true},
        {"field too large", "<Level><Config field_width='65' field_height='3'/><State pos='1'/></Level>",
         "cannot be played: its field size 65 x 3 is not 1 to 64 columns and rows"},
        {"a field of 0 x 0", zero_field.c_str(),
         "Error: level file 'e1l0' of episode #1 (\"E1\") cannot be played: its field size 0 x 0 is not 1 to 64 columns "
         "and rows"},
        {"no field size", no_size.c_str(), "cannot be played: its field size 0 x 0 is not 1 to 64 columns and rows"},
        {"a tile the tile set lacks", tile_999.c_str(),
         "Error: level file 'e1l0' of episode #1 (\"E1\") cannot be played: its Field/Cell (0, 0) has tile 999, which "
         "the tile set Settings\\Bases\\Tiles.xml lacks"},
        {"a negative tile", tile_minus_5.c_str(),
         "cannot be played: its Field/Cell (0, 0) has tile -5, which the tile set Settings\\Bases\\Tiles.xml lacks"},
        {"a tile the tile set lacks under an inactive cell", inactive_999.c_str(),
         "cannot be played: its Field/Cell (1, 0) has tile 999, which the tile set Settings\\Bases\\Tiles.xml lacks"},
        {"a layer that repeats its ground", repeated_ground.c_str(),
         "cannot be played: its Field/Cell (0, 0) repeats the tile of its ground in its Group 3 (tile 1)"},
        {"a layer without picture under a tile", no_picture.c_str(),
         "cannot be played: its Field/Cell (0, 0) has a Group 2 without picture (tile 0) under a tile"},
        {"a layer without picture on top", no_picture_on_top.c_str(), "", true},
        {"no ball types", no_ball_types.c_str(),
         "Error: level file 'e1l0' of episode #1 (\"E1\") cannot be played: allow_ball_types is 0, it must be at least 1"},
        {"more bonus types than ball types", more_bonus_types.c_str(),
         "cannot be played: allow_bonus_types is 3, more than allow_ball_types 2"},
        // Odds of 100 or more are played (every new ball locked), the new balls' choice logging them.
        {"lock odds of 110", lock_odds.c_str(), "", true},
        {"a ball on no active cell", ball_off_cells.c_str(), "cannot be played: its Balls/Cell (1, 0) lies on no active cell"},
        {"two balls on one cell", two_balls.c_str(),
         "cannot be played: its Balls/Cell (1, 0) places a second ball on its cell"},
        {"a ball of an unknown type, then another on its cell", unknown_ball.c_str(), "", true},
        {"no cells", "<Level><Config field_width='4' field_height='3'/><State pos='1'/><Field/></Level>",
         "Error: level file 'e1l0' of episode #1 (\"E1\") cannot be played: it lays no cell on its field"},
        {"cells only off the field or inactive",
         "<Level><Config field_width='4' field_height='3'/><State pos='1'/><Field><Cell x='4' y='0' active='1'/>"
         "<Cell x='0' y='0' active='1'/><Cell x='0' y='0' active='0'/></Field></Level>",
         "cannot be played: it lays no cell on its field"},
        // A normal level with no tile to break has its goal reached at once: it can be played.
        {"a normal level of ground only", ground_only.c_str(), "", true},
        {"tile layers only under inactive cells", tiles_off_cells.c_str(), "", true},
        {"a bonus level without cells",
         "<Level><Config field_width='4' field_height='3'/><State moves='5'/><Field/></Level>",
         "Error: level file 'e1b0' of episode #1 (\"E1\") cannot be played: it lays no cell on its field", false,
         "e1b0"},
        {"a bonus level needs no tiles",
         "<Level><Config field_width='4' field_height='3'/><State moves='5'/><Field><Cell x='0' y='0' active='1'/></Field>"
         "</Level>",
         "", true, "e1b0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two episodes are set up, and the tests replace a level or bonus file of the second one,
        // episode #1 named "E1".
        GameFolder folder(EpisodesXml({{1, 1}, {2, 1}}));
        const std::string file = folder.path() + "/" + c.level;
        // The file is removed first, so a case with no text leaves it missing.
        std::filesystem::remove(file);
        if (c.file) WriteText(file, c.file);
        ScriptedScenes scenes;
        CAppGame app(scenes.Set());
        LogWatch mark;
        ASSERT_TRUE(app.LoadEpisodes());
        // CheckLevelFiles returns whether the start goes on.
        EXPECT_EQ(app.CheckLevelFiles(), c.goes_on);
        // An empty line means no particular log line is expected.
        if (*c.line) {
            EXPECT_TRUE(mark.Has(c.line)) << mark.Text();
        }
        if (!c.goes_on) {
            // When the start stops, loading the player data afterwards throws.
            EXPECT_THROW(app.LoadPlayerData(), std::runtime_error);
        }
    }
}

// A file the list names as a bonus level and later as a level is played as both: it is asked as both.
TEST(StartupEpisodes, AFileNamedAsABonusLevelAndAsALevelIsAskedAsBoth)
{
    std::string xml = EpisodesXml({{1, 1}, {1, 1}});
    // 11 is the length of file="e1l0", so exactly that attribute is replaced and episode 1's level
    // names episode 0's bonus file.
    xml.replace(xml.find("file=\"e1l0\""), 11, "file=\"e0b0\"");
    GameFolder folder(xml);
    // The file is written as a bonus level with moves and no pos; that passes as a bonus, but as a
    // level its time bar starts at 0.
    WriteText(folder.path() + "/e0b0", "<Level><Config field_width='1' field_height='1'/><State moves='5'/><Field>"
                                       "<Cell x='0' y='0' active='1'/></Field></Level>");
    ScriptedScenes scenes;
    CAppGame app(scenes.Set());
    LogWatch mark;
    ASSERT_TRUE(app.LoadEpisodes());
    EXPECT_FALSE(app.CheckLevelFiles());
    // The error names episode #1, where the file is used as a level.
    EXPECT_TRUE(mark.Has("Error: level file 'e0b0' of episode #1 (\"E1\") cannot be played: its time bar starts at 0"))
        << mark.Text();
}

TEST(StartupUserFiles, StaleTemporariesOfKilledSavesAreRemoved)
{
    // This is the real user folder; its Config.xml is read here and written back at the end.
    const std::string folder = GetUserDataFolder();
    ASSERT_FALSE(folder.empty());
    struct Case {
        const char* name;
        bool old;
        bool removed;
    };
    // Removed are names made of one of the three user files, a dot and exactly six letters or
    // digits, older than kStaleTemporaryAge; a fresh one, a .bad-N copy, another base name, a
    // suffix of 3 or 7 characters, and the bare file all stay.
    const Case cases[] = {
        {"Config.xml.Ab3dE9", true, true},     {"Profiles.xml.x1y2z3", true, true},
        {"Hiscores.xml.QWERTY", true, true},   {"Profiles.xml.k9k9k9", false, false},   // a save in progress
        {"Config.xml.bad-1", true, false},     {"Profiles.xml.bad-12", true, false},    // kept-aside copies
        {"Other.xml.abcdef", true, false},     {"Config.xml.abc", true, false},
        {"Config.xml.abcdefg", true, false},   {"Config.xml", true, false},
    };
    const std::string config = ReadTextFile(folder + "Config.xml");
    for (const Case& c : cases) {
        WriteText(folder + c.name, "partial");
        // Files are backdated to kStaleTemporaryAge plus 5 seconds ago.
        if (c.old)
            std::filesystem::last_write_time(folder + c.name, std::filesystem::file_time_type::clock::now() -
                                                                  std::chrono::seconds(kStaleTemporaryAge + 5));
    }
    LogWatch mark;
    // Three names match and are old, so three are removed.
    EXPECT_EQ(RemoveStaleUserTemporaries(), 3);
    for (const Case& c : cases) {
        EXPECT_EQ(std::filesystem::exists(folder + c.name), !c.removed) << c.name;
        // Files that were kept are cleaned up here, except Config.xml, which is restored below.
        if (!c.removed && std::string(c.name) != "Config.xml") std::filesystem::remove(folder + c.name);
    }
    EXPECT_TRUE(mark.Has("Config.xml.Ab3dE9', left by a save that did not finish.")) << mark.Text();
    WriteText(folder + "Config.xml", config);
}

TEST(StartupUserFiles, EveryDamagedCopyIsKeptAside)
{
    TempDir dir;
    // Working from an empty folder means no current-folder copy can interfere with the loads.
    ScopedChdir in_dir(dir.path());
    const std::string damaged[] = {"<Config><Options", "<Profiles><Profile name=\"A\"", "<Hiscores><Table"};
    struct Kind {
        const char* file;
        std::function<void(const std::string&)> load;
    };
    const Kind kinds[] = {
        {"Config.xml", [](const std::string& path) { CGameSettings(path).EnsureLoaded(); }},
        {"Profiles.xml", [](const std::string& path) { CProfiles().Load(path); }},
        {"Hiscores.xml", [](const std::string& path) { CHiscores().Load(path); }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.file);
        const std::string path = GetUserDataFolder() + kind.file;
        // Old kept copies are removed so numbering starts at 1.
        for (int n = 1; n <= 3; ++n) std::filesystem::remove(path + ".bad-" + std::to_string(n));
        const std::string saved = ReadTextFile(path);
        const bool had = std::filesystem::exists(path);
        for (int round = 0; round < 2; ++round) {
            // The second damaged text goes to .bad-2 instead of overwriting .bad-1.
            WriteText(path, damaged[round] + std::to_string(round));
            kind.load(path);
        }
        EXPECT_EQ(ReadTextFile(path + ".bad-1"), damaged[0] + "0");
        EXPECT_EQ(ReadTextFile(path + ".bad-2"), damaged[1] + "1");
        for (int n = 1; n <= 2; ++n) std::filesystem::remove(path + ".bad-" + std::to_string(n));
        // The user's own file is put back, or removed if there was none.
        if (had) WriteText(path, saved);
        else std::filesystem::remove(path);
    }
}

TEST(StartupReport, FailedStageIsDescribedWithTheErrorBehindIt)
{
    struct Case {
        const char* name;
        std::function<void()> stage;
        const char* reason;
        const char* detail;
    };
    // reason is the exception text, or "unknown exception" for a thrown value that is not an
    // exception; detail is the last error logged during the failing stage, so an error logged
    // before the stages never counts.
    const Case cases[] = {
        {"missing file", [] { CXMLFile xml("Settings\\Nowhere.xml"); }, "error opening xml!",
         "Error: failed to open XML file 'Settings\\Nowhere.xml'!"},
        {"logged then thrown", [] {
             GetLog().Error("Error: the cause");
             THROW_ERROR("\"Failed to load levels data!\"");
         },
         "\"Failed to load levels data!\"", "Error: the cause"},
        {"thrown without a log line", [] { throw std::logic_error("plain"); }, "plain", ""},
        {"not an exception", [] { throw 5; }, "unknown exception", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetLog().Error("Error: an earlier stage's problem");
        StageFailure failure;
        // Stage 2 fails and the third stage never runs.
        EXPECT_EQ(RunStages({[] {}, c.stage, [] {}}, nullptr, &failure), 2);
        EXPECT_EQ(failure.stage, 2);
        EXPECT_EQ(failure.reason, c.reason);
        EXPECT_EQ(failure.detail, c.detail);
    }
    // With an empty fourth field, reason and detail are joined with " - " and followed by the log
    // path.
    const StageFailure failure{3, "error opening xml!", "Error: failed to open XML file 'Settings\\Episodes.xml'!", ""};
    EXPECT_EQ(StageFailureText(failure, "/home/u/log.html"),
              "Zerafine stopped: stage 3 (loading the game) failed: error opening xml! - Error: failed to open XML "
              "file 'Settings\\Episodes.xml'! The log is /home/u/log.html");
    // With no detail the reason stands alone, and an empty log path gives "No log was written."
    EXPECT_EQ(StageFailureText({1, "x", "", ""}, ""),
              "Zerafine stopped: stage 1 (game folder and settings) failed: x No log was written.");
    // the failure of a game file that stopped the start is named in their place
    const StageFailure caused{3, "error opening xml!", "Error: failed to open XML file 'Settings\\Episodes.xml'!",
                              "the game file \"Settings/Episodes.xml\" is missing; reinstall the game"};
    // A non-empty fourth field replaces both reason and detail, and a full stop is added after it.
    EXPECT_EQ(StageFailureText(caused, "/home/u/log.html"),
              "Zerafine stopped: stage 3 (loading the game) failed: the game file \"Settings/Episodes.xml\" is missing; "
              "reinstall the game. The log is /home/u/log.html");
}

TEST(StartupReport, MessageBoxOnlyWithADisplay)
{
    struct Case {
        const char* driver;
        const char* x11;
        const char* wayland;
        bool shown;
    };
    // The dummy and offscreen drivers never show a box; other drivers need a non-empty X11 or
    // Wayland display name, so "x11" with neither gives false.
    const Case cases[] = {
        {nullptr, ":0", nullptr, true},      {"x11", ":1", nullptr, true},   {nullptr, nullptr, "wayland-0", true},
        {"wayland", nullptr, "wayland-0", true}, {"dummy", ":0", nullptr, false}, {"offscreen", ":0", "w", false},
        {nullptr, nullptr, nullptr, false},  {nullptr, "", "", false},       {"x11", nullptr, nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanShowMessageBox(c.driver, c.x11, c.wayland), c.shown)
            << (c.driver ? c.driver : "-") << " " << (c.x11 ? c.x11 : "-") << " " << (c.wayland ? c.wayland : "-");
    // The tests run under the dummy driver: no box, and no wait.
    EXPECT_FALSE(ShowErrorMessage("Zerafine", "test"));
}

TEST(StartupReport, MessageBoxTextIsBrokenIntoLinesAtSpaces)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"short line", "short line"},
        {"one two three four", "one two\nthree four"},
        {"one  two\nthree", "one two\nthree"},   // runs of spaces close up, a line break stays
        {"a /very/long/path/of/the/user's/folder/ b", "a\n/very/long/path/of/the/user's/folder/\nb"},
        {"exactly ten", "exactly\nten"},
        {"exactly te", "exactly te"},
    };
    // At width 10 the 11-character "exactly ten" breaks, while the 10-character "exactly te" fits;
    // a longer word stands alone on its own line.
    for (const auto& [text, wrapped] : cases) EXPECT_EQ(WrapMessageText(text, 10), wrapped) << text;
}

} // namespace
