// The renderer probe runs in a child process, so that the game process never maps an OpenGL driver
// it does not draw with: the child's answer is taken, and a child that dies, hangs or answers
// nonsense leaves the game on the software renderer, with nothing of it left behind.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

#include "core_test_util.h"
#include "engine/core/engine_renderer_probe.h"

using namespace coretest;

TEST(RendererProbe, TakesTheChildsAnswerAndSoftwareWhenTheChildFails)
{
    struct Case {
        const char* what;
        std::function<ERendererVerdict()> child;
        ERendererVerdict want;
    } cases[] = {
        {"answers accelerated", [] { return rvAccelerated; }, rvAccelerated},
        {"answers software", [] { return rvSoftware; }, rvSoftware},
        {"answers nonsense", [] { return ERendererVerdict(77); }, rvSoftware},
        {"dies in the driver", []() -> ERendererVerdict { ::raise(SIGKILL); return rvAccelerated; }, rvSoftware},
        {"ends without a word", []() -> ERendererVerdict { ::_exit(0); }, rvSoftware},
        {"hangs", []() -> ERendererVerdict { for (;;) ::pause(); }, rvSoftware},
    };
    for (const Case& c : cases) EXPECT_EQ(RunRendererProbeInChild(c.child, 300), c.want) << c.what;
    // Every child was waited for: none is left running or unreaped.
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// On the dummy display there is no OpenGL: the answer is software, found without starting SDL's
// video in this process. Once the video runs here, nothing is forked (a child would share the
// display connection) and the caller finds out itself.
TEST(RendererProbe, AsksOnlyWhileThisProcessHasNoDisplayConnection)
{
    UseHeadlessEnvironment();
    if (SDL_WasInit(SDL_INIT_VIDEO)) GTEST_SKIP() << "the video was started by an earlier test";
    EXPECT_EQ(ProbeRendererOutOfProcess(), rvSoftware);
    EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));

    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    EXPECT_EQ(ProbeRendererOutOfProcess(), rvUnknown);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
