// What the program asks of the desktop: an error message in a box, a web page in the browser, the
// system pointer.
#include "engine/core/engine_core_internal.h"

#include <SDL.h>

#include <cstring>

#include "engine/base/engine_log.h"

// ---------------------------------------------------------------------------------------------
// Error messages on screen

bool CanShowMessageBox(const char* video_driver, const char* x11_display, const char* wayland_display)
{
    // Drivers without a screen (tests, headless runs) never get a box, which would wait for a click.
    if (video_driver && *video_driver && std::strcmp(video_driver, "x11") != 0 && std::strcmp(video_driver, "wayland") != 0)
        return false;
    return (x11_display && *x11_display) || (wayland_display && *wayland_display);
}

bool ShowErrorMessage(const char* title, const char* text)
{
    const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : SDL_getenv("SDL_VIDEODRIVER");
    if (!CanShowMessageBox(driver, SDL_getenv("DISPLAY"), SDL_getenv("WAYLAND_DISPLAY"))) return false;
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) == 0;
}

// ---------------------------------------------------------------------------------------------
// Web pages

bool OpenURL(const char* url)
{
    // Only web addresses: a file name or another scheme would have the desktop open or run
    // whatever it names.
    auto starts = [url](const char* scheme) { return SDL_strncasecmp(url, scheme, SDL_strlen(scheme)) == 0; };
    if (!url || !(starts("http://") || starts("https://")) || std::strpbrk(url, " \t\r\n")) {
        GetLog().Error("Error: not a web page address: '%s'.", url ? url : "");
        return false;
    }
    if (SDL_OpenURL(url) != 0) {
        GetLog().Error("Error: failed to open %s: %s", url, SDL_GetError());
        return false;
    }
    GetLog().Message("Opened %s", url);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The pointer

bool PointerMayBeMoved(const char* video_driver)
{
    return !video_driver || std::strcmp(video_driver, "wayland") != 0;
}

bool CEngineCore::SetRelativePointer(bool relative)
{
    if (!GetWindow()) return !relative;
    return SDL_SetRelativeMouseMode(relative ? SDL_TRUE : SDL_FALSE) == 0;
}
