#include "still_picture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The animated floor's sprites: 24 of 50 x 50 logical pixels (60,000 in all), a soft disc each.
constexpr int kSprites = 24;
constexpr int kSpriteSize = 50;

SDL_Texture* MakeSprite(SDL_Renderer* renderer)
{
    std::vector<Uint32> pixels(size_t(kSpriteSize) * kSpriteSize);
    for (int y = 0; y < kSpriteSize; ++y)
        for (int x = 0; x < kSpriteSize; ++x) {
            const float dx = float(x) - 24.5f, dy = float(y) - 24.5f;
            const float d = std::sqrt(dx * dx + dy * dy) / 25.0f;
            const Uint32 a = d >= 1.0f ? 0u : Uint32(255.0f * (1.0f - d));
            pixels[size_t(y) * kSpriteSize + size_t(x)] = a << 24 | 0xE0u << 16 | Uint32(80 + x * 3) << 8 | Uint32(60 + y * 3);
        }
    SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kSpriteSize, kSpriteSize);
    if (t) {
        SDL_UpdateTexture(t, nullptr, pixels.data(), kSpriteSize * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    }
    return t;
}

} // namespace

int RunStillPicture(const char* picture, bool windowed, bool every_frame, bool animated)
{
    every_frame = every_frame || animated;
    // As the game shows its frames: the software renderer, linear scaling, an 800 x 600 logical size.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "still picture: %s\n", SDL_GetError());
        return 1;
    }
    const Uint32 flags = SDL_WINDOW_RESIZABLE | (windowed ? 0u : Uint32(SDL_WINDOW_FULLSCREEN_DESKTOP));
    // Full screen, the window is made the display's size, as the game makes its own: without a
    // window manager (a virtual display) nothing else would grow it from 800 x 600.
    SDL_Rect place {SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 800, 600};
    if (!windowed && SDL_GetDisplayBounds(0, &place) != 0)
        place = SDL_Rect {SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 800, 600};
    SDL_Window* window = SDL_CreateWindow("still", place.x, place.y, place.w, place.h, flags);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    // The picture in the window's own format (when it holds a pixel in 4 bytes), copied without
    // blending, as the game's canvas is: its stretch into the window converts nothing.
    SDL_Surface* loaded = renderer ? IMG_Load(picture) : nullptr;
    const Uint32 window_format = window ? SDL_GetWindowPixelFormat(window) : Uint32(SDL_PIXELFORMAT_UNKNOWN);
    const Uint32 format = SDL_BYTESPERPIXEL(window_format) == 4 && !SDL_ISPIXELFORMAT_INDEXED(window_format) &&
                                  !SDL_ISPIXELFORMAT_FOURCC(window_format)
                              ? window_format
                              : Uint32(SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* converted = loaded ? SDL_ConvertSurfaceFormat(loaded, format, 0) : nullptr;
    SDL_Texture* texture =
        converted ? SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STATIC, converted->w, converted->h) : nullptr;
    if (texture && SDL_UpdateTexture(texture, nullptr, converted->pixels, converted->pitch) != 0) {
        SDL_DestroyTexture(texture);
        texture = nullptr;
    }
    SDL_FreeSurface(converted);
    SDL_FreeSurface(loaded);
    if (texture) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    if (!texture) {
        std::fprintf(stderr, "still picture: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_RenderSetLogicalSize(renderer, 800, 600);
    // Animated: the frame is drawn whole into an 800 x 600 canvas (the still background, then the
    // sprites at new places each frame) and the canvas scaled to the window, as the game draws.
    SDL_Texture* canvas = animated ? SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_TARGET, 800, 600) : nullptr;
    SDL_Texture* sprite = animated ? MakeSprite(renderer) : nullptr;
    if (animated && (!canvas || !sprite)) {
        std::fprintf(stderr, "still picture: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    if (canvas) SDL_SetTextureBlendMode(canvas, SDL_BLENDMODE_NONE);
    bool dirty = true;
    bool cleared = false;
    unsigned frame = 0;
    // Frames start every 16 ms, as the game's loop starts them, whatever a frame took.
    Uint32 next = SDL_GetTicks();
    for (bool running = true; running;) {
        if (dirty || every_frame) {
            // The letterbox bars are cleared once: the software renderer's window keeps its pixels.
            if (dirty || !cleared) SDL_RenderClear(renderer);
            cleared = true;
            if (canvas) {
                SDL_SetRenderTarget(renderer, canvas);
                SDL_RenderCopy(renderer, texture, nullptr, nullptr);
                for (int i = 0; i < kSprites; ++i) {
                    const float t = float(frame) * 0.02f + float(i) * 0.9f;
                    const SDL_Rect at {int(375.0f + 300.0f * std::cos(t * 1.3f)), int(275.0f + 220.0f * std::sin(t)),
                                       kSpriteSize, kSpriteSize};
                    SDL_RenderCopy(renderer, sprite, nullptr, &at);
                }
                SDL_SetRenderTarget(renderer, nullptr);
                SDL_RenderCopy(renderer, canvas, nullptr, nullptr);
            } else {
                SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            }
            SDL_RenderPresent(renderer);
            ++frame;
            dirty = false;
        }
        SDL_Event event;
        if (every_frame) {
            next += 16;
            for (;;) {
                const Uint32 now = SDL_GetTicks();
                const int left = int(next - now);
                if (left <= 0) {
                    if (left < -16) next = now;   // a stall: no burst of frames to catch up
                    break;
                }
                if (!SDL_WaitEventTimeout(&event, left)) continue;
                if (event.type == SDL_QUIT) running = false;
                if (event.type == SDL_WINDOWEVENT) dirty = true;
            }
            continue;
        }
        if (!SDL_WaitEventTimeout(&event, 100)) continue;
        if (event.type == SDL_QUIT) running = false;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) dirty = true;
    }
    if (sprite) SDL_DestroyTexture(sprite);
    if (canvas) SDL_DestroyTexture(canvas);
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
