// The program's loop with one fault, for the cases' own checks: it draws the same exact frame in
// the same window, but ONE_EVENT_PER_PASS takes one event off the queue a pass instead of all of
// them, QUITS_ON_RELEASE ends on Escape's release instead of its press, VSYNC_ON presents with
// the renderer's vsync on, DELAY_EACH_PASS sleeps 1 ms a pass, and FORCES_SOFTWARE asks for the
// software renderer. The backlog, held Escape, unpaced loop and default renderer cases must
// report each.
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>

#if defined(ONE_EVENT_PER_PASS) + defined(QUITS_ON_RELEASE) + defined(VSYNC_ON) +                  \
        defined(DELAY_EACH_PASS) + defined(FORCES_SOFTWARE) !=                                     \
    1
#error "build with exactly one of the faults"
#endif

// The render driver asked for: the library's choice, but for FORCES_SOFTWARE.
#ifdef FORCES_SOFTWARE
constexpr const char *render_driver = "software";
#else
constexpr const char *render_driver = nullptr;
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
    SDL_Renderer *renderer =
        window == nullptr ? nullptr : SDL_CreateRenderer(window, render_driver);
    if (renderer == nullptr) {
        std::fprintf(stderr, "faulty loop: %s\n", SDL_GetError());
        return EXIT_FAILURE;
    }
#ifdef VSYNC_ON
    SDL_SetRenderVSync(renderer, 1);
#endif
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
#ifdef DELAY_EACH_PASS
        SDL_Delay(1);
#endif
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return EXIT_SUCCESS;
}
