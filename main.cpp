// A window that shows a magenta rectangle on black, redrawn as fast as the machine allows, until
// the user closes it or presses Escape.
#include <SDL3/SDL.h>

#include <cstdlib>

// Nonzero while the main loop should go on.
int is_running = 0;
// The program's one window.
SDL_Window *window = nullptr;
// The 2D renderer that draws into window.
SDL_Renderer *renderer = nullptr;

int init_window();
void init_vars();
void process_event();
void update_screen();
void draw_screen();
void destroy_window();

int main([[maybe_unused]] int argc, [[maybe_unused]] char *argv[])
{
    is_running = init_window();
    const bool started = is_running != 0;
    init_vars();

    while (is_running) {
        process_event();
        update_screen();
        draw_screen();
    }

    destroy_window();
    return started ? EXIT_SUCCESS : EXIT_FAILURE;
}

// Starts the library's video subsystem, then the window, then its renderer; returns 1 when all
// three are ready and 0, after logging the step that failed, otherwise.
int init_window()
{
    constexpr int window_width = 640;
    constexpr int window_height = 480;

    if (!SDL_Init(SDL_INIT_VIDEO)) {
        SDL_Log("SDL init error: %s\n", SDL_GetError());
        return 0;
    }

    window = SDL_CreateWindow("SDL3 window", window_width, window_height, SDL_WINDOW_OPENGL);
    if (window == nullptr) {
        SDL_Log("Window creation error: %s\n", SDL_GetError());
        return 0;
    }

    // A null driver name lets the library choose the renderer.
    renderer = SDL_CreateRenderer(window, nullptr);
    if (renderer == nullptr) {
        SDL_Log("Renderer creation error: %s\n", SDL_GetError());
        return 0;
    }

    return 1;
}

// Sets up the program's own variables; it has none yet.
void init_vars() {}

// Empties the event queue, ending the main loop on a quit request or a press of Escape.
void process_event()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_EVENT_QUIT:
            is_running = 0;
            break;
        case SDL_EVENT_KEY_DOWN:
            if (event.key.key == SDLK_ESCAPE) {
                is_running = 0;
            }
            break;
        default:
            break;
        }
    }
}

// Advances the program's own state by one frame; there is none yet.
void update_screen() {}

// Draws the whole frame: the black background, then the rectangle, then shows it.
void draw_screen()
{
    // 160 x 120, centred in the 640 x 480 window.
    constexpr SDL_FRect frect = {.x = 240.0f, .y = 180.0f, .w = 160.0f, .h = 120.0f};

    SDL_SetRenderDrawColor(renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(renderer);
    SDL_SetRenderDrawColor(renderer, 255, 0, 255, SDL_ALPHA_OPAQUE);
    SDL_RenderFillRect(renderer, &frect);
    SDL_RenderPresent(renderer);
}

// Releases the renderer, the window and the library, in the reverse order of their creation.
// Each call accepts what a start-up that stopped part-way left behind: a null handle, or a
// library that never started.
void destroy_window()
{
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
}
