// A frame that differs from the shown one in a few places is drawn again only there, and shows
// exactly what drawing it whole shows: moved, recoloured, added and removed draws, turned and
// filtered textures, translucent and additive blending.
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <string>
#include <vector>

#include "core_test_util.h"
#include "support/pixel_compare.h"

using namespace coretest;

namespace {

constexpr uint32_t kSky = 0xFF3C6490u;

// A 16 x 16 texture of stripes with a translucent column, filtered linearly.
SDL_Texture* Stripes()
{
    static SDL_Texture* texture = nullptr;
    static SDL_Renderer* made_on = nullptr;
    if (texture && made_on == Engine().GetDevice()) return texture;
    std::vector<uint32_t> pixels(256);
    for (int i = 0; i < 256; ++i) pixels[i] = (i % 16 == 3) ? 0x80F0F0F0u : ((i / 16) % 2 ? 0xFF40A0E0u : 0xFFF0E010u);
    made_on = Engine().GetDevice();
    texture = SDL_CreateTexture(made_on, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 16, 16);
    SDL_UpdateTexture(texture, nullptr, pixels.data(), 16 * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    return texture;
}

// What a frame holds; each case changes one thing of it.
struct Scene {
    float mover_x = 300.0f;               // a small opaque quad
    uint32_t mover_colour = 0xFFE02020u;
    float turn = 30.0f;                   // a textured quad turned about the screen centre
    uint32_t glow = 0x80406080u;          // an additive quad over the turned one
    bool extra = false;                   // a translucent quad near the bottom right
    float corner_x = 20.0f;               // a textured quad scaled up, at the top left
};

void DrawScene(const Scene& s)
{
    CEngineCore& core = Engine();
    ASSERT_TRUE(core.BeginFrame());
    core.Clear(kSky);
    VERTEX_2DPNT1 v[4];
    core.SetTexture(0, Stripes());
    Quad(v, s.corner_x, 20, s.corner_x + 100, 120, 0xFFFFFFFFu);
    core.DrawQuads(v, 1, sizeof v[0]);
    core.SetWorldTransform(s.turn, -400.0f, -300.0f);
    Quad(v, 340, 240, 460, 360, 0xFFFFFFFFu);
    core.DrawQuads(v, 1, sizeof v[0]);
    core.SetWorldTransform(0.0f, -400.0f, -300.0f);
    core.SetTexture(0, nullptr);
    Quad(v, 360, 260, 440, 340, s.glow);
    core.DrawQuads(v, 1, sizeof v[0], EBlend::Add);
    Quad(v, s.mover_x, 450, s.mover_x + 40, 490, s.mover_colour);
    core.DrawQuads(v, 1, sizeof v[0]);
    if (s.extra) {
        Quad(v, 600, 420, 700, 520, 0x9020C040u);
        core.DrawQuads(v, 1, sizeof v[0]);
    }
    ASSERT_TRUE(core.EndFrame());
}

zftest::SurfacePtr Screen()
{
    return zftest::ReadBack(Engine().GetDevice(), SDL_Rect {0, 0, 800, 600});
}

TEST(DamagedFrames, APartlyRedrawnFrameShowsWhatTheWholeFrameShows)
{
    const Scene base;
    struct Case {
        const char* what;
        std::function<void(Scene&)> change;
    } cases[] = {
        {"a quad moved", [](Scene& s) { s.mover_x = 520.0f; }},
        {"a quad moved by a fraction of a pixel", [](Scene& s) { s.mover_x = 300.4f; }},
        {"a quad recoloured", [](Scene& s) { s.mover_colour = 0xFF2020E0u; }},
        {"a turned texture turned further", [](Scene& s) { s.turn = 34.0f; }},
        {"an additive glow brighter", [](Scene& s) { s.glow = 0xC0406080u; }},
        {"a translucent quad added", [](Scene& s) { s.extra = true; }},
        {"a scaled texture moved and a quad moved far from it", [](Scene& s) { s.corner_x = 23.5f; s.mover_x = 700.0f; }},
    };
    Engine().PumpEvents();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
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
            int differing = 0;
            for (int y = 0; y < 600; ++y)
                for (int x = 0; x < 800; ++x)
                    if (zftest::PixelAt(partly.get(), x, y) != zftest::PixelAt(whole.get(), x, y)) ++differing;
            EXPECT_EQ(differing, 0);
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
    // A frame drawn whole covers the mark.
    core.InvalidateFrame();
    DrawScene(next);
    shot = Screen();
    ASSERT_TRUE(shot);
    EXPECT_EQ(zftest::PixelAt(shot.get(), 781, 11), kSky);
}

} // namespace
