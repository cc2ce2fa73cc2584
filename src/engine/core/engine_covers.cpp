#include "engine/core/engine_covers.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine_core_internal.h"

namespace {

constexpr int kBlock = 4;
// A cover smaller than this on either side is not worth noting.
constexpr int kMinSide = 8;
// A translucent border up to this many blocks wide is given up to find an opaque inside.
constexpr int kMaxInset = 3;
// Pieces a rectangle is cut into at most.
constexpr size_t kMaxPieces = 8;

// The number of blocks in [x0, x1) x [y0, y1) that are not wholly opaque.
int ClearBlocks(const DeviceTextureTraits& t, int x0, int y0, int x1, int y1)
{
    const size_t row = size_t(t.blocks_w) + 1;
    const auto at = [&](int x, int y) { return t.clear_blocks[size_t(y) * row + size_t(x)]; };
    return uint16_t(at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0));
}

bool Upright(const SDL_Vertex* q)
{
    return q[0].position.y == q[1].position.y && q[2].position.y == q[3].position.y &&
           q[0].position.x == q[2].position.x && q[1].position.x == q[3].position.x &&
           q[0].position.x < q[1].position.x && q[0].position.y < q[2].position.y;
}

bool FullAlpha(const SDL_Vertex* q)
{
    return q[0].color.a == 255 && q[1].color.a == 255 && q[2].color.a == 255 && q[3].color.a == 255;
}

// The whole pixels inside [x0, x1) x [y0, y1) less `mx`, `my` on each side.
bool Inside(double x0, double y0, double x1, double y1, int mx, int my, SDL_Rect& out)
{
    const int l = int(std::ceil(x0)) + mx, t = int(std::ceil(y0)) + my;
    const int r = int(std::floor(x1)) - mx, b = int(std::floor(y1)) - my;
    if (r - l < kMinSide || b - t < kMinSide) return false;
    out = SDL_Rect {l, t, r - l, b - t};
    return true;
}

} // namespace

void FindOpaqueBlocks(DeviceTextureTraits& traits, const uint32_t* pixels, int w, int h)
{
    traits.blocks_w = traits.blocks_h = 0;
    traits.clear_blocks.clear();
    const int bw = w / kBlock, bh = h / kBlock;
    if (!pixels || bw <= 0 || bh <= 0 || int64_t(bw) * bh >= 0xFFFF) return;
    // A picture with no translucent texel is known as opaque already; one with no opaque block
    // hides nothing.
    if (traits.opaque) return;
    std::vector<uint8_t> clear(size_t(bw) * size_t(bh), 0);
    bool any_opaque = false;
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx) {
            bool opaque = true;
            for (int y = by * kBlock; y < (by + 1) * kBlock && opaque; ++y) {
                const uint32_t* p = pixels + size_t(y) * size_t(w) + size_t(bx) * kBlock;
                for (int x = 0; x < kBlock; ++x) opaque = opaque && p[x] >= 0xFF000000u;
            }
            clear[size_t(by) * bw + bx] = opaque ? 0 : 1;
            any_opaque = any_opaque || opaque;
        }
    if (!any_opaque) return;
    traits.blocks_w = bw;
    traits.blocks_h = bh;
    const size_t row = size_t(bw) + 1;
    traits.clear_blocks.assign(row * (size_t(bh) + 1), 0);
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x)
            traits.clear_blocks[(y + 1) * row + x + 1] =
                uint16_t(clear[size_t(y) * bw + x] + traits.clear_blocks[(y + 1) * row + x] +
                         traits.clear_blocks[y * row + x + 1] - traits.clear_blocks[y * row + x]);
}

bool FindCover(const DeviceTextureTraits& traits, int tex_w, int tex_h, const SDL_Vertex* q, SDL_Rect& cover)
{
    // Most quads are small pieces (edges, glyphs): they are let go first.
    if (q[1].position.x - q[0].position.x < float(kMinSide + 4) || q[2].position.y - q[0].position.y < float(kMinSide + 4))
        return false;
    if (!Upright(q) || !FullAlpha(q)) return false;
    if (q[0].tex_coord.x != q[2].tex_coord.x || q[1].tex_coord.x != q[3].tex_coord.x ||
        q[0].tex_coord.y != q[1].tex_coord.y || q[2].tex_coord.y != q[3].tex_coord.y)
        return false;
    const double sx0 = double(q[0].tex_coord.x) * tex_w, sx1 = double(q[1].tex_coord.x) * tex_w;
    const double sy0 = double(q[0].tex_coord.y) * tex_h, sy1 = double(q[2].tex_coord.y) * tex_h;
    if (!(sx1 > sx0) || !(sy1 > sy0)) return false;
    const double x0 = q[0].position.x, x1 = q[1].position.x, y0 = q[0].position.y, y1 = q[2].position.y;
    // A filtered texel reaches about one texel's width into its neighbours.
    const int mx = 1 + int(std::ceil((x1 - x0) / (sx1 - sx0))), my = 1 + int(std::ceil((y1 - y0) / (sy1 - sy0)));
    if (traits.opaque) return sx0 >= 0 && sy0 >= 0 && sx1 <= tex_w && sy1 <= tex_h && Inside(x0, y0, x1, y1, mx, my, cover);
    if (traits.clear_blocks.empty()) return false;
    // The whole blocks inside the picture's part.
    const int bx0 = int(std::ceil(sx0 / kBlock)), by0 = int(std::ceil(sy0 / kBlock));
    const int bx1 = std::min(int(std::floor(sx1 / kBlock)), traits.blocks_w);
    const int by1 = std::min(int(std::floor(sy1 / kBlock)), traits.blocks_h);
    if (bx0 < 0 || by0 < 0) return false;
    for (int inset = 0; inset <= kMaxInset; ++inset) {
        const int l = bx0 + inset, t = by0 + inset, r = bx1 - inset, b = by1 - inset;
        if (r <= l || b <= t) return false;
        if (ClearBlocks(traits, l, t, r, b) != 0) continue;
        // The opaque texels back on the screen.
        const double kx = (x1 - x0) / (sx1 - sx0), ky = (y1 - y0) / (sy1 - sy0);
        return Inside(x0 + (l * kBlock - sx0) * kx, y0 + (t * kBlock - sy0) * ky, x0 + (r * kBlock - sx0) * kx,
                      y0 + (b * kBlock - sy0) * ky, mx, my, cover);
    }
    return false;
}

bool FindFillCover(const SDL_Vertex* q, SDL_Rect& cover)
{
    if (!Upright(q) || !FullAlpha(q)) return false;
    return Inside(q[0].position.x, q[0].position.y, q[1].position.x, q[2].position.y, 1, 1, cover);
}

void Uncovered(const SDL_Rect& rect, const std::vector<SDL_Rect>& covers, std::vector<SDL_Rect>& out)
{
    const size_t first = out.size();
    out.push_back(rect);
    for (const SDL_Rect& c : covers) {
        for (size_t i = first; i < out.size();) {
            SDL_Rect cut;
            const SDL_Rect r = out[i];
            if (!SDL_IntersectRect(&r, &c, &cut)) {
                ++i;
                continue;
            }
            // The bands above and below the cover, then those left and right of it.
            SDL_Rect bands[4];
            int n = 0;
            if (cut.y > r.y) bands[n++] = SDL_Rect {r.x, r.y, r.w, cut.y - r.y};
            if (cut.y + cut.h < r.y + r.h) bands[n++] = SDL_Rect {r.x, cut.y + cut.h, r.w, r.y + r.h - cut.y - cut.h};
            if (cut.x > r.x) bands[n++] = SDL_Rect {r.x, cut.y, cut.x - r.x, cut.h};
            if (cut.x + cut.w < r.x + r.w) bands[n++] = SDL_Rect {cut.x + cut.w, cut.y, r.x + r.w - cut.x - cut.w, cut.h};
            if (out.size() - first - 1 + size_t(n) > kMaxPieces) return;
            out.erase(out.begin() + std::ptrdiff_t(i));
            out.insert(out.begin() + std::ptrdiff_t(i), bands, bands + n);
            i += size_t(n);
        }
        if (out.size() == first) return;
    }
}
