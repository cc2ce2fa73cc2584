// The whole program meeting the ends it does not choose: a crash signal while the game runs and the
// display going away under it. Each ends at once with its exit code and one line on standard error
// naming what happened and the log; the display's loss first saves the player's game.
#include "e2e_util.h"

#include "player/player_profiles.h"
#include "settings/main_userfiles.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>

namespace {

using namespace e2e;

// Ann at the start of a level of the first episode, written as a player would have it from an
// older version (plain, not scrambled), so that a save shows in the file.
const char* const kAnn =
    "<Profiles active_user=\"Ann\"><Profile name=\"Ann\" not_show_hints=\"1\" pass_smart_test=\"1\">"
    "<Game alias=\"current_game\" game_state=\"2\" play_state=\"1\" episode=\"0\" level=\"2\" bonus_level=\"-1\">"
    "<Resources><Base lives=\"2\" score=\"777\"/></Resources><City></City></Game></Profile></Profiles>";

// A death-test child ends within this time after the script's last act, or the act did not end it.
[[noreturn]] void EndUnlessEndedWithin(std::chrono::seconds limit)
{
    std::this_thread::sleep_for(limit);
    std::fprintf(stderr, "the program did not end\n");
    std::_Exit(99);
}

TEST_F(Program, ACrashWhileTheGameRunsExitsWithNineAndSaysSo)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer owns the fault signals";
#endif
    WriteText(UserFile("Config.xml"), "<Config><Options keys=\"1\" no_logo=\"1\" windowed=\"1\"/></Config>");
    EXPECT_EXIT(RunProgram({"0", "0"}, {{"Entering GAME loop...", 1,
                                         [] {
                                             ::kill(::getpid(), SIGSEGV);
                                             EndUnlessEndedWithin(std::chrono::seconds(10));
                                         }}}),
                ::testing::ExitedWithCode(9),
                "Zerafine stopped: the game crashed \\(exit code 9\\) - signal SIGSEGV: Access violation at [0-9A-F]+: "
                "Bad read on 0\\. The log is .*/Tovrin/Zerafine/log\\.html\n");
    const std::string log = Log();
    EXPECT_TRUE(InOrder(log, {"Entering GAME loop...", "Crush with exception raised: Access violation at ",
                              "Application crushed on stage 4."}))
        << log;
    EXPECT_EQ(log.find("Application finished."), std::string::npos);
}

// The X server goes away while the menu shows: the player's game is saved, one line says so, and the
// program ends with 8 without touching the display again (no wait on it, no message box).
TEST_F(Program, ALostDisplaySavesThePlayerAndEndsAtOnce)
{
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
    WriteText(UserFile("Config.xml"), "<Config><Options no_logo=\"1\" windowed=\"1\" renderer=\"software\"/></Config>");
    WriteText(UserFile("Profiles.xml"), kAnn);
    EXPECT_EXIT(
        {
            pid_t server = -1;
            const int display = StartVirtualDisplay(server, "800x600x24");
            if (display < 0) std::_Exit(77);
            setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
            setenv("SDL_VIDEODRIVER", "x11", 1);
            setenv("ZF_IGNORE_FOCUS", "1", 1);
            RunProgram({}, {{"Entering MENU loop...", 1, [server] {
                                 ::kill(server, SIGKILL);
                                 ::waitpid(server, nullptr, 0);
                                 EndUnlessEndedWithin(std::chrono::seconds(10));
                             }}});
        },
        ::testing::ExitedWithCode(8),
        "Zerafine stopped: the display went away \\(exit code 8\\) - the player's game was saved\\. "
        "The log is .*/Tovrin/Zerafine/log\\.html\n");
    const std::string log = Log();
    EXPECT_TRUE(InOrder(log, {"Entering MENU loop...", "Error: the connection to the display was lost.",
                              "Exit game: the display went away."}))
        << log;
    // Saved: the file is the game's own (scrambled) now and holds Ann's game as it was.
    const std::string saved_text = ReadTextFile(UserFile("Profiles.xml"));
    EXPECT_NE(saved_text, kAnn);
    CProfiles saved;
    ASSERT_TRUE(saved.Load(UserFile("Profiles.xml")));
    ASSERT_TRUE(saved.HasProfile("Ann"));
    EXPECT_EQ(saved.GetProfile("Ann").GetGame(kCurrentGameSlot).level, 2);
}

} // namespace
