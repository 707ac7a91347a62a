// A link-time stand-in for the few library functions the program calls. It writes every call to
// standard output, one line each, fails the start-up step named by STANDIN_FAIL (init, window
// or renderer), and plays the events of STANDIN_EVENTS: passes separated by '|', the events of
// one pass separated by ',':
//   quit                         a quit request
//   keydown:KEY[:shift][:repeat] a key press of KEY (escape or a), with Shift held, auto-repeated
//   keyup:KEY                    a key release
//   motion                       a mouse motion
//   close                        the window's close request (a window event)
// Each poll that finds a pass's events used up ends that pass; a pass beyond the last one means
// the program did not stop when it should have, and ends the process with status 3.
#include <SDL3/SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int not_stopped_status = 3;

SDL_Window *const fake_window = reinterpret_cast<SDL_Window *>(0x1000);
SDL_Renderer *const fake_renderer = reinterpret_cast<SDL_Renderer *>(0x2000);

std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::istringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);) {
        parts.push_back(part);
    }
    if (!text.empty() && text.back() == separator) {
        parts.emplace_back();
    }
    return parts;
}

std::string setting(const char *name)
{
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool fails(const char *step)
{
    return setting("STANDIN_FAIL") == step;
}

void trace(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::putchar('\n');
    std::fflush(stdout);
}

const char *name_of(const void *handle)
{
    if (handle == nullptr) {
        return "null";
    }
    return handle == fake_window ? "window" : handle == fake_renderer ? "renderer" : "unknown";
}

SDL_Event event_from(const std::string &description)
{
    const std::vector<std::string> words = split(description, ':');
    SDL_Event event = {};
    if (words[0] == "quit") {
        event.type = SDL_EVENT_QUIT;
    } else if (words[0] == "keydown" || words[0] == "keyup") {
        const bool down = words[0] == "keydown";
        event.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
        event.key.down = down;
        event.key.key = words.at(1) == "escape" ? SDLK_ESCAPE : SDLK_A;
        event.key.scancode = words.at(1) == "escape" ? SDL_SCANCODE_ESCAPE : SDL_SCANCODE_A;
        for (size_t i = 2; i < words.size(); ++i) {
            if (words[i] == "shift") {
                event.key.mod = SDL_KMOD_LSHIFT;
            } else if (words[i] == "repeat") {
                event.key.repeat = true;
            }
        }
    } else if (words[0] == "motion") {
        event.type = SDL_EVENT_MOUSE_MOTION;
    } else if (words[0] == "close") {
        event.type = SDL_EVENT_WINDOW_CLOSE_REQUESTED;
    } else {
        trace("unknown stand-in event %s", description.c_str());
        std::exit(2);
    }
    return event;
}

// The passes still to come, and the events left in the current one.
struct EventScript {
    std::vector<std::string> passes = split(setting("STANDIN_EVENTS"), '|');
    size_t pass = 0;
    size_t event = 0;
};

EventScript &script()
{
    static EventScript instance;
    return instance;
}

}  // namespace

bool SDL_Init(SDL_InitFlags flags)
{
    trace("SDL_Init(0x%x) -> %s", flags, fails("init") ? "false" : "true");
    return !fails("init");
}

SDL_Window *SDL_CreateWindow(const char *title, int w, int h, SDL_WindowFlags flags)
{
    SDL_Window *result = fails("window") ? nullptr : fake_window;
    trace("SDL_CreateWindow(\"%s\", %d, %d, 0x%llx) -> %s", title, w, h,
          static_cast<unsigned long long>(flags), name_of(result));
    return result;
}

SDL_Renderer *SDL_CreateRenderer(SDL_Window *window, const char *name)
{
    SDL_Renderer *result = fails("renderer") ? nullptr : fake_renderer;
    trace("SDL_CreateRenderer(%s, %s) -> %s", name_of(window), name != nullptr ? name : "null",
          name_of(result));
    return result;
}

const char *SDL_GetError()
{
    trace("SDL_GetError() -> \"stand-in error\"");
    return "stand-in error";
}

void SDL_Log(const char *format, ...)
{
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::string shown = message;
    for (size_t at = shown.find('\n'); at != std::string::npos; at = shown.find('\n', at)) {
        shown.replace(at, 1, "\\n");
    }
    trace("SDL_Log(\"%s\")", shown.c_str());
}

bool SDL_PollEvent(SDL_Event *event)
{
    EventScript &s = script();
    if (s.pass >= s.passes.size()) {
        trace("the program did not stop after the last pass");
        std::exit(not_stopped_status);
    }
    const std::vector<std::string> events = split(s.passes[s.pass], ',');
    if (s.event >= events.size()) {
        trace("SDL_PollEvent() -> false");
        ++s.pass;
        s.event = 0;
        return false;
    }
    *event = event_from(events[s.event]);
    trace("SDL_PollEvent() -> %s", events[s.event].c_str());
    ++s.event;
    return true;
}

bool SDL_SetRenderDrawColor(SDL_Renderer *renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a)
{
    trace("SDL_SetRenderDrawColor(%s, %d, %d, %d, %d)", name_of(renderer), r, g, b, a);
    return true;
}

bool SDL_RenderClear(SDL_Renderer *renderer)
{
    trace("SDL_RenderClear(%s)", name_of(renderer));
    return true;
}

bool SDL_RenderFillRect(SDL_Renderer *renderer, const SDL_FRect *rect)
{
    trace("SDL_RenderFillRect(%s, {%g, %g, %g, %g})", name_of(renderer),
          static_cast<double>(rect->x), static_cast<double>(rect->y), static_cast<double>(rect->w),
          static_cast<double>(rect->h));
    return true;
}

bool SDL_RenderPresent(SDL_Renderer *renderer)
{
    trace("SDL_RenderPresent(%s)", name_of(renderer));
    return true;
}

void SDL_DestroyRenderer(SDL_Renderer *renderer)
{
    trace("SDL_DestroyRenderer(%s)", name_of(renderer));
}

void SDL_DestroyWindow(SDL_Window *window)
{
    trace("SDL_DestroyWindow(%s)", name_of(window));
}

void SDL_Quit()
{
    trace("SDL_Quit()");
}
