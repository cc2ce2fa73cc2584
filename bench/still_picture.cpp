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
    SDL_Texture* texture = renderer ? IMG_LoadTexture(renderer, picture) : nullptr;
    if (!texture) {
        std::fprintf(stderr, "still picture: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_RenderSetLogicalSize(renderer, 800, 600);
    bool dirty = true;
    for (bool running = true; running;) {
        if (dirty || every_frame) {
            SDL_RenderClear(renderer);
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
            dirty = false;
        }
        SDL_Event event;
        if (every_frame) {
            while (SDL_PollEvent(&event))
                if (event.type == SDL_QUIT) running = false;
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
