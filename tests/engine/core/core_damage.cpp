// A frame that differs from the shown one in a few places is drawn again only there, and shows
// exactly what drawing it whole shows: moved, recoloured, added and removed draws, turned and
// filtered textures, translucent and additive blending.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core_test_util.h"
#include "engine/compositor/compositor.h"
#include "engine/compositor/compositor_covers.h"
#include "engine/compositor/compositor_present.h"
#include "engine/compositor/compositor_frame_record.h"
#include "support/pixel_compare.h"

using namespace coretest;

namespace {

constexpr uint32_t kSky = 0xFF3C6490u;

// A `side` x `side` texture of `pixels` on the engine's renderer, blended and filtered linearly (as
// the engine makes its textures), with the traits the engine notes at upload (none when null).
SDL_Texture* UploadTexture(const std::vector<uint32_t>& pixels, int side, DeviceTextureTraits* traits)
{
    SDL_Texture* texture = SDL_CreateTexture(Engine().GetDevice(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, side, side);
    if (!texture) return nullptr;
    SDL_UpdateTexture(texture, nullptr, pixels.data(), side * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    if (traits) SDL_SetTextureUserData(texture, traits);
    return texture;
}

// A 16 x 16 texture of stripes with a translucent column, filtered linearly.
SDL_Texture* Stripes()
{
    static SDL_Texture* texture = nullptr;
    static SDL_Renderer* made_on = nullptr;
    if (texture && made_on == Engine().GetDevice()) return texture;
    std::vector<uint32_t> pixels(256);
    for (int i = 0; i < 256; ++i) pixels[i] = (i % 16 == 3) ? 0x80F0F0F0u : ((i / 16) % 2 ? 0xFF40A0E0u : 0xFFF0E010u);
    made_on = Engine().GetDevice();
    texture = UploadTexture(pixels, 16, nullptr);
    return texture;
}

// A 16 x 16 white square known to be of one colour, as the engine uploads such a picture.
SDL_Texture* WhiteSquare()
{
    static SDL_Texture* texture = nullptr;
    static SDL_Renderer* made_on = nullptr;
    static DeviceTextureTraits traits;
    if (texture && made_on == Engine().GetDevice()) return texture;
    const std::vector<uint32_t> pixels(256, 0xFFFFFFFFu);
    made_on = Engine().GetDevice();
    traits.uniform = true;
    traits.colour = 0xFFFFFFFFu;
    texture = UploadTexture(pixels, 16, &traits);
    return texture;
}

// A 64 x 64 picture clear but for two translucent blobs at the top left and right, known by the
// traits the engine notes at upload: which blocks are opaque and which show anything.
SDL_Texture* TwoBlobs()
{
    static SDL_Texture* texture = nullptr;
    static SDL_Renderer* made_on = nullptr;
    static DeviceTextureTraits traits;
    if (texture && made_on == Engine().GetDevice()) return texture;
    std::vector<uint32_t> pixels(64 * 64, 0x00FFFFFFu);
    for (int y = 8; y < 24; ++y)
        for (int x = 0; x < 64; ++x)
            if ((x >= 4 && x < 20) || (x >= 45 && x < 61)) pixels[size_t(y) * 64 + size_t(x)] = 0xA0F0C030u + uint32_t(x);
    made_on = Engine().GetDevice();
    traits = DeviceTextureTraits();
    FindOpaqueBlocks(traits, pixels.data(), 64, 64);
    FindShownBlocks(traits, pixels.data(), 64, 64);
    texture = UploadTexture(pixels, 64, &traits);
    return texture;
}

// What a frame holds; each case changes one thing of it.
struct Scene {
    float mover_x = 300.0f;               // a small opaque quad
    float mover_y = 450.0f;
    uint32_t mover_colour = 0xFFE02020u;
    float turn = 30.0f;                   // a textured quad turned about the screen centre
    uint32_t glow = 0x80406080u;          // an additive quad over the turned one
    bool extra = false;                   // a translucent quad near the bottom right
    float corner_x = 20.0f;               // a textured quad scaled up, at the top left
    float pair_x = 40.0f;                 // the left one of two quads far apart in one batch
    bool middle = false;                  // a small quad between the batch and the turned texture
    bool fade = false;                    // one texel of the white square over the whole screen
    bool stretched = false;               // parts of texels of the stripes stretched under the mover
    bool near_whole = false;              // the stripes at their own size under the mover, their far
                                          // corner a float's noise short of the last texel
    bool blobs = false;                   // the two blobs at their own size
    float blobs_x = 280.0f;
    float blobs_y = 130.0f;
    uint32_t blobs_colour = 0xFFFFFFFFu;
};

void DrawScene(const Scene& s)
{
    CEngineCore& core = Engine();
    ASSERT_TRUE(core.BeginFrame());
    core.Clear(kSky);
    VERTEX_2DPNT1 v[4];
    core.SetTexture(0, Stripes());
    if (s.stretched) {
        // Texels 1.6 to 14.4 across the screen's width: no scaled copy is made of such a part.
        Quad(v, 0, 380, 800, 520, 0xFFFFFFFFu);
        for (int i = 0; i < 4; ++i) v[i].u = (i & 1) ? 0.9f : 0.1f;
        core.DrawQuads(v, 1, sizeof v[0]);
    }
    if (s.near_whole) {
        // As a sprite's texture coordinates come out of float arithmetic (15.99999 texels).
        Quad(v, 330, 488, 346, 504, 0xFFFFFFFFu);
        for (VERTEX_2DPNT1& corner : v) {
            if (corner.u == 1.0f) corner.u = 0.99999994f;
            if (corner.v == 1.0f) corner.v = 0.99999994f;
        }
        core.DrawQuads(v, 1, sizeof v[0]);
    }
    Quad(v, s.corner_x, 20, s.corner_x + 100, 120, 0xFFFFFFFFu);
    core.DrawQuads(v, 1, sizeof v[0]);
    VERTEX_2DPNT1 pair[8];
    Quad(pair, s.pair_x, 540, s.pair_x + 30, 570, 0xC0FFFFFFu);
    Quad(pair + 4, 720, 540, 750, 570, 0xC0FFFFFFu);
    core.DrawQuads(pair, 2, sizeof pair[0]);
    if (s.middle) {
        core.SetTexture(0, nullptr);
        Quad(v, 600, 80, 630, 110, 0xC020E0E0u);
        core.DrawQuads(v, 1, sizeof v[0]);
        core.SetTexture(0, Stripes());
    }
    core.SetWorldTransform(s.turn, -400.0f, -300.0f);
    Quad(v, 340, 240, 460, 360, 0xFFFFFFFFu);
    core.DrawQuads(v, 1, sizeof v[0]);
    core.SetWorldTransform(0.0f, -400.0f, -300.0f);
    core.SetTexture(0, nullptr);
    Quad(v, 360, 260, 440, 340, s.glow);
    core.DrawQuads(v, 1, sizeof v[0], EBlend::Add);
    Quad(v, s.mover_x, s.mover_y, s.mover_x + 40, s.mover_y + 40, s.mover_colour);
    core.DrawQuads(v, 1, sizeof v[0]);
    if (s.extra) {
        Quad(v, 600, 420, 700, 520, 0x9020C040u);
        core.DrawQuads(v, 1, sizeof v[0]);
    }
    if (s.blobs) {
        core.SetTexture(0, TwoBlobs());
        Quad(v, s.blobs_x, s.blobs_y, s.blobs_x + 64, s.blobs_y + 64, s.blobs_colour);
        core.DrawQuads(v, 1, sizeof v[0]);
        core.SetTexture(0, nullptr);
    }
    if (s.fade) {
        core.SetTexture(0, WhiteSquare());
        Quad(v, 0, 0, 800, 600, 0x80102030u);
        for (VERTEX_2DPNT1& corner : v) {
            corner.u /= 16.0f;
            corner.v /= 16.0f;
        }
        core.DrawQuads(v, 1, sizeof v[0]);
    }
    ASSERT_TRUE(EndFrameTellsPresent(core));
}

zftest::SurfacePtr Screen()
{
    return zftest::ReadBack(Engine().GetDevice(), SDL_Rect {0, 0, 800, 600});
}

int DifferingPixels(const zftest::SurfacePtr& a, const zftest::SurfacePtr& b)
{
    int differing = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            if (zftest::PixelAt(a.get(), x, y) != zftest::PixelAt(b.get(), x, y)) ++differing;
    return differing;
}

TEST(DamagedFrames, APartlyRedrawnFrameShowsWhatTheWholeFrameShows)
{
    struct Case {
        const char* what;
        std::function<void(Scene&)> change;
        bool under_fade = false;          // both frames under a fade of one colour
        bool stretched = false;           // both frames over a stretched picture
        bool near_whole = false;          // both frames over a picture a float's noise short of its size
        bool blobs = false;               // both frames with a mostly clear picture
        bool blobs_over_mover = false;    // it lies over the mover
    } cases[] = {
        {"a quad moved", [](Scene& s) { s.mover_x = 520.0f; }},
        {"a quad moved by a fraction of a pixel", [](Scene& s) { s.mover_x = 300.4f; }},
        {"a quad recoloured", [](Scene& s) { s.mover_colour = 0xFF2020E0u; }},
        {"a turned texture turned further", [](Scene& s) { s.turn = 34.0f; }},
        {"an additive glow brighter", [](Scene& s) { s.glow = 0xC0406080u; }},
        {"a translucent quad added", [](Scene& s) { s.extra = true; }},
        {"a scaled texture moved and a quad moved far from it", [](Scene& s) { s.corner_x = 23.5f; s.mover_x = 700.0f; }},
        {"one quad of a batch moved", [](Scene& s) { s.pair_x = 52.3f; }},
        {"a quad added between others while one moves", [](Scene& s) { s.middle = true; s.mover_x = 310.0f; }},
        {"a fade over the screen", [](Scene& s) { s.fade = true; }},
        {"a quad moved under a fade", [](Scene& s) { s.mover_x = 520.0f; }, true},
        {"a quad moved over a picture stretched from parts of texels", [](Scene& s) { s.mover_x = 520.0f; }, false, true},
        {"a quad moved a little over it", [](Scene& s) { s.mover_x = 303.0f; s.mover_y = 452.0f; }, false, true},
        {"a quad moved away from a picture drawn a float's noise short of its own size",
         [](Scene& s) { s.mover_x = 520.0f; }, false, false, true},
        {"a mostly clear picture moved by a few pixels", [](Scene& s) { s.blobs_x = 289.0f; s.blobs_y = 133.0f; },
         false, false, false, true},
        {"a mostly clear picture moved far", [](Scene& s) { s.blobs_x = 600.0f; s.blobs_y = 400.0f; }, false, false,
         false, true},
        {"a mostly clear picture faded and tinted", [](Scene& s) { s.blobs_colour = 0x80FF8040u; }, false, false,
         false, true},
        {"a quad moved under a mostly clear picture's blobs and its clear middle",
         [](Scene& s) { s.mover_x = 312.0f; s.mover_y = 440.0f; }, false, false, false, true, true},
    };
    Engine().PumpEvents();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene base;
        base.fade = c.under_fade;
        base.stretched = c.stretched;
        base.near_whole = c.near_whole;
        base.blobs = c.blobs;
        if (c.blobs_over_mover) {
            base.blobs_x = 290.0f;
            base.blobs_y = 430.0f;
        }
        Scene next = base;
        c.change(next);
        for (const auto& [from, to] : {std::pair {base, next}, std::pair {next, base}}) {
            Engine().InvalidateFrame();
            DrawScene(from);
            DrawScene(from);
            const uint32_t presents = Engine().GetPresentCount();
            DrawScene(to);
            EXPECT_EQ(Engine().GetPresentCount() - presents, 1u);
            zftest::SurfacePtr partly = Screen();
            Engine().InvalidateFrame();
            DrawScene(to);
            zftest::SurfacePtr whole = Screen();
            ASSERT_TRUE(partly && whole);
            EXPECT_EQ(DifferingPixels(partly, whole), 0);
        }
    }
}

TEST(DamagedFrames, OnlyThePlacesThatChangedAreDrawnAgain)
{
    CEngineCore& core = Engine();
    core.PumpEvents();
    const Scene base;
    core.InvalidateFrame();
    DrawScene(base);
    DrawScene(base);
    // A mark the frames do not draw, far from the quad that moves next.
    SDL_Renderer* renderer = core.GetDevice();
    SDL_SetRenderDrawColor(renderer, 1, 2, 3, 255);
    SDL_Rect mark {780, 10, 4, 4};
    SDL_RenderFillRect(renderer, &mark);
    Scene next = base;
    next.mover_x = 320.0f;
    DrawScene(next);
    zftest::SurfacePtr shot = Screen();
    ASSERT_TRUE(shot);
    EXPECT_EQ(zftest::PixelAt(shot.get(), 781, 11), 0xFF010203u);
    EXPECT_EQ(zftest::PixelAt(shot.get(), 340, 470), base.mover_colour);
    EXPECT_EQ(zftest::PixelAt(shot.get(), 310, 470), kSky);
    // One quad of a batch moved: its old and new places are drawn again, not the batch's whole
    // span (a mark between its quads stays).
    SDL_SetRenderDrawColor(renderer, 1, 2, 3, 255);
    SDL_Rect between {400, 550, 4, 4};
    SDL_RenderFillRect(renderer, &between);
    Scene moved = next;
    moved.pair_x = 50.0f;
    DrawScene(moved);
    shot = Screen();
    ASSERT_TRUE(shot);
    EXPECT_EQ(zftest::PixelAt(shot.get(), 401, 551), 0xFF010203u);
    EXPECT_EQ(zftest::PixelAt(shot.get(), 45, 555), kSky);
    // A frame drawn whole covers the mark.
    core.InvalidateFrame();
    DrawScene(next);
    shot = Screen();
    ASSERT_TRUE(shot);
    EXPECT_EQ(zftest::PixelAt(shot.get(), 781, 11), kSky);
}

// A picture that is clear but in a few places changes the screen only there when it moves or
// fades: the clear pixels between its blobs are not drawn again (a mark there stays), the blobs'
// old and new places are.
TEST(DamagedFrames, AMostlyClearPictureDamagesOnlyWhereItShowsAnything)
{
    CEngineCore& core = Engine();
    core.PumpEvents();
    Scene base;
    base.blobs = true;
    core.InvalidateFrame();
    DrawScene(base);
    DrawScene(base);
    SDL_Renderer* renderer = core.GetDevice();
    const auto mark = [&] {
        // Under the clear middle of the picture where it is and where it goes, below the blobs.
        SDL_SetRenderDrawColor(renderer, 1, 2, 3, 255);
        SDL_Rect clear {314, 176, 4, 4};
        SDL_RenderFillRect(renderer, &clear);
    };
    struct Step {
        const char* what;
        std::function<void(Scene&)> change;
    } steps[] = {
        {"moved", [](Scene& s) { s.blobs_x = 289.0f; s.blobs_y = 133.0f; }},
        {"faded", [](Scene& s) { s.blobs_colour = 0x80FFFFFFu; }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        mark();
        Scene next = base;
        step.change(next);
        DrawScene(next);
        zftest::SurfacePtr shot = Screen();
        ASSERT_TRUE(shot);
        EXPECT_EQ(zftest::PixelAt(shot.get(), 315, 177), 0xFF010203u);
        // The blobs were drawn again where they were and where they are.
        EXPECT_NE(zftest::PixelAt(shot.get(), next.blobs_x + 10, next.blobs_y + 12), kSky);
        EXPECT_EQ(zftest::PixelAt(shot.get(), 285, 139), kSky);
        base = next;
    }
}

// The window's own pixels (the software renderer draws into the window's surface).
uint32_t WindowPixel(int x, int y)
{
    SDL_Surface* surface = SDL_GetWindowSurface(Engine().GetWindow());
    if (!surface || x >= surface->w || y >= surface->h) return 0;
    Uint8 r, g, b;
    SDL_GetRGB(*reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch + x * 4),
               surface->format, &r, &g, &b);
    return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

std::vector<uint32_t> WindowPixels()
{
    std::vector<uint32_t> pixels;
    SDL_Surface* surface = SDL_GetWindowSurface(Engine().GetWindow());
    if (!surface) return pixels;
    for (int y = 0; y < surface->h; ++y)
        for (int x = 0; x < surface->w; ++x) pixels.push_back(WindowPixel(x, y));
    return pixels;
}

// The canvas takes the window's format wherever the software renderer can stretch it into the
// window as it is: every format of 4 bytes a pixel, whatever its bits of colour.
TEST(DamagedFrames, TheCanvasTakesTheWindowsFormatWhenItHoldsAPixelInFourBytes)
{
    struct Case {
        Uint32 window;
        bool software;
        Uint32 canvas;
    } cases[] = {
        {SDL_PIXELFORMAT_RGB888, true, SDL_PIXELFORMAT_RGB888},        // an X window of depth 24
        {SDL_PIXELFORMAT_ARGB8888, true, SDL_PIXELFORMAT_ARGB8888},
        {SDL_PIXELFORMAT_BGR888, true, SDL_PIXELFORMAT_BGR888},
        {SDL_PIXELFORMAT_RGB24, true, SDL_PIXELFORMAT_ARGB8888},       // 3 bytes a pixel
        {SDL_PIXELFORMAT_RGB565, true, SDL_PIXELFORMAT_ARGB8888},
        {SDL_PIXELFORMAT_INDEX8, true, SDL_PIXELFORMAT_ARGB8888},
        {SDL_PIXELFORMAT_YUY2, true, SDL_PIXELFORMAT_ARGB8888},
        {SDL_PIXELFORMAT_UNKNOWN, true, SDL_PIXELFORMAT_ARGB8888},
        {SDL_PIXELFORMAT_RGB888, false, SDL_PIXELFORMAT_ARGB8888},     // an accelerated renderer
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanvasFormat(c.window, c.software), c.canvas) << SDL_GetPixelFormatName(c.window) << " " << c.software;
}

TEST(DamagedFrames, OnlyTheChangedPlacesAreCopiedToTheWindowAndItShowsTheWholeFrame)
{
    CEngineCore& core = Engine();
    SDL_Window* window = core.GetWindow();
    // Every size, whatever its scale: only what changed is copied, each pixel as the whole copy
    // gives it (at 2560 x 1440 the renderer's own copy is a pixel narrower than the letterbox).
    struct Case {
        int w, h;
    } cases[] = {{800, 600},   {1000, 600},  {1024, 768},  {1366, 768},  {1600, 1200}, {1280, 1024},
                 {1920, 1080}, {2560, 1440}, {3840, 2160}, {2560, 1600}, {3440, 1440}, {801, 601}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        SDL_SetWindowSize(window, c.w, c.h);
        core.PumpEvents();
        const Scene base;
        DrawScene(base);
        DrawScene(base);
        // A mark in the window far from what changes next stays while only the change is copied.
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(surface->w, c.w);
        const int top = (c.h - std::min(c.h, c.w * 3 / 4)) / 2;      // below a letterbox bar
        SDL_Rect mark {c.w / 2, top + 4, 4, 4};
        SDL_FillRect(surface, &mark, SDL_MapRGB(surface->format, 1, 2, 3));
        Scene next = base;
        next.mover_x = 320.0f;
        next.turn = 33.0f;
        DrawScene(next);
        EXPECT_EQ(WindowPixel(c.w / 2 + 1, top + 5), 0xFF010203u) << "only what changed is copied";
        // The frame copied in part and the same frame copied whole.
        core.InvalidateFrame();
        DrawScene(base);
        DrawScene(next);
        const std::vector<uint32_t> partly = WindowPixels();
        core.InvalidateFrame();
        DrawScene(next);
        const std::vector<uint32_t> whole = WindowPixels();
        ASSERT_EQ(partly.size(), whole.size());
        size_t differing = 0, first = 0, last = 0;
        for (size_t i = 0; i < whole.size(); ++i)
            if (partly[i] != whole[i]) {
                if (!differing++) first = i;
                last = i;
            }
        EXPECT_EQ(differing, 0u) << "from " << first % size_t(c.w) << "," << first / size_t(c.w) << " to "
                                 << last % size_t(c.w) << "," << last / size_t(c.w);
    }
    SDL_SetWindowSize(window, 800, 600);
    core.PumpEvents();
    core.InvalidateFrame();
    DrawScene(Scene {});
}

// Many small changes far apart (particles of an effect) are drawn again in a few rectangles that
// do not overlap (a translucent pixel drawn twice would be blended twice) and hold every change.
TEST(DamagedFrames, ManyChangesFarApartAreJoinedIntoAFewRectanglesThatHoldThemAll)
{
    const auto record = [](float shift) {
        FrameRecord frame;
        std::vector<SDL_Vertex> v;
        for (int i = 0; i < 60; ++i) {
            const float x = float(i % 10) * 78.0f + (i % 2 ? shift : 0.0f), y = float(i / 10) * 95.0f + 10.0f;
            for (const auto& [cx, cy] : {std::pair {x, y}, {x + 12, y}, {x, y + 12}, {x + 12, y + 12}}) {
                SDL_Vertex corner {};
                corner.position = {cx, cy};
                corner.color = {255, 255, 255, 128};
                v.push_back(corner);
            }
        }
        FrameCall clear;
        clear.kind = FrameCall::kClear;
        frame.Add(clear, nullptr, 0);
        FrameCall quads;
        quads.blend = SDL_BLENDMODE_BLEND;
        frame.Add(quads, v.data(), v.size());
        return frame;
    };
    const FrameRecord shown = record(0.0f), now = record(3.0f);
    std::vector<SDL_Rect> damage;
    ASSERT_TRUE(FindDamage(shown, now, 800, 600, damage));
    EXPECT_LE(damage.size(), 8u);
    for (size_t i = 0; i < damage.size(); ++i)
        for (size_t j = i + 1; j < damage.size(); ++j) EXPECT_FALSE(SDL_HasIntersection(&damage[i], &damage[j]));
    for (int i = 1; i < 60; i += 2) {
        const int x = (i % 10) * 78, y = (i / 10) * 95 + 10;
        const SDL_Rect moved {x, y, 12 + 3, 12};
        const bool held = std::any_of(damage.begin(), damage.end(), [&](const SDL_Rect& r) {
            SDL_Rect in;
            return SDL_IntersectRect(&r, &moved, &in) && SDL_RectEquals(&in, &moved);
        });
        EXPECT_TRUE(held) << "quad " << i;
    }
    // The unchanged quads in between are mostly left alone.
    double area = 0.0;
    for (const SDL_Rect& r : damage) area += double(r.w) * r.h;
    EXPECT_LT(area, 0.5 * 800 * 600);
}

// The frame drawn whole again, as a screenshot draws it, without touching what is shown.
zftest::SurfacePtr WholeFrame()
{
    zftest::TempDir dir;
    if (!Engine().SaveScreenshot(dir.path() + "/")) return nullptr;
    const std::string tga = zftest::ReadTextFile(dir / "00000000.tga");
    if (tga.size() != 18u + 800u * 600u * 4u) return nullptr;
    zftest::SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, 800, 600, 32, SDL_PIXELFORMAT_ARGB8888));
    for (int y = 0; y < 600; ++y)
        std::memcpy(static_cast<uint8_t*>(s->pixels) + size_t(y) * s->pitch, tga.data() + 18 + size_t(599 - y) * 800 * 4, 800 * 4);
    return s;
}

int DifferingColours(const SDL_Surface* a, const SDL_Surface* b)
{
    int n = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) n += (zftest::PixelAt(a, x, y) & 0xFFFFFFu) != (zftest::PixelAt(b, x, y) & 0xFFFFFFu);
    return n;
}

// A place drawn again frame after frame keeps the draws below its change composed; a change of
// those draws there makes them be composed anew, also where it is not drawn with what moves.
TEST(DamagedFrames, TheStillLayersUnderAPlaceDrawnAgainAreKeptUntilTheyChange)
{
    CEngineCore& core = Engine();
    core.PumpEvents();
    Scene s;
    s.mover_x = 50.0f;
    s.mover_y = 50.0f;      // over the scaled texture at the top left, the second draw
    core.InvalidateFrame();
    DrawScene(s);
    DrawScene(s);
    EXPECT_EQ(core.GetStillTileCount(), 0u);
    struct Step {
        const char* what;
        std::function<void(Scene&)> change;
        size_t tiles;
    } steps[] = {
        {"the quad moves: a place drawn again once keeps nothing", [](Scene& s) { s.mover_x = 54.0f; }, 0},
        {"it moves on the next frame: what lies under it is kept", [](Scene& s) { s.mover_x = 57.0f; }, 1},
        {"it moves within the kept place", [](Scene& s) { s.mover_x = 59.0f; }, 1},
        {"the texture under it moves: the place is forgotten", [](Scene& s) { s.corner_x = 24.0f; }, 0},
        {"the quad moves again", [](Scene& s) { s.mover_x = 60.0f; }, 0},
        {"and again", [](Scene& s) { s.mover_x = 61.0f; }, 1},
        {"something far from it changes", [](Scene& s) { s.pair_x = 60.0f; }, 1},
        {"the quad moves once more", [](Scene& s) { s.mover_x = 62.0f; }, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(s);
        const uint32_t presents = core.GetPresentCount();
        DrawScene(s);
        EXPECT_EQ(core.GetPresentCount() - presents, 1u);
        EXPECT_EQ(core.GetStillTileCount(), step.tiles);
        zftest::SurfacePtr partly = Screen();
        zftest::SurfacePtr whole = WholeFrame();
        ASSERT_TRUE(partly && whole);
        EXPECT_EQ(DifferingColours(partly.get(), whole.get()), 0);
    }
}

// A kept place holds the frame's first draws by their places in the frame: a draw added below
// them elsewhere moves the rest up, and the place is composed anew rather than taken for the
// draws now at those places (the glow under the quad would be drawn twice).
TEST(DamagedFrames, AKeptPlaceIsForgottenWhenADrawIsAddedBelowItElsewhere)
{
    CEngineCore& core = Engine();
    core.PumpEvents();
    Scene s;
    s.mover_x = 380.0f;
    s.mover_y = 290.0f;     // over the turned texture and its additive glow
    core.InvalidateFrame();
    DrawScene(s);
    DrawScene(s);
    for (const float x : {382.0f, 384.0f, 386.0f}) {
        s.mover_x = x;
        DrawScene(s);
    }
    ASSERT_EQ(core.GetStillTileCount(), 1u);
    struct Step {
        const char* what;
        std::function<void(Scene&)> change;
    } steps[] = {
        {"a quad added far below while the quad moves", [](Scene& s) { s.middle = true; s.mover_x = 388.0f; }},
        {"the quad moves on", [](Scene& s) { s.mover_x = 390.0f; }},
        {"and on, over a place kept anew", [](Scene& s) { s.mover_x = 392.0f; }},
        {"the added quad goes while the quad moves", [](Scene& s) { s.middle = false; s.mover_x = 394.0f; }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(s);
        DrawScene(s);
        zftest::SurfacePtr partly = Screen();
        zftest::SurfacePtr whole = WholeFrame();
        ASSERT_TRUE(partly && whole);
        EXPECT_EQ(DifferingColours(partly.get(), whole.get()), 0);
    }
}

// A texture dropped in the middle of a frame (a picture's tinted copy made anew, a texture
// released) is drawn where the frame drew it before it went: the frame's draws held back so far
// are sent first, and the frame is drawn and shown whole.
TEST(DamagedFrames, ATextureDroppedDuringAFrameIsDrawnWhereTheFrameDrewItBefore)
{
    CEngineCore& core = Engine();
    core.PumpEvents();
    const auto upload = [](uint32_t colour) { return UploadTexture(std::vector<uint32_t>(256, colour), 16, nullptr); };
    SDL_Texture* red = upload(0xFFE02020u);
    ASSERT_NE(red, nullptr);
    const auto frame = [&](float x, bool drop) {
        ASSERT_TRUE(core.BeginFrame());
        core.Clear(kSky);
        VERTEX_2DPNT1 v[4];
        core.SetTexture(0, red);
        Quad(v, x, 100, x + 100, 200, 0xFFFFFFFFu);
        core.DrawQuads(v, 1, sizeof v[0]);
        if (drop) {
            core.InvalidateFrame();
            SDL_DestroyTexture(red);
            red = upload(0xFF20E020u);      // may take the dropped one's address
            core.SetTexture(0, red);
            Quad(v, 500, 400, 600, 500, 0xFFFFFFFFu);
            core.DrawQuads(v, 1, sizeof v[0]);
        }
        ASSERT_TRUE(EndFrameTellsPresent(core));
    };
    core.InvalidateFrame();
    frame(100, false);
    frame(100, false);
    const uint32_t presents = core.GetPresentCount();
    frame(300, true);
    EXPECT_EQ(core.GetPresentCount() - presents, 1u);
    zftest::SurfacePtr shown = Screen();
    ASSERT_TRUE(shown);
    EXPECT_EQ(zftest::PixelAt(shown.get(), 350, 150) & 0xFFFFFFu, 0xE02020u) << "the picture before it went";
    EXPECT_EQ(zftest::PixelAt(shown.get(), 150, 150) & 0xFFFFFFu, kSky & 0xFFFFFFu) << "where it was on the last frame";
    EXPECT_EQ(zftest::PixelAt(shown.get(), 550, 450) & 0xFFFFFFu, 0x20E020u) << "the new picture";
    SDL_DestroyTexture(red);
    core.InvalidateFrame();
}

// The redraw knows a picture by its texture's address: a texture whose pixels were put in once is
// never given others. Trying it fails loudly, and the texture keeps the pixels it was drawn with.
TEST(DamagedFrames, ATextureIsNeverUpdatedInPlace)
{
    SDL_Renderer* device = Engine().GetDevice();
    ASSERT_NE(device, nullptr);
    DeviceTextureTraits traits;
    const std::vector<uint32_t> red(256, 0xFFE02020u), green(256, 0xFF20E020u);
    SDL_Texture* texture = UploadPicture(device, "red.png", 16, 16, red.data(), traits);
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(traits.uniform);
    EXPECT_EQ(SDL_GetTextureUserData(texture), &traits);
    EXPECT_THROW(FillPicture(texture, "red.png", 16, green.data()), std::logic_error);
    SDL_Texture* target = SDL_GetRenderTarget(device);
    SDL_Texture* check = SDL_CreateTexture(device, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 16, 16);
    ASSERT_EQ(SDL_SetRenderTarget(device, check), 0);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(device, texture, nullptr, nullptr);
    uint32_t pixel = 0;
    const SDL_Rect one {8, 8, 1, 1};
    SDL_RenderReadPixels(device, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
    SDL_SetRenderTarget(device, target);
    EXPECT_EQ(pixel, 0xFFE02020u);
    SDL_DestroyTexture(check);
    SDL_DestroyTexture(texture);
    Engine().InvalidateFrame();
}

// An opaque picture over a whole place hides what lies below it there: drawn again, the place
// starts from it, and shows what the whole frame shows.
TEST(DamagedFrames, APlaceUnderAnOpaquePictureStartsFromIt)
{
    CEngineCore& core = Engine();
    core.PumpEvents();
    static DeviceTextureTraits opaque_traits;
    opaque_traits.opaque = true;
    std::vector<uint32_t> pixels(64 * 64);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    SDL_Texture* opaque = UploadTexture(pixels, 64, &opaque_traits);
    ASSERT_NE(opaque, nullptr);
    const auto frame = [&](float under_x, float over_x, uint32_t over_colour) {
        ASSERT_TRUE(core.BeginFrame());
        core.Clear(kSky);
        VERTEX_2DPNT1 v[4];
        core.SetTexture(0, Stripes());
        Quad(v, under_x, 200, under_x + 60, 260, 0xFFFFFFFFu);    // below the opaque picture
        core.DrawQuads(v, 1, sizeof v[0]);
        core.SetTexture(0, opaque);
        Quad(v, 100, 100, 400, 400, 0xFFFFFFFFu);                  // scaled 64 -> 300, no blending
        core.DrawQuads(v, 1, sizeof v[0]);
        core.SetTexture(0, nullptr);
        Quad(v, over_x, 250, over_x + 30, 280, over_colour);       // translucent, above it
        core.DrawQuads(v, 1, sizeof v[0]);
        ASSERT_TRUE(EndFrameTellsPresent(core));
    };
    core.InvalidateFrame();
    frame(150, 200, 0x80E02020u);
    frame(150, 200, 0x80E02020u);
    struct Step { float under_x, over_x; uint32_t over_colour; } steps[] = {
        {150, 210, 0x80E02020u}, {150, 212, 0x8020E020u}, {180, 212, 0x8020E020u}, {180, 380, 0x8020E020u}};
    for (const Step& s : steps) {
        frame(s.under_x, s.over_x, s.over_colour);
        zftest::SurfacePtr partly = Screen();
        zftest::SurfacePtr whole = WholeFrame();
        ASSERT_TRUE(partly && whole);
        EXPECT_EQ(DifferingColours(partly.get(), whole.get()), 0) << s.under_x << " " << s.over_x;
    }
    SDL_DestroyTexture(opaque);
    core.InvalidateFrame();
}

// Drawn in part under a picture's opaque inside, the screen shows what drawing it whole shows, and
// a change wholly under the inside draws nothing again there.
TEST(OpaqueCovers, AFrameChangedUnderAnOpaqueInsideShowsWhatTheWholeFrameShows)
{
    CEngineCore& core = Engine();
    core.PumpEvents();
    static DeviceTextureTraits traits;
    std::vector<uint32_t> pixels(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool edge = x < 6 || y < 6 || x >= 58 || y >= 58;
            pixels[size_t(y) * 64 + x] = (edge ? 0x70000000u : 0xFF000000u) | uint32_t(x * 3) << 16 | uint32_t(y * 3) << 8 | 0x50u;
        }
    traits = DeviceTextureTraits();
    FindOpaqueBlocks(traits, pixels.data(), 64, 64);
    SDL_Texture* framed = UploadTexture(pixels, 64, &traits);
    ASSERT_NE(framed, nullptr);
    const auto frame = [&](float under_x) {
        ASSERT_TRUE(core.BeginFrame());
        core.Clear(kSky);
        VERTEX_2DPNT1 v[4];
        core.SetTexture(0, Stripes());
        Quad(v, under_x, 200, under_x + 60, 260, 0xFFFFFFFFu);    // under the framed picture
        core.DrawQuads(v, 1, sizeof v[0]);
        core.SetTexture(0, framed);
        Quad(v, 100, 100, 420, 420, 0xFFFFFFFFu);                  // scaled 64 -> 320, blended
        core.DrawQuads(v, 1, sizeof v[0]);
        ASSERT_TRUE(EndFrameTellsPresent(core));
    };
    core.InvalidateFrame();
    frame(200);
    frame(200);
    // Wholly under the inside: a mark the frames do not draw stays.
    SDL_SetRenderDrawColor(core.GetDevice(), 1, 2, 3, 255);
    const SDL_Rect mark {230, 220, 4, 4};
    SDL_RenderFillRect(core.GetDevice(), &mark);
    frame(210);
    zftest::SurfacePtr shot = Screen();
    ASSERT_TRUE(shot);
    EXPECT_EQ(zftest::PixelAt(shot.get(), 231, 221), 0xFF010203u);
    // Out under the translucent border and beyond it, then back: each frame as the whole one.
    core.InvalidateFrame();
    frame(210);
    for (const float x : {90.0f, 60.0f, 380.5f, 210.0f}) {
        SCOPED_TRACE(x);
        frame(x);
        zftest::SurfacePtr partly = Screen();
        zftest::SurfacePtr whole = WholeFrame();
        ASSERT_TRUE(partly && whole);
        EXPECT_EQ(DifferingColours(partly.get(), whole.get()), 0);
    }
    SDL_DestroyTexture(framed);
    core.InvalidateFrame();
}

} // namespace
