// What only the decorated window shows (the decorated variants of tests/wayland/CMakeLists.txt,
// whose program is shown a libdecor plugin): the frame that the plugin draws around the content,
// as a user meets it with the pointer and the eye.
#include "bounds.h"
#include "e2e_cases.h"
#include "wayland.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

namespace {

class DecorationsTest : public ProgramTest {
protected:
    // Whether the program's trace holds a message of that interface and name, as a request it
    // made or an event it received.
    bool traced(bool request, const std::string &interface, const std::string &name) const
    {
        const auto trace = wayland_trace(program->output());
        return std::ranges::any_of(trace, [&](const WaylandMessage &message) {
            return message.request == request && message.interface == interface &&
                   message.name == name;
        });
    }

    // Gives the compositor a pointer and waits until the program has bound it, and a while more:
    // the plugin binds one of its own too, in the same pass or the next.
    void give_pointer()
    {
        weston.add_pointer();
        const auto deadline = std::chrono::steady_clock::now() + startup_bound();
        while (!traced(true, "wl_seat", "get_pointer")) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                << "the program never bound the compositor's pointer";
            std::this_thread::sleep_for(poll_interval);
        }
        std::this_thread::sleep_for(settle_time);
    }

    Weston weston{private_weston_runtime_file()};
};

// A plugin starts an interactive resize (xdg_toplevel.resize) when a resizable window's frame is
// pressed at its edge; the fixed-size window's frame must start none. The click goes just past
// the content's bottom right corner, in the frame's border and shadow, where a resizable window's
// frame takes it (the cairo plugin of Debian 12 asks for a resize from the bottom right there).
TEST_F(DecorationsTest, ItsFrameStartsNoResize)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(give_pointer());
    const auto content = weston.focused_surface();
    ASSERT_TRUE(content) << "no window has the keyboard";
    const auto &[origin, size] = *content;
    weston.click({origin.x + size.width + 5, origin.y + size.height + 5});
    std::this_thread::sleep_for(settle_time);
    EXPECT_TRUE(traced(false, "wl_pointer", "button"))
        << "the click did not reach the window's frame";
    EXPECT_FALSE(traced(true, "xdg_toplevel", "resize")) << "the frame started a resize";
    press_escape();
    expect_exit(EXIT_SUCCESS);
}

// The title bar is drawn above the content, with something drawn in its middle, where each
// plugin centres the title (the text itself is the one the plugin was given, which the window's
// case checks: its xdg_toplevel.set_title). Its top rows are left out: the gtk plugin rounds its
// corners there.
TEST_F(DecorationsTest, DrawsATitleBarAboveTheContent)
{
    constexpr int bar_rows = 16;  // the plugins' title bars are 24 (cairo) and 37 (gtk) rows high
    ASSERT_NO_FATAL_FAILURE(start());
    const auto content = weston.focused_surface();
    ASSERT_TRUE(content) << "no window has the keyboard";
    const auto shot = weston.screenshot();
    ASSERT_TRUE(shot) << "no screenshot";
    const auto &[origin, size] = *content;
    const auto bar =
        crop(*shot, {origin.x + size.width / 3, origin.y - bar_rows}, {size.width / 3, bar_rows});
    ASSERT_TRUE(bar) << "the content has no room above it on the output for a title bar";
    const std::set<std::uint32_t> colours(bar->pixels.begin(), bar->pixels.end());
    EXPECT_FALSE(colours.contains(weston_desktop_colour))
        << "the desktop shows where the title bar should be";
    EXPECT_GE(colours.size(), 2U) << "the middle of the title bar is blank";
    press_escape();
    expect_exit(EXIT_SUCCESS);
}

}  // namespace
