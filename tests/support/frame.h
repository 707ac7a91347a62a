// The one frame the program draws, pixel by pixel, and how a capture differs from it.
#pragma once

#include "image.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

inline constexpr Size window_size{640, 480};
inline constexpr std::uint32_t black = 0x000000;
inline constexpr std::uint32_t magenta = 0xff00ff;

// Magenta for 240 <= x < 400 and 180 <= y < 300, black elsewhere.
std::uint32_t expected_pixel(int x, int y);

// Empty when the capture is exactly the frame, else a short description of how it differs.
std::string frame_difference(const Image &image);

// One capture of what the program shows now, or nullopt when there is nothing to capture yet.
using Capture = std::function<std::optional<Image>()>;

// Captures at most until timeout until one is exactly the frame: empty when one is, else the last
// difference seen.
std::string wait_for_exact_frame(const Capture &capture, std::chrono::milliseconds timeout);
