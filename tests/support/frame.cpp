#include "frame.h"

#include <cstdio>
#include <thread>

std::uint32_t expected_pixel(int x, int y)
{
    const bool in_rectangle = x >= 240 && x < 400 && y >= 180 && y < 300;
    return in_rectangle ? magenta : black;
}

std::string frame_difference(const Image &image)
{
    if (image.width != window_size.width || image.height != window_size.height) {
        return "the capture is " + std::to_string(image.width) + "x" +
               std::to_string(image.height) + ", not 640x480";
    }
    long wrong = 0;
    std::string first;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (image.at(x, y) != expected_pixel(x, y)) {
                if (wrong == 0) {
                    char text[96];
                    std::snprintf(text, sizeof text, "first at (%d, %d): 0x%06x instead of 0x%06x",
                                  x, y, image.at(x, y), expected_pixel(x, y));
                    first = text;
                }
                ++wrong;
            }
        }
    }
    if (wrong == 0) {
        return "";
    }
    return std::to_string(wrong) + " pixels differ, " + first;
}

std::string wait_for_exact_frame(const Capture &capture, std::chrono::milliseconds timeout)
{
    constexpr auto poll_interval = std::chrono::milliseconds(20);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string last = "no capture";
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto image = capture()) {
            last = frame_difference(*image);
            if (last.empty()) {
                return last;
            }
        }
        std::this_thread::sleep_for(poll_interval);
    }
    return last;
}
