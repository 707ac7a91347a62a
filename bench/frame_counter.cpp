// Preloaded into the program (LD_PRELOAD), it interposes SDL_RenderPresent: every present goes on
// to the library's own, then is counted in the shared page that BENCH_FRAME_REPORT_FD gives. The
// program's code does not change for it; see frame_report.h for what the environment asks of it.
//
// It also notes, in the same page, what paces the program's loop and what it takes from the
// event queue: whether the renderer that presents has vsync on, the program's calls of the
// library's delays and event waits, and the first event taken that must end the program. Only
// calls from outside the library come here: the library calls its own functions by their
// internal names, so its own waits (its event pumping, its drivers' threads) are not counted.
#include "frame_report.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS
#endif

namespace {

using PresentFn = bool (*)(SDL_Renderer *);
using RendererNameFn = const char *(*)(SDL_Renderer *);
using VSyncFn = bool (*)(SDL_Renderer *, int *);
using PushEventFn = bool (*)(SDL_Event *);
using PollEventFn = bool (*)(SDL_Event *);
using WaitEventTimeoutFn = bool (*)(SDL_Event *, Sint32);
using DelayFn = void (*)(Uint32);
using DelayNSFn = void (*)(Uint64);
using VersionFn = int (*)();

// The settings read from the environment on the first present, and where the counts go.
struct Counter {
    PresentFn real_present;
    FrameReport *report;
    std::uint64_t stop_after;      // 0: never
    std::uint64_t callgrind_from;  // 0: no callgrind requests
};

// The page when BENCH_FRAME_REPORT_FD gives none (or it cannot be mapped): counts go nowhere.
FrameReport private_report;

std::uint64_t count_from_env(const char *name)
{
    const char *text = std::getenv(name);
    return text == nullptr ? 0 : std::strtoull(text, nullptr, 10);
}

FrameReport *map_report()
{
    const char *fd_text = std::getenv(frame_report_env);
    if (fd_text == nullptr) {
        return &private_report;
    }
    const int fd = std::atoi(fd_text);
    void *page = mmap(nullptr, sizeof(FrameReport), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (page == MAP_FAILED) {
        std::fprintf(stderr, "frame counter: cannot map descriptor %s; not reporting\n", fd_text);
        return &private_report;
    }
    close(fd);
    return static_cast<FrameReport *>(page);
}

// Set up on the first call that comes here; the program presents and takes its events from one
// thread only.
Counter &counter()
{
    static Counter it = {
        .real_present = reinterpret_cast<PresentFn>(dlsym(RTLD_NEXT, "SDL_RenderPresent")),
        .report = map_report(),
        .stop_after = count_from_env(stop_after_env),
        .callgrind_from = count_from_env(callgrind_from_env),
    };
    return it;
}

void record_first_present(FrameReport &report, SDL_Renderer *renderer)
{
    auto renderer_name = reinterpret_cast<RendererNameFn>(dlsym(RTLD_NEXT, "SDL_GetRendererName"));
    const char *name = renderer_name == nullptr ? nullptr : renderer_name(renderer);
    std::snprintf(report.renderer, sizeof report.renderer, "%s", name == nullptr ? "?" : name);
    auto version = reinterpret_cast<VersionFn>(dlsym(RTLD_NEXT, "SDL_GetVersion"));
    report.sdl_version = version == nullptr ? 0 : version();
    report.first_present_ns.store(monotonic_ns(), std::memory_order_release);
}

// The library's function of that name, past this preload; aborts when there is none.
template <typename Fn> Fn next_function(const char *name)
{
    auto *found = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
    if (found == nullptr) {
        std::fprintf(stderr, "frame counter: %s not found after the preload\n", name);
        std::abort();
    }
    return found;
}

// Counts a present made while the renderer waits for the display's refresh.
void record_pacing(FrameReport &report, SDL_Renderer *renderer)
{
    static const auto get_vsync = next_function<VSyncFn>("SDL_GetRenderVSync");
    int vsync = 0;
    if (get_vsync(renderer, &vsync) && vsync != 0) {
        report.paced_presents.fetch_add(1, std::memory_order_relaxed);
    }
}

// Notes when the program took an event, and the first one that must end it: a quit request or a
// press of Escape.
void record_taken(const SDL_Event &event)
{
    const bool ends = event.type == SDL_EVENT_QUIT ||
                      (event.type == SDL_EVENT_KEY_DOWN && event.key.key == SDLK_ESCAPE);
    FrameReport &report = *counter().report;
    report.presents_at_last_event.store(report.presents.load(std::memory_order_relaxed),
                                        std::memory_order_release);
    if (ends && report.ending_taken_after.load(std::memory_order_relaxed) == 0) {
        report.ending_taken_after.store(report.presents.load(std::memory_order_relaxed) + 1,
                                        std::memory_order_release);
    }
}

void record_wait()
{
    counter().report->program_waits.fetch_add(1, std::memory_order_relaxed);
}

// Queues a quit request, as the window's close button would; the program ends after this frame.
void request_quit()
{
    auto push_event = reinterpret_cast<PushEventFn>(dlsym(RTLD_NEXT, "SDL_PushEvent"));
    SDL_Event quit{};
    quit.type = SDL_EVENT_QUIT;
    if (push_event == nullptr || !push_event(&quit)) {
        std::fprintf(stderr, "frame counter: could not queue a quit request\n");
    }
}

}  // namespace

extern "C" SDL_DECLSPEC bool SDLCALL SDL_RenderPresent(SDL_Renderer *renderer)
{
    Counter &c = counter();
    if (c.real_present == nullptr) {
        std::fprintf(stderr, "frame counter: SDL_RenderPresent not found after the preload\n");
        std::abort();
    }
    record_pacing(*c.report, renderer);
    const bool presented = c.real_present(renderer);

    const std::uint64_t n = c.report->presents.load(std::memory_order_relaxed) + 1;
    if (n == 1) {
        record_first_present(*c.report, renderer);
    }
    c.report->presents.store(n, std::memory_order_release);

    // Zeroing after present "from" and dumping after present "stop" leaves in the dump exactly
    // the frames from+1 .. stop, each a whole pass of the loop.
    if (c.callgrind_from != 0 && n == c.callgrind_from) {
        CALLGRIND_ZERO_STATS;
    }
    if (c.stop_after != 0 && n == c.stop_after) {
        if (c.callgrind_from != 0) {
            CALLGRIND_DUMP_STATS;
        }
        request_quit();
    }
    return presented;
}

extern "C" SDL_DECLSPEC bool SDLCALL SDL_PollEvent(SDL_Event *event)
{
    static const auto real_poll = next_function<PollEventFn>("SDL_PollEvent");
    const bool taken = real_poll(event);
    if (taken && event != nullptr) {
        record_taken(*event);
    }
    return taken;
}

extern "C" SDL_DECLSPEC bool SDLCALL SDL_WaitEvent(SDL_Event *event)
{
    static const auto real_wait = next_function<PollEventFn>("SDL_WaitEvent");
    record_wait();
    const bool taken = real_wait(event);
    if (taken && event != nullptr) {
        record_taken(*event);
    }
    return taken;
}

extern "C" SDL_DECLSPEC bool SDLCALL SDL_WaitEventTimeout(SDL_Event *event, Sint32 timeout_ms)
{
    static const auto real_wait = next_function<WaitEventTimeoutFn>("SDL_WaitEventTimeout");
    if (timeout_ms != 0) {
        record_wait();
    }
    const bool taken = real_wait(event, timeout_ms);
    if (taken && event != nullptr) {
        record_taken(*event);
    }
    return taken;
}

extern "C" SDL_DECLSPEC void SDLCALL SDL_Delay(Uint32 ms)
{
    static const auto real_delay = next_function<DelayFn>("SDL_Delay");
    record_wait();
    real_delay(ms);
}

extern "C" SDL_DECLSPEC void SDLCALL SDL_DelayNS(Uint64 ns)
{
    static const auto real_delay = next_function<DelayNSFn>("SDL_DelayNS");
    record_wait();
    real_delay(ns);
}

extern "C" SDL_DECLSPEC void SDLCALL SDL_DelayPrecise(Uint64 ns)
{
    static const auto real_delay = next_function<DelayNSFn>("SDL_DelayPrecise");
    record_wait();
    real_delay(ns);
}
