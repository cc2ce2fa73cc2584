// The display going away under the running program. When the X server ends or the connection to
// it breaks, Xlib calls its IO error handler; whatever touches the connection after that may wait on
// it for ever (a window's shutdown waits for an answer that never comes). So the handler saves what
// the program can save, says what happened, and ends the process at once.
#include "engine/core/engine_core.h"

#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "engine/base/engine_log.h"

namespace {

DisplayLostHandler g_DisplayLostHandler = nullptr;
std::atomic<bool> g_DisplayLost {false};

// Xlib's IO error handler: never returns (Xlib would end the process through exit, whose clean-up
// can touch the display again).
int OnDisplayIoError(void* /*display*/)
{
    if (g_DisplayLost.exchange(true)) ::_exit(1);   // lost again while saving: nothing more to try
    GetLog().Error("Error: the connection to the display was lost.");
    const int code = g_DisplayLostHandler ? g_DisplayLostHandler() : 1;
    ::_exit(code);
}

} // namespace

void SetDisplayLostHandler(DisplayLostHandler handler) { g_DisplayLostHandler = handler; }

bool WatchDisplayConnection()
{
    const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
    if (!driver || std::strcmp(driver, "x11") != 0) return false;
    // The video driver loaded Xlib itself; its handler is process-wide.
    void* xlib = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xlib) {
        GetLog().Warning("Warning: Xlib not found: a lost display is not watched.");
        return false;
    }
    using IoErrorHandler = int (*)(void*);
    using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
    const auto set = reinterpret_cast<SetIoErrorHandler>(::dlsym(xlib, "XSetIOErrorHandler"));
    if (set) set(&OnDisplayIoError);
    ::dlclose(xlib);
    return set != nullptr;
}
