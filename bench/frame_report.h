// The page that the frame counter, preloaded into the program, shares with the probe that runs it:
// the counter writes, the probe reads while the program runs and after it ends. It lives in an
// anonymous memory file that the program inherits, so nothing is left behind whatever happens.
#pragma once

#include <atomic>
#include <cstdint>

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
};

static_assert(std::atomic<std::uint64_t>::is_always_lock_free,
              "the page is shared between processes");
