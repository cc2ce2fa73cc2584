// The floor of the drawing benchmarks: one still 800 x 600 picture scaled to the window about 60
// times a second, on the software renderer with linear filtering, as the game shows its frames.
// Usage: zf-floor-picture PICTURE [window|full]
#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 2 || SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    const bool full = argc > 2 && std::strcmp(argv[2], "full") == 0;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 800, 600,
                                          SDL_WINDOW_RESIZABLE | (full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    SDL_Surface* picture = renderer ? IMG_Load(argv[1]) : nullptr;
    SDL_Texture* texture = picture ? SDL_CreateTextureFromSurface(renderer, picture) : nullptr;
    if (!texture) return 1;
    SDL_RenderSetLogicalSize(renderer, 800, 600);
    for (bool running = true; running;) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT) running = false;
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        SDL_Delay(16);
    }
    SDL_Quit();
    return 0;
}
