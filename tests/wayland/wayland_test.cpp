// The Wayland suite: the end-to-end cases (tests/support/e2e_cases.cpp) on the tests' own
// headless Weston, with no X display, and what only Wayland shows: the protocol trace that the
// cases read the window and its input from, read right in either libwayland's format; a socket
// with no compositor behind it; and the compositor going away.
#include "e2e_cases.h"
#include "wayland.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

std::unique_ptr<WindowSystem> case_window_system()
{
    return wayland_window_system(private_weston_runtime_file());
}

namespace {

// The trace as libwayland 1.21 (Debian 12) and 1.23 (Debian 13) write it: the tests read the
// client's window and input from it, so a line misread on either would pass or fail them wrongly.
TEST(WaylandTraceTest, ReadsTheRequestsAndEventsOfEitherLibwayland)
{
    const std::string trace =
        "[1234567.890]  -> xdg_surface@12.get_toplevel(new id xdg_toplevel@13)\n"
        "[1234567.900] wl_keyboard@19.key(4, 832265, 1, 1)\n"
        "[1234567.910] {Default Queue}  -> xdg_toplevel#13.set_title(\"SDL3 window\")\n"
        "[1234567.920] {Default Queue} wl_keyboard#19.key(5, 832266, 1, 0)\n"
        "[1234567.930] {Default Queue} discarded wl_keyboard#19.key(6, 832267, 1, 1)\n"
        "[1234567.940] {SDL Frame Event Queue} wl_callback#40.done(832268)\n"
        "[1234567.950]  -> wl_shm@34.create_pool(new id wl_shm_pool@41, fd 5, 1228800)\n"
        "[1234567.960]  -> wl_surface@33.commit(\n"
        "[1234567.970] a line of the client's own\n"
        "not a message\n";
    const auto messages = wayland_trace(trace);
    ASSERT_EQ(messages.size(), 6U);
    EXPECT_TRUE(messages[0].request);
    EXPECT_EQ(messages[0].interface, "xdg_surface");
    EXPECT_EQ(messages[0].id, 12U);
    EXPECT_EQ(messages[0].name, "get_toplevel");
    EXPECT_EQ(new_object_id(messages[0]), 13U);
    EXPECT_FALSE(messages[1].request);
    EXPECT_EQ(messages[1].args, "4, 832265, 1, 1");
    EXPECT_TRUE(messages[2].request);
    EXPECT_EQ(messages[2].interface, "xdg_toplevel");
    EXPECT_EQ(messages[2].id, 13U);
    EXPECT_EQ(messages[2].args, "\"SDL3 window\"");
    EXPECT_FALSE(messages[3].request);
    EXPECT_EQ(messages[3].interface, "wl_keyboard");
    EXPECT_EQ(messages[3].args, "5, 832266, 1, 0") << "the discarded event is left out";
    EXPECT_EQ(new_object_id(messages[3]), std::nullopt);
    EXPECT_EQ(messages[4].interface, "wl_callback");
    EXPECT_EQ(messages[5].args, "new id wl_shm_pool@41, fd 5, 1228800");
    EXPECT_EQ(new_object_id(messages[5]), 41U);
}

// A window without a window geometry is as large as its surface's viewport; the library
// re-creates its window for some render drivers, and the ids of the first one's objects come back.
TEST(WaylandTraceTest, SizesAWindowWithoutGeometryByItsViewport)
{
    const auto trace = wayland_trace(
        "[1.0]  -> wl_compositor@4.create_surface(new id wl_surface@31)\n"
        "[1.1]  -> wp_viewporter@9.get_viewport(new id wp_viewport@33, wl_surface@31)\n"
        "[1.2]  -> wp_viewport@33.set_destination(320, 240)\n"
        "[1.3]  -> xdg_wm_base@8.get_xdg_surface(new id xdg_surface@37, wl_surface@31)\n"
        "[1.4]  -> xdg_surface@37.get_toplevel(new id xdg_toplevel@38)\n"
        "[2.0]  -> xdg_toplevel@38.destroy()\n"
        "[2.1]  -> wl_surface@31.destroy()\n"
        "[3.0]  -> wl_compositor@4.create_surface(new id wl_surface@31)\n"
        "[3.1]  -> wp_viewporter@9.get_viewport(new id wp_viewport@34, wl_surface@31)\n"
        "[3.2]  -> xdg_wm_base@8.get_xdg_surface(new id xdg_surface@37, wl_surface@31)\n"
        "[3.3]  -> xdg_surface@37.get_toplevel(new id xdg_toplevel@38)\n"
        "[3.4]  -> wp_viewport@34.set_destination(640, 480)\n"
        "[3.5]  -> wl_compositor@4.create_surface(new id wl_surface@310)\n"
        "[3.6]  -> xdg_wm_base@8.get_xdg_surface(new id xdg_surface@39, wl_surface@310)\n"
        "[3.7]  -> xdg_surface@39.get_toplevel(new id xdg_toplevel@40)\n");
    ASSERT_EQ(trace.size(), 15U);
    EXPECT_EQ(surface_size(trace, 4), (Size{320, 240})) << "the first window";
    EXPECT_EQ(surface_size(trace, 10), (Size{640, 480})) << "the window made again";
    EXPECT_EQ(surface_size(trace, 14), std::nullopt) << "wl_surface@310 has no viewport";
    // libwayland 1.23 (Debian 13) writes the objects with '#'.
    const auto newer = wayland_trace(
        "[1.0] {Default Queue}  -> wl_compositor#4.create_surface(new id wl_surface#31)\n"
        "[1.1] {Default Queue}  -> wp_viewporter#9.get_viewport(new id wp_viewport#33, "
        "wl_surface#31)\n"
        "[1.2] {Default Queue}  -> wp_viewport#33.set_destination(640, 480)\n"
        "[1.3] {Default Queue}  -> xdg_wm_base#8.get_xdg_surface(new id xdg_surface#37, "
        "wl_surface#31)\n"
        "[1.4] {Default Queue}  -> xdg_surface#37.get_toplevel(new id xdg_toplevel#38)\n");
    ASSERT_EQ(newer.size(), 5U);
    EXPECT_EQ(surface_size(newer, 4), (Size{640, 480})) << "libwayland 1.23's trace";
}

// The library's Wayland driver alone, with no compositor on the socket it is given.
const StartupFailure no_compositor{"NoCompositorOnTheSocket",
                                   {{"WAYLAND_DISPLAY", "wayland-nobody"}},
                                   "SDL init error: ",
                                   "wayland"};

INSTANTIATE_TEST_SUITE_P(Library, StartupFailureTest, ::testing::Values(no_compositor), by_name);

// The compositor going away under the program, as when the desktop session ends or the
// compositor crashes. Mostly the library reports the lost connection as a quit ("Wayland display
// connection closed by server") and the program ends with status 0. But in about one run in fifty
// here the program never ends: it spins at full CPU inside libdecor_dispatch (Debian 12's
// libdecor 0.1.1, called from the library's Wayland_PumpEvents), in a loop around
// wl_display_prepare_read_queue that never sees the lost connection. With libdecor turned off
// (SDL_VIDEO_WAYLAND_ALLOW_LIBDECOR=0) 300 runs all ended. So the test is disabled, to be run by
// hand with --gtest_also_run_disabled_tests (repeatedly) until the library or libdecor changes.
struct OwnCompositor {
    PrivateWeston compositor{WESTON_SCRIPT, WESTON_CONTROL_MODULE};
};

class CompositorGoneTest : public OwnCompositor, public ProgramTest {
protected:
    CompositorGoneTest() : ProgramTest(wayland_window_system(compositor.runtime_file())) {}
};

TEST_F(CompositorGoneTest, DISABLED_EndsWithStatusZero)
{
    ASSERT_NO_FATAL_FAILURE(start());
    compositor.stop();
    expect_exit(EXIT_SUCCESS);
    EXPECT_EQ(program_messages(program->output()).size(), 0U) << program_output();
}

}  // namespace
