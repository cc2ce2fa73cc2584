// How a start that cannot go on says so: the display that could not be opened is named, before
// anything else (the sound) had a word.
#include "e2e_util.h"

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

} // namespace
