// Standard error as a launcher may leave it: a pipe whose reader has gone. The failure line said
// there is lost, the game is not; what the libraries wrote still reaches the log.
#include "e2e_game_driver.h"
#include "e2e_util.h"

#include "player/player_profiles.h"
#include "settings/main_userfiles.h"

#include <csignal>
#include <string>

namespace closed_stderr {

using namespace e2e;

// Ann before the fourth level of the first episode, without hints.
const char* const kAnn =
    "<Profiles active_user=\"Ann\"><Profile name=\"Ann\" not_show_hints=\"1\" pass_smart_test=\"1\">"
    "<Game alias=\"current_game\" game_state=\"2\" play_state=\"1\" episode=\"0\" level=\"2\" bonus_level=\"-1\">"
    "<Resources><Base lives=\"2\" score=\"777\"/></Resources><City></City></Game></Profile></Profiles>";

// The level's tile picture is damaged, so its failure line is said while the level comes; standard
// error is a pipe nobody reads. Ann plays on until a request to quit ends the game in order: exit
// code 0, her level saved with its field, and a library's unfinished last line in the log.
TEST_F(Program, AClosedStandardErrorNeverEndsTheGame)
{
    WriteText(UserFile("Config.xml"), "<Config><Options no_logo=\"1\" windowed=\"1\"/></Config>");
    WriteText(UserFile("Profiles.xml"), kAnn);
    const std::string game = MakeGameFolder(home() + "/game", {});
    std::string tiles = ReadTextFile(std::string(ZF_GAME_DATA_DIR) + "/Textures/Field/Tiles.png");
    tiles.resize(std::min<size_t>(tiles.size(), 1200));
    OverrideGameFile(game, "Textures/Field/Tiles.png", tiles);
    setenv("ZERAFINE_DATA", game.c_str(), 1);
    EXPECT_EXIT(
        {
            int fds[2];
            if (::pipe(fds) != 0) std::_Exit(98);
            ::close(fds[0]);
            ::dup2(fds[1], STDERR_FILENO);
            ::close(fds[1]);
            UseVirtualClock();
            SetSceneFrameObserver([driver = GameDriver({}, {kPlay}), played = 0](AScene& scene) mutable {
                driver(scene);
                if (scene.GetAlias() != "Game" || GetGameScene().GetState() != gssPlaying || ++played != 60) return;
                const char words[] = "libtest: an unfinished line";
                if (::write(STDERR_FILENO, words, sizeof words - 1) < 0) std::_Exit(97);
                ::kill(::getpid(), SIGTERM);
            });
            RunProgram({}, {});
        },
        ::testing::ExitedWithCode(0), "");
    const std::string log = Log();
    EXPECT_TRUE(InOrder(log, {"Initializing level 4 in episode 1...", "Error: failed to create texture TEXTURES\\FIELD\\TILES.PNG",
                              "Exit game: shutdown by user break.", "Saving profiles...", "Application finished.",
                              "libtest: an unfinished line"}))
        << log;
    CProfiles saved;
    ASSERT_TRUE(saved.Load(UserFile("Profiles.xml")));
    const CGameSlot& slot = saved.GetProfile("Ann").GetGame(kCurrentGameSlot);
    EXPECT_EQ(slot.level, 3);
    EXPECT_EQ(slot.play_state, upsLevelStarted);
    EXPECT_TRUE(slot.statistics.field_saved);
}

} // namespace closed_stderr
