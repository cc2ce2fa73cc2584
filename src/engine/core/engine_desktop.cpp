// What the program asks of the desktop: an error message in a box, a web page in the browser, the
// system pointer.
#include "engine/core/engine_core_internal.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/base/engine_log.h"
#include "engine/base/engine_stderr.h"

// ---------------------------------------------------------------------------------------------
// Error messages on screen

bool CanShowMessageBox(const char* video_driver, const char* x11_display, const char* wayland_display)
{
    // Drivers without a screen (tests, headless runs) never get a box, which would wait for a click.
    if (video_driver && *video_driver && std::strcmp(video_driver, "x11") != 0 && std::strcmp(video_driver, "wayland") != 0)
        return false;
    return (x11_display && *x11_display) || (wayland_display && *wayland_display);
}

std::string WrapMessageText(const std::string& text, size_t width)
{
    std::string out;
    size_t line = 0;   // characters on the current line
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '\n') {
            out += '\n';
            line = 0;
            ++i;
            continue;
        }
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        const size_t end = std::min(text.find_first_of(" \n", i), text.size());
        const size_t word = end - i;
        if (line > 0 && line + 1 + word > width) {
            out += '\n';
            line = 0;
        } else if (line > 0) {
            out += ' ';
            ++line;
        }
        out.append(text, i, word);
        line += word;
        i = end;
    }
    return out;
}

bool ShowErrorMessage(const char* title, const char* text)
{
    const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : SDL_getenv("SDL_VIDEODRIVER");
    if (!CanShowMessageBox(driver, SDL_getenv("DISPLAY"), SDL_getenv("WAYLAND_DISPLAY"))) return false;
    // The failure lines are written for one line of a terminal; the box shows them in lines a
    // person reads.
    const std::string lines = WrapMessageText(text ? text : "", 72);
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, lines.c_str(), nullptr) == 0;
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
    // The browser is a program of its own: it writes to the real standard error, not into the log.
    int failed = 0;
    {
        const CRealStandardErrorForChildren real_standard_error;
        failed = SDL_OpenURL(url);
    }
    if (failed != 0) {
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
