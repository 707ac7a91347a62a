/*
 * Judges captures against the frame described by the case data. One function gives the colour due
 * at a pixel, a second compares a whole image with it and words the first mismatch, and the
 * waiting loop calls that comparison on each image it captures. The loop ends early on an exact
 * frame or on a wrong one that has stopped changing, which it tells by keeping the last wrong
 * image and when it was first seen. Nothing is kept between calls.
 */
#include "frame.h"

#include "bounds.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>

Size window_size()
{
    return case_data().frame.window;
}

std::uint32_t expected_pixel(int x, int y)
{
    const ExpectedFrame &frame = case_data().frame;
    const Point origin = frame.rectangle_origin;
    // The far edges are outside: with an origin x of 240 and a width of 160, x = 399 is in the
    // rectangle and x = 400 is background.
    const bool in_rectangle = x >= origin.x && x < origin.x + frame.rectangle_size.width &&
                              y >= origin.y && y < origin.y + frame.rectangle_size.height;
    return in_rectangle ? frame.rectangle_colour : frame.background;
}

std::string frame_difference(const Image &image)
{
    const Size expected = window_size();
    // The size comes first, since a pixel by pixel comparison means nothing between frames of
    // different sizes.
    if (image.width != expected.width || image.height != expected.height) {
        return "the capture is " + std::to_string(image.width) + "x" +
               std::to_string(image.height) + ", not " + std::to_string(expected.width) + "x" +
               std::to_string(expected.height);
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

bool blank(const Image &image)
{
    // Looks for the first two neighbours in the pixel list that differ. Reaching the end means
    // that there are none, so an image with one pixel or none counts as blank too.
    return std::ranges::adjacent_find(image.pixels, std::not_equal_to<>()) == image.pixels.end();
}

namespace {

// The same wrong frame, captured count times since first.
struct WrongFrame {
    Image image;
    int count = 0;
    std::chrono::steady_clock::time_point first;
};

bool same(const Image &a, const Image &b)
{
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

}  // namespace

std::string wait_for_exact_frame(const Capture &capture, std::chrono::milliseconds timeout,
                                 const std::function<bool()> &keep_waiting,
                                 const std::function<bool()> &has_drawn)
{
    // A few captures at least, so that one slow capture cannot stand for a held frame.
    constexpr int stable_captures = 3;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::optional<WrongFrame> wrong;
    std::string last = "nothing captured";
    // The deadline is looked at only between captures, so a capture that has begun is finished and
    // judged even when it ends past the deadline.
    while (std::chrono::steady_clock::now() < deadline && (!keep_waiting || keep_waiting())) {
        const Seen seen = capture();
        const auto now = std::chrono::steady_clock::now();
        if (const Image *image = std::get_if<Image>(&seen)) {
            last = frame_difference(*image);
            if (last.empty()) {
                return last;
            }
            // A blank image proves nothing until has_drawn confirms a presented frame, so it must
            // not start or extend a run of wrong frames.
            const bool undrawn = blank(*image) && !(has_drawn && has_drawn());
            if (undrawn) {
                wrong.reset();
            } else if (wrong && same(wrong->image, *image)) {
                ++wrong->count;
                const auto held = now - wrong->first;
                const auto bound = blank(*image) ? blank_frame_bound() : stable_frame_bound();
                // Both conditions must hold: two slow captures may span the bound but are too few,
                // and three quick ones are enough only once the bound has passed since the first.
                if (wrong->count >= stable_captures && held >= bound) {
                    char text[96];
                    std::snprintf(text, sizeof text,
                                  "the same wrong frame in %d captures over %.1f s: ", wrong->count,
                                  std::chrono::duration<double>(held).count());
                    return text + last;
                }
            } else {
                // A different wrong frame starts a new run at count 1, so a picture that keeps
                // changing never adds up to a held one.
                wrong = WrongFrame{*image, 1, now};
            }
        } else {
            last = std::get<std::string>(seen);
            // A moment without an image breaks the run, so the same wrong frame afterwards is
            // counted afresh.
            wrong.reset();
        }
        std::this_thread::sleep_for(poll_interval);
    }
    return last;
}
