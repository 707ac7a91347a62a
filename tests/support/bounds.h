// How long the end-to-end cases wait for the program. The bounds only catch a hang: a slow machine
// stays well inside them. Each is stretched by E2E_TIMEOUT_SCALE (a whole number, 1 when unset),
// for a launcher that slows the program down many times over, such as valgrind.
#pragma once

#include <chrono>

// Until the program shows its first exact frame, or shows it again.
std::chrono::milliseconds startup_bound();
// Until the program has ended, once it has been asked to.
std::chrono::milliseconds exit_bound();
// How long a window may show one and the same wrong frame before it is taken for the program's
// frame: a program still starting up never holds a wrong frame that long.
std::chrono::milliseconds stable_frame_bound();
// The same for a frame of one colour once the program is known to have presented one (before,
// it is what a window shows before the program first draws in it, which can take many seconds
// under qemu or valgrind). A program that draws only its background holds such a frame.
std::chrono::milliseconds blank_frame_bound();
// For a backlog of input drained with no bound of its own (the robustness runs' bursts): minutes.
std::chrono::milliseconds drain_bound();
// A bound of the suite's own (a helper tool's), stretched the same way.
std::chrono::milliseconds scaled(std::chrono::milliseconds bound);

// How often a wait looks again.
inline constexpr std::chrono::milliseconds poll_interval{20};
// How long a program that must keep running is watched after the input.
inline constexpr std::chrono::milliseconds settle_time{500};
