// The whole program meeting the ends it does not choose: a crash signal or an abort while the game
// runs, the display going away under it, the terminal closed. A crash ends at once with its exit
// code and one line on standard error naming what happened and the log; the display's loss first
// saves the player's game with the level in play; a closed terminal ends the game as a request to
// quit does. The level saved so is continued with its clock where it stood.
#include "e2e_game_driver.h"
#include "e2e_util.h"

#include "field/timebar/field_timer.h"
#include "player/player_profiles.h"
#include "settings/main_userfiles.h"

#include <algorithm>
#include <fstream>

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <regex>

namespace {

using namespace e2e;

// In a death test's child: a virtual display of the child's own, 800x600, that the test may take
// away; the game is pointed at it. A child that cannot start one ends with 77.
pid_t UseOwnVirtualDisplay()
{
    pid_t server = -1;
    const int display = StartVirtualDisplay(server, "800x600x24");
    if (display < 0) std::_Exit(77);
    setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("ZF_IGNORE_FOCUS", "1", 1);
    return server;
}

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
    dprintf(RealStandardError(), "the program did not end\n");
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

// An abort() (a failed check in a library) is a crash of the running game like a fault signal.
TEST_F(Program, AnAbortWhileTheGameRunsIsACrashThatSaysSo)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer owns the fault signals";
#endif
    WriteText(UserFile("Config.xml"), "<Config><Options keys=\"1\" no_logo=\"1\" windowed=\"1\"/></Config>");
    EXPECT_EXIT(RunProgram({"0", "0"}, {{"Entering GAME loop...", 1,
                                         [] {
                                             std::abort();
                                         }}}),
                ::testing::ExitedWithCode(9),
                "Zerafine stopped: the game crashed \\(exit code 9\\) - signal SIGABRT: the game stopped itself after "
                "a failed check\\. The log is .*/Tovrin/Zerafine/log\\.html\n");
    const std::string log = Log();
    EXPECT_TRUE(InOrder(log, {"Entering GAME loop...", "Crush with exception raised: Win32 exception (code 40000015) at ",
                              "Application crushed on stage 4."}))
        << log;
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
            const pid_t server = UseOwnVirtualDisplay();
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

// The clock of the level in play as a saved level keeps it (milliseconds), written at each frame of
// play as a line "clock <ms>" after the menu's Play; once `frames` frames were played, `end` runs.
class LevelClockRecorder {
public:
    LevelClockRecorder(std::string record, int frames, std::function<void()> end)
        : _record(std::move(record)), _frames(frames), _end(std::move(end))
    {
    }

    void operator()(AScene& scene)
    {
        _driver(scene);
        if (scene.GetAlias() != "Game" || GetGameScene().GetState() != gssPlaying) return;
        std::ofstream(_record, std::ios::app) << "clock " << g_GameTimer.SaveTime() << '\n';
        if (++*_played == _frames && _end) _end();
    }

private:
    std::string _record;
    int _frames;
    std::function<void()> _end;
    GameDriver _driver{{}, {kPlay}};
    std::shared_ptr<int> _played = std::make_shared<int>(0);
};

std::vector<int> RecordedClock(const std::string& record)
{
    std::vector<int> clock;
    auto report = ReadReport(record);
    for (const auto& values : report["clock"])
        if (values.size() == 1) clock.push_back(values[0]);
    return clock;
}

class LevelEnds : public Program {
protected:
    // Ann before the fourth level of the first episode, without hints.
    void WriteAnn()
    {
        WriteText(UserFile("Config.xml"), "<Config><Options no_logo=\"1\" windowed=\"1\" renderer=\"software\"/></Config>");
        WriteText(UserFile("Profiles.xml"), kAnn);
    }

    // After a run that ended while the level was played (its clock in `played`): the level is saved
    // with its clock where it stood, and Continue in the next run shows that clock, not a fresh one.
    void ExpectTheLevelContinuesWithItsClock(const std::string& played)
    {
        const std::vector<int> before = RecordedClock(played);
        ASSERT_GE(before.size(), 360u) << Log();
        // The level was played long enough that a fresh start would show another clock.
        ASSERT_GT(before.front() - before.back(), 3000);
        CProfiles saved;
        ASSERT_TRUE(saved.Load(UserFile("Profiles.xml")));
        const CGameSlot& slot = saved.GetProfile("Ann").GetGame(kCurrentGameSlot);
        EXPECT_EQ(slot.level, 3);
        EXPECT_EQ(slot.play_state, upsLevelStarted);
        EXPECT_TRUE(slot.statistics.field_saved);
        EXPECT_NEAR(slot.statistics.remained_time, before.back(), 1000);

        const std::string continued = home() + "/continued.txt";
        std::filesystem::remove(continued);
        EXPECT_EXIT(
            {
                UseVirtualClock();
                SetSceneFrameObserver(LevelClockRecorder(continued, 240, [] { PushQuit(); }));
                RunProgram({}, {});
            },
            ::testing::ExitedWithCode(0), "");
        const std::vector<int> after = RecordedClock(continued);
        ASSERT_FALSE(after.empty()) << Log();
        EXPECT_EQ(Log().find("the saved level is damaged"), std::string::npos) << Log();
        EXPECT_NEAR(*std::max_element(after.begin(), after.end()), before.back(), 1500);
    }
};

// The X server goes away while a level is played: the level is saved with the player's game, and
// Continue shows its clock as it was.
TEST_F(LevelEnds, ALostDisplaySavesTheLevelInPlay)
{
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
    const std::string played = home() + "/played.txt";
    // A death test's child runs the test again from its start: the files the first run leaves stay.
    if (!std::filesystem::exists(played)) WriteAnn();
    EXPECT_EXIT(
        {
            const pid_t server = UseOwnVirtualDisplay();
            UseVirtualClock();
            SetSceneFrameObserver(LevelClockRecorder(played, 360, [server] {
                ::kill(server, SIGKILL);
                ::waitpid(server, nullptr, 0);
            }));
            RunProgram({}, {});
        },
        ::testing::ExitedWithCode(8), "Zerafine stopped: the display went away \\(exit code 8\\) - the player's game was saved");
    EXPECT_TRUE(InOrder(Log(), {"Initializing level", "Error: the connection to the display was lost.", "Saving profiles...",
                                "Exit game: the display went away."}))
        << Log();
    ExpectTheLevelContinuesWithItsClock(played);
}

// The terminal the game was started from is closed while a level is played: the game ends as a
// request to quit ends it (the level saved, the log's normal end, exit code 0), and Continue shows
// the level's clock as it was.
TEST_F(LevelEnds, AClosedTerminalEndsTheGameAsARequestToQuit)
{
    const std::string played = home() + "/played.txt";
    // A death test's child runs the test again from its start: the files the first run leaves stay.
    if (!std::filesystem::exists(played)) WriteAnn();
    EXPECT_EXIT(
        {
            UseVirtualClock();
            SetSceneFrameObserver(LevelClockRecorder(played, 360, [] { ::kill(::getpid(), SIGHUP); }));
            RunProgram({}, {});
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(InOrder(Log(), {"Initializing level", "Exit game: shutdown by user break.", "Saving profiles...",
                                "Application finished."}))
        << Log();
    ExpectTheLevelContinuesWithItsClock(played);
}

} // namespace
