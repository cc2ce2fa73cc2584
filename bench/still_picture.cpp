#include "still_picture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>

int RunStillPicture(const char* picture, bool windowed, bool every_frame)
{
    // As the game shows its frames: the software renderer, linear scaling, an 800 x 600 logical size.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "still picture: %s\n", SDL_GetError());
        return 1;
    }
    const Uint32 flags = SDL_WINDOW_RESIZABLE | (windowed ? 0u : Uint32(SDL_WINDOW_FULLSCREEN_DESKTOP));
    SDL_Window* window = SDL_CreateWindow("still", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 800, 600, flags);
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
    bool dirty = true;
    bool cleared = false;
    for (bool running = true; running;) {
        if (dirty || every_frame) {
            // The letterbox bars are cleared once: the software renderer's window keeps its pixels.
            if (dirty || !cleared) SDL_RenderClear(renderer);
            cleared = true;
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
            dirty = false;
        }
        SDL_Event event;
        if (every_frame) {
            while (SDL_PollEvent(&event)) {
                if (event.type == SDL_QUIT) running = false;
                if (event.type == SDL_WINDOWEVENT) dirty = true;
            }
            SDL_Delay(16);
            continue;
        }
        if (!SDL_WaitEventTimeout(&event, 100)) continue;
        if (event.type == SDL_QUIT) running = false;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) dirty = true;
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
