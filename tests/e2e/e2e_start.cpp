// How a start that cannot go on says so: the display that could not be opened is named, before
// anything else (the sound) had a word, and a second start for the same user is shown to the player.
#include "e2e_util.h"

#include "engine/base/engine_userfolder.h"

#include <cstdio>
#include <filesystem>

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
                for (int i = 0; i < 100; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    FILE* found = ::popen("xdotool search --name '^Zerafine$' 2>/dev/null", "r");
                    char id[64] = {};
                    const bool any = found && std::fgets(id, sizeof id, found);
                    if (found) ::pclose(found);
                    if (!any) continue;
                    std::this_thread::sleep_for(std::chrono::milliseconds(500));
                    const char* keep = std::getenv("ZF_E2E_KEEP_SHOTS");
                    if (keep) std::system(("import -window root '" + std::string(keep) + "/second-start.png'").c_str());
                    WriteText(seen, "note " + std::to_string(std::atol(id)));
                    std::system(("xdotool mousemove --window " + std::to_string(std::atol(id)) + " 40 40 click 1").c_str());
                    return;
                }
            }).detach();
            RunProgram({}, {});
        },
        ::testing::ExitedWithCode(1), "Zerafine is already running for this user");
    EXPECT_TRUE(held);
    EXPECT_NE(ReadTextFile(seen).find("note "), std::string::npos) << "no window showed the refusal";
}

} // namespace
