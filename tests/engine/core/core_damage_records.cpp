// Damage found between two recorded frames, and the opaque covers of pictures: what is drawn again
// is decided from the records alone, before anything is drawn.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/compositor/compositor_covers.h"
#include "engine/compositor/compositor_frame_record.h"

namespace {

// A recorded frame that starts, as every frame does, by clearing the screen.
FrameRecord ClearedFrame()
{
    FrameRecord frame;
    FrameCall clear;
    clear.kind = FrameCall::kClear;
    frame.Add(clear, nullptr, 0);
    return frame;
}

// An upright quad of `texture` from (l, t) to (r, b), blended at full alpha, added to `frame`.
void AddQuad(FrameRecord& frame, SDL_Texture* texture, float l, float t, float r, float b)
{
    SDL_Vertex v[4] {};
    const float xs[4] = {l, r, l, r}, ys[4] = {t, t, b, b};
    for (int i = 0; i < 4; ++i) v[i] = SDL_Vertex {{xs[i], ys[i]}, {255, 255, 255, 255}, {}};
    FrameCall call;
    call.texture = texture;
    call.blend = SDL_BLENDMODE_BLEND;
    frame.Add(call, v, 4);
}

// A draw that one frame has and the other has not (an effect starting) damages its own place and
// what changed around it, not every draw after it: a large layer drawn after it stays untouched.
TEST(DamagedFrames, ADrawAddedAmongOthersDamagesOnlyItsOwnPlace)
{
    // Stand-ins for textures: only their addresses are compared.
    auto* const sun = reinterpret_cast<SDL_Texture*>(0x10);
    auto* const smoke = reinterpret_cast<SDL_Texture*>(0x20);
    auto* const hills = reinterpret_cast<SDL_Texture*>(0x30);
    auto* const pointer = reinterpret_cast<SDL_Texture*>(0x40);
    const auto record = [&](float x, bool with_smoke) {
        FrameRecord frame = ClearedFrame();
        AddQuad(frame, sun, x, 20, x + 40, 60);
        if (with_smoke) AddQuad(frame, smoke, 300, 300, 320, 320);
        AddQuad(frame, hills, 0, 200, 800, 600);
        AddQuad(frame, pointer, x + 500, 20, x + 510, 30);
        return frame;
    };
    std::vector<SDL_Rect> damage;
    std::vector<size_t> lowest;
    for (const bool starts : {true, false}) {
        SCOPED_TRACE(starts ? "the effect starts" : "the effect ends");
        ASSERT_TRUE(FindDamage(record(100, !starts), record(104, starts), 800, 600, damage, &lowest));
        ASSERT_EQ(damage.size(), 3u);
        ASSERT_EQ(lowest.size(), 3u);
        std::vector<std::pair<int, size_t>> places;     // (top + 1000 x height, first changed draw)
        for (size_t i = 0; i < 3; ++i) places.emplace_back(damage[i].y + damage[i].h * 1000, lowest[i]);
        std::sort(places.begin(), places.end());
        EXPECT_EQ(places[0], std::make_pair(19 + 12 * 1000, starts ? size_t(4) : size_t(3)));   // the pointer
        EXPECT_EQ(places[1], std::make_pair(299 + 22 * 1000, size_t(2)));                     // the smoke
        EXPECT_EQ(places[2], std::make_pair(19 + 42 * 1000, size_t(1)));                      // the sun
    }
}


// A picture with a translucent border of `border` texels and an opaque inside knows its opaque
// blocks, and an upright quad of it at full alpha hides its inside, less a margin for filtering.
TEST(OpaqueCovers, AQuadHidesTheOpaqueInsideOfItsPicture)
{
    const auto framed = [](int side, int border) {
        std::vector<uint32_t> pixels(size_t(side) * side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const bool edge = x < border || y < border || x >= side - border || y >= side - border;
                pixels[size_t(y) * side + x] = (edge ? 0x60000000u : 0xFF000000u) | uint32_t(x * 4) << 8 | 0x40u;
            }
        return pixels;
    };
    const auto quad = [](float l, float t, float r, float b, float u0, float v0, float u1, float v1, Uint8 alpha) {
        std::vector<SDL_Vertex> q(4);
        const float xs[4] = {l, r, l, r}, ys[4] = {t, t, b, b}, us[4] = {u0, u1, u0, u1}, vs[4] = {v0, v0, v1, v1};
        for (int i = 0; i < 4; ++i) q[i] = SDL_Vertex {{xs[i], ys[i]}, {255, 255, 255, alpha}, {us[i], vs[i]}};
        return q;
    };
    DeviceTextureTraits traits;
    const std::vector<uint32_t> pixels = framed(64, 4);
    FindOpaqueBlocks(traits, pixels.data(), 64, 64);
    ASSERT_EQ(traits.blocks_w, 16);
    struct Case {
        const char* what;
        std::vector<SDL_Vertex> q;
        bool hides;
        SDL_Rect cover;
    } cases[] = {
        // 64 -> 128: the inside [4, 60) is [8, 120), less one pixel and one texel's width
        {"the whole picture, scaled", quad(0, 0, 128, 128, 0, 0, 1, 1, 255), true, {11, 11, 106, 106}},
        {"the inside at its own size: not filtered", quad(100, 100, 132, 132, 0.25f, 0.25f, 0.75f, 0.75f, 255), true, {100, 100, 32, 32}},
        {"an edge piece: its soft outer column left out", quad(0, 0, 32, 4, 0, 0.25f, 0.5f, 0.3125f, 255), true, {4, 0, 28, 4}},
        {"translucent", quad(0, 0, 128, 128, 0, 0, 1, 1, 254), false, {}},
        {"mirrored", quad(0, 0, 128, 128, 1, 0, 0, 1, 255), false, {}},
        {"the border only", quad(0, 0, 64, 16, 0, 0, 1, 0.0625f, 255), false, {}},
        {"smaller than a block", quad(0, 0, 3, 3, 0.25f, 0.25f, 0.296875f, 0.296875f, 255), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SDL_Rect cover {};
        ASSERT_EQ(FindCover(traits, 64, 64, c.q.data(), cover), c.hides);
        if (!c.hides) continue;
        EXPECT_EQ(cover.x, c.cover.x);
        EXPECT_EQ(cover.y, c.cover.y);
        EXPECT_EQ(cover.w, c.cover.w);
        EXPECT_EQ(cover.h, c.cover.h);
    }
    // Edge pieces one above the other make one cover, large enough to be kept.
    SDL_Rect edge {4, 0, 28, 4};
    EXPECT_FALSE(WorthNoting(edge));
    EXPECT_TRUE(JoinCover(edge, SDL_Rect {4, 4, 28, 4}));
    EXPECT_TRUE(JoinCover(edge, SDL_Rect {4, 8, 28, 4}));
    EXPECT_FALSE(JoinCover(edge, SDL_Rect {5, 12, 28, 4}));
    EXPECT_EQ(edge.h, 12);
    EXPECT_TRUE(WorthNoting(edge));
    // A picture with no opaque block notes none; one opaque throughout needs none.
    DeviceTextureTraits clear;
    const std::vector<uint32_t> faint(256, 0x80FFFFFFu);
    FindOpaqueBlocks(clear, faint.data(), 16, 16);
    EXPECT_TRUE(clear.clear_blocks.empty());
    SDL_Rect cover {};
    EXPECT_FALSE(FindCover(clear, 16, 16, quad(0, 0, 128, 128, 0, 0, 1, 1, 255).data(), cover));
}

// A change under what the draws both frames end with hide wholly is no damage; a cover that itself
// moved hides nothing.
TEST(OpaqueCovers, AChangeUnderACoverOfTheUnchangedDrawsAboveIsNoDamage)
{
    auto* const wheel = reinterpret_cast<SDL_Texture*>(0x10);
    auto* const panel = reinterpret_cast<SDL_Texture*>(0x20);
    const auto record = [&](float wheel_x, float panel_x) {
        FrameRecord frame = ClearedFrame();
        AddQuad(frame, wheel, wheel_x, 100.0f, wheel_x + 100, 200.0f);
        AddQuad(frame, panel, panel_x, 50.0f, panel_x + 160, 400.0f);
        // The panel's inside hides what lies under it.
        frame.AddCover(SDL_Rect {int(panel_x) + 10, 60, 140, 330});
        return frame;
    };
    std::vector<SDL_Rect> damage;
    std::vector<size_t> lowest;
    const auto covered_area = [&](const SDL_Rect& cover) {
        int n = 0;
        for (const SDL_Rect& r : damage) {
            SDL_Rect cut;
            if (SDL_IntersectRect(&r, &cover, &cut)) n += cut.w * cut.h;
        }
        return n;
    };
    // The wheel turns under the panel's inside and reaches out of its right side.
    ASSERT_TRUE(FindDamage(record(60, 0), record(62, 0), 800, 600, damage, &lowest));
    ASSERT_FALSE(damage.empty());
    EXPECT_EQ(covered_area(SDL_Rect {10, 60, 140, 330}), 0);
    for (const SDL_Rect& r : damage) EXPECT_GE(r.x + r.w, 150) << "what shows right of the inside is damaged";
    // The panel moved too: everything it and the wheel covered is damaged.
    ASSERT_TRUE(FindDamage(record(60, 0), record(62, 4), 800, 600, damage, &lowest));
    EXPECT_EQ(covered_area(SDL_Rect {10, 100, 140, 100}), 140 * 100);
}

// A narrow change down through a wide one (the strip beside a panel through a band of clouds)
// stays apart from it: neither their union nor joining makes one rectangle of both.
TEST(DamagedFrames, ANarrowStripThroughAWideBandIsNotJoinedWithIt)
{
    auto* const clouds = reinterpret_cast<SDL_Texture*>(0x10);
    auto* const wheel = reinterpret_cast<SDL_Texture*>(0x20);
    const auto record = [&](float clouds_x, float wheel_y) {
        FrameRecord frame = ClearedFrame();
        AddQuad(frame, clouds, clouds_x, 40.0f, clouds_x + 800, 200.0f);
        AddQuad(frame, wheel, 0.0f, wheel_y, 20.0f, wheel_y + 300);
        return frame;
    };
    std::vector<SDL_Rect> damage;
    std::vector<size_t> lowest;
    ASSERT_TRUE(FindDamage(record(0, 100), record(1, 102), 800, 600, damage, &lowest));
    double area = 0.0;
    for (const SDL_Rect& r : damage) area += double(r.w) * r.h;
    EXPECT_LT(area, 800.0 * 165 + 22.0 * 310) << "the band and the strip, not the rectangle around both";
    EXPECT_GE(area, 800.0 * 160);
}

// Each damaged rectangle names the first draw that changed in it, and is drawn again from there (the
// draws below come from the kept still layers). So every pixel a draw changed lies in a rectangle
// that names that draw or one below it, however the pieces were merged and split: a band of quads
// that meets a pulsing sun must not take the sun's corner into a rectangle drawn from above the sun.
TEST(DamagedFrames, EveryChangedPixelLiesInARectangleDrawnFromItsDrawOrBelow)
{
    constexpr int kW = 800, kH = 600;
    std::mt19937 random(7);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    int scenes_checked = 0;
    for (int scene = 0; scene < 400; ++scene) {
        SCOPED_TRACE("scene " + std::to_string(scene));
        // Up to a dozen draws of a few quads each, over each other; some quads move or fade.
        struct Quad {
            SDL_FRect was, now;
            Uint8 alpha_was, alpha_now;
        };
        std::vector<std::vector<Quad>> draws(size_t(pick(3, 12)));
        for (std::vector<Quad>& quads : draws) {
            quads.resize(size_t(pick(1, 5)));
            for (Quad& q : quads) {
                const float w = float(pick(8, 360)), h = float(pick(8, 200));
                q.was = SDL_FRect {float(pick(-20, kW - 20)), float(pick(-20, kH - 20)), w, h};
                q.now = q.was;
                q.alpha_was = q.alpha_now = 255;
                switch (pick(0, 5)) {
                case 0: q.now.x += float(pick(-40, 40)); q.now.y += float(pick(-40, 40)); break;
                case 1: q.alpha_now = Uint8(pick(100, 254)); break;
                default: break;
                }
            }
        }
        const auto record = [&](bool now) {
            FrameRecord frame = ClearedFrame();
            for (size_t d = 0; d < draws.size(); ++d) {
                std::vector<SDL_Vertex> v;
                for (const Quad& q : draws[d]) {
                    const SDL_FRect& r = now ? q.now : q.was;
                    const Uint8 a = now ? q.alpha_now : q.alpha_was;
                    const float xs[4] = {r.x, r.x + r.w, r.x, r.x + r.w}, ys[4] = {r.y, r.y, r.y + r.h, r.y + r.h};
                    for (int i = 0; i < 4; ++i) v.push_back(SDL_Vertex {{xs[i], ys[i]}, {255, 255, 255, a}, {}});
                }
                FrameCall call;
                call.texture = reinterpret_cast<SDL_Texture*>(0x100 * (d + 1));
                call.blend = SDL_BLENDMODE_BLEND;
                frame.Add(call, v.data(), v.size());
            }
            return frame;
        };
        std::vector<SDL_Rect> damage;
        std::vector<size_t> lowest;
        if (!FindDamage(record(false), record(true), kW, kH, damage, &lowest)) continue;     // drawn whole
        ++scenes_checked;
        ASSERT_EQ(lowest.size(), damage.size());
        // The lowest draw any rectangle over a pixel is drawn again from.
        std::vector<size_t> from(size_t(kW) * kH, SIZE_MAX);
        for (size_t i = 0; i < damage.size(); ++i)
            for (int y = damage[i].y; y < damage[i].y + damage[i].h; ++y)
                for (int x = damage[i].x; x < damage[i].x + damage[i].w; ++x)
                    from[size_t(y) * kW + size_t(x)] = std::min(from[size_t(y) * kW + size_t(x)], lowest[i]);
        int stale = 0;
        for (size_t d = 0; d < draws.size(); ++d)
            for (const Quad& q : draws[d]) {
                if (SDL_memcmp(&q.was, &q.now, sizeof q.was) == 0 && q.alpha_was == q.alpha_now) continue;
                for (const SDL_FRect& r : {q.was, q.now})
                    for (int y = std::max(0, int(r.y)); y < std::min(kH, int(r.y + r.h)); ++y)
                        for (int x = std::max(0, int(r.x)); x < std::min(kW, int(r.x + r.w)); ++x)
                            stale += from[size_t(y) * kW + size_t(x)] > d + 1;     // the clear is draw 0
            }
        EXPECT_EQ(stale, 0) << "changed pixels in no rectangle drawn from their draw or below";
    }
    EXPECT_GT(scenes_checked, 200);
}

} // namespace

namespace {

// A w x h picture clear but for the texel rectangles `blobs`, with the blocks it shows noted.
struct BlobPicture {
    int w, h;
    std::vector<SDL_Rect> blobs;
    DeviceTextureTraits traits;

    bool Shows(int x, int y) const
    {
        const SDL_Point p {x, y};
        return std::any_of(blobs.begin(), blobs.end(), [&](const SDL_Rect& b) { return SDL_PointInRect(&p, &b); });
    }
    void Note()
    {
        std::vector<uint32_t> pixels(size_t(w) * size_t(h), 0x00FFFFFFu);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (Shows(x, y)) pixels[size_t(y) * size_t(w) + size_t(x)] = 0x08204060u;
        FindOpaqueBlocks(traits, pixels.data(), w, h);
        FindShownBlocks(traits, pixels.data(), w, h);
    }
};

// The picture copied at its own size from (x, y), tinted as `colour` gives.
void OwnSizeQuad(SDL_Vertex* v, float x, float y, int w, int h, SDL_Color colour = {255, 255, 255, 255})
{
    for (int i = 0; i < 4; ++i)
        v[i] = SDL_Vertex {{x + ((i & 1) ? float(w) : 0.0f), y + ((i & 2) ? float(h) : 0.0f)},
                           colour,
                           {(i & 1) ? 1.0f : 0.0f, (i & 2) ? 1.0f : 0.0f}};
}

} // namespace

// A picture copied at its own size shows anything only inside a few rectangles that do not
// overlap, hold every texel not wholly clear (also in blocks cut short by the picture's edge), and
// leave its wide clear places out; cut to a rectangle of the screen, its parts stay inside it.
TEST(ShownParts, APicturesPartsHoldWhatItShowsAndLeaveItsClearPlacesOut)
{
    struct Case {
        const char* what;
        BlobPicture picture;
        SDL_Point clear;                  // a texel far from anything shown
    } cases[] = {
        {"two blobs side by side", {64, 64, {{4, 8, 16, 16}, {45, 8, 16, 16}}, {}}, {32, 40}},
        {"blobs in the corners of a picture not a multiple of the block", {62, 90, {{0, 0, 3, 3}, {59, 87, 3, 3}}, {}},
         {30, 45}},
        {"one texel in a wide band", {200, 90, {{101, 45, 1, 1}}, {}}, {20, 20}},
        {"many small blobs in a row", {120, 20, {{2, 2, 2, 2}, {22, 2, 2, 2}, {42, 2, 2, 2}, {62, 2, 2, 2},
                                                 {82, 2, 2, 2}, {102, 2, 2, 2}}, {}}, {50, 15}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        BlobPicture& p = c.picture;
        p.Note();
        ASSERT_FALSE(p.traits.shown_blocks.empty());
        SDL_Vertex quad[4];
        OwnSizeQuad(quad, 100, 50, p.w, p.h);
        std::vector<SDL_Rect> parts;
        ASSERT_TRUE(FindShownParts(p.traits, p.w, p.h, quad, parts));
        ASSERT_LE(parts.size(), 4u);
        for (size_t i = 0; i < parts.size(); ++i)
            for (size_t j = i + 1; j < parts.size(); ++j) EXPECT_FALSE(SDL_HasIntersection(&parts[i], &parts[j]));
        const auto inside = [&](const std::vector<SDL_Rect>& rects, int x, int y) {
            const SDL_Point at {x, y};
            return std::any_of(rects.begin(), rects.end(), [&](const SDL_Rect& r) { return SDL_PointInRect(&at, &r); });
        };
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
                if (p.Shows(x, y)) ASSERT_TRUE(inside(parts, 100 + x, 50 + y)) << x << "," << y;
        EXPECT_FALSE(inside(parts, 100 + c.clear.x, 50 + c.clear.y));

        // Cut to a rectangle through the middle of the picture: quads of the picture's own texels
        // at their own places, inside the rectangle, holding what it shows there.
        const SDL_Rect clip {100 + p.w / 4, 50 + p.h / 4, p.w / 2 + 1, p.h / 2 + 1};
        std::vector<SDL_Rect> scratch;
        std::vector<SDL_Vertex> cut;
        ASSERT_TRUE(CutToShown(p.traits, p.w, p.h, quad, clip, scratch, cut));
        std::vector<SDL_Rect> pieces;
        for (size_t q = 0; q + 4 <= cut.size(); q += 4) {
            const SDL_Vertex* v = &cut[q];
            const SDL_Rect piece {int(v[0].position.x), int(v[0].position.y), int(v[3].position.x - v[0].position.x),
                                  int(v[3].position.y - v[0].position.y)};
            SDL_Rect both;
            ASSERT_TRUE(SDL_IntersectRect(&piece, &clip, &both) && SDL_RectEquals(&both, &piece));
            EXPECT_EQ(int(v[0].tex_coord.x * float(p.w)), piece.x - 100);
            EXPECT_EQ(int(v[3].tex_coord.y * float(p.h)), piece.y + piece.h - 50);
            pieces.push_back(piece);
        }
        for (int y = clip.y; y < clip.y + clip.h; ++y)
            for (int x = clip.x; x < clip.x + clip.w; ++x)
                if (p.Shows(x - 100, y - 50)) ASSERT_TRUE(inside(pieces, x, y)) << x << "," << y;
    }
    // Not a copy at its own size (stretched, or on a fraction of a pixel): any pixel may change.
    BlobPicture p {64, 64, {{4, 8, 16, 16}}, {}};
    p.Note();
    SDL_Vertex quad[4];
    std::vector<SDL_Rect> parts;
    OwnSizeQuad(quad, 100, 50, 64, 64);
    quad[1].position.x = quad[3].position.x = 180.0f;
    EXPECT_FALSE(FindShownParts(p.traits, 64, 64, quad, parts));
    OwnSizeQuad(quad, 100.5f, 50, 64, 64);
    EXPECT_FALSE(FindShownParts(p.traits, 64, 64, quad, parts));
}
