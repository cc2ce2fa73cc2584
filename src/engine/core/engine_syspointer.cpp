// Where the system pointer is, asked of the display server. Apart from the other files of the core
// (not in their unity unit): the X library's header defines names that the rest must not see.
#include "engine/core/engine_core_internal.h"
#include "engine/core/engine_graphics_internal.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

namespace {
// The X server's answer to where its pointer is, from the X library SDL's video has loaded (none
// when SDL does not draw through X).
using QueryPointerFn = int (*)(Display*, Window, Window*, Window*, int*, int*, int*, int*, unsigned int*);
QueryPointerFn XQueryPointerOfSdl()
{
    static const QueryPointerFn query = []() -> QueryPointerFn {
        void* x11 = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        return x11 ? reinterpret_cast<QueryPointerFn>(::dlsym(x11, "XQueryPointer")) : nullptr;
    }();
    return query;
}
} // namespace

bool CEngineCore::GetSystemPointer(int& x, int& y)
{
    SDL_Window* window = GetWindow();
    if (!window || !_device) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    const QueryPointerFn query = XQueryPointerOfSdl();
    if (!query) return false;
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0, wx = 0, wy = 0;
    unsigned int buttons = 0;
    if (!query(info.info.x11.display, info.info.x11.window, &root, &child, &root_x, &root_y, &wx, &wy, &buttons))
        return false;   // on another screen of the display
    return _graphics->WindowToLogical(wx, wy, x, y);
}
