// The page that the frame counter, preloaded into the program, shares with the process that runs
// it (the bench's probe, the robustness runs): the counter writes, the runner reads while the
// program runs and after it ends. It lives in an anonymous memory file that the program inherits,
// so nothing is left behind whatever happens.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

// The environment variable that gives the number of the inherited descriptor of the page's file.
inline constexpr const char *frame_report_env = "BENCH_FRAME_REPORT_FD";
// After this many presents the counter asks the program to quit (unset: never).
inline constexpr const char *stop_after_env = "BENCH_STOP_AFTER";
// After this many presents the counter zeroes callgrind's figures, and after BENCH_STOP_AFTER
// presents it dumps them, so that the dump holds whole frames only (unset: no callgrind requests).
inline constexpr const char *callgrind_from_env = "BENCH_CALLGRIND_FROM";

struct FrameReport {
    // Presents that have returned so far.
    std::atomic<std::uint64_t> presents;
    // CLOCK_MONOTONIC, in nanoseconds, when the first present returned; 0 before that.
    std::atomic<std::int64_t> first_present_ns;
    // The library's version as it reports it (SDL_VERSIONNUM), and its renderer's name,
    // NUL-terminated: which library and which driver drew the frames.
    int sdl_version;
    char renderer[32];
    // Presents made while the renderer's vsync was on (SDL_GetRenderVSync): each waits for the
    // display's refresh.
    std::atomic<std::uint64_t> paced_presents;
    // The program's own calls that put its loop to sleep: SDL_Delay, SDL_DelayNS,
    // SDL_DelayPrecise, SDL_WaitEvent, and SDL_WaitEventTimeout with a timeout.
    std::atomic<std::uint64_t> program_waits;
    // The presents that had returned when the program last took an event from the library's
    // queue.
    std::atomic<std::uint64_t> presents_at_last_event;
    // One more than the presents that had returned when the program first took, from the
    // library's queue, an event that must end it (a quit request, a press of Escape); 0 while it
    // has taken none.
    std::atomic<std::uint64_t> ending_taken_after;
};

// The clock of first_present_ns, which both sides read.
inline std::int64_t monotonic_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

static_assert(std::atomic<std::uint64_t>::is_always_lock_free,
              "the page is shared between processes");

// The runner's side: a zeroed page in a fresh memory file, mapped here; throws
// std::runtime_error when the file cannot be made.
class SharedFrameReport {
public:
    SharedFrameReport();
    ~SharedFrameReport();
    SharedFrameReport(const SharedFrameReport &) = delete;
    SharedFrameReport &operator=(const SharedFrameReport &) = delete;

    const FrameReport &page() const { return *page_; }
    std::uint64_t presents() const { return page_->presents.load(std::memory_order_acquire); }
    int descriptor() const { return fd_; }

private:
    int fd_;
    FrameReport *page_ = nullptr;
};

// What the counter is asked to do besides counting (0: nothing).
struct CounterRequests {
    std::uint64_t stop_after = 0;
    std::uint64_t callgrind_from = 0;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// The variables that make a program started from this process run with the counter (the shared
// library at counter_path) preloaded, reporting to report.
Environment counter_environment(const std::string &counter_path, const SharedFrameReport &report,
                                const CounterRequests &requests = {});
