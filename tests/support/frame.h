// The one frame the program draws, pixel by pixel, and how a capture differs from it.
#pragma once

#include "x11.h"

#include <chrono>
#include <cstdint>
#include <string>

inline constexpr Size window_size{640, 480};
inline constexpr std::uint32_t black = 0x000000;
inline constexpr std::uint32_t magenta = 0xff00ff;

// Magenta for 240 <= x < 400 and 180 <= y < 300, black elsewhere.
std::uint32_t expected_pixel(int x, int y);

// Empty when the capture is exactly the frame, else a short description of how it differs.
std::string frame_difference(const Image &image);

// Waits at most timeout for the window to show the exact frame: empty when it does, else the last
// difference seen.
std::string wait_for_exact_frame(XDisplay &x, XWindow window, std::chrono::milliseconds timeout);
