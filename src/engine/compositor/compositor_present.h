// Partial present: where the window still holds the last presented frame, only the rectangles of
// the canvas that changed are scaled into it, each window pixel exactly as the whole scaled copy
// of the canvas gives it. Only SDL's software renderer keeps the window's pixels from one present
// to the next.
// Engine-internal: nothing above the engine includes this header.
#pragma once

#include <SDL.h>

#include <vector>

class CPartialPresent {
public:
    CPartialPresent(int screen_w, int screen_h) : _screen_w(screen_w), _screen_h(screen_h) {}
    // The scratch texture belongs to the renderer: Release() drops it while the renderer exists,
    // and a renderer destroyed first took it with it.
    ~CPartialPresent() = default;
    CPartialPresent(const CPartialPresent&) = delete;
    CPartialPresent& operator=(const CPartialPresent&) = delete;

    // Copies `canvas` into the window (the renderer's target is the window, its logical size the
    // screen's): only the changed rectangles where that shows the same picture as the whole copy,
    // else the whole canvas. `keeps_pixels`: the window keeps its pixels between presents.
    bool Copy(SDL_Renderer* renderer, SDL_Texture* canvas, const std::vector<SDL_Rect>* changed, bool keeps_pixels);
    // The window's pixels are not known any more (a reset, a new canvas).
    void Forget() { _shown_w = _shown_h = 0; }
    // Drops the scratch texture (the renderer is reset or goes).
    void Release(SDL_Renderer* renderer);

private:
    // Whether the window still shows the last presented frame at this output size, and where the
    // screen lies in it (its scale p / q of whole numbers and its top left corner).
    bool CanCopyPartly(SDL_Renderer* renderer, int output_w, int output_h);
    // Copies the changed rectangles of the canvas scaled into the window.
    bool CopyScaledParts(SDL_Renderer* renderer, SDL_Texture* canvas, const std::vector<SDL_Rect>& changed,
                         int output_w, int output_h);

    int _screen_w, _screen_h;
    // The output size of the last copy (0 when the window's pixels are not known to hold it).
    int _shown_w = 0, _shown_h = 0;
    int _scale_p = 1, _scale_q = 1;
    int _screen_x = 0, _screen_y = 0;
    // A texture of the window's size the changed pieces are scaled into.
    SDL_Texture* _scratch = nullptr;
    int _scratch_w = 0, _scratch_h = 0;
};
