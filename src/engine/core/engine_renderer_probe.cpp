#include "engine/core/engine_renderer_probe.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/base/engine_log.h"
#include "engine/base/engine_sehtrans.h"
#include "engine/core/engine_graphics_internal.h"

namespace {

// How often the wait for the child looks whether the player asked to quit.
constexpr int kQuitLookMs = 50;

const char* VerdictName(ERendererVerdict verdict)
{
    switch (verdict) {
    case rvAccelerated: return "accelerated";
    case rvSoftware: return "software";
    default: return "unknown";
    }
}

// The child's whole life: the answer as one byte on the pipe, then out without running the
// parent's exit handlers (its log, its leak checks) or flushing the parent's buffered output.
[[noreturn]] void ChildProbe(int out, const std::function<ERendererVerdict()>& probe)
{
    // A crash in a display driver is the child's own: no crash report into the parent's log.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(sig, SIG_DFL);
    // A request to quit is the game's to answer (a Ctrl+C reaches the whole process group): the
    // child finishes its answer, or the game ends it.
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) std::signal(sig, SIG_IGN);
    const unsigned char answer = static_cast<unsigned char>(probe());
    ssize_t written;
    do {
        written = ::write(out, &answer, 1);
    } while (written < 0 && errno == EINTR);
    ::_exit(written == 1 ? 0 : 1);
}

} // namespace

ERendererVerdict RunRendererProbeInChild(const std::function<ERendererVerdict()>& probe, int timeout_ms, bool* answered_out)
{
    if (answered_out) *answered_out = false;
    int fds[2];
    if (::pipe(fds) != 0) {
        GetLog().Message("Renderer probe: no pipe (%s); probing here.", std::strerror(errno));
        return rvUnknown;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        GetLog().Message("Renderer probe: no child process (%s); probing here.", std::strerror(errno));
        ::close(fds[0]);
        ::close(fds[1]);
        return rvUnknown;
    }
    if (child == 0) {
        ::close(fds[0]);
        ChildProbe(fds[1], probe);
    }
    ::close(fds[1]);

    unsigned char answer = 0;
    bool answered = false;
    bool timed_out = false;
    bool quit = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // A request to quit stops the wait: the start goes on only to end in order.
        if (QuitRequested()) {
            quit = true;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p {fds[0], POLLIN, 0};
        const int slice = static_cast<int>(std::min<long long>(left.count(), kQuitLookMs));
        const int ready = left.count() > 0 ? ::poll(&p, 1, slice) : 0;
        if ((ready < 0 && errno == EINTR) || (ready == 0 && slice < left.count())) continue;
        timed_out = ready <= 0;   // nothing came in time (or the wait itself failed)
        if (ready > 0) {
            ssize_t got;
            do {
                got = ::read(fds[0], &answer, 1);
            } while (got < 0 && errno == EINTR);
            answered = got == 1;
        }
        break;
    }
    ::close(fds[0]);
    if (!answered) ::kill(child, SIGKILL);   // still busy, or its answer will not come
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }

    ERendererVerdict verdict = rvSoftware;
    if (answered && (answer == rvAccelerated || answer == rvSoftware)) verdict = ERendererVerdict(answer);
    if (answered_out) *answered_out = !timed_out && !quit;
    if (quit)
        GetLog().Message("Renderer probe: the player asked to quit before its answer: using the software renderer for "
                         "this start; the next start probes again.");
    else if (timed_out)
        GetLog().Message("Renderer probe: no answer within %d ms: using the software renderer for this start; "
                         "the next start probes again.", timeout_ms);
    else if (!answered)
        GetLog().Message("Renderer probe: no answer from the probing process (%s): using the software renderer.",
                         WIFSIGNALED(status) ? "it was stopped by a signal" : "it ended without one");
    else
        GetLog().Message("Renderer probe: %s.", VerdictName(verdict));
    return verdict;
}

ERendererVerdict ProbeAcceleratedRenderer()
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return rvSoftware;
    ERendererVerdict verdict = rvSoftware;
    if (SDL_Window* window = SDL_CreateWindow("", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN)) {
        if (SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED)) {
            SDL_RendererInfo info {};
            const bool accelerated = SDL_GetRendererInfo(renderer, &info) == 0 && !(info.flags & SDL_RENDERER_SOFTWARE);
            const std::string rasteriser = GlRasteriser(renderer);
            if (accelerated && !IsSoftwareRasteriser(rasteriser)) verdict = rvAccelerated;
            SDL_DestroyRenderer(renderer);
        }
        SDL_DestroyWindow(window);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return verdict;
}

ERendererVerdict ProbeRendererOutOfProcess(int timeout_ms, bool* answered)
{
    if (answered) *answered = false;
    if (SDL_WasInit(SDL_INIT_VIDEO)) return rvUnknown;
    return RunRendererProbeInChild(ProbeAcceleratedRenderer, timeout_ms, answered);
}
