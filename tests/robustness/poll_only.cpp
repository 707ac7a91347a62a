// The program's event handling alone, to tell its cost from the drawing's: a 640 x 480 window
// with no renderer, whose loop only empties SDL's event queue (as the program does before each
// frame), then sleeps a millisecond where the program would draw. Ends on Escape or a quit
// request, with status 0.
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>

int main()
{
    if (!SDL_Init(SDL_INIT_VIDEO)) {
        std::fprintf(stderr, "poll-only: %s\n", SDL_GetError());
        return EXIT_FAILURE;
    }
    SDL_Window *window = SDL_CreateWindow("poll only", 640, 480, 0);
    if (window == nullptr) {
        std::fprintf(stderr, "poll-only: %s\n", SDL_GetError());
        return EXIT_FAILURE;
    }
    bool running = true;
    while (running) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            running = running && event.type != SDL_EVENT_QUIT &&
                      !(event.type == SDL_EVENT_KEY_DOWN && event.key.key == SDLK_ESCAPE);
        }
        SDL_Delay(1);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return EXIT_SUCCESS;
}
