// The one frame the program draws, pixel by pixel, and how a capture differs from it. What it is
// (its size, its colours, the rectangle) is the cases' data file's (case_data.h).
#pragma once

#include "case_data.h"
#include "image.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

// The size of the window's content.
Size window_size();

// The rectangle's colour inside it, the background's elsewhere.
std::uint32_t expected_pixel(int x, int y);

// Empty when the capture is exactly the frame, else a short description of how it differs.
std::string frame_difference(const Image &image);

// What the program shows at one moment: its image, or why there is nothing to compare yet ("no
// window").
using Seen = std::variant<Image, std::string>;
using Capture = std::function<Seen()>;

// True when every pixel has the same colour: a window the program has not drawn in yet, or one
// that it fills with one colour.
bool blank(const Image &image);

// Captures until one is exactly the frame: empty when one is, else the last difference seen. Gives
// up after timeout, as soon as keep_waiting (when given) returns false, or once the same wrong
// frame has been captured again and again for stable_frame_bound(): what the program holds that
// long is what it draws. A blank frame is held for blank_frame_bound() once has_drawn (when given)
// says that the program has presented a frame; before that, or without has_drawn, it is a window
// the program has not drawn in yet, however slow its first frame is. So only a window that has not
// appeared or been drawn in yet, or a frame that keeps changing, costs the whole timeout.
std::string wait_for_exact_frame(const Capture &capture, std::chrono::milliseconds timeout,
                                 const std::function<bool()> &keep_waiting = {},
                                 const std::function<bool()> &has_drawn = {});
