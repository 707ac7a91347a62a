// A stand-in for the program in the frame counter's test, which knows by construction how many
// frames it presented: present-fixture N presents N frames (or until a quit request) and prints
// "presented K"; present-fixture --ignore-quit presents until it is killed.
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// True when a quit request is waiting in the event queue.
bool quit_requested()
{
    SDL_Event event;
    bool quit = false;
    while (SDL_PollEvent(&event)) {
        quit = quit || event.type == SDL_EVENT_QUIT;
    }
    return quit;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: present-fixture N | --ignore-quit\n");
        return EXIT_FAILURE;
    }
    const bool forever = std::strcmp(argv[1], "--ignore-quit") == 0;
    const long frames = forever ? 0 : std::atol(argv[1]);

    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    if (!SDL_Init(SDL_INIT_VIDEO) ||
        !SDL_CreateWindowAndRenderer("present fixture", 64, 48, 0, &window, &renderer)) {
        std::fprintf(stderr, "present-fixture: %s\n", SDL_GetError());
        return EXIT_FAILURE;
    }
    long presented = 0;
    while (forever || (presented < frames && !quit_requested())) {
        SDL_RenderClear(renderer);
        SDL_RenderPresent(renderer);
        ++presented;
    }
    std::printf("presented %ld\n", presented);
    SDL_Quit();
    return EXIT_SUCCESS;
}
