// Level files that cannot be played, and runs that end in a failure, in whole-program runs: a missing
// or damaged level stops the start naming it; a level that fails when it starts leads back to the
// menu with the saved game as it was, at every try; a run that fails says so on standard error.
#include "e2e_game_driver.h"
#include "e2e_util.h"

#include "player/player_profiles.h"
#include "player/player_slot.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <stdexcept>

namespace {

using namespace e2e;

// The fourth level of the first episode: the level a saved game before it plays next.
const char* const kLevel = "Levels/E01/L04.xml";

// A level whose file reads and holds its elements, but whose field cannot be laid: a layer without
// picture lies under a tile.
const char* const kUnplayableLevel =
    "<Level><Config field_width=\"4\" field_height=\"3\"/><Field><Cell x=\"0\" y=\"0\" active=\"1\">"
    "<Group tile=\"1\"/><Group tile=\"0\"/><Group tile=\"2\"/></Cell></Field><State min=\"0\" max=\"1\" pos=\"1\"/></Level>";

// Ann's saved game before the fourth level of the first episode, without hints.
void WriteAnnsGame(const std::string& profiles)
{
    WriteText(profiles,
              "<Profiles active_user=\"Ann\"><Profile name=\"Ann\" not_show_hints=\"1\" pass_smart_test=\"1\">"
              "<Game alias=\"current_game\" game_state=\"2\" play_state=\"1\" episode=\"0\" level=\"2\" "
              "bonus_level=\"-1\"><Resources><Base lives=\"2\" score=\"777\"/></Resources></Game></Profile></Profiles>");
}

CGameSlot AnnsSavedGame(const std::string& profiles)
{
    CProfiles saved;
    EXPECT_TRUE(saved.Load(profiles));
    return saved.GetProfile("Ann").GetGame(kCurrentGameSlot);
}

TEST_F(Program, AMissingOrDamagedLevelFileStopsTheStartNamingIt)
{
    struct Case {
        const char* name;
        const char* text;   // none: the file is missing
        const char* reason;
    };
    const Case cases[] = {
        {"missing", nullptr, "is missing"},
        {"cut short", "<Level><Config field_width=\"4\"/><State", "is damaged \\(line 1\\)"},
        {"no level in it", "<Episodes/>", "is damaged \\(it holds no Level element\\)"},
        {"no time to play", "<Level><State min=\"0\" max=\"-1\" pos=\"-1\"/></Level>",
         "is damaged \\(its time bar starts at 0, at or below its minimum 0 \\(min 0, max -1, pos -1\\)\\)"},
        {"nothing to play", "<Level><Config field_width=\"4\" field_height=\"3\"/><Field/><State pos=\"1\"/></Level>",
         "is damaged \\(it lays no cell on its field\\)"},
        // What the level's start would fail on is asked before the menu (each kind: StartupEpisodes).
        {"a tile the tile set lacks",
         "<Level><Config field_width=\"1\" field_height=\"1\"/><Field><Cell x=\"0\" y=\"0\" active=\"1\">"
         "<Group tile=\"1\"/><Group tile=\"999\"/></Cell></Field><State pos=\"1\"/></Level>",
         "is damaged \\(its Field/Cell \\(0, 0\\) has tile 999, which the tile set Settings.Bases.Tiles\\.xml lacks\\)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string game = MakeGameFolder(home() + "/game", {});
        OverrideGameFile(game, kLevel, c.text ? c.text : "");
        if (!c.text) std::filesystem::remove(game + "/" + kLevel);
        setenv("ZERAFINE_DATA", game.c_str(), 1);
        EXPECT_EXIT(RunProgram({}, {}), ::testing::ExitedWithCode(3),
                    std::string("Zerafine stopped: stage 3 \\(loading the game\\) failed: the game file "
                                "\"Levels/E01/L04\\.xml\" ") +
                        c.reason + "; reinstall the game\\. The log is .*/Tovrin/Zerafine/log\\.html");
        const std::string log = Log();
        EXPECT_TRUE(InOrder(log, {"Load prices and promotions...", "Levels\\E01\\L04.xml", "Application crushed on stage 3."})) << log;
        EXPECT_EQ(log.find("Entering MENU loop..."), std::string::npos);
    }
}

// A level file changed after the start's look, so that it cannot be laid or read when its level
// starts, is left for the menu at every Continue; the saved game stays where it was. Standard error
// says it once, naming the file and why, as the start's look would have.
TEST_F(Program, ALevelThatCannotStartLeadsBackToTheMenuAtEveryTry)
{
    struct Case {
        const char* name;
        const char* changed_to;   // the level file's text after the start
        const char* logged;
        const char* found;        // what the start's look finds in the file now
        const char* said;         // the one line on standard error (a regular expression)
    };
    const Case cases[] = {
        {"field cannot be laid", kUnplayableLevel,
         "Error: the level 'Levels\\E01\\L04.xml' cannot be started: Found invalid puzzle layer in cell.",
         "Error: level file 'Levels\\E01\\L04.xml' cannot be played: its Field/Cell (0, 0) has a Group 2 without "
         "picture (tile 0) under a tile",
         "^Zerafine: the game file \"Levels/E01/L04\\.xml\" is damaged \\(its Field/Cell \\(0, 0\\) has a Group 2 without "
         "picture \\(tile 0\\) under a tile\\); reinstall the game \\(the log .*log\\.html says more\\)\\.$"},
        {"damaged", "<Level><State moves=\"3\"/><Field>",
         "Error: the level 'Levels\\E01\\L04.xml' cannot be started: XML parse error!",
         "Error: level file 'Levels\\E01\\L04.xml' cannot be played: XML parse error!",
         "^Zerafine: the game file \"Levels/E01/L04\\.xml\" is damaged \\(line 1\\); reinstall the game"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(UserFile("Config.xml"), "<Config><Options no_logo=\"1\" windowed=\"1\"/></Config>");
        WriteAnnsGame(UserFile("Profiles.xml"));
        const std::string game = MakeGameFolder(home() + "/game", {});
        setenv("ZERAFINE_DATA", game.c_str(), 1);
        const std::string said = home() + "/stderr.txt";
        WriteText(said, "");
        EXPECT_EXIT(
            {
                ::dup2(::open(said.c_str(), O_WRONLY | O_APPEND), STDERR_FILENO);
                // The game scene draws no frame of a level that cannot start: the menu's own way out
                // to the game counts the tries. Twice Continue, then quit.
                struct Player {
                    MenuHand hand;
                    bool changed = false;
                    int tries = 0;
                    bool leaving = false;
                };
                auto player = std::make_shared<Player>();
                const std::string changed_to = c.changed_to;
                SetSceneFrameObserver([player, game, changed_to](AScene& scene) {
                    if (scene.GetAlias() != "Menu") return;
                    if (!player->changed) {
                        OverrideGameFile(game, kLevel, changed_to);
                        player->changed = true;
                    }
                    const bool leaving = scene.GetResult() == srNextScene;
                    if (leaving && !player->leaving) ++player->tries;
                    player->leaving = leaving;
                    player->hand.Drive(scene, player->tries < 2 ? kPlay : kQuit);
                });
                RunProgram({}, {});
            },
            ::testing::ExitedWithCode(0), "");
        const std::string log = Log();
        EXPECT_TRUE(InOrder(log, {"Entering MENU loop...", "Initializing level 4 in episode 1...", c.logged, c.found,
                                  "The level cannot be played: back to the menu", "Entering MENU loop...",
                                  "Initializing level 4 in episode 1...", c.logged, c.found, "Entering MENU loop...",
                                  "Exit game: shutdown normally."}))
            << log;
        EXPECT_EQ(log.find("Start cross-state: crsStartLevel"), std::string::npos) << log;
        const std::string text = ReadTextFile(said);
        EXPECT_EQ(CountOf(text, "\n"), 1u) << text;
        EXPECT_TRUE(std::regex_search(text.substr(0, text.find('\n')), std::regex(c.said))) << text;
        // The player is still before the fourth level with all he had.
        const CGameSlot saved = AnnsSavedGame(UserFile("Profiles.xml"));
        EXPECT_EQ(saved.game_state, ugsPlaying);
        EXPECT_EQ(saved.episode, 0);
        EXPECT_EQ(saved.level, 3);
        EXPECT_EQ(saved.play_state, upsLevelLoaded);
        EXPECT_EQ(saved.score, 777);
        EXPECT_EQ(saved.lives, 2);
    }
}

// A level file with a cell outside its field passes the start's look with a warning that names the
// cell: the menu comes, and the level plays without the cell, whose reader says so when it lays the
// field.
TEST_F(Program, ACellOutsideItsFieldIsLeftOutAndTheMenuComes)
{
    WriteText(UserFile("Config.xml"), "<Config><Options no_logo=\"1\" windowed=\"1\"/></Config>");
    WriteAnnsGame(UserFile("Profiles.xml"));
    const std::string game = MakeGameFolder(home() + "/game", {});
    std::string level = ReadTextFile(std::string(ZF_GAME_DATA_DIR) + "/" + kLevel);
    const size_t field = level.find("<Field>");
    ASSERT_NE(field, std::string::npos);
    level.insert(field + 7, "<Cell x=\"40\" y=\"3\" active=\"1\"/>");
    OverrideGameFile(game, kLevel, level);
    setenv("ZERAFINE_DATA", game.c_str(), 1);
    EXPECT_EXIT(
        {
            SetSceneFrameObserver(GameDriver({GameDriver::kLeave}, {kPlay, kQuit}));
            RunProgram({}, {});
        },
        ::testing::ExitedWithCode(0), "");
    const std::string log = Log();
    EXPECT_TRUE(InOrder(log, {"Warning: level file 'Levels\\E01\\L04.xml' of episode #0 (",
                              "): its Field/Cell (40, 3) lies outside its ", " field; it is left out.",
                              "Entering MENU loop...", "Initializing level 4 in episode 1...",
                              "CTilesField: Cell outside a file - 40 , 3", "Start cross-state: crsPauseToMenu",
                              "Exit game: shutdown normally."}))
        << log;
    const CGameSlot saved = AnnsSavedGame(UserFile("Profiles.xml"));
    EXPECT_EQ(saved.level, 3);
    EXPECT_EQ(saved.play_state, upsLevelStarted);
    EXPECT_TRUE(saved.statistics.field_saved);
}

// The level file is damaged while the level is played: when a lost life starts it again, the game
// goes back to the menu instead of ending the program; the life is lost, the game kept.
TEST_F(Program, ALevelDamagedDuringPlayLeadsBackToTheMenuAfterALostLife)
{
    WriteText(UserFile("Config.xml"), "<Config><Options no_logo=\"1\" windowed=\"1\"/></Config>");
    WriteAnnsGame(UserFile("Profiles.xml"));
    const std::string game = MakeGameFolder(home() + "/game", {});
    setenv("ZERAFINE_DATA", game.c_str(), 1);
    EXPECT_EXIT(
        {
            GameDriver driver({}, {kPlay, kQuit});
            bool died = false;
            SetSceneFrameObserver([driver, died, game](AScene& scene) mutable {
                if (!died && scene.GetAlias() == "Game" && GetGameScene().GetState() == gssPlaying) {
                    // Made a file of its own first: the game folder links to the shipped files.
                    OverrideGameFile(game, kLevel, "");
                    std::filesystem::remove(game + "/" + kLevel);
                    GetGameScene().StartCrossState(gcsDie);
                    died = true;
                }
                driver(scene);
            });
            RunProgram({}, {});
        },
        ::testing::ExitedWithCode(0), "");
    const std::string log = Log();
    EXPECT_TRUE(InOrder(log, {"Initializing level 4 in episode 1...", "Start cross-state: crsDie",
                              "Error: the level 'Levels\\E01\\L04.xml' cannot be started again: error opening xml!",
                              "The level cannot be played: back to the menu", "Leaving GAME loop.",
                              "Entering MENU loop...", "Exit game: shutdown normally."}))
        << log;
    const CGameSlot saved = AnnsSavedGame(UserFile("Profiles.xml"));
    EXPECT_EQ(saved.level, 3);
    EXPECT_EQ(saved.play_state, upsLevelLoaded);
    EXPECT_EQ(saved.lives, 1);
    EXPECT_EQ(saved.score, 777);
}

// A run whose scene loop fails, crashes or ends in an unexpected way ends with 8, 9 or 10 and says
// so in one line on standard error, with the last error it logged and where the log is.
TEST_F(Program, ARunThatFailsSaysSoOnStandardError)
{
    struct Case {
        const char* name;
        int exit_code;
        const char* message;
    };
    const Case cases[] = {
        {"a test start of a level its episode lacks", 8,
         "Zerafine stopped: the game failed \\(exit code 8\\) - Error: level index 99 out of range in episode #0 "
         "\\([0-9]+ available\\)\\. The log is .*/Tovrin/Zerafine/log\\.html"},
        {"a fault in the scene loop", 9,
         "Zerafine stopped: the game crashed \\(exit code 9\\) - Crush with exception raised: a fault in the menu "
         "\\(CAppGame::RunGame\\) The log is .*log\\.html"},
        {"a scene result nobody knows", 10,
         "Zerafine stopped: the game ended in an unexpected way \\(exit code 10\\)\\. The log is .*log\\.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(UserFile("Config.xml"), "<Config><Options keys=\"1\" no_logo=\"1\" windowed=\"1\"/></Config>");
        const std::string game = MakeGameFolder(home() + "/game", {});
        setenv("ZERAFINE_DATA", game.c_str(), 1);
        const int code = c.exit_code;
        EXPECT_EXIT(
            {
                SetSceneFrameObserver([code](AScene& scene) {
                    if (scene.GetAlias() != "Menu") return;
                    if (code == 9) throw std::runtime_error("a fault in the menu");
                    scene.SetResult(42);
                });
                RunProgram(code == 8 ? std::vector<std::string>{"0", "99"} : std::vector<std::string>{}, {});
            },
            ::testing::ExitedWithCode(c.exit_code), c.message);
        EXPECT_NE(Log().find("Application finished."), std::string::npos);
    }
}

} // namespace
