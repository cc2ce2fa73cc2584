// The player's saved game as the whole program meets it: values out of range in "Profiles.xml" are
// mended and play goes on from them; a finished level near the limits of the counts saves figures
// that do not wrap round and a city that the next start reads without a word; damaged profiles and
// hiscores give way to the versions the saves before kept.
#include "e2e_game_driver.h"
#include "e2e_util.h"

#include "field/people/field_people.h"
#include "player/player_hiscores.h"
#include "player/player_profiles.h"
#include "settings/main_userfiles.h"

#include <climits>
#include <csignal>
#include <filesystem>

namespace {

using namespace e2e;

// The player Ann without hints, her saved game made of the attributes and the resources given.
std::string AnnsProfile(const std::string& game, const std::string& resources = "",
                        const std::string& city = "", const std::string& people = "")
{
    return "<Profiles active_user=\"Ann\"><Profile name=\"Ann\" not_show_hints=\"1\" pass_smart_test=\"1\">"
           "<Game alias=\"current_game\" " + game + "><Resources><Base lives=\"2\" score=\"777\"/>" + resources +
           "</Resources><City>" + city + "</City><People>" + people + "</People></Game></Profile></Profiles>";
}

const char* const kAtLevelTwo = "game_state=\"2\" play_state=\"1\" episode=\"0\" level=\"2\" bonus_level=\"-1\"";

const char* const kNoLogo = "<Config><Options no_logo=\"1\" windowed=\"1\"/></Config>";

const CGameSlot& SavedGame(CProfiles& saved)
{
    return saved.GetProfile("Ann").GetGame(kCurrentGameSlot);
}

// Each value out of range once: the start mends it with a log line and keeps the file as it was,
// Continue plays a level of the saved game (never exit 8, never a new game), and the game saved at
// the exit is Ann's with its score.
TEST_F(Program, ASavedGameWithValuesOutOfRangeIsMendedAndContinues)
{
    struct Case {
        const char* game;
        const char* log;
        std::function<bool(const CGameSlot&)> saved;
    };
    const Case cases[] = {
        {"game_state=\"2\" play_state=\"1\" episode=\"-5\" level=\"2\" bonus_level=\"-1\"", "episode -5 is out of range; 0 is used",
         [](const CGameSlot& g) { return g.episode == 0 && g.level == 3; }},
        {"game_state=\"2\" play_state=\"1\" episode=\"2147483647\" level=\"2\" bonus_level=\"-1\"", "episode 2147483647 is out of range",
         [](const CGameSlot& g) { return g.episode > 0 && g.level == 3; }},
        {"game_state=\"2\" play_state=\"2\" episode=\"0\" level=\"999\" bonus_level=\"-1\"", "level 999 is out of range; 11 is used",
         [](const CGameSlot& g) { return g.episode == 0 && g.level == 11; }},
        {"game_state=\"2\" play_state=\"99\" episode=\"0\" level=\"2\" bonus_level=\"-1\"", "play state 99 is unknown; 2 is used",
         [](const CGameSlot& g) { return g.episode == 0 && g.level == 2; }},
        {"game_state=\"99\" play_state=\"1\" episode=\"0\" level=\"2\" bonus_level=\"-1\"", "game state 99 is unknown; 2 is used",
         [](const CGameSlot& g) { return g.episode == 0 && g.level == 3 && g.game_state == ugsPlaying; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game);
        std::filesystem::remove_all(UserFile(""));
        WriteText(UserFile("Config.xml"), kNoLogo);
        const std::string text = AnnsProfile(c.game);
        WriteText(UserFile("Profiles.xml"), text);
        EXPECT_EXIT(
            {
                SetSceneFrameObserver(GameDriver({GameDriver::kLeave}, {kPlay, kQuit}));
                RunProgram({}, {});
            },
            ::testing::ExitedWithCode(0), "");
        const std::string log = Log();
        EXPECT_TRUE(InOrder(log, {std::string("Warning: profile \"Ann\", game \"current_game\": ") + c.log,
                                  "Initializing level", "Start cross-state: crsPauseToMenu",
                                  "Exit game: shutdown normally."}))
            << log;
        EXPECT_EQ(ReadTextFile(UserFile("Profiles.xml.bad-1")), text);
        CProfiles saved;
        if (!saved.Load(UserFile("Profiles.xml")) || !saved.HasProfile("Ann")) {
            ADD_FAILURE() << "no saved game";
            continue;
        }
        EXPECT_EQ(SavedGame(saved).score, 777);
        EXPECT_TRUE(c.saved(SavedGame(saved))) << SavedGame(saved).episode << " " << SavedGame(saved).level;
    }
}

// A profile that reads but needs mending (lives "NaN", a score below 0) beside a clean previous
// version: the start takes Ann from the previous version, keeps the file as it was and writes the
// profiles at once, and Continue plays Ann's game with her lives and score; no save puts the file in
// the previous version's place.
TEST_F(Program, AProfileThatNeedsMendingGivesWayToItsCleanPreviousVersion)
{
    WriteText(UserFile("Config.xml"), kNoLogo);
    const std::string path = UserFile("Profiles.xml");
    const std::string previous = PreviousVersionPath(path);
    const std::string good = "lives=\"2\" score=\"777\"";
    std::string hostile = AnnsProfile(kAtLevelTwo);
    hostile.replace(hostile.find(good), good.size(), "lives=\"NaN\" score=\"-7\"");
    WriteText(path, hostile);
    WriteText(previous, AnnsProfile(kAtLevelTwo));
    EXPECT_EXIT(
        {
            SetSceneFrameObserver(GameDriver({GameDriver::kLeave}, {kPlay, kQuit}));
            RunProgram({}, {});
        },
        ::testing::ExitedWithCode(0), "");
    const std::string log = Log();
    EXPECT_TRUE(InOrder(log, {"Warning: profile \"Ann\" needs mending; it is taken from the previous version, where it "
                              "reads clean.",
                              "Warning: profiles file '" + path + "' held 2 value(s) the game cannot use; they are "
                                  "mended, the file as it was is kept as '" + path + ".bad-1'.",
                              "Warning: profiles file '" + path + "' needs mending (kept as '" + path +
                                  ".bad-1'); the previous version stays as it is.",
                              "Initializing level 4 in episode 1...", "Start cross-state: crsPauseToMenu",
                              "Exit game: shutdown normally."}))
        << log;
    EXPECT_EQ(log.find("lives \"NaN\""), std::string::npos) << log;
    EXPECT_EQ(ReadTextFile(path + ".bad-1"), hostile);
    EXPECT_FALSE(std::filesystem::exists(path + ".bad-2"));
    for (const std::string& file : {path, previous}) {
        SCOPED_TRACE(file);
        CProfiles saved;
        ASSERT_TRUE(saved.Load(file));
        EXPECT_EQ(SavedGame(saved).lives, 2);
        EXPECT_EQ(SavedGame(saved).score, 777);
    }
}

// Ann's water carrier is acquired in a level (his well has no level above its first), and her
// money and food stand at the top of the int range: the finished level saves them there, not wrapped
// round, and the well at its only level; the next start reads the game without a warning.
TEST_F(Program, AFinishedLevelNearTheLimitsSavesWhatTheNextStartReadsCleanly)
{
    WriteText(UserFile("Config.xml"), kNoLogo);
    // A death test's child runs the test again from its start: the files the first run leaves stay.
    if (!std::filesystem::exists(UserFile("Profiles.xml")))
        WriteText(UserFile("Profiles.xml"),
              AnnsProfile("game_state=\"2\" play_state=\"1\" episode=\"0\" level=\"2\" bonus_level=\"-1\"",
                          "<Collect type=\"1\" amount=\"2147483640\"/><Collect type=\"2\" amount=\"500\"/>"
                          "<Collect type=\"3\" amount=\"2147483645\"/>",
                          "<Construction id=\"101\" bought=\"1\"/>"));
    EXPECT_EXIT(
        {
            GameDriver driver({GameDriver::kFinish, GameDriver::kLeave}, {kPlay, kQuit});
            SetSceneFrameObserver([driver, acquired = false](AScene& scene) mutable {
                // The field reports a chain of six while the well stands: its man is acquired.
                if (!acquired && scene.GetAlias() == "Game" && GetGameScene().GetState() == gssPlaying) {
                    GetPeople().SetCanExist(101);
                    GetPeople().OnChain(PeopleChain{6, 1000, 1}, PeopleLevelFacts{});
                    acquired = true;
                }
                driver(scene);
            });
            RunProgram({}, {});
        },
        ::testing::ExitedWithCode(0), "");
    std::string log = Log();
    EXPECT_TRUE(InOrder(log, {"Start cross-state: crsFinishLevel", "Saving profiles...", "Entering MENU loop...",
                              "Exit game: shutdown normally."}))
        << log;
    CProfiles saved;
    ASSERT_TRUE(saved.Load(UserFile("Profiles.xml")));
    const CGameSlot& game = SavedGame(saved);
    EXPECT_EQ(game.collect.at(3), INT_MAX);   // the water carrier's food on top
    EXPECT_GE(game.collect.at(1), 2147483640);
    ASSERT_EQ(game.city.count(101), 1u);
    EXPECT_EQ(game.city.at(101).upgrade, 0);

    EXPECT_EXIT(
        {
            SetSceneFrameObserver(GameDriver({}, {kQuit}));
            RunProgram({}, {});
        },
        ::testing::ExitedWithCode(0), "");
    log = Log();
    EXPECT_NE(log.find("Load profiles..."), std::string::npos) << log;
    EXPECT_EQ(log.find("Warning"), std::string::npos) << log;
}

// Two finished levels leave the profiles and the hiscores with the versions before them; both
// files damaged, the next start reads those versions (no first-player dialog), keeps the damaged
// copies, and writes both files again: the hiscores too, although nothing was filed into them.
TEST_F(Program, DamagedProfilesAndHiscoresGiveWayToTheirPreviousVersions)
{
    WriteText(UserFile("Config.xml"), kNoLogo);
    // A death test's child runs the test again from its start: the files the first run leaves stay.
    if (!std::filesystem::exists(UserFile("Hiscores.xml")))
        WriteText(UserFile("Profiles.xml"),
                  AnnsProfile("game_state=\"2\" play_state=\"1\" episode=\"0\" level=\"2\" bonus_level=\"-1\""));
    EXPECT_EXIT(
        {
            SetSceneFrameObserver(GameDriver({GameDriver::kFinish, GameDriver::kFinish, GameDriver::kLeave}, {kPlay, kQuit}));
            RunProgram({}, {});
        },
        ::testing::ExitedWithCode(0), "");
    for (const char* name : {"Profiles.xml", "Hiscores.xml"}) {
        ASSERT_TRUE(std::filesystem::exists(PreviousVersionPath(UserFile(name)))) << name;
        WriteText(UserFile(name), "a disk that lost its sectors");
    }
    EXPECT_EXIT(
        {
            SetSceneFrameObserver(GameDriver({}, {kQuit}));
            RunProgram({}, {});
        },
        ::testing::ExitedWithCode(0), "");
    const std::string log = Log();
    for (const char* name : {"Profiles.xml", "Hiscores.xml"}) {
        EXPECT_NE(log.find("file '" + UserFile(name) + "' is damaged; its previous version"), std::string::npos) << log;
        EXPECT_EQ(ReadTextFile(UserFile(name) + ".bad-1"), "a disk that lost its sectors");
    }
    EXPECT_EQ(log.find("crsToFirstUser"), std::string::npos) << log;
    CProfiles saved;
    ASSERT_TRUE(saved.Load(UserFile("Profiles.xml")));
    EXPECT_GE(SavedGame(saved).level, 3);
    EXPECT_GE(SavedGame(saved).score, 777);
    // Read on their own, not through their previous versions.
    for (const char* name : {"Profiles.xml", "Hiscores.xml"}) EXPECT_TRUE(std::filesystem::exists(UserFile(name))) << name;
    CHiscores tables;
    ASSERT_TRUE(tables.Load(UserFile("Hiscores.xml")));
    HiscoreRow best;
    ASSERT_TRUE(tables.GetBest(httScore, 0, 3, best));
    EXPECT_EQ(best.name, "Ann");
}

// The game folder's citizens table is damaged: the game plays on without citizens, and the level
// finished and the exit save Ann's game with the citizens she had, also in the version kept before.
TEST_F(Program, ADamagedPeopleTableNeverErasesTheSavedCitizens)
{
    WriteText(UserFile("Config.xml"), kNoLogo);
    const std::string game = MakeGameFolder(home() + "/game", {}, {{"People.xml", "<People><Man construct_id="}});
    setenv("ZERAFINE_DATA", game.c_str(), 1);
    if (!std::filesystem::exists(UserFile("Profiles.xml")))
        WriteText(UserFile("Profiles.xml"),
                  AnnsProfile(kAtLevelTwo, "", "<Construction id=\"101\" bought=\"1\"/><Construction id=\"105\" bought=\"1\"/>",
                              "<Man construct_id=\"101\" is_can_exist=\"1\" is_acquired=\"1\"/>"
                              "<Man construct_id=\"105\" is_can_exist=\"1\" if_counter=\"2\"><Time value=\"7\"/></Man>"));
    EXPECT_EXIT(
        {
            SetSceneFrameObserver(GameDriver({GameDriver::kFinish, GameDriver::kLeave}, {kPlay, kQuit}));
            RunProgram({}, {});
        },
        ::testing::ExitedWithCode(0), "");
    const std::string log = Log();
    EXPECT_TRUE(InOrder(log, {"no citizen can join", "Start cross-state: crsFinishLevel", "Saving profiles...",
                              "Exit game: shutdown normally."}))
        << log;
    for (const std::string& file : {UserFile("Profiles.xml"), PreviousVersionPath(UserFile("Profiles.xml"))}) {
        SCOPED_TRACE(file);
        CProfiles saved;
        ASSERT_TRUE(saved.Load(file));
        const CGameSlot& slot = SavedGame(saved);
        EXPECT_GE(slot.level, 3);
        ASSERT_EQ(slot.people.size(), 2u);
        EXPECT_TRUE(slot.people.at(101).is_acquired);
        EXPECT_EQ(slot.people.at(105), (ManState{true, 2, {7}, {}, false}));
    }
}

// A level left through the pause dialog's Main menu and Leave is saved before the menu: killed at
// the menu, the program leaves Ann's game in the level she left, with its field.
TEST_F(Program, ALevelLeftForTheMenuIsSavedBeforeAKill)
{
    WriteText(UserFile("Config.xml"), kNoLogo);
    WriteText(UserFile("Profiles.xml"), AnnsProfile(kAtLevelTwo));
    EXPECT_EXIT(
        {
            GameDriver driver({GameDriver::kLeave}, {kPlay});
            SetSceneFrameObserver([driver, played = false, frames = 0](AScene& scene) mutable {
                played = played || scene.GetAlias() == "Game";
                if (played && scene.GetAlias() == "Menu" && ++frames > 5) std::raise(SIGKILL);
                driver(scene);
            });
            RunProgram({}, {});
        },
        ::testing::KilledBySignal(SIGKILL), "");
    EXPECT_TRUE(InOrder(Log(), {"Initializing level", "Start cross-state: crsPauseToMenu", "Saving profiles...",
                                "Entering MENU loop..."}))
        << Log();
    CProfiles saved;
    ASSERT_TRUE(saved.Load(UserFile("Profiles.xml")));
    const CGameSlot& slot = SavedGame(saved);
    EXPECT_EQ(slot.level, 3);
    EXPECT_EQ(slot.play_state, upsLevelStarted);
    EXPECT_TRUE(slot.statistics.field_saved);
    EXPECT_FALSE(slot.statistics.cells.empty());
}

// The user folder cannot be written once a level is in play: the level's end and the city's way on
// fail to save, and the player is told so once, over the screen, not only in the log.
TEST_F(Program, AFailedSaveIsSaidToThePlayerOnce)
{
    WriteText(UserFile("Config.xml"), kNoLogo);
    WriteText(UserFile("Profiles.xml"), AnnsProfile(kAtLevelTwo));
    GiveToNobodyIfRoot(home());
    // Run as root, the game plays as nobody, so that the folder's lock holds.
    if (!NobodyCanRead(GameDataDir()))
        GTEST_SKIP() << "the user nobody cannot read the game folder " << GameDataDir();
    EXPECT_EXIT(
        {
            BecomeNobodyIfRoot();
            GameDriver driver({GameDriver::kFinish, GameDriver::kLeave}, {kPlay, kQuit});
            SetSceneFrameObserver([driver, folder = UserFile(""), locked = false](AScene& scene) mutable {
                if (!locked && scene.GetAlias() == "Game") locked = ::chmod(folder.c_str(), 0500) == 0;
                driver(scene);
            });
            RunProgram({}, {});
        },
        ::testing::ExitedWithCode(0), "");
    ::chmod(UserFile("").c_str(), 0700);
    const std::string log = Log();
    EXPECT_GE(CountOf(log, "Error: failed to save profiles to"), 2u) << log;
    EXPECT_EQ(CountOf(log, "the player is told that the game could not be saved."), 1u) << log;
    EXPECT_TRUE(InOrder(log, {"Start cross-state: crsFinishLevel", "Error: failed to save profiles to",
                              "the player is told that the game could not be saved.", "Exit game: shutdown normally."}))
        << log;
}

} // namespace
