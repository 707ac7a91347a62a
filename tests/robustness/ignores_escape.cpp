// A faulty program for the flood's own check: it draws the exact frame as the program does, as
// fast as it can, but ends only on a quit request, never on Escape. The flood must report it.
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>

int main()
{
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    if (!SDL_Init(SDL_INIT_VIDEO) ||
        !SDL_CreateWindowAndRenderer("ignores Escape", 640, 480, 0, &window, &renderer)) {
        std::fprintf(stderr, "ignores-escape: %s\n", SDL_GetError());
        return EXIT_FAILURE;
    }
    constexpr SDL_FRect frect = {.x = 240.0f, .y = 180.0f, .w = 160.0f, .h = 120.0f};
    bool running = true;
    while (running) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            running = running && event.type != SDL_EVENT_QUIT;
        }
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
        SDL_RenderClear(renderer);
        SDL_SetRenderDrawColor(renderer, 255, 0, 255, SDL_ALPHA_OPAQUE);
        SDL_RenderFillRect(renderer, &frect);
        SDL_RenderPresent(renderer);
    }
    SDL_Quit();
    return EXIT_SUCCESS;
}
