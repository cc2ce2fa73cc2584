// The first moments of a start: a start that cannot go on names the display that could not be opened
// before anything else (the sound) has a word, a second start for the same user is shown to the
// player as long as the first game runs, a request to quit while the renderer is probed ends the
// game in order, and the first clicks on the menu count.
#include "e2e_menu_driver.h"
#include "e2e_util.h"

#include "engine/base/engine_userfolder.h"

#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using namespace e2e;

// A display number that no X server holds here (no socket, no lock file).
int FreeDisplayNumber()
{
    for (int n = 900; n < 1000; ++n) {
        const std::string at = std::to_string(n);
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + at) && !std::filesystem::exists("/tmp/.X" + at + "-lock"))
            return n;
    }
    return -1;
}

TEST_F(Program, ADisplayThatCannotBeOpenedIsNamedAndTheSoundStaysShut)
{
    const int display = FreeDisplayNumber();
    if (display < 0) GTEST_SKIP() << "no free display number";
    const std::string audio = home() + "/audio.raw";
    std::filesystem::remove(audio);
    EXPECT_EXIT(
        {
#if defined(__SANITIZE_ADDRESS__)
            // The video library's try at the desktop's message bus keeps a buffer it never frees;
            // that is not the game's to answer for, and the leak report would change the exit code.
            __lsan_disable();
#endif
            unsetenv("SDL_VIDEODRIVER");
            unsetenv("WAYLAND_DISPLAY");
            setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
            // The sound, were it opened, would write its output here.
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", audio.c_str(), 1);
            RunProgram({}, {});
        },
        ::testing::ExitedWithCode(2),
        "Zerafine stopped: stage 2 \\(engine start\\) failed: .*no display to show the game on: the X display ':" +
            std::to_string(display) + "' \\(DISPLAY\\) could not be opened");
    EXPECT_FALSE(std::filesystem::exists(audio)) << "the sound was opened before the display failed";
    EXPECT_EQ(Log().find("neither DISPLAY nor WAYLAND_DISPLAY"), std::string::npos);
}

// The window id of the note titled "Zerafine" on the display, once one shows within the time; 0 when none.
long NoteWindowWithin(std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        FILE* found = ::popen("xdotool search --name '^Zerafine$' 2>/dev/null", "r");
        char id[64] = {};
        const bool any = found && std::fgets(id, sizeof id, found);
        if (found) ::pclose(found);
        if (any) return std::atol(id);
    }
    return 0;
}

// On a desktop a second start is seen: beside its line on standard error it shows the refusal in a
// note of its own, in the game's letters, which a click closes. Under a virtual display of its own
// (skipped without Xvfb and xdotool).
TEST_F(Program, ASecondStartShowsItsRefusalOnTheDisplay)
{
    if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs Xvfb and xdotool";
    WriteText(UserFile("Config.xml"), "<Config><Options no_logo=\"1\" windowed=\"1\"/></Config>");
    // (The death test's child runs this body again: its own hold is refused, the test's is met.)
    CUserFolderHold running;
    const bool held = running.Take(UserFile(""));
    const std::string seen = home() + "/note.txt";
    std::filesystem::remove(seen);
    EXPECT_EXIT(
        {
            pid_t server = -1;
            const int display = StartVirtualDisplay(server, "1920x1080x24");
            if (display < 0) std::_Exit(77);
            setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
            unsetenv("SDL_VIDEODRIVER");
            // A player who sees the note clicks it away.
            std::thread([seen] {
                const long id = NoteWindowWithin(std::chrono::seconds(20));
                if (!id) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                const char* keep = std::getenv("ZF_E2E_KEEP_SHOTS");
                if (keep) std::system(("import -window root '" + std::string(keep) + "/second-start.png'").c_str());
                WriteText(seen, "note " + std::to_string(id));
                std::system(("xdotool mousemove --window " + std::to_string(id) + " 40 40 click 1").c_str());
            }).detach();
            RunProgram({}, {});
        },
        ::testing::ExitedWithCode(1), "Zerafine is already running for this user");
    EXPECT_TRUE(held);
    EXPECT_NE(ReadTextFile(seen).find("note "), std::string::npos) << "no window showed the refusal";
}

// Two starts for the same user: the second's note says that the first runs, and goes by itself as
// soon as that game ends; nobody clicks it. Under a virtual display of its own (skipped without Xvfb
// and xdotool).
TEST_F(Program, ASecondStartsNoteGoesWhenTheRunningGameEnds)
{
    if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs Xvfb and xdotool";
    WriteText(UserFile("Config.xml"), "<Config><Options no_logo=\"1\" windowed=\"1\"/></Config>");
    const std::string seen = home() + "/note.txt";
    std::filesystem::remove(seen);
    EXPECT_EXIT(
        {
            // The first start: the real game on the video library's dummy display, asked to quit
            // once the second start's note shows.
            const pid_t first = ::fork();
            if (first == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                RunProgram({}, {{"Entering MENU loop...", 1, [seen] {
                                     while (ReadTextFile(seen).empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                     PushQuit();
                                 }}});
            }
            const auto ready = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (CountOf(ReadTextFile(LogPathOfRun()), "Entering MENU loop...") == 0) {
                if (std::chrono::steady_clock::now() > ready) std::_Exit(98);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            // The second start, on a display where its note can be seen.
            pid_t server = -1;
            const int display = StartVirtualDisplay(server, "1024x768x24");
            if (display < 0) std::_Exit(77);
            setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
            unsetenv("SDL_VIDEODRIVER");
            // How the first game ended is said once, by the watching thread or, when the second start
            // ends before that thread is scheduled again, on the way out of the process.
            static pid_t first_game = first;
            static std::once_flag said;
            static const auto say_how_the_first_ended = [] {
                std::call_once(said, [] {
                    int status = 0;
                    ::waitpid(first_game, &status, 0);
                    const bool ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
                    dprintf(RealStandardError(), "the first game ended %s\n", ended ? "in order" : "otherwise");
                });
            };
            std::thread([seen] {
                const long note = NoteWindowWithin(std::chrono::seconds(30));
                if (!note) {
                    dprintf(RealStandardError(), "no note showed\n");
                    std::_Exit(97);
                }
                std::atexit([] { say_how_the_first_ended(); });
                WriteText(seen, "note " + std::to_string(note));
                say_how_the_first_ended();
                // The note would otherwise wait two minutes for a click.
                std::this_thread::sleep_for(std::chrono::seconds(20));
                dprintf(RealStandardError(), "the note stayed after the game it names ended\n");
                std::_Exit(99);
            }).detach();
            RunProgram({}, {});
        },
        ::testing::ExitedWithCode(1), "Zerafine is already running for this user.*the first game ended in order");
    EXPECT_NE(ReadTextFile(seen).find("note "), std::string::npos) << "no window showed the refusal";
    EXPECT_NE(Log().find("Application finished."), std::string::npos) << Log();
}

// The renderer probe of a start, held up in its child process until the game ends it; once it runs,
// the signal is sent to the game. (Called in a death test's child: the probe is its only fork.)
void SendWhileTheRendererIsProbed(int sig)
{
    static std::atomic<bool> probing {false};
    ::pthread_atfork(nullptr, [] { probing = true; }, [] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (;;) ::pause();
    });
    std::thread([sig] {
        while (!probing) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::kill(::getpid(), sig);
    }).detach();
}

// A request to quit (or a closed terminal) while a start finds out its renderer (the first start,
// or one after the video driver changed) ends the game as closing its window does: exit code 0, the
// log's normal end; nothing was learnt about the display, so no verdict is kept.
TEST_F(Program, ARequestToQuitWhileTheRendererIsProbedEndsTheGameInOrder)
{
    struct Start {
        const char* name;
        const char* kept;   // the verdict in the settings
        const char* logged;
    };
    const Start starts[] = {
        {"first start", "", "Initialize engine..."},
        {"another driver", " renderer=\"software\" renderer_probe=\"elsewhere 2.0.0\"", "probing again."},
    };
    for (const Start& start : starts) {
        for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(std::string(start.name) + ", " + ::strsignal(sig));
            WriteText(UserFile("Config.xml"),
                      std::string("<Config><Options no_logo=\"1\" windowed=\"1\"") + start.kept + "/></Config>");
            EXPECT_EXIT(
                {
                    SendWhileTheRendererIsProbed(sig);
                    RunProgram({}, {});
                },
                ::testing::ExitedWithCode(0), "");
            const std::string log = Log();
            EXPECT_TRUE(InOrder(log, {start.logged, "Renderer probe: the player asked to quit",
                                      "Exit game: shutdown by user break.", "Application finished."}))
                << log;
            EXPECT_EQ(ReadTextFile(UserFile("Config.xml")).find("renderer_probe=\"dummy"), std::string::npos);
        }
    }
}

// A player's first clicks on the menu's name button: the first as soon as the button shows after the
// start, the next as soon as it shows again after Back closed the options. Each must open the
// players' dialog. Reports "click <when> <frames until the players' dialog, -1: never>".
class FirstClicks {
public:
    explicit FirstClicks(std::string report) : _report(std::move(report)) {}

    void operator()(AScene& scene)
    {
        if (_done || scene.GetAlias() != "Menu") return;
        CMenuScene& menu = GetMenuScene();
        if (_hand.Step()) return;
        ++_frames;
        switch (_step) {
        case 0:   // the name button shows while the menu comes in: clicked at once
        case 3:   // and again as the options go
            if (!menu.GetMainDialog().IsVisible() || (_step == 3 && menu.GetState() == msOptions)) return;
            _hand.ClickOn(menu.GetMainDialog(), "ID_SELECT_PROFILE");
            _frames = 0;
            ++_step;
            return;
        case 1:
        case 4:   // did it open the players' dialog?
            if (menu.GetState() != msProfiles && _frames < 180) return;
            WriteText(_report, ReadTextFile(_report) + "click " + std::to_string(_step) + " " +
                                   std::to_string(menu.GetState() == msProfiles ? _frames : -1) + "\n");
            if (_step == 4) {
                _done = true;
                PushQuit();
                return;
            }
            if (menu.GetState() == msProfiles) PushKey(SDL_SCANCODE_ESCAPE);
            ++_step;
            return;
        case 2:   // the options, then Back
            if (menu.GetState() == msDefault && !_options) {
                _hand.ClickOn(menu.GetMainDialog(), "ID_OPTIONS");
                _options = true;
            } else if (menu.GetState() == msOptions) {
                _hand.ClickOn(menu.GetOptionsDialog(), "ID_BACK");
                ++_step;
            }
            return;
        default:
            return;
        }
    }

private:
    std::string _report;
    MouseHand _hand;
    int _step = 0;
    int _frames = 0;
    bool _options = false;
    bool _done = false;
};

TEST_F(Program, AFirstClickOnTheNameButtonCounts)
{
    WriteText(UserFile("Config.xml"), "<Config><Options no_logo=\"1\" windowed=\"1\"/></Config>");
    WriteText(UserFile("Profiles.xml"), "<Profiles active_user=\"Ann\"><Profile name=\"Ann\" not_show_hints=\"1\"/></Profiles>");
    const std::string report = home() + "/clicks.txt";
    std::filesystem::remove(report);
    EXPECT_EXIT(
        {
            auto player = std::make_shared<FirstClicks>(report);
            SetSceneFrameObserver([player](AScene& scene) { (*player)(scene); });
            RunProgram({}, {});
        },
        ::testing::ExitedWithCode(0), "");
    auto r = ReadReport(report);
    ASSERT_EQ(r["click"].size(), 2u) << ReadTextFile(report) << Log();
    EXPECT_EQ(r["click"][0][0], 1);
    EXPECT_GE(r["click"][0][1], 0) << "the first click after the start did nothing";
    EXPECT_GE(r["click"][1][1], 0) << "the first click after closing the options did nothing";
}

} // namespace
