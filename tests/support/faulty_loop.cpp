// The program's loop with one fault, for the cases' own checks: it draws the same exact frame in
// the same window, but ONE_EVENT_PER_PASS takes one event off the queue a pass instead of all of
// them, and QUITS_ON_RELEASE ends on Escape's release instead of its press. The backlog and held
// Escape cases must report each.
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>

#if defined(ONE_EVENT_PER_PASS) == defined(QUITS_ON_RELEASE)
#error "build with exactly one of ONE_EVENT_PER_PASS and QUITS_ON_RELEASE"
#endif

namespace {

// Whether the event ends the loop.
bool ends(const SDL_Event &event)
{
#ifdef QUITS_ON_RELEASE
    constexpr SDL_EventType escape_event = SDL_EVENT_KEY_UP;
#else
    constexpr SDL_EventType escape_event = SDL_EVENT_KEY_DOWN;
#endif
    return event.type == SDL_EVENT_QUIT ||
           (event.type == escape_event && event.key.key == SDLK_ESCAPE);
}

}  // namespace

int main()
{
    if (!SDL_Init(SDL_INIT_VIDEO)) {
        std::fprintf(stderr, "faulty loop: %s\n", SDL_GetError());
        return EXIT_FAILURE;
    }
    SDL_Window *window = SDL_CreateWindow("SDL3 window", 640, 480, SDL_WINDOW_OPENGL);
    SDL_Renderer *renderer = window == nullptr ? nullptr : SDL_CreateRenderer(window, nullptr);
    if (renderer == nullptr) {
        std::fprintf(stderr, "faulty loop: %s\n", SDL_GetError());
        return EXIT_FAILURE;
    }
    constexpr SDL_FRect frect = {.x = 240.0f, .y = 180.0f, .w = 160.0f, .h = 120.0f};
    bool running = true;
    while (running) {
        SDL_Event event;
#ifdef ONE_EVENT_PER_PASS
        if (SDL_PollEvent(&event)) {
#else
        while (SDL_PollEvent(&event)) {
#endif
            running = running && !ends(event);
        }
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
        SDL_RenderClear(renderer);
        SDL_SetRenderDrawColor(renderer, 255, 0, 255, SDL_ALPHA_OPAQUE);
        SDL_RenderFillRect(renderer, &frect);
        SDL_RenderPresent(renderer);
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return EXIT_SUCCESS;
}
