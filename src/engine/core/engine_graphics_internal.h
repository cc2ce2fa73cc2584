// The graphics holder of the engine core: the main window and its renderer. The screen is a logical
// 800 x 600 area, letterboxed into a resizable window or into desktop full screen. Frames are drawn
// at that size into a canvas that keeps its pixels from frame to frame; presenting scales the
// canvas to the window in one copy, so the window only ever shows whole frames. The gamma level
// is shown by adding a grey of 10 x level to every pixel just before the frame is presented, which
// is what the brightness ramp min(level * 2560 + i * 256, 65535) does to an 8-bit channel.
// Engine-internal: nothing above the engine includes this header.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <memory>
#include <vector>

#include <SDL_rect.h>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
#include "engine/compositor/compositor.h"

union SDL_Event;
class CPartialPresent;

// The rasteriser behind an OpenGL renderer (its GL_RENDERER text); empty for other renderers.
std::string GlRasteriser(SDL_Renderer* renderer);
// Whether that rasteriser is the processor drawing OpenGL.
bool IsSoftwareRasteriser(const std::string& name);

// The place of a new window on a display whose usable area is `usable`: the screen's own size,
// centred; on an area too small for it, the largest size of the screen's shape that fits, centred
// in it, so that no edge of the window lies off the display.
SDL_Rect WindowedPlace(const SDL_Rect& usable);

// What a renderer verdict was found with: the video driver and the SDL version ("x11 2.26.5"). A
// verdict found with another driver or SDL does not hold.
std::string RendererProbeKey(const char* video_driver);

// Why no game window can be made with the video driver SDL chose: "" when it shows on a display,
// or when a driver was asked for (SDL_VIDEODRIVER); otherwise a sentence for the player that names
// the displays the environment gave (DISPLAY, WAYLAND_DISPLAY) and that could not be opened, or says
// that none was given. Without a display SDL falls back to drivers that show nothing.
std::string NoDisplayReason(const char* chosen_driver, const char* asked_driver, const char* x11_display = nullptr,
                            const char* wayland_display = nullptr);

class CGraphics : public ICompositorOutput {
public:
    static constexpr int kScreenWidth = 800;
    static constexpr int kScreenHeight = 600;

    CGraphics();
    ~CGraphics() override;
    CGraphics(const CGraphics&) = delete;
    CGraphics& operator=(const CGraphics&) = delete;

    // Opens the window and its renderer (accelerated when available, software otherwise).
    // False, logged, when there is no display or no renderer.
    bool Create(const char* class_name, const char* title, bool windowed);
    // After a renderer reset: render states and gamma again. False without a renderer.
    bool Reset();
    // Switches between a window and desktop full screen; false (mode unchanged) when it fails.
    bool ToggleMode();
    void Release();

    void SetGammaLevel(int level);
    // Takes the gamma level off the screen (the level is kept for the next SetGammaLevel/Activate).
    void RestoreGamma();
    // Puts the stored level back on the screen.
    void ApplyGamma();
    int GetGammaLevel() const { return _gamma_level; }
    // The grey added to each channel at present (0 while the gamma is taken off).
    int GetGammaAdd() const;
    // Draws the gamma overlay over the frame.
    void DrawGammaOverlay() override;

    // World transform: a vertex is moved by (x, y), then turned about the origin by the angle in
    // degrees; the result is relative to the screen centre.
    void SetWorldTransform(float angle, float x, float y);
    // Applies the world transform to a point given in screen pixels.
    void TransformPoint(float& x, float& y) const
    {
        const float px = x + _world_x, py = y + _world_y;
        x = px * _cos - py * _sin + kScreenWidth / 2;
        y = px * _sin + py * _cos + kScreenHeight / 2;
    }
    bool IsWorldIdentity() const { return _world_identity; }

    // Called before the holder draws or reads the frame itself (the gamma overlay, screenshots), so
    // that draws the owner holds back reach the renderer first.
    void SetBeforeDirectDraw(std::function<void()> before) { _before_direct_draw = std::move(before); }

    // Logical size, blending and filtering of the renderer, and the canvas as its target.
    void SetupRenderStates();
    // Whether frames are drawn into the canvas (false where the renderer has no render targets:
    // then they are drawn straight into the window).
    bool HasCanvas() const override { return _canvas != nullptr; }
    // Whether the renderer draws in software (SDL's own software renderer).
    bool IsSoftware() const override { return _renderer && _bars_software; }

    // Draws from now on change only the pixels inside the rectangle of the screen (in the canvas:
    // outside it the canvas keeps the shown frame's pixels), until EndDamage.
    void BeginDamage(const SDL_Rect& rect) override;
    void EndDamage() override;

    // Writes the frame as an uncompressed 32-bit TGA of the screen's 800 x 600, rows bottom-up:
    // `redraw` draws the frame again into a texture of that size (without it, or where the renderer
    // has no render targets, the letterboxed area of the window is read as it is). False when the
    // frame cannot be read or the file cannot be written.
    bool SaveScreenshot(const std::string& path, const std::function<void()>& redraw = nullptr);

    // The frame as BGRA rows of w x h: drawn again by `redraw` into a texture of the screen's
    // size, or without it as the canvas (or, without one, the letterboxed window) holds it.
    bool ReadScreen(const std::function<void()>& redraw, std::vector<uint8_t>& pixels, int& w, int& h);

    bool Clear(uint32_t argb) override;
    // Shows the canvas in the window. `changed`: the frame differs from the one shown last only
    // inside these rectangles of the screen; where the window still holds that frame, only they
    // are copied (see compositor_present.h).
    bool Present(const std::vector<SDL_Rect>* changed = nullptr) override;
    // A point of the screen in window pixels (where the letterboxed screen shows it).
    bool LogicalToWindow(float x, float y, int& wx, int& wy);
    bool WindowToLogical(int wx, int wy, int& x, int& y);

    SDL_Window* GetWindow() const { return _window; }
    SDL_Renderer* GetDevice() const { return _renderer; }
    bool IsWindowed() const { return _windowed; }

private:
    void ReportDevice();
    // Starts SDL's video (once); false, logged, when it cannot.
    bool StartVideo();
    // Stops SDL's video when this holder started it.
    void StopVideo();
    // Puts the window back at its windowed size and place.
    void RestoreWindowPlace();
    // Makes the canvas (again) and draws into it; without render targets the window is drawn into.
    void MakeCanvas();
    void DropCanvas();
    // Clears the letterbox bars of the window when they need it; true when there are bars.
    bool ClearBars();

    SDL_Window* _window = nullptr;
    SDL_Renderer* _renderer = nullptr;
    SDL_Texture* _canvas = nullptr;
    bool _owns_video = false;
    // Whether a display was opened in this run (here or by the probing process), and how long such a
    // display is waited for when it refuses a new connection.
    bool _display_opened = false;
    static constexpr uint32_t kDisplayPatienceMs = 3000;
    bool _windowed = true;
    int _gamma_level = 0;
    bool _gamma_applied = true;
    float _world_x = -kScreenWidth / 2.0f, _world_y = -kScreenHeight / 2.0f;
    float _cos = 1.0f, _sin = 0.0f;
    bool _world_identity = true;
    // The window's size and place before full screen (the place only once it has been windowed).
    int _windowed_w = kScreenWidth, _windowed_h = kScreenHeight;
    int _windowed_x = 0, _windowed_y = 0;
    bool _windowed_place_known = false;
    // The window size whose letterbox bars were last cleared; whether they stay cleared.
    int _bars_w = 0, _bars_h = 0;
    bool _bars_software = false;
    std::unique_ptr<CPartialPresent> _present;
    std::function<void()> _before_direct_draw;
};
