#include "engine/compositor/compositor_covers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/compositor/compositor_frame_record.h"
#include "engine/compositor/compositor_scaled_copies.h"

namespace {

constexpr int kBlock = 4;
// A cover smaller than this on either side is not worth noting.
constexpr int kMinSide = 8;
// Times the sides holding translucent blocks are taken off to find an opaque inside.
constexpr int kMaxTrims = 8;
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

// The number of blocks in [x0, x1) x [y0, y1) that show anything (one more when the range
// reaches past the picture: what is not known counts as showing).
int ShownBlocks(const DeviceTextureTraits& t, int x0, int y0, int x1, int y1)
{
    const int past = (x1 > t.shown_w || y1 > t.shown_h) ? 1 : 0;
    x1 = std::min(x1, t.shown_w);
    y1 = std::min(y1, t.shown_h);
    if (x1 <= x0 || y1 <= y0) return past;
    const size_t row = size_t(t.shown_w) + 1;
    const auto at = [&](int x, int y) { return t.shown_blocks[size_t(y) * row + size_t(x)]; };
    return uint16_t(at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0)) + past;
}

// The value as a whole number when it is one within float noise.
bool WholeNumber(double v, int& out)
{
    const double r = std::round(v);
    if (std::fabs(v - r) > 1e-3 || std::fabs(r) > 1e6) return false;
    out = int(r);
    return true;
}

// The whole pixels inside [x0, x1) x [y0, y1) less `mx`, `my` on each side.
bool Inside(double x0, double y0, double x1, double y1, int mx, int my, SDL_Rect& out)
{
    const int l = int(std::ceil(x0)) + mx, t = int(std::ceil(y0)) + my;
    const int r = int(std::floor(x1)) - mx, b = int(std::floor(y1)) - my;
    if (r <= l || b <= t) return false;
    out = SDL_Rect {l, t, r - l, b - t};
    return true;
}

// The running sums of `marks` (bw x bh, one per block) with a zero row and column in front: the
// marks of [x0, x1) x [y0, y1) are sums[y1][x1] - sums[y0][x1] - sums[y1][x0] + sums[y0][x0].
void SumBlocks(std::vector<uint16_t>& sums, const std::vector<uint8_t>& marks, int bw, int bh)
{
    const size_t row = size_t(bw) + 1;
    sums.assign(row * (size_t(bh) + 1), 0);
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x)
            sums[(y + 1) * row + x + 1] = uint16_t(marks[size_t(y) * bw + x] + sums[(y + 1) * row + x] +
                                                   sums[y * row + x + 1] - sums[y * row + x]);
}

// One mark per block of the bw x bh blocks of the w x h picture: 1 where some texel of the block
// (inside the picture: the last block of a row or column may be cut short) fails `holds`, 0 where
// every one holds it. `all_hold_somewhere` tells whether any block is all `holds`.
template <class Holds>
std::vector<uint8_t> MarkBlocks(const uint32_t* pixels, int w, int h, int bw, int bh, Holds holds,
                                bool& all_hold_somewhere)
{
    std::vector<uint8_t> marks(size_t(bw) * size_t(bh), 0);
    all_hold_somewhere = false;
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx) {
            bool all = true;
            const int x_end = std::min((bx + 1) * kBlock, w);
            for (int y = by * kBlock; y < std::min((by + 1) * kBlock, h) && all; ++y) {
                const uint32_t* p = pixels + size_t(y) * size_t(w);
                for (int x = bx * kBlock; x < x_end; ++x) all = all && holds(p[x]);
            }
            marks[size_t(by) * bw + bx] = all ? 0 : 1;
            all_hold_somewhere = all_hold_somewhere || all;
        }
    return marks;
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
    // Whole blocks only: bw and bh leave out a block cut short by the edge.
    bool any_opaque = false;
    const std::vector<uint8_t> clear =
        MarkBlocks(pixels, w, h, bw, bh, [](uint32_t p) { return p >= 0xFF000000u; }, any_opaque);
    if (!any_opaque) return;
    traits.blocks_w = bw;
    traits.blocks_h = bh;
    SumBlocks(traits.clear_blocks, clear, bw, bh);
}

void FindShownBlocks(DeviceTextureTraits& traits, const uint32_t* pixels, int w, int h)
{
    traits.shown_w = traits.shown_h = 0;
    traits.shown_blocks.clear();
    // The last block of a row or column may be cut short by the picture's edge: it shows what
    // its texels show.
    const int bw = (w + kBlock - 1) / kBlock, bh = (h + kBlock - 1) / kBlock;
    if (!pixels || traits.opaque || w <= 0 || h <= 0 || int64_t(bw) * bh >= 0xFFFF) return;
    bool any_empty = false;
    const std::vector<uint8_t> shown =
        MarkBlocks(pixels, w, h, bw, bh, [](uint32_t p) { return p < 0x01000000u; }, any_empty);
    if (!any_empty) return;
    traits.shown_w = bw;
    traits.shown_h = bh;
    SumBlocks(traits.shown_blocks, shown, bw, bh);
}

namespace {

// An upright, unmirrored quad of one colour that copies the texels [u0, u1) x [v0, v1) at their own
// size onto the whole pixels from (x0, y0): the renderer copies it texel for pixel, unfiltered, so
// any part of it drawn alone shows there what the whole quad shows.
struct PlainCopy {
    int u0 = 0, v0 = 0, u1 = 0, v1 = 0, x0 = 0, y0 = 0;
};

bool FindPlainCopy(int tex_w, int tex_h, const SDL_Vertex* q, PlainCopy& m)
{
    if (!Upright(q)) return false;
    if (q[0].tex_coord.x != q[2].tex_coord.x || q[1].tex_coord.x != q[3].tex_coord.x ||
        q[0].tex_coord.y != q[1].tex_coord.y || q[2].tex_coord.y != q[3].tex_coord.y)
        return false;
    if (std::memcmp(&q[0].color, &q[1].color, sizeof q[0].color) != 0 ||
        std::memcmp(&q[0].color, &q[2].color, sizeof q[0].color) != 0 ||
        std::memcmp(&q[0].color, &q[3].color, sizeof q[0].color) != 0)
        return false;
    int x1, y1;
    if (!WholeNumber(double(q[0].tex_coord.x) * tex_w, m.u0) || !WholeNumber(double(q[1].tex_coord.x) * tex_w, m.u1) ||
        !WholeNumber(double(q[0].tex_coord.y) * tex_h, m.v0) || !WholeNumber(double(q[2].tex_coord.y) * tex_h, m.v1) ||
        !WholeNumber(q[0].position.x, m.x0) || !WholeNumber(q[1].position.x, x1) ||
        !WholeNumber(q[0].position.y, m.y0) || !WholeNumber(q[2].position.y, y1))
        return false;
    return m.u0 >= 0 && m.v0 >= 0 && m.u1 <= tex_w && m.v1 <= tex_h && m.u1 > m.u0 && m.v1 > m.v0 &&
           x1 - m.x0 == m.u1 - m.u0 && y1 - m.y0 == m.v1 - m.v0;
}

// The texel rectangles of [u0, u1) x [v0, v1) outside which every texel is wholly transparent:
// a few runs of block columns that show anything (gaps narrower than `gap` blocks bridged, and
// widened until the runs are few), each without the rows of blocks above and below it that show
// nothing. They do not overlap.
void ShownRects(const DeviceTextureTraits& traits, int u0, int v0, int u1, int v1, std::vector<SDL_Rect>& out)
{
    const int bl = u0 / kBlock, br = (u1 + kBlock - 1) / kBlock;
    const int bt = v0 / kBlock, bb = (v1 + kBlock - 1) / kBlock;
    constexpr size_t kMostParts = 4;
    std::pair<int, int> runs[kMostParts];
    size_t count = 0;
    for (int gap = 2;; gap *= 2) {
        count = 0;
        bool few = true;
        for (int bx = bl; bx < br && few; ++bx) {
            if (ShownBlocks(traits, bx, bt, bx + 1, bb) == 0) continue;
            if (count && bx - runs[count - 1].second < gap)
                runs[count - 1].second = bx + 1;
            else if (count < kMostParts)
                runs[count++] = {bx, bx + 1};
            else
                few = false;
        }
        if (few) break;
    }
    for (size_t i = 0; i < count; ++i) {
        const auto [c0, c1] = runs[i];
        int t = bt, b = bb;
        while (t < b && ShownBlocks(traits, c0, t, c1, t + 1) == 0) ++t;
        while (b > t && ShownBlocks(traits, c0, b - 1, c1, b) == 0) --b;
        const int l = std::max(c0 * kBlock, u0), r = std::min(c1 * kBlock, u1);
        const int top = std::max(t * kBlock, v0), bottom = std::min(b * kBlock, v1);
        if (r > l && bottom > top) out.push_back(SDL_Rect {l, top, r - l, bottom - top});
    }
}

} // namespace

bool FindShownParts(const DeviceTextureTraits& traits, int tex_w, int tex_h, const SDL_Vertex* q,
                    std::vector<SDL_Rect>& out)
{
    PlainCopy m;
    if (traits.shown_blocks.empty() || !FindPlainCopy(tex_w, tex_h, q, m)) return false;
    const size_t first = out.size();
    ShownRects(traits, m.u0, m.v0, m.u1, m.v1, out);
    for (size_t i = first; i < out.size(); ++i) {
        out[i].x += m.x0 - m.u0;
        out[i].y += m.y0 - m.v0;
    }
    return true;
}

bool CutToShown(const DeviceTextureTraits& traits, int tex_w, int tex_h, const SDL_Vertex* q, const SDL_Rect& clip,
                std::vector<SDL_Rect>& scratch, std::vector<SDL_Vertex>& out)
{
    PlainCopy m;
    if (traits.shown_blocks.empty() || !FindPlainCopy(tex_w, tex_h, q, m)) return false;
    // The texels that land inside the rectangle.
    const int dx = m.x0 - m.u0, dy = m.y0 - m.v0;
    const int u0 = std::max(m.u0, clip.x - dx), u1 = std::min(m.u1, clip.x + clip.w - dx);
    const int v0 = std::max(m.v0, clip.y - dy), v1 = std::min(m.v1, clip.y + clip.h - dy);
    if (u1 <= u0 || v1 <= v0) return true;
    scratch.clear();
    ShownRects(traits, u0, v0, u1, v1, scratch);
    for (const SDL_Rect& r : scratch) {
        SDL_Vertex part[4] = {q[0], q[1], q[2], q[3]};
        for (int i = 0; i < 4; ++i) {
            const int u = (i & 1) ? r.x + r.w : r.x, v = (i & 2) ? r.y + r.h : r.y;
            part[i].position = SDL_FPoint {float(u + dx), float(v + dy)};
            part[i].tex_coord = SDL_FPoint {TexelEdge(u, tex_w), TexelEdge(v, tex_h)};
        }
        out.insert(out.end(), part, part + 4);
    }
    return true;
}

bool FindCover(const DeviceTextureTraits& traits, int tex_w, int tex_h, const SDL_Vertex* q, SDL_Rect& cover)
{
    // Pictures without an opaque block and the smallest pieces are let go first.
    if (!traits.opaque && traits.clear_blocks.empty()) return false;
    if (q[1].position.x - q[0].position.x < float(kBlock) || q[2].position.y - q[0].position.y < float(kBlock))
        return false;
    if (!Upright(q) || !FullAlpha(q)) return false;
    if (q[0].tex_coord.x != q[2].tex_coord.x || q[1].tex_coord.x != q[3].tex_coord.x ||
        q[0].tex_coord.y != q[1].tex_coord.y || q[2].tex_coord.y != q[3].tex_coord.y)
        return false;
    const double sx0 = double(q[0].tex_coord.x) * tex_w, sx1 = double(q[1].tex_coord.x) * tex_w;
    const double sy0 = double(q[0].tex_coord.y) * tex_h, sy1 = double(q[2].tex_coord.y) * tex_h;
    if (!(sx1 > sx0) || !(sy1 > sy0) || sx0 < 0 || sy0 < 0 || sx1 > tex_w || sy1 > tex_h) return false;
    const double x0 = q[0].position.x, x1 = q[1].position.x, y0 = q[0].position.y, y1 = q[2].position.y;
    // A picture copied at its own size onto whole pixels is not filtered; otherwise a texel
    // reaches about its own width into its neighbours.
    const bool plain = x1 - x0 == sx1 - sx0 && y1 - y0 == sy1 - sy0 && x0 == std::floor(x0) && y0 == std::floor(y0) &&
                       sx0 == std::floor(sx0) && sy0 == std::floor(sy0);
    const int mx = plain ? 0 : 1 + int(std::ceil((x1 - x0) / (sx1 - sx0)));
    const int my = plain ? 0 : 1 + int(std::ceil((y1 - y0) / (sy1 - sy0)));
    if (traits.opaque) return Inside(x0, y0, x1, y1, mx, my, cover);
    // The whole blocks inside the picture's part, less the rows and columns at its sides that hold
    // translucent blocks (a soft edge, rounded corners): each time the side with the largest share
    // of them goes, a few times at most.
    int l = int(std::ceil(sx0 / kBlock)), t = int(std::ceil(sy0 / kBlock));
    int r = std::min(int(std::floor(sx1 / kBlock)), traits.blocks_w);
    int b = std::min(int(std::floor(sy1 / kBlock)), traits.blocks_h);
    for (int trim = 0;; ++trim) {
        if (r <= l || b <= t) return false;
        if (ClearBlocks(traits, l, t, r, b) == 0) break;
        if (trim == kMaxTrims) return false;
        const double w = r - l, h = b - t;
        const double share[4] = {ClearBlocks(traits, l, t, l + 1, b) / h, ClearBlocks(traits, r - 1, t, r, b) / h,
                                 ClearBlocks(traits, l, t, r, t + 1) / w, ClearBlocks(traits, l, b - 1, r, b) / w};
        const int side = int(std::max_element(share, share + 4) - share);
        l += side == 0;
        r -= side == 1;
        t += side == 2;
        b -= side == 3;
    }
    // The opaque texels back on the screen.
    const double kx = (x1 - x0) / (sx1 - sx0), ky = (y1 - y0) / (sy1 - sy0);
    return Inside(x0 + (l * kBlock - sx0) * kx, y0 + (t * kBlock - sy0) * ky, x0 + (r * kBlock - sx0) * kx,
                  y0 + (b * kBlock - sy0) * ky, mx, my, cover);
}

bool JoinCover(SDL_Rect& into, const SDL_Rect& next)
{
    if (into.x == next.x && into.w == next.w && (into.y + into.h == next.y || next.y + next.h == into.y)) {
        into.h += next.h;
        into.y = std::min(into.y, next.y);
        return true;
    }
    if (into.y == next.y && into.h == next.h && (into.x + into.w == next.x || next.x + next.w == into.x)) {
        into.w += next.w;
        into.x = std::min(into.x, next.x);
        return true;
    }
    return false;
}

bool WorthNoting(const SDL_Rect& cover)
{
    return cover.w >= kMinSide && cover.h >= kMinSide;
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

void NoteCovers(const DeviceTextureTraits& traits, SDL_Texture* texture, const std::vector<SDL_Vertex>& quads,
                std::vector<SDL_Rect>& scratch, FrameRecord& frame)
{
    int tw = 0, th = 0;
    if (texture) SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
    // Pieces side by side (a panel's edge drawn in short pieces) are joined into one cover.
    scratch.clear();
    SDL_Rect cover;
    for (size_t q = 0; q + 4 <= quads.size(); q += 4) {
        if (!(texture ? FindCover(traits, tw, th, &quads[q], cover) : FindFillCover(&quads[q], cover))) continue;
        bool joined = false;
        for (size_t k = scratch.size(), seen = 0; k-- > 0 && seen < 4 && !joined; ++seen) joined = JoinCover(scratch[k], cover);
        if (!joined) scratch.push_back(cover);
    }
    for (const SDL_Rect& r : scratch)
        if (WorthNoting(r)) frame.AddCover(r);
}
