// In software, a picture drawn at another size than its own is scaled once into a copy of that size
// and then copied: the frame shows what SDL's own scaled draw shows, and a still screen makes no
// texture.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "core_test_util.h"
#include "support/pixel_compare.h"

using namespace coretest;

namespace {

constexpr uint32_t kBack = 0xFF30507Au;

// A 16 x 16 texture of colour steps with a translucent border, filtered linearly.
SDL_Texture* Steps(SDL_Renderer* renderer)
{
    std::vector<uint32_t> pixels(256);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool border = x == 0 || y == 0 || x == 15 || y == 15;
            pixels[y * 16 + x] = (border ? 0x60000000u : 0xFF000000u) | uint32_t(x * 16) << 16 | uint32_t(y * 16) << 8 | 0x40u;
        }
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 16, 16);
    SDL_UpdateTexture(texture, nullptr, pixels.data(), 16 * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    return texture;
}

// The pictures of the frame: a part of the texture stretched, the whole texture squeezed and tinted,
// one drawn at its own size, one at fractional places (scaled to the whole pixels SDL fills for
// it), and a small quad that moves.
struct ScaledPicture {
    float l, t, r, b;       // screen pixels
    float u0, v0, u1, v1;   // texture coordinates
    uint32_t colour;
};
const ScaledPicture kScaledPictures[] = {
    {100, 100, 300, 220, 0.25f, 0.25f, 0.75f, 1.0f, 0xFFFFFFFFu},
    {400, 80, 410, 90, 0.0f, 0.0f, 1.0f, 1.0f, 0xC0FFA040u},
    {500, 300, 516, 316, 0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFFFFu},
    {600.5f, 400.25f, 700.5f, 470.75f, 0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFFFFu},
};

void DrawFrame(SDL_Texture* texture, float mover_x)
{
    CEngineCore& core = Engine();
    ASSERT_TRUE(core.BeginFrame());
    core.Clear(kBack);
    core.SetTexture(0, texture);
    std::vector<VERTEX_2DPNT1> v;
    for (const ScaledPicture& p : kScaledPictures) {
        v.push_back({p.l - 0.5f, p.t - 0.5f, 0, p.colour, p.u0, p.v0});
        v.push_back({p.r - 0.5f, p.t - 0.5f, 0, p.colour, p.u1, p.v0});
        v.push_back({p.l - 0.5f, p.b - 0.5f, 0, p.colour, p.u0, p.v1});
        v.push_back({p.r - 0.5f, p.b - 0.5f, 0, p.colour, p.u1, p.v1});
    }
    core.DrawQuads(v.data(), unsigned(v.size() / 4), sizeof v[0]);
    core.SetTexture(0, nullptr);
    VERTEX_2DPNT1 q[4];
    Quad(q, mover_x, 150, mover_x + 20, 170, 0xFFE02020u);
    core.DrawQuads(q, 1, sizeof q[0]);
    ASSERT_TRUE(EndFrameTellsPresent(core));
}

// The same pictures drawn by SDL itself into a texture of the screen's size.
zftest::SurfacePtr DrawnBySdl(SDL_Texture* texture, float mover_x)
{
    SDL_Renderer* renderer = Engine().GetDevice();
    // In the canvas's format: the renderer blends into each format in its own way.
    SDL_Texture* shown = SDL_GetRenderTarget(renderer);
    Uint32 format = SDL_PIXELFORMAT_ARGB8888;
    if (shown) SDL_QueryTexture(shown, &format, nullptr, nullptr, nullptr);
    SDL_Texture* target = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_TARGET, 800, 600);
    SDL_SetRenderTarget(renderer, target);
    SDL_SetRenderDrawColor(renderer, 0x30, 0x50, 0x7A, 0xFF);
    SDL_RenderClear(renderer);
    const int indices[6] = {0, 1, 3, 0, 3, 2};
    for (const ScaledPicture& p : kScaledPictures) {
        const SDL_Color c {Uint8(p.colour >> 16), Uint8(p.colour >> 8), Uint8(p.colour), Uint8(p.colour >> 24)};
        const SDL_Vertex v[4] = {{{p.l, p.t}, c, {p.u0, p.v0}}, {{p.r, p.t}, c, {p.u1, p.v0}},
                                 {{p.l, p.b}, c, {p.u0, p.v1}}, {{p.r, p.b}, c, {p.u1, p.v1}}};
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_RenderGeometry(renderer, texture, v, 4, indices, 6);
    }
    SDL_SetRenderDrawColor(renderer, 0xE0, 0x20, 0x20, 0xFF);
    const SDL_FRect mover {mover_x, 150, 20, 20};
    SDL_RenderFillRectF(renderer, &mover);
    zftest::SurfacePtr shot = zftest::ReadBack(renderer, SDL_Rect {0, 0, 800, 600});
    SDL_SetRenderTarget(renderer, shown);
    SDL_DestroyTexture(target);
    return shot;
}

int Differing(const SDL_Surface* a, const SDL_Surface* b)
{
    int n = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) n += zftest::PixelAt(a, x, y) != zftest::PixelAt(b, x, y);
    return n;
}

TEST(ScaledCopies, AScaledPictureShowsWhatSdlDrawsAndIsScaledOnce)
{
    CEngineCore& core = Engine();
    core.PumpEvents();
    SDL_Texture* texture = Steps(core.GetDevice());
    ASSERT_NE(texture, nullptr);
    core.InvalidateFrame();
    DrawFrame(texture, 20.0f);
    // The stretched part, the squeezed whole and the one at fractional places; the one at its own
    // size is drawn as it is.
    EXPECT_EQ(core.GetScaledCopyCount(), 3u);
    zftest::SurfacePtr shot = zftest::ReadBack(core.GetDevice(), SDL_Rect {0, 0, 800, 600});
    zftest::SurfacePtr reference = DrawnBySdl(texture, 20.0f);
    ASSERT_TRUE(shot && reference);
    EXPECT_EQ(Differing(shot.get(), reference.get()), 0);

    // Drawn again in part (the small quad moves over the stretched picture), and again whole.
    for (const float x : {150.0f, 180.5f, 20.0f}) {
        SCOPED_TRACE(x);
        DrawFrame(texture, x);
        shot = zftest::ReadBack(core.GetDevice(), SDL_Rect {0, 0, 800, 600});
        reference = DrawnBySdl(texture, x);
        ASSERT_TRUE(shot && reference);
        EXPECT_EQ(Differing(shot.get(), reference.get()), 0);
    }
    EXPECT_EQ(core.GetScaledCopyCount(), 3u) << "the copies are made once";
    // A texture made or dropped may take a source's address: the copies go.
    SDL_DestroyTexture(texture);
    core.InvalidateFrame();
    EXPECT_EQ(core.GetScaledCopyCount(), 0u);
}

} // namespace
