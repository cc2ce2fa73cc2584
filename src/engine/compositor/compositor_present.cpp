#include "engine/compositor/compositor_present.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

bool CPartialPresent::Copy(SDL_Renderer* renderer, SDL_Texture* canvas, const std::vector<SDL_Rect>* changed,
                           bool keeps_pixels)
{
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer, &ow, &oh);
    const bool partly = keeps_pixels && changed && !changed->empty() && CanCopyPartly(renderer, ow, oh);
    bool ok = true;
    if (partly && _scale_p == _scale_q) {
        // The screen is not scaled: the changed rectangles of the canvas are copied as they are.
        for (const SDL_Rect& r : *changed) ok = SDL_RenderCopy(renderer, canvas, &r, &r) == 0 && ok;
    } else if (partly) {
        ok = CopyScaledParts(renderer, canvas, *changed, ow, oh);
    } else {
        // The canvas scaled to the window in one copy: no seams between the pieces of a frame.
        ok = SDL_RenderCopy(renderer, canvas, nullptr, nullptr) == 0;
    }
    _shown_w = ok ? ow : 0;
    _shown_h = ok ? oh : 0;
    return ok;
}

void CPartialPresent::Release(SDL_Renderer* renderer)
{
    if (_scratch && renderer) SDL_DestroyTexture(_scratch);
    _scratch = nullptr;
    _scratch_w = _scratch_h = 0;
    Forget();
}

bool CPartialPresent::CanCopyPartly(SDL_Renderer* renderer, int output_w, int output_h)
{
    if (output_w != _shown_w || output_h != _shown_h) return false;
    // Where the screen lies in the window: its scale as a ratio p / q of whole numbers.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    SDL_RenderLogicalToWindow(renderer, 0.0f, 0.0f, &x0, &y0);
    SDL_RenderLogicalToWindow(renderer, float(_screen_w), float(_screen_h), &x1, &y1);
    const int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0 || int64_t(w) * _screen_h != int64_t(h) * _screen_w) return false;
    const int g = std::gcd(w, _screen_w);
    _scale_p = w / g;
    _scale_q = _screen_w / g;
    _screen_x = x0;
    _screen_y = y0;
    // Where p is not a power of two the scaler's fixed-point step is not exact and its places drift
    // along a row: a piece would have to be scaled from the screen's top left corner to match the
    // whole copy, which costs as much as the whole copy.
    return _screen_h % _scale_q == 0 && (_scale_p & (_scale_p - 1)) == 0;
}

bool CPartialPresent::CopyScaledParts(SDL_Renderer* renderer, SDL_Texture* canvas,
                                      const std::vector<SDL_Rect>& changed, int output_w, int output_h)
{
    // Each changed rectangle is widened to blocks of q screen pixels (p window pixels) and scaled
    // with a block of its neighbours around it into a scratch texture of the window's size, of
    // which the window takes the widened rectangle: its pixels are filtered from the same
    // neighbours at the same places as in the whole copy (p is a power of two, so the scaler's
    // fixed-point step is exact).
    if (!_scratch || _scratch_w != output_w || _scratch_h != output_h) {
        if (_scratch) SDL_DestroyTexture(_scratch);
        Uint32 format = SDL_PIXELFORMAT_ARGB8888;
        SDL_QueryTexture(canvas, &format, nullptr, nullptr, nullptr);
        _scratch = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_TARGET, output_w, output_h);
        _scratch_w = output_w;
        _scratch_h = output_h;
        if (!_scratch) return SDL_RenderCopy(renderer, canvas, nullptr, nullptr) == 0;
        SDL_SetTextureBlendMode(_scratch, SDL_BLENDMODE_NONE);
    }
    const int p = _scale_p, q = _scale_q, sw = _screen_w, sh = _screen_h;
    const auto up = [q](int v, int limit) { return std::min((v + q - 1) / q * q, limit); };
    const auto to_window = [p, q](int v, int origin) { return origin + v / q * p; };
    // Window pixels from here until the logical size is set again.
    SDL_RenderSetLogicalSize(renderer, 0, 0);
    bool ok = true;
    for (const SDL_Rect& c : changed) {
        const int ax0 = c.x / q * q, ay0 = c.y / q * q;
        const int ax1 = up(c.x + c.w, sw), ay1 = up(c.y + c.h, sh);
        const int ex0 = std::max(ax0 - q, 0), ey0 = std::max(ay0 - q, 0);
        const int ex1 = std::min(ax1 + q, sw), ey1 = std::min(ay1 + q, sh);
        const SDL_Rect from {ex0, ey0, ex1 - ex0, ey1 - ey0};
        const SDL_Rect scaled {to_window(ex0, _screen_x), to_window(ey0, _screen_y), to_window(ex1, 0) - to_window(ex0, 0),
                               to_window(ey1, 0) - to_window(ey0, 0)};
        const SDL_Rect piece {to_window(ax0, _screen_x), to_window(ay0, _screen_y), to_window(ax1, 0) - to_window(ax0, 0),
                              to_window(ay1, 0) - to_window(ay0, 0)};
        ok = SDL_SetRenderTarget(renderer, _scratch) == 0 && SDL_RenderCopy(renderer, canvas, &from, &scaled) == 0 && ok;
        SDL_SetRenderTarget(renderer, nullptr);
        ok = SDL_RenderCopy(renderer, _scratch, &piece, &piece) == 0 && ok;
    }
    SDL_RenderSetLogicalSize(renderer, sw, sh);
    return ok;
}
