// Preloaded into the program (LD_PRELOAD), it interposes SDL_RenderPresent: every present goes on
// to the library's own, then is counted in the shared page that BENCH_FRAME_REPORT_FD gives. The
// program's code does not change for it; see frame_report.h for what the environment asks of it.
#include "frame_report.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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
using PushEventFn = bool (*)(SDL_Event *);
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

std::int64_t monotonic_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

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

// Set up on the first present; the program presents from one thread only.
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
