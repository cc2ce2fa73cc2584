#include "engine/core/engine_graphics_internal.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/base/engine_filesys.h"
#include "engine/base/engine_log.h"
#include "engine/core/engine_core.h"
#include "engine/core/engine_renderer_probe.h"
#include "engine/compositor/compositor_present.h"

namespace {
const char* const kIconFile = "zerafine.png";
}

// The rasteriser behind an OpenGL renderer (its GL_RENDERER text); empty for other renderers.
std::string GlRasteriser(SDL_Renderer* renderer)
{
    SDL_RendererInfo info {};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || SDL_strncmp(info.name, "opengl", 6) != 0 ||
        !SDL_GL_GetCurrentContext())
        return "";
    using GetString = const unsigned char* (*)(unsigned);
    const auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = get ? get(0x1F01) : nullptr;     // GL_RENDERER
    return name ? reinterpret_cast<const char*>(name) : "";
}

// OpenGL drawn by the processor (virtual displays, machines without a graphics driver) costs
// several times what SDL's own software renderer does for the same frames.
bool IsSoftwareRasteriser(const std::string& name)
{
    for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
        if (name.find(soft) != std::string::npos) return true;
    return false;
}

namespace {
ERendererVerdict g_KnownRenderer = rvUnknown;
std::string g_KnownRendererKey;         // what the known verdict was found with
bool g_KnownRendererFound = true;       // false: a stand-in for a probe that gave no answer in time
int g_RendererProbeTimeoutMs = 5000;
ERendererVerdict g_RendererVerdict = rvUnknown;
std::string g_RendererKey;

// The bounds of the display the window is on (of the first display before there is a window), whole
// or only the part that panels leave usable; the screen's size where the display cannot tell.
SDL_Rect DisplayBounds(SDL_Window* window, bool usable = false)
{
    SDL_Rect r {0, 0, CGraphics::kScreenWidth, CGraphics::kScreenHeight};
    const int index = std::max(window ? SDL_GetWindowDisplayIndex(window) : 0, 0);
    const int got = usable ? SDL_GetDisplayUsableBounds(index, &r) : SDL_GetDisplayBounds(index, &r);
    if (got != 0 || r.w <= 0 || r.h <= 0) r = {0, 0, CGraphics::kScreenWidth, CGraphics::kScreenHeight};
    return r;
}

SDL_Rect UsableBounds(SDL_Window* window)
{
    return DisplayBounds(window, true);
}
}

void SetKnownRenderer(ERendererVerdict verdict, const std::string& probed_with)
{
    g_KnownRenderer = verdict;
    g_KnownRendererKey = probed_with;
    g_KnownRendererFound = true;
}

void SetRendererProbeTimeout(int timeout_ms)
{
    g_RendererProbeTimeoutMs = timeout_ms;
}

ERendererVerdict GetRendererVerdict()
{
    return g_RendererVerdict;
}

const std::string& GetRendererProbeKey()
{
    return g_RendererKey;
}

std::string RendererProbeKey(const char* video_driver)
{
    SDL_version v;
    SDL_GetVersion(&v);
    return std::string(video_driver ? video_driver : "none") + " " + std::to_string(v.major) + "." +
           std::to_string(v.minor) + "." + std::to_string(v.patch);
}

std::string NoDisplayReason(const char* chosen_driver, const char* asked_driver, const char* x11_display,
                            const char* wayland_display)
{
    if ((asked_driver && *asked_driver) || !chosen_driver) return "";
    if (std::strcmp(chosen_driver, "offscreen") != 0 && std::strcmp(chosen_driver, "dummy") != 0) return "";
    const bool x11 = x11_display && *x11_display, wayland = wayland_display && *wayland_display;
    if (!x11 && !wayland)
        return "no display to show the game on: neither DISPLAY nor WAYLAND_DISPLAY is set (SDL_VIDEODRIVER "
               "chooses another video driver)";
    std::string named;
    if (x11) named = std::string("the X display '") + x11_display + "' (DISPLAY)";
    if (wayland) named += std::string(x11 ? " nor " : "") + "the Wayland display '" + wayland_display + "' (WAYLAND_DISPLAY)";
    return "no display to show the game on: " + named + " could not be opened (is its server running, and may "
           "this user reach it?)";
}

SDL_Rect WindowedPlace(const SDL_Rect& usable)
{
    int w = CGraphics::kScreenWidth, h = CGraphics::kScreenHeight;
    if (usable.w < w || usable.h < h) {
        // The screen's shape, as large as the area allows.
        if (int64_t(usable.w) * h <= int64_t(usable.h) * w) {
            h = std::max(1, int(int64_t(usable.w) * h / w));
            w = std::max(1, usable.w);
        } else {
            w = std::max(1, int(int64_t(usable.h) * w / h));
            h = std::max(1, usable.h);
        }
    }
    return SDL_Rect {usable.x + (usable.w - w) / 2, usable.y + (usable.h - h) / 2, w, h};
}

CGraphics::CGraphics() : _present(std::make_unique<CPartialPresent>(kScreenWidth, kScreenHeight)) {}

CGraphics::~CGraphics()
{
    Release();
}

bool CGraphics::StartVideo()
{
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    // An X server resets itself when its last client leaves (the probing process, or this one
    // closing the display to probe again) and refuses connections until it is back: a display that
    // answered a moment ago gets a few tries before the start fails.
    int tries = 0;
    const uint32_t since = SDL_GetTicks();
    while (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 && _display_opened && SDL_GetTicks() - since < kDisplayPatienceMs) {
        ++tries;
        SDL_Delay(50);
    }
    if (tries > 0 && SDL_WasInit(SDL_INIT_VIDEO))
        GetLog().Message("The display answered again after %d tries (%u ms).", tries, SDL_GetTicks() - since);
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        GetLog().Error("Error: failed to create D3D.");
        GetLog().Error("Error: %s", SDL_GetError());
        return false;
    }
    _owns_video = true;
    _display_opened = true;
    return true;
}

void CGraphics::StopVideo()
{
    if (_owns_video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    _owns_video = false;
}

void SetWindowClassEnvironment(const char* class_name)
{
    // Setting a variable that is set already writes nothing.
    if (class_name && *class_name) SDL_setenv("SDL_VIDEO_X11_WMCLASS", class_name, 0);
    SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", "zerafine", 0);
}

bool CGraphics::Create(const char* class_name, const char* title, bool windowed)
{
    Release();
    SetWindowClassEnvironment(class_name);
    // Without a verdict a child process finds it out before this one opens the display, so that
    // OpenGL is mapped here only when it is used. A renderer named in SDL_RENDER_DRIVER needs none.
    // A verdict found with another video driver or another SDL is found anew: the display is
    // closed again before the child opens its own.
    const char* named_driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const bool named_renderer = named_driver && *named_driver;
    if (g_KnownRenderer != rvUnknown && !named_renderer && !SDL_WasInit(SDL_INIT_VIDEO)) {
        if (!StartVideo()) return false;
        const std::string now = RendererProbeKey(SDL_GetCurrentVideoDriver());
        if (now != g_KnownRendererKey) {
            GetLog().Message("Renderer probe: the kept verdict was found with '%s', the display is '%s' now: probing again.",
                             g_KnownRendererKey.c_str(), now.c_str());
            g_KnownRenderer = rvUnknown;
            StopVideo();
        }
    }
    if (g_KnownRenderer == rvUnknown && !named_renderer) {
        g_KnownRenderer = ProbeRendererOutOfProcess(g_RendererProbeTimeoutMs, &g_KnownRendererFound);
        _display_opened = true;  // by the probing process, which has just left it
    }
    if (!StartVideo()) return false;
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (const std::string none = NoDisplayReason(SDL_GetCurrentVideoDriver(), asked ? asked : SDL_getenv("SDL_VIDEODRIVER"),
                                                    SDL_getenv("DISPLAY"), SDL_getenv("WAYLAND_DISPLAY"));
        !none.empty()) {
        GetLog().Error("Error: %s.", none.c_str());
        Release();
        return false;
    }
    g_RendererKey = RendererProbeKey(SDL_GetCurrentVideoDriver());
    WatchDisplayConnection();
    _windowed = windowed;

    // Textures created from now on are filtered linearly.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // The software renderer shows its frames directly, not through an OpenGL texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

    // Full screen starts with the window already over the whole display: where no window manager
    // carries out the full-screen request, the window keeps the place it was made with.
    _windowed_w = kScreenWidth;
    _windowed_h = kScreenHeight;
    _windowed_place_known = false;
    // A renderer named in SDL_RENDER_DRIVER is kept as it is; otherwise an accelerated renderer is
    // tried unless an earlier start found the display drawn in software. A window meant for
    // OpenGL says so when it is made (SDL would make it again for an OpenGL renderer).
    const char* chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const bool named = chosen && *chosen;
    const bool try_accelerated = named || g_KnownRenderer != rvSoftware;
    const Uint32 flags = SDL_WINDOW_RESIZABLE | (try_accelerated && !named ? SDL_WINDOW_OPENGL : 0);
    const SDL_Rect place = WindowedPlace(UsableBounds(nullptr));
    if (windowed) {
        _window = SDL_CreateWindow(title ? title : "", place.x, place.y, place.w, place.h, flags);
    } else {
        const SDL_Rect full = DisplayBounds(nullptr);
        _window = SDL_CreateWindow(title ? title : "", full.x, full.y, full.w, full.h,
                                   flags | SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    if (!_window && (flags & SDL_WINDOW_OPENGL)) {
        // No OpenGL for windows here: a plain window for the software renderer.
        GetLog().Message("No OpenGL window (%s): using the software renderer.", SDL_GetError());
        const SDL_Rect full = windowed ? place : DisplayBounds(nullptr);
        _window = SDL_CreateWindow(title ? title : "", full.x, full.y, full.w, full.h,
                                   SDL_WINDOW_RESIZABLE | (windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP));
    }
    if (!_window) {
        GetLog().Error("Error: failed to initialize main window.");
        GetLog().Error("Error: %s", SDL_GetError());
        Release();
        return false;
    }

    // The window icon from the game folder, when it is there.
    if (SDL_Surface* icon = IMG_Load(HostPath(kIconFile).c_str())) {
        SDL_SetWindowIcon(_window, icon);
        SDL_FreeSurface(icon);
    } else {
        GetLog().Message("No window icon: %s", IMG_GetError());
    }

    if (try_accelerated && ((SDL_GetWindowFlags(_window) & SDL_WINDOW_OPENGL) || named))
        _renderer = SDL_CreateRenderer(_window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (_renderer && !named) {
        const std::string rasteriser = GlRasteriser(_renderer);
        if (IsSoftwareRasteriser(rasteriser)) {
            GetLog().Message("OpenGL is drawn in software (%s): using the software renderer.", rasteriser.c_str());
            SDL_DestroyRenderer(_renderer);
            _renderer = nullptr;
        }
    }
    if (!_renderer) _renderer = SDL_CreateRenderer(_window, -1, SDL_RENDERER_SOFTWARE);
    if (!_renderer) {
        GetLog().Error("Error: failed to create D3DDevice (error code %X)", 0x80004005u);
        GetLog().Error("Error: %s", SDL_GetError());
        Release();
        return false;
    }

    SDL_RendererInfo info {};
    _bars_software = SDL_GetRendererInfo(_renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    // A software renderer taken only because the probe had no time to answer says nothing about
    // the display: there is no verdict to keep, and the next start probes again.
    g_RendererVerdict = _bars_software ? rvSoftware : rvAccelerated;
    if (_bars_software && !g_KnownRendererFound && !named) g_RendererVerdict = rvUnknown;
    _bars_w = _bars_h = 0;
    _present->Forget();
    _gamma_level = 0;
    _gamma_applied = true;
    SetupRenderStates();

    GetLog().Message("D3D initialized.");
    ReportDevice();
    return true;
}

void CGraphics::ReportDevice()
{
    CLog& log = GetLog();
    SDL_RendererInfo info {};
    SDL_GetRendererInfo(_renderer, &info);
    SDL_version v;
    SDL_GetVersion(&v);
    const char* driver = SDL_GetCurrentVideoDriver();
    log.WriteSeparator();
    log.WriteBold(CLog::lvlReport, "D3D Info");
    log.Write(CLog::lvlReport, "Video Adapter : %s", info.name ? info.name : "unknown");
    log.Write(CLog::lvlReport, "Driver : %s", driver ? driver : "unknown");
    log.Write(CLog::lvlReport, "Version : %x", (v.major << 16) | (v.minor << 8) | v.patch);
    log.Write(CLog::lvlReport, "Max Texture Width = %i, Height = %i", info.max_texture_width,
              info.max_texture_height);
    log.Write(CLog::lvlReport, " ");
    log.WriteBold(CLog::lvlReport, "D3DDevice Info");
    log.Write(CLog::lvlReport, "Renderer : %s", (info.flags & SDL_RENDERER_SOFTWARE) ? "software" : "accelerated");
    log.WriteSeparator();
}

void CGraphics::SetupRenderStates()
{
    if (!_renderer) return;
    // The logical size belongs to the window: it is set while the window is the target.
    if (_canvas) SDL_SetRenderTarget(_renderer, nullptr);
    SDL_RenderSetLogicalSize(_renderer, kScreenWidth, kScreenHeight);
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
    MakeCanvas();
}

void CGraphics::MakeCanvas()
{
    if (!_canvas) {
        const Uint32 window = _window ? SDL_GetWindowPixelFormat(_window) : Uint32(SDL_PIXELFORMAT_UNKNOWN);
        const Uint32 format = CanvasFormat(window, _bars_software);
        _canvas = SDL_CreateTexture(_renderer, format, SDL_TEXTUREACCESS_TARGET, kScreenWidth, kScreenHeight);
        if (!_canvas) {
            GetLog().Message("No canvas (%s): frames are drawn straight into the window.", SDL_GetError());
            return;
        }
        SDL_SetTextureBlendMode(_canvas, SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(_canvas, SDL_ScaleModeLinear);
    }
    if (SDL_SetRenderTarget(_renderer, _canvas) != 0) {
        GetLog().Message("No canvas (%s): frames are drawn straight into the window.", SDL_GetError());
        DropCanvas();
    }
}

void CGraphics::DropCanvas()
{
    _present->Forget();
    if (!_canvas) return;
    if (_renderer) {
        SDL_SetRenderTarget(_renderer, nullptr);
        SDL_DestroyTexture(_canvas);
    }
    _canvas = nullptr;
}

void CGraphics::BeginDamage(const SDL_Rect& rect)
{
    if (_renderer) SDL_RenderSetClipRect(_renderer, &rect);
}

void CGraphics::EndDamage()
{
    if (_renderer) SDL_RenderSetClipRect(_renderer, nullptr);
}

bool CGraphics::Reset()
{
    if (!_renderer) return false;
    _bars_w = _bars_h = 0;
    _present->Forget();
    // A reset may have taken the canvas's pixels: it is made anew.
    DropCanvas();
    SetupRenderStates();
    return true;
}

bool CGraphics::ToggleMode()
{
    const bool windowed = !_windowed;
    GetLog().Message("Toggling to %s mode...", windowed ? "windowed" : "fullscreen");
    if (!_window) return false;
    if (!windowed) {
        // Remember the window's place, then lay it over the whole display before asking for full
        // screen, so that it covers the display also without a window manager.
        SDL_GetWindowPosition(_window, &_windowed_x, &_windowed_y);
        SDL_GetWindowSize(_window, &_windowed_w, &_windowed_h);
        _windowed_place_known = true;
        const SDL_Rect full = DisplayBounds(_window);
        SDL_SetWindowPosition(_window, full.x, full.y);
        SDL_SetWindowSize(_window, full.w, full.h);
    }
    if (SDL_SetWindowFullscreen(_window, windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        GetLog().Error("Error: failed to switch to %s mode: %s", windowed ? "windowed" : "fullscreen",
                       SDL_GetError());
        if (!windowed) RestoreWindowPlace();
        return false;
    }
    _windowed = windowed;
    if (windowed) RestoreWindowPlace();
    return Reset();
}

void CGraphics::RestoreWindowPlace()
{
    // Back to the window's own size and place (not every video driver restores them); a window
    // that started in full screen gets the screen size, centred, or what of it the display holds.
    const SDL_Rect fresh = WindowedPlace(UsableBounds(_window));
    const int w = _windowed_place_known && _windowed_w > 0 ? _windowed_w : fresh.w;
    const int h = _windowed_place_known && _windowed_h > 0 ? _windowed_h : fresh.h;
    int cw = 0, ch = 0;
    SDL_GetWindowSize(_window, &cw, &ch);
    if (cw != w || ch != h) SDL_SetWindowSize(_window, w, h);
    if (_windowed_place_known)
        SDL_SetWindowPosition(_window, _windowed_x, _windowed_y);
    else
        SDL_SetWindowPosition(_window, fresh.x, fresh.y);
}

void CGraphics::Release()
{
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        DropCanvas();
        if (_renderer) SDL_DestroyRenderer(_renderer);
        if (_window) SDL_DestroyWindow(_window);
        StopVideo();
    }
    _canvas = nullptr;
    _present->Forget();
    _renderer = nullptr;
    _window = nullptr;
    _owns_video = false;
}

void CGraphics::SetGammaLevel(int level)
{
    _gamma_level = std::max(level, 0);
    _gamma_applied = true;
}

void CGraphics::RestoreGamma()
{
    _gamma_applied = false;
}

void CGraphics::ApplyGamma()
{
    _gamma_applied = true;
}

int CGraphics::GetGammaAdd() const
{
    if (!_gamma_applied) return 0;
    return std::min(std::min(_gamma_level, 26) * 10, 255);
}

void CGraphics::DrawGammaOverlay()
{
    if (_renderer && _before_direct_draw) _before_direct_draw();
    const int add = GetGammaAdd();
    if (!_renderer || add <= 0) return;
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_ADD);
    SDL_SetRenderDrawColor(_renderer, Uint8(add), Uint8(add), Uint8(add), 255);
    SDL_RenderFillRect(_renderer, nullptr);
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
}

void CGraphics::SetWorldTransform(float angle, float x, float y)
{
    const double rad = double(angle) * 0.017453292;
    _world_x = x;
    _world_y = y;
    _cos = float(std::cos(rad));
    _sin = float(std::sin(rad));
    _world_identity = angle == 0.0f && x == -kScreenWidth / 2.0f && y == -kScreenHeight / 2.0f;
}

bool CGraphics::Clear(uint32_t argb)
{
    if (!_renderer) return false;
    SDL_SetRenderDrawColor(_renderer, Uint8(argb >> 16), Uint8(argb >> 8), Uint8(argb), 255);
    if (_canvas) {
        // A fill, not SDL_RenderClear: it keeps to the damaged rectangle.
        SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_NONE);
        const bool ok = SDL_RenderFillRect(_renderer, nullptr) == 0;
        SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
        return ok;
    }
    // Straight into the window only the screen area takes the colour (see ClearBars).
    const bool bars = ClearBars();
    SDL_SetRenderDrawColor(_renderer, Uint8(argb >> 16), Uint8(argb >> 8), Uint8(argb), 255);
    if (!bars) return SDL_RenderClear(_renderer) == 0;
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_NONE);
    const bool ok = SDL_RenderFillRect(_renderer, nullptr) == 0;
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
    return ok;
}

bool CGraphics::ClearBars()
{
    // Where the screen is letterboxed, the bars are cleared to black once after the window's size
    // changed: the software renderer's window keeps its pixels from frame to frame, other
    // renderers' back buffers do not, so those clear them every frame.
    SDL_Rect vp;
    SDL_RenderGetViewport(_renderer, &vp);
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(_renderer, &ow, &oh);
    const bool bars = vp.x != 0 || vp.y != 0;
    const bool changed = !_bars_software || ow != _bars_w || oh != _bars_h;
    if (bars && changed) {
        SDL_SetRenderDrawColor(_renderer, 0, 0, 0, 255);
        SDL_RenderClear(_renderer);
    }
    _bars_w = ow;
    _bars_h = oh;
    return bars;
}

bool CGraphics::Present(const std::vector<SDL_Rect>* changed)
{
    if (!_renderer) return false;
    if (!_canvas) {
        SDL_RenderPresent(_renderer);
        return true;
    }
    SDL_SetRenderTarget(_renderer, nullptr);
    ClearBars();
    // Only the software renderer's window keeps its pixels from one present to the next.
    const bool ok = _present->Copy(_renderer, _canvas, changed, _bars_software);
    if (!ok) GetLog().Error("Error: failed to show the frame: %s", SDL_GetError());
    if (ok && !_present->CopiedWhole()) {
        // The software renderer draws into the window's surface: only the places written go to
        // the display, not the whole window, joined into a few rectangles.
        SDL_RenderFlush(_renderer);
        const std::vector<SDL_Rect>& rects = _present->GetDisplayRects();
        if (!rects.empty() && SDL_UpdateWindowSurfaceRects(_window, rects.data(), int(rects.size())) != 0)
            SDL_RenderPresent(_renderer);
    } else {
        SDL_RenderPresent(_renderer);
    }
    SDL_SetRenderTarget(_renderer, _canvas);
    return ok;
}

bool CGraphics::LogicalToWindow(float x, float y, int& wx, int& wy)
{
    if (!_renderer) return false;
    if (_canvas) SDL_SetRenderTarget(_renderer, nullptr);
    SDL_RenderLogicalToWindow(_renderer, x, y, &wx, &wy);
    if (_canvas) SDL_SetRenderTarget(_renderer, _canvas);
    return true;
}

bool CGraphics::WindowToLogical(int wx, int wy, int& x, int& y)
{
    if (!_renderer) return false;
    if (_canvas) SDL_SetRenderTarget(_renderer, nullptr);
    float lx = 0, ly = 0;
    SDL_RenderWindowToLogical(_renderer, wx, wy, &lx, &ly);
    if (_canvas) SDL_SetRenderTarget(_renderer, _canvas);
    x = int(std::floor(lx));
    y = int(std::floor(ly));
    return true;
}

bool CGraphics::ReadScreen(const std::function<void()>& redraw, std::vector<uint8_t>& pixels, int& w, int& h)
{
    // The frame drawn again into a texture of the screen's own size, whatever the window's size.
    SDL_Texture* target = redraw ? SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                                     kScreenWidth, kScreenHeight)
                                 : nullptr;
    if (target && SDL_SetRenderTarget(_renderer, target) == 0) {
        redraw();
        w = kScreenWidth;
        h = kScreenHeight;
        pixels.resize(size_t(w) * size_t(h) * 4);
        const bool ok = SDL_RenderReadPixels(_renderer, nullptr, SDL_PIXELFORMAT_BGRA32, pixels.data(), w * 4) == 0;
        if (!ok) GetLog().Error("Error: failed to read the frame: %s", SDL_GetError());
        SDL_SetRenderTarget(_renderer, _canvas);
        SDL_DestroyTexture(target);
        return ok;
    }
    if (target) {
        SDL_SetRenderTarget(_renderer, _canvas);
        SDL_DestroyTexture(target);
    }
    if (_canvas) {
        // The canvas holds the frame at the screen's own size.
        w = kScreenWidth;
        h = kScreenHeight;
        pixels.resize(size_t(w) * size_t(h) * 4);
        if (SDL_RenderReadPixels(_renderer, nullptr, SDL_PIXELFORMAT_BGRA32, pixels.data(), w * 4) != 0) {
            GetLog().Error("Error: failed to read the frame: %s", SDL_GetError());
            return false;
        }
        return true;
    }

    // Without render targets: the screen area as the window shows it.
    SDL_Rect vp;
    float sx = 1.0f, sy = 1.0f;
    SDL_RenderGetViewport(_renderer, &vp);
    SDL_RenderGetScale(_renderer, &sx, &sy);
    w = int(std::floor(vp.w * sx));
    h = int(std::floor(vp.h * sy));
    if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF) return false;
    pixels.resize(size_t(w) * size_t(h) * 4);
    if (SDL_RenderReadPixels(_renderer, nullptr, SDL_PIXELFORMAT_BGRA32, pixels.data(), w * 4) != 0) {
        GetLog().Error("Error: failed to read the frame: %s", SDL_GetError());
        return false;
    }
    return true;
}

bool CGraphics::SaveScreenshot(const std::string& path, const std::function<void()>& redraw)
{
    if (!_renderer) return false;
    if (_before_direct_draw) _before_direct_draw();
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    if (!ReadScreen(redraw, pixels, w, h)) return false;

    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                          uint8_t(w & 0xFF), uint8_t(w >> 8), uint8_t(h & 0xFF), uint8_t(h >> 8),
                          32, 8};
    bool ok = std::fwrite(header, sizeof header, 1, f) == 1;
    // Rows bottom-up; the frame has no meaningful alpha, so every pixel is written opaque.
    std::vector<uint8_t> row(size_t(w) * 4);
    for (int y = h - 1; ok && y >= 0; --y) {
        std::copy_n(pixels.data() + size_t(y) * w * 4, row.size(), row.data());
        for (size_t i = 3; i < row.size(); i += 4) row[i] = 0xFF;
        ok = std::fwrite(row.data(), row.size(), 1, f) == 1;
    }
    if (std::fclose(f) != 0) ok = false;
    // A shot cut short is not kept.
    if (!ok) std::remove(path.c_str());
    return ok;
}
