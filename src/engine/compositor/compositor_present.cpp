#include "engine/compositor/compositor_present.h"

#include "engine/compositor/compositor_display_rects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

Uint32 CanvasFormat(Uint32 window_format, bool software)
{
    if (!software || window_format == SDL_PIXELFORMAT_UNKNOWN || SDL_ISPIXELFORMAT_FOURCC(window_format) ||
        SDL_ISPIXELFORMAT_INDEXED(window_format) || SDL_BYTESPERPIXEL(window_format) != 4)
        return SDL_PIXELFORMAT_ARGB8888;
    return window_format;
}

bool CPartialPresent::Copy(SDL_Renderer* renderer, SDL_Texture* canvas, const std::vector<SDL_Rect>* changed,
                           bool keeps_pixels)
{
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer, &ow, &oh);
    const bool partly = keeps_pixels && changed && !changed->empty() && ow == _shown_w && oh == _shown_h;
    const SDL_Rect to = WholeCopyRect(ow, oh);
    _copied.clear();
    _copied_whole = true;
    bool ok = true;
    if (partly && to.w == _screen_w && to.h == _screen_h) {
        // The screen is not scaled: the changed rectangles of the canvas are copied as they are.
        for (const SDL_Rect& r : *changed) {
            ok = SDL_RenderCopy(renderer, canvas, &r, &r) == 0 && ok;
            _copied.push_back(SDL_Rect {to.x + r.x, to.y + r.y, r.w, r.h});
        }
        _copied_whole = false;
    } else if (partly && StretchParts(renderer, canvas, *changed, to)) {
        _copied_whole = false;
    } else {
        // The canvas scaled to the window in one copy.
        _copied.clear();
        ok = SDL_RenderCopy(renderer, canvas, nullptr, nullptr) == 0;
    }
    _display = _copied;
    JoinDisplayRects(_display);
    _shown_w = ok ? ow : 0;
    _shown_h = ok ? oh : 0;
    return ok;
}

SDL_Rect CPartialPresent::WholeCopyRect(int output_w, int output_h) const
{
    // The renderer's letterbox for the screen's logical size, in its own float arithmetic: the
    // scale of the side that fits, the other side cut down to whole pixels and centred; a copy
    // of the whole screen is then as wide as the viewport divided by the scale and multiplied
    // back, cut to whole pixels (a pixel short at some sizes).
    const float want = float(_screen_w) / float(_screen_h), real = float(output_w) / float(output_h);
    float scale = 1.0f;
    SDL_Rect viewport {0, 0, output_w, output_h};
    if (std::fabs(want - real) < 0.0001f) {
        scale = float(output_w) / float(_screen_w);
    } else if (want > real) {
        scale = float(output_w) / float(_screen_w);
        viewport.h = int(std::floor(float(_screen_h) * scale));
        viewport.y = (output_h - viewport.h) / 2;
    } else {
        scale = float(output_h) / float(_screen_h);
        viewport.w = int(std::floor(float(_screen_w) * scale));
        viewport.x = (output_w - viewport.w) / 2;
    }
    const volatile float logical_w = float(viewport.w) / scale, logical_h = float(viewport.h) / scale;
    return SDL_Rect {viewport.x, viewport.y, int(logical_w * scale), int(logical_h * scale)};
}

std::vector<CPartialPresent::Step> CPartialPresent::StretchSteps(int src, int dst)
{
    // The stretch walks the source in steps of src / dst in 16.16 fixed point, cut towards zero,
    // from half a step (rounded) less half a pixel; 7 bits of each place's fraction weigh the two
    // source pixels. Places before the first pixel take it alone, and so do those past the last
    // but one the last.
    std::vector<Step> steps(size_t(std::max(dst, 0)));
    if (src < 2 || dst <= 0) {
        for (Step& s : steps) s = Step {0, 0, 0};
        return steps;
    }
    const int64_t step = (int64_t(src) << 16) / dst;
    int64_t place = ((step * 0x8000 + 0x8000) >> 16) - 0x8000;
    for (Step& s : steps) {
        if (place < 0) {
            s = Step {0, 1, 0};
        } else if ((place >> 16) > src - 2) {
            s = Step {src - 2, src - 1, 128};
        } else {
            const int i = int(place >> 16);
            s = Step {i, i + 1, int((place >> 9) & 127)};
        }
        place += step;
    }
    return steps;
}

namespace {

// The four bytes of the pixel at `at` in four 16-bit lanes.
inline uint64_t Spread(const uint8_t* at)
{
    uint32_t p;
    std::memcpy(&p, at, 4);
    return uint64_t(p & 0xFFu) | uint64_t(p & 0xFF00u) << 8 | uint64_t(p & 0xFF0000u) << 16 |
           uint64_t(p & 0xFF000000u) << 24;
}

} // namespace

void CPartialPresent::Stretch(const std::vector<Step>& x, const std::vector<Step>& y, const uint8_t* src,
                              int src_pitch, int sx, int sy, int x0, int x1, int y0, int y1, uint8_t* out,
                              int out_pitch)
{
    if (x0 >= x1 || y0 >= y1) return;
    // The source columns the output columns read, each mixed down its two rows once a row.
    const int c0 = std::min(x[size_t(x0)].i0, x[size_t(x0)].i1), c1 = std::max(x[size_t(x1 - 1)].i0, x[size_t(x1 - 1)].i1) + 1;
    // Working room for a row, grown to the widest row once and kept.
    static thread_local std::vector<uint64_t> down;
    if (down.size() < size_t(c1 - c0)) down.resize(size_t(c1 - c0));
#if defined(__SSE2__)
    // The weights of each output column's two source columns, side by side in 16 bits.
    static thread_local std::vector<uint32_t> weights;
    if (weights.size() < size_t(x1 - x0)) weights.resize(size_t(x1 - x0));
    for (int i = x0; i < x1; ++i) {
        const Step& c = x[size_t(i)];
        weights[size_t(i - x0)] = uint32_t(128 - c.f) | uint32_t(c.f) << 16;
    }
    const __m128i zero = _mm_setzero_si128();
#else
    constexpr uint64_t kLanes02 = 0x0000FFFF0000FFFFull;
#endif
    for (int j = y0; j < y1; ++j) {
        const Step& r = y[size_t(j)];
        const uint64_t h0 = uint64_t(r.f), h1 = uint64_t(128 - r.f);
        const uint8_t* row0 = src + size_t(r.i0 - sy) * size_t(src_pitch);
        const uint8_t* row1 = src + size_t(r.i1 - sy) * size_t(src_pitch);
        // Down first, kept whole (at most 255 x 128 a lane).
        int c = c0;
#if defined(__SSE2__)
        const __m128i top = _mm_set1_epi16(short(h1)), bottom = _mm_set1_epi16(short(h0));
        for (; c + 2 <= c1; c += 2) {
            const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row0 + size_t(c - sx) * 4)), zero);
            const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row1 + size_t(c - sx) * 4)), zero);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(&down[size_t(c - c0)]),
                             _mm_add_epi16(_mm_mullo_epi16(a, top), _mm_mullo_epi16(b, bottom)));
        }
#endif
        for (; c < c1; ++c)
            down[size_t(c - c0)] = Spread(row0 + size_t(c - sx) * 4) * h1 + Spread(row1 + size_t(c - sx) * 4) * h0;
        uint8_t* o = out + size_t(j - y0) * size_t(out_pitch);
        for (int i = x0; i < x1; ++i) {
            // Then across, each lane's two source values weighed and summed in 32 bits; 14 bits of
            // weight taken off at the end.
            const Step& c = x[size_t(i)];
#if defined(__SSE2__)
            const __m128i left = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&down[size_t(c.i0 - c0)]));
            const __m128i right = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&down[size_t(c.i1 - c0)]));
            const __m128i w = _mm_set1_epi32(int(weights[size_t(i - x0)]));
            __m128i sum = _mm_srli_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(left, right), w), 14);
            sum = _mm_packs_epi32(sum, sum);
            const uint32_t p = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
#else
            const uint64_t w1 = uint64_t(c.f), w0 = uint64_t(128 - c.f);
            const uint64_t left = down[size_t(c.i0 - c0)], right = down[size_t(c.i1 - c0)];
            const uint64_t even = (left & kLanes02) * w0 + (right & kLanes02) * w1;
            const uint64_t odd = (left >> 16 & kLanes02) * w0 + (right >> 16 & kLanes02) * w1;
            const uint32_t p = uint32_t((even >> 14) & 0xFF) | uint32_t((odd >> 14) & 0xFF) << 8 |
                               uint32_t((even >> 46) & 0xFF) << 16 | uint32_t((odd >> 46) & 0xFF) << 24;
#endif
            std::memcpy(o, &p, 4);
            o += 4;
        }
    }
}

bool CPartialPresent::StretchParts(SDL_Renderer* renderer, SDL_Texture* canvas, const std::vector<SDL_Rect>& changed,
                                   const SDL_Rect& to)
{
    SDL_Window* window = SDL_RenderGetWindow(renderer);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
    if (!surface || SDL_QueryTexture(canvas, &format, nullptr, nullptr, nullptr) != 0 ||
        surface->format->format != format || SDL_BYTESPERPIXEL(format) != 4)
        return false;
    const int dw = to.w, dh = to.h;
    if (dw <= 0 || dh <= 0 || to.x < 0 || to.y < 0 || to.x + dw > surface->w || to.y + dh > surface->h) return false;
    if (int(_steps_x.size()) != dw || int(_steps_y.size()) != dh) {
        _steps_x = StretchSteps(_screen_w, dw);
        _steps_y = StretchSteps(_screen_h, dh);
    }
    // The output pixels that mix a changed source pixel: a run of them along each axis.
    const auto span = [](const std::vector<Step>& steps, int from, int to, int& first, int& last) {
        first = int(std::lower_bound(steps.begin(), steps.end(), from,
                                     [](const Step& s, int v) { return std::max(s.i0, s.i1) < v; }) -
                    steps.begin());
        last = int(std::upper_bound(steps.begin(), steps.end(), to,
                                    [](int v, const Step& s) { return v < std::min(s.i0, s.i1); }) -
                   steps.begin());
    };
    // The draws queued for the window reach it before its pixels are written here.
    SDL_RenderFlush(renderer);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    bool ok = true;
    for (const SDL_Rect& c : changed) {
        int x0, x1, y0, y1;
        span(_steps_x, c.x, c.x + c.w - 1, x0, x1);
        span(_steps_y, c.y, c.y + c.h - 1, y0, y1);
        if (x0 >= x1 || y0 >= y1) continue;
        // The source pixels those output pixels read.
        const int sx0 = std::min(_steps_x[size_t(x0)].i0, _steps_x[size_t(x0)].i1);
        const int sx1 = std::max(_steps_x[size_t(x1 - 1)].i0, _steps_x[size_t(x1 - 1)].i1) + 1;
        const int sy0 = std::min(_steps_y[size_t(y0)].i0, _steps_y[size_t(y0)].i1);
        const int sy1 = std::max(_steps_y[size_t(y1 - 1)].i0, _steps_y[size_t(y1 - 1)].i1) + 1;
        const SDL_Rect from {sx0, sy0, sx1 - sx0, sy1 - sy0};
        // Room for the whole screen, made once: no piece reads more.
        const size_t bytes = size_t(from.w) * size_t(from.h) * 4;
        if (_source.size() < bytes) _source.resize(std::max(bytes, size_t(_screen_w) * size_t(_screen_h) * 4));
        SDL_SetRenderTarget(renderer, canvas);
        ok = SDL_RenderReadPixels(renderer, &from, format, _source.data(), from.w * 4) == 0;
        SDL_SetRenderTarget(renderer, nullptr);
        if (!ok) break;
        uint8_t* out = static_cast<uint8_t*>(surface->pixels) + size_t(to.y + y0) * size_t(surface->pitch) +
                       size_t(to.x + x0) * 4;
        Stretch(_steps_x, _steps_y, _source.data(), from.w * 4, sx0, sy0, x0, x1, y0, y1, out, surface->pitch);
        _copied.push_back(SDL_Rect {to.x + x0, to.y + y0, x1 - x0, y1 - y0});
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    return ok;
}
