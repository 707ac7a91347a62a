// End-to-end tests of the real program on the tests' own headless Weston, with no X display: its
// window as the client's own protocol trace shows it, every pixel of its frame in the
// compositor's screenshots with each render driver, and which real input and requests end it.
#include "frame.h"
#include "outcome.h"
#include "process.h"
#include "wayland.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Bounds that only catch a hang: a slow machine stays well inside them.
constexpr auto startup_timeout = 30s;
constexpr auto exit_timeout = 10s;
// How long a program that must keep running is watched after the input.
constexpr auto settle_time = 500ms;
constexpr auto poll_interval = 50ms;

// The desktop colour tests/weston.sh gives the compositor: what shows around an undecorated window.
constexpr std::uint32_t desktop_colour = 0x336699;
// Where the rectangle's top left corner lies inside the frame.
constexpr Point rectangle_origin{240, 180};

// The frame's place in a screenshot, found by the rectangle's top left corner.
std::optional<Point> frame_origin(const Image &screenshot)
{
    const auto corner = find_colour(screenshot, magenta);
    if (!corner) {
        return std::nullopt;
    }
    return Point{corner->x - rectangle_origin.x, corner->y - rectangle_origin.y};
}

// Empty when the screenshot shows exactly the frame at origin, else how it differs.
std::string frame_difference_at(const Image &screenshot, Point origin)
{
    const auto content = crop(screenshot, origin, window_size);
    if (!content) {
        return "the window is not wholly on the output (content at " + std::to_string(origin.x) +
               ", " + std::to_string(origin.y) + ")";
    }
    return frame_difference(*content);
}

// The pixels just outside the content that lie on the output and are not the desktop's colour:
// what a decoration, a shadow or a larger surface would draw.
int pixels_drawn_around(const Image &screenshot, Point origin)
{
    int drawn = 0;
    const auto check = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < screenshot.width && y < screenshot.height &&
            screenshot.at(x, y) != desktop_colour) {
            ++drawn;
        }
    };
    for (int x = origin.x - 1; x <= origin.x + window_size.width; ++x) {
        check(x, origin.y - 1);
        check(x, origin.y + window_size.height);
    }
    for (int y = origin.y; y < origin.y + window_size.height; ++y) {
        check(origin.x - 1, y);
        check(origin.x + window_size.width, y);
    }
    return drawn;
}

std::vector<std::string> split_args(const std::string &args)
{
    std::vector<std::string> parts;
    std::istringstream stream(args);
    for (std::string part; std::getline(stream, part, ',');) {
        part.erase(0, part.find_first_not_of(' '));
        parts.push_back(part);
    }
    return parts;
}

// The key events (code, pressed) the client received, in order.
std::vector<std::pair<unsigned, bool>> keys_received(const std::vector<WaylandMessage> &trace)
{
    std::vector<std::pair<unsigned, bool>> keys;
    for (const auto &message : trace) {
        if (!message.request && message.interface == "wl_keyboard" && message.name == "key") {
            const auto args = split_args(message.args);  // serial, time, key, state
            if (args.size() == 4) {
                keys.emplace_back(std::stoul(args[2]), args[3] == "1");
            }
        }
    }
    return keys;
}

bool received(const std::vector<WaylandMessage> &trace, const std::string &interface,
              const std::string &event)
{
    return std::any_of(trace.begin(), trace.end(), [&](const WaylandMessage &message) {
        return !message.request && message.interface == interface && message.name == event;
    });
}

long count_requests(const std::vector<WaylandMessage> &trace, const std::string &interface,
                    const std::string &request)
{
    return std::count_if(trace.begin(), trace.end(), [&](const WaylandMessage &message) {
        return message.request && message.interface == interface && message.name == request;
    });
}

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
        "not a message\n";
    const auto messages = wayland_trace(trace);
    ASSERT_EQ(messages.size(), 5U);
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
}

class WaylandTest : public ::testing::Test {
protected:
    WaylandTest() : weston(shared_weston_runtime_file()) {}
    explicit WaylandTest(const std::string &runtime_file) : weston(runtime_file) {}

    // Starts the program on the test compositor; traced, it writes its protocol trace too.
    void launch(const EnvChanges &env = {}, bool traced = false)
    {
        EnvChanges environment = weston.client_environment();
        if (traced) {
            environment["WAYLAND_DEBUG"] = "1";
        }
        for (const auto &[name, value] : env) {
            environment[name] = value;
        }
        program = std::make_unique<Child>(program_command(SDL3_WINDOW_PROGRAM), environment);
    }

    // Waits until a screenshot shows the exact frame, whose place it then keeps in `origin`.
    // Returns false if the program ended first; fails on a hang.
    bool wait_for_first_frame()
    {
        const auto deadline = std::chrono::steady_clock::now() + startup_timeout;
        std::string last = "no screenshot";
        while (std::chrono::steady_clock::now() < deadline) {
            if (!program->running()) {
                return false;
            }
            if (const auto shot = weston.screenshot()) {
                const auto found = frame_origin(*shot);
                last = found ? frame_difference_at(*shot, *found) : "no magenta on the output";
                if (last.empty()) {
                    origin = *found;
                    return true;
                }
            }
            std::this_thread::sleep_for(poll_interval);
        }
        ADD_FAILURE() << "no exact frame within the time allowed; last seen: " << last
                      << "\nprogram output:\n"
                      << program->output();
        return false;
    }

    void start(const EnvChanges &env = {}, bool traced = false)
    {
        launch(env, traced);
        ASSERT_TRUE(wait_for_first_frame())
            << "the program ended before its first frame: "
            << describe(program->wait_for_exit(0ms).value_or(Exit{})) << "\n"
            << program->output();
    }

    // Starts the program traced and waits until its window has the compositor's keyboard.
    void start_with_keyboard()
    {
        ASSERT_NO_FATAL_FAILURE(start({}, true));
        const auto deadline = std::chrono::steady_clock::now() + startup_timeout;
        while (!received(trace(), "wl_keyboard", "enter")) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                << "the window never got the keyboard";
            std::this_thread::sleep_for(poll_interval);
        }
    }

    std::vector<WaylandMessage> trace() const { return wayland_trace(program->output()); }

    void expect_exit(int status)
    {
        const auto exit = program->wait_for_exit(exit_timeout);
        ASSERT_TRUE(exit.has_value()) << "the program did not end";
        EXPECT_EQ(describe(*exit), describe(Exit{true, status})) << program->output();
    }

    // The program is still running and still presenting frames, and the output shows the frame.
    void expect_still_drawing()
    {
        const long commits_before = count_requests(trace(), "wl_surface", "commit");
        std::this_thread::sleep_for(settle_time);
        ASSERT_TRUE(program->running())
            << "the program ended: " << describe(*program->wait_for_exit(0ms));
        EXPECT_GT(count_requests(trace(), "wl_surface", "commit"), commits_before)
            << "no frame was presented after the input";
        const auto shot = weston.screenshot();
        ASSERT_TRUE(shot.has_value());
        EXPECT_EQ(frame_difference_at(*shot, origin), "");
    }

    Weston weston;
    std::unique_ptr<Child> program;
    Point origin;
};

TEST_F(WaylandTest, ShowsOneFixedSizeToplevelTitledSDL3Window)
{
    ASSERT_NO_FATAL_FAILURE(start({}, true));
    std::this_thread::sleep_for(settle_time);
    const auto shot = weston.screenshot();
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(pixels_drawn_around(*shot, origin), 0) << "something is drawn around the content";
    program->signal(SIGTERM);
    ASSERT_NO_FATAL_FAILURE(expect_exit(EXIT_SUCCESS));

    // The client's own requests, in the order it made them.
    const auto messages = trace();
    std::vector<WaylandMessage> toplevels;
    std::copy_if(messages.begin(), messages.end(), std::back_inserter(toplevels),
                 [](const auto &m) { return m.request && m.name == "get_toplevel"; });
    ASSERT_EQ(toplevels.size(), 1U) << "one toplevel window";
    const auto toplevel = new_object_id(toplevels[0]);
    ASSERT_TRUE(toplevel.has_value()) << "get_toplevel made no object: " << toplevels[0].args;
    const auto last_request = [&](const std::string &name) {
        std::optional<std::string> args;
        for (const auto &m : messages) {
            if (m.request && m.interface == "xdg_toplevel" && m.name == name && m.id == *toplevel) {
                args = m.args;
            }
        }
        return args.value_or("never set");
    };
    EXPECT_EQ(last_request("set_title"), "\"SDL3 window\"");
    EXPECT_EQ(last_request("set_min_size"), "640, 480") << "the window may be made smaller";
    EXPECT_EQ(last_request("set_max_size"), "640, 480") << "the window may be made larger";
    EXPECT_EQ(count_requests(messages, "xdg_toplevel", "set_fullscreen"), 0);
    EXPECT_EQ(count_requests(messages, "xdg_toplevel", "set_maximized"), 0);
}

// A driver that is not required may be skipped when the library refuses it or the process dies
// inside the platform's driver (see render_driver_excuse), never because the frame differs.
class RenderDriverTest : public WaylandTest, public ::testing::WithParamInterface<RenderDriver> {};

TEST_P(RenderDriverTest, DrawsTheExactFrameInEveryScreenshot)
{
    const RenderDriver &driver = GetParam();
    EnvChanges env;
    if (driver.name != "default") {
        env["SDL_RENDER_DRIVER"] = driver.name;
    }
    launch(env);
    if (!wait_for_first_frame()) {
        const auto exit = program->wait_for_exit(exit_timeout);
        ASSERT_TRUE(exit.has_value()) << "the program neither drew nor ended";
        const auto excuse = render_driver_excuse(driver.name, *exit, program->output());
        ASSERT_FALSE(driver.required && excuse.has_value())
            << driver.name << " must work: " << describe(*exit) << "\n"
            << program->output();
        if (excuse) {
            GTEST_SKIP() << *excuse;
        }
        FAIL() << "the program ended before its first frame: " << describe(*exit) << "\n"
               << program->output();
    }

    constexpr int screenshots = 3;
    for (int i = 0; i < screenshots; ++i) {
        std::this_thread::sleep_for(100ms);
        const auto shot = weston.screenshot();
        ASSERT_TRUE(shot.has_value());
        EXPECT_EQ(frame_difference_at(*shot, origin), "") << "screenshot " << i;
    }

    program->signal(SIGTERM);
    expect_exit(EXIT_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, RenderDriverTest,
    ::testing::Values(RenderDriver{"default", true}, RenderDriver{"opengl", true},
                      RenderDriver{"software", true}, RenderDriver{"opengles2", false},
                      RenderDriver{"vulkan", false}, RenderDriver{"gpu", false}),
    [](const auto &instance) { return instance.param.name; });

// Something done to the running program through the compositor or to its process, and the event
// the client must have received for it ("" for a signal, which bypasses the compositor).
struct Action {
    std::string name;
    std::function<void(const Weston &, Child &)> perform;
    std::string interface;
    std::string event;
};

void PrintTo(const Action &action, std::ostream *out)
{
    *out << action.name;
}

std::string action_name(const ::testing::TestParamInfo<Action> &info)
{
    return info.param.name;
}

void press_with_modifier(const Weston &weston, unsigned modifier)
{
    weston.key_down(modifier);
    weston.tap_key(KEY_ESC);
    weston.key_up(modifier);
}

class QuitTest : public WaylandTest, public ::testing::WithParamInterface<Action> {};

TEST_P(QuitTest, EndsWithStatusZero)
{
    const Action &action = GetParam();
    ASSERT_NO_FATAL_FAILURE(start_with_keyboard());
    action.perform(weston, *program);
    ASSERT_NO_FATAL_FAILURE(expect_exit(EXIT_SUCCESS));
    if (!action.event.empty()) {
        EXPECT_TRUE(received(trace(), action.interface, action.event))
            << "the client never received " << action.interface << "." << action.event;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, QuitTest,
    ::testing::Values(
        Action{"Escape", [](const Weston &w, Child &) { w.tap_key(KEY_ESC); }, "wl_keyboard",
               "key"},
        Action{"ShiftEscape",
               [](const Weston &w, Child &) { press_with_modifier(w, KEY_LEFTSHIFT); },
               "wl_keyboard", "key"},
        Action{"ControlEscape",
               [](const Weston &w, Child &) { press_with_modifier(w, KEY_LEFTCTRL); },
               "wl_keyboard", "key"},
        Action{"EscapeHeldDown",
               [](const Weston &w, Child &) {
                   // Held past the compositor's key repeat delay before it is let go.
                   w.key_down(KEY_ESC);
                   std::this_thread::sleep_for(1s);
                   w.key_up(KEY_ESC);
               },
               "wl_keyboard", "key"},
        Action{"CloseRequest", [](const Weston &w, Child &) { w.request_close(); }, "xdg_toplevel",
               "close"},
        Action{"SIGTERM", [](const Weston &, Child &p) { p.signal(SIGTERM); }, "", ""},
        Action{"SIGINT", [](const Weston &, Child &p) { p.signal(SIGINT); }, "", ""}),
    action_name);

// Keys that must not end the program, tapped one after another.
struct Keys {
    std::string name;
    std::vector<unsigned> codes;
};

void PrintTo(const Keys &keys, std::ostream *out)
{
    *out << keys.name;
}

class KeepRunningTest : public WaylandTest, public ::testing::WithParamInterface<Keys> {};

TEST_P(KeepRunningTest, KeepsDrawingTheFrameUntilEscape)
{
    const Keys &keys = GetParam();
    ASSERT_NO_FATAL_FAILURE(start_with_keyboard());
    std::vector<std::pair<unsigned, bool>> expected;
    for (unsigned code : keys.codes) {
        weston.tap_key(code);
        expected.emplace_back(code, true);
        expected.emplace_back(code, false);
    }
    ASSERT_NO_FATAL_FAILURE(expect_still_drawing());
    EXPECT_EQ(keys_received(trace()), expected) << "the keys did not all reach the client";

    weston.tap_key(KEY_ESC);
    expect_exit(EXIT_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(
    Input, KeepRunningTest,
    ::testing::Values(Keys{"LetterAndDigitKeys", {KEY_A, KEY_Q, KEY_X, KEY_1}},
                      Keys{"EditingKeys",
                           {KEY_SPACE, KEY_ENTER, KEY_BACKSPACE, KEY_TAB, KEY_DELETE}},
                      Keys{"FunctionAndModifierKeys",
                           {KEY_F1, KEY_F4, KEY_F10, KEY_LEFTSHIFT, KEY_LEFTCTRL, KEY_LEFTALT}}),
    [](const auto &instance) { return instance.param.name; });

// Start-up failures, forced through the library's own configuration.

class StartupFailureTest : public WaylandTest,
                           public ::testing::WithParamInterface<StartupFailure> {};

TEST_P(StartupFailureTest, LogsOneMessageAndEndsWithStatusOne)
{
    const StartupFailure &failure = GetParam();
    launch(failure.env);
    ASSERT_NO_FATAL_FAILURE(expect_exit(EXIT_FAILURE));
    EXPECT_EQ(startup_message_mismatch(failure, program->output()), "") << program->output();
}

INSTANTIATE_TEST_SUITE_P(Failures, StartupFailureTest,
                         ::testing::Values(StartupFailure{"UnknownRenderDriver",
                                                          {{"SDL_RENDER_DRIVER", "bogus"}},
                                                          "Renderer creation error: ",
                                                          "bogus"},
                                           StartupFailure{"NoCompositorOnTheSocket",
                                                          {{"WAYLAND_DISPLAY", "wayland-nobody"}},
                                                          "SDL init error: ",
                                                          "wayland"}),
                         [](const auto &instance) { return instance.param.name; });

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

class CompositorGoneTest : public OwnCompositor, public WaylandTest {
protected:
    CompositorGoneTest() : WaylandTest(compositor.runtime_file()) {}
};

TEST_F(CompositorGoneTest, DISABLED_EndsWithStatusZero)
{
    ASSERT_NO_FATAL_FAILURE(start());
    compositor.stop();
    ASSERT_NO_FATAL_FAILURE(expect_exit(EXIT_SUCCESS));
    EXPECT_EQ(program_messages(program->output()).size(), 0U) << program->output();
}

}  // namespace
