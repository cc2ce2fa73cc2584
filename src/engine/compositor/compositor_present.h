// Partial present: where the window still holds the last presented frame, only the rectangles of
// the canvas that changed are scaled into it, each window pixel exactly as the whole scaled copy
// of the canvas gives it. Only SDL's software renderer keeps the window's pixels from one present
// to the next.
// Engine-internal: nothing above the engine includes this header.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

// The pixel format of the canvas frames are drawn into, for a window of `window_format`: with the
// software renderer the window's own format when it holds a pixel in 4 bytes (an X window of
// depth 24 has 24 bits of colour in 32), so that presenting is one plain stretch with no picture
// converted in between; ARGB8888 otherwise.
Uint32 CanvasFormat(Uint32 window_format, bool software);

class CPartialPresent {
public:
    CPartialPresent(int screen_w, int screen_h) : _screen_w(screen_w), _screen_h(screen_h) {}
    CPartialPresent(const CPartialPresent&) = delete;
    CPartialPresent& operator=(const CPartialPresent&) = delete;

    // Copies `canvas` into the window (the renderer's target is the window, its logical size the
    // screen's): only the changed rectangles where the window keeps its pixels between presents
    // (`keeps_pixels`) and still holds the last frame, else the whole canvas.
    bool Copy(SDL_Renderer* renderer, SDL_Texture* canvas, const std::vector<SDL_Rect>* changed, bool keeps_pixels);
    // After a copy: whether it was of the whole canvas, and else the window rectangles it wrote
    // (only they need to reach the display).
    bool CopiedWhole() const { return _copied_whole; }
    const std::vector<SDL_Rect>& GetCopiedRects() const { return _copied; }
    // The window rectangles to send to the display for those: few, holding them all.
    const std::vector<SDL_Rect>& GetDisplayRects() const { return _display; }
    // The window's pixels are not known any more (a reset, a new canvas).
    void Forget() { _shown_w = _shown_h = 0; }

    // Where the renderer's copy of the whole canvas lands in an output of this size.
    SDL_Rect WholeCopyRect(int output_w, int output_h) const;

    // One step of the linear stretch along an axis: the output pixel mixes source pixels `i0` and
    // `i1`, the second by `f` / 128.
    struct Step {
        int i0, i1, f;
    };
    // The steps of a stretch of `src` pixels to `dst` ones, as SDL's software stretch takes them.
    static std::vector<Step> StretchSteps(int src, int dst);
    // Output pixels of a stretch (`x`, `y` steps) computed from the source pixels `src` (rows of
    // `src_pitch` bytes, its first pixel being source pixel (sx, sy)): those of [x0, x1) x [y0, y1),
    // into `out` (rows of `out_pitch` bytes). Each byte of a pixel is one channel.
    static void Stretch(const std::vector<Step>& x, const std::vector<Step>& y, const uint8_t* src, int src_pitch,
                        int sx, int sy, int x0, int x1, int y0, int y1, uint8_t* out, int out_pitch);

private:
    // The window pixels that take colour from the changed rectangles, computed here as the
    // renderer's linear stretch of the whole canvas computes them and written into the window's
    // surface. False (nothing written) where that cannot be done.
    bool StretchParts(SDL_Renderer* renderer, SDL_Texture* canvas, const std::vector<SDL_Rect>& changed,
                      const SDL_Rect& to);

    int _screen_w, _screen_h;
    // The output size of the last copy (0 when the window's pixels are not known to hold it).
    int _shown_w = 0, _shown_h = 0;
    // The steps of the stretch at the current size, and the source pixels read for a piece.
    std::vector<Step> _steps_x, _steps_y;
    std::vector<uint8_t> _source;
    // What the last copy wrote into the window.
    bool _copied_whole = true;
    std::vector<SDL_Rect> _copied, _display;
};
