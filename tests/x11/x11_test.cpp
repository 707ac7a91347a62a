// End-to-end tests of the real program on the tests' own X server: its window, every pixel of
// its frame with each render driver, and which real input and requests end it.
#include "frame.h"
#include "outcome.h"
#include "process.h"
#include "x11.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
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
constexpr auto poll_interval = 20ms;

// A bound stretched by E2E_TIMEOUT_SCALE (a whole number, 1 when unset), for a launcher that
// slows the program down many times over, such as valgrind.
std::chrono::milliseconds scaled(std::chrono::milliseconds bound)
{
    const char *scale = std::getenv("E2E_TIMEOUT_SCALE");
    return bound * (scale != nullptr ? std::max(1, std::atoi(scale)) : 1);
}

std::string test_display()
{
    const char *file = std::getenv("XVFB_DISPLAY_FILE");
    std::ifstream stream(file != nullptr ? file : "");
    std::string number;
    if (!(stream >> number)) {
        throw std::runtime_error("no test X server: run the tests with ctest, which starts one");
    }
    return ":" + number;
}

// The library's video driver the tests ask for: x11, or E2E_VIDEO_DRIVER (the Windows build run
// under Wine has only "windows").
std::string video_driver()
{
    const char *driver = std::getenv("E2E_VIDEO_DRIVER");
    return driver != nullptr ? driver : "x11";
}

class ProgramTest : public ::testing::Test {
protected:
    // Starts the program on the test X server, the library's drivers set explicitly.
    void launch(const std::vector<std::string> &args = {}, const EnvChanges &env = {})
    {
        EnvChanges environment = {{"DISPLAY", display_name},
                                  {"SDL_VIDEO_DRIVER", video_driver()},
                                  {"SDL_RENDER_DRIVER", std::nullopt},
                                  {"WAYLAND_DISPLAY", std::nullopt}};
        for (const auto &[name, value] : env) {
            environment[name] = value;
        }
        program = std::make_unique<Child>(program_command(SDL3_WINDOW_PROGRAM, args), environment);
    }

    // The program's top-level windows, mapped or not. Windows gives every GUI thread a hidden
    // "Default IME" window of its own, which Wine makes an unmapped X window. Wine 10 also makes
    // one for the hidden window of its input method (Windows class "Wine IME"): untitled,
    // unmapped and transient for that "Default IME" window. Both are left out.
    std::vector<XWindow> program_windows()
    {
        const std::vector<XWindow> all = x.windows_of(program->pid());
        const auto is_default_ime = [&](XWindow candidate) {
            return std::ranges::find(all, candidate) != all.end() && !x.viewable(candidate) &&
                   x.wm_name(candidate) == "Default IME";
        };
        const auto is_ime_ui = [&](XWindow candidate) {
            const std::optional<XWindow> owner = x.transient_for(candidate);
            return owner.has_value() && is_default_ime(*owner) && !x.viewable(candidate) &&
                   x.wm_name(candidate).empty();
        };
        std::vector<XWindow> windows;
        std::ranges::copy_if(all, std::back_inserter(windows), [&](XWindow candidate) {
            return !is_default_ime(candidate) && !is_ime_ui(candidate);
        });
        return windows;
    }

    // Waits until the program shows the exact frame in its one viewable window, which it then
    // keeps in `window`. Returns false if the program ended first; fails on a hang.
    bool wait_for_first_frame()
    {
        const auto deadline = std::chrono::steady_clock::now() + scaled(startup_timeout);
        std::string last = "no window";
        while (std::chrono::steady_clock::now() < deadline) {
            if (!program->running()) {
                return false;
            }
            std::vector<XWindow> shown;
            for (XWindow candidate : program_windows()) {
                if (x.viewable(candidate)) {
                    shown.push_back(candidate);
                }
            }
            if (shown.size() == 1) {
                if (auto image = x.capture(shown[0])) {
                    last = frame_difference(*image);
                    if (last.empty()) {
                        window = shown[0];
                        return true;
                    }
                }
            } else {
                last = std::to_string(shown.size()) + " windows shown";
            }
            std::this_thread::sleep_for(poll_interval);
        }
        ADD_FAILURE() << "no exact frame within the time allowed; last seen: " << last
                      << "\nprogram output:\n"
                      << program->output();
        return false;
    }

    void start(const std::vector<std::string> &args = {}, const EnvChanges &env = {})
    {
        launch(args, env);
        ASSERT_TRUE(wait_for_first_frame())
            << "the program ended before its first frame: "
            << describe(program->wait_for_exit(0ms).value_or(Exit{})) << "\n"
            << program->output();
    }

    // Waits for the window to show the exact frame again; empty when it does.
    std::string wait_for_frame()
    {
        return wait_for_exact_frame(x, window, scaled(startup_timeout));
    }

    // The program is still running and still drawing: once a window of the harness's own has
    // covered its window and gone again, the frame comes back, so it was drawn anew.
    void expect_still_drawing()
    {
        std::this_thread::sleep_for(settle_time);
        ASSERT_TRUE(program->running())
            << "the program ended: " << describe(*program->wait_for_exit(0ms)) << "\n"
            << program->output();
        const XWindow cover = x.create_cover(window);
        const auto covered = x.capture(window);
        ASSERT_TRUE(covered.has_value());
        EXPECT_NE(frame_difference(*covered), "") << "the cover did not hide the frame";
        x.destroy(cover);
        EXPECT_EQ(wait_for_frame(), "") << "the frame did not come back";
        EXPECT_TRUE(program->running());
    }

    void expect_exit(int status)
    {
        const auto exit = program->wait_for_exit(scaled(exit_timeout));
        ASSERT_TRUE(exit.has_value()) << "the program did not end";
        EXPECT_EQ(describe(*exit), describe(Exit{true, status})) << program->output();
    }

    void press_escape()
    {
        x.focus(window);
        x.tap_key("Escape");
    }

    std::string display_name = test_display();
    XDisplay x{display_name};
    std::unique_ptr<Child> program;
    XWindow window = 0;
};

TEST_F(ProgramTest, ShowsOneFixedSizeWindowTitledSDL3Window)
{
    ASSERT_NO_FATAL_FAILURE(start());
    std::this_thread::sleep_for(settle_time);

    EXPECT_EQ(program_windows().size(), 1U);
    EXPECT_TRUE(x.viewable(window));
    EXPECT_EQ(x.net_wm_name(window), "SDL3 window");
    EXPECT_EQ(x.wm_name(window), "SDL3 window");
    EXPECT_EQ(x.size(window), window_size);
    const SizeHints hints = x.size_hints(window);
    EXPECT_EQ(hints.min, window_size) << "the window may be made smaller";
    EXPECT_EQ(hints.max, window_size) << "the window may be made larger";

    press_escape();
    expect_exit(EXIT_SUCCESS);
}

// A driver that is not required may be skipped when the library refuses it or the process dies
// inside the platform's driver (see render_driver_excuse), never because the frame differs.
class RenderDriverTest : public ProgramTest, public ::testing::WithParamInterface<RenderDriver> {};

TEST_P(RenderDriverTest, DrawsTheExactFrameInEveryCapture)
{
    const RenderDriver &driver = GetParam();
    EnvChanges env;
    if (driver.name != "default") {
        env["SDL_RENDER_DRIVER"] = driver.name;
    }
    launch({}, env);
    if (!wait_for_first_frame()) {
        const auto exit = program->wait_for_exit(scaled(exit_timeout));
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

    std::this_thread::sleep_for(settle_time);
    EXPECT_EQ(program_windows().size(), 1U) << "one window, the one that stays";
    constexpr int captures = 5;
    for (int i = 0; i < captures; ++i) {
        const auto image = x.capture(window);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(frame_difference(*image), "") << "capture " << i;
        std::this_thread::sleep_for(100ms);
    }

    press_escape();
    expect_exit(EXIT_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, RenderDriverTest,
    ::testing::Values(RenderDriver{"default", true}, RenderDriver{"opengl", true},
                      RenderDriver{"software", true}, RenderDriver{"opengles2", false},
                      RenderDriver{"vulkan", false}, RenderDriver{"gpu", false}),
    [](const auto &instance) { return instance.param.name; });

// Something done to the running program's window or process.
struct Action {
    std::string name;
    std::function<void(XDisplay &, XWindow, Child &)> perform;
};

void PrintTo(const Action &action, std::ostream *out)
{
    *out << action.name;
}

std::string action_name(const ::testing::TestParamInfo<Action> &info)
{
    return info.param.name;
}

void press_with_modifier(XDisplay &x, XWindow window, const std::string &modifier)
{
    x.focus(window);
    x.key_down(modifier);
    x.tap_key("Escape");
    x.key_up(modifier);
}

class QuitTest : public ProgramTest, public ::testing::WithParamInterface<Action> {};

TEST_P(QuitTest, EndsWithStatusZero)
{
    ASSERT_NO_FATAL_FAILURE(start());
    GetParam().perform(x, window, *program);
    expect_exit(EXIT_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, QuitTest,
    ::testing::Values(
        Action{"Escape",
               [](XDisplay &x, XWindow w, Child &) {
                   x.focus(w);
                   x.tap_key("Escape");
               }},
        Action{"ShiftEscape",
               [](XDisplay &x, XWindow w, Child &) { press_with_modifier(x, w, "Shift_L"); }},
        Action{"ControlEscape",
               [](XDisplay &x, XWindow w, Child &) { press_with_modifier(x, w, "Control_L"); }},
        Action{"EscapeHeldDown",
               [](XDisplay &x, XWindow w, Child &) {
                   // Held past the server's auto-repeat delay before it is let go.
                   x.focus(w);
                   x.key_down("Escape");
                   std::this_thread::sleep_for(1s);
                   x.key_up("Escape");
               }},
        Action{"CloseRequest", [](XDisplay &x, XWindow w, Child &) { x.send_close_request(w); }},
        Action{"SIGTERM", [](XDisplay &, XWindow, Child &p) { p.signal(SIGTERM); }},
        Action{"SIGINT", [](XDisplay &, XWindow, Child &p) { p.signal(SIGINT); }}),
    action_name);

class KeepRunningTest : public ProgramTest, public ::testing::WithParamInterface<Action> {};

TEST_P(KeepRunningTest, KeepsDrawingTheFrameUntilEscape)
{
    ASSERT_NO_FATAL_FAILURE(start());
    GetParam().perform(x, window, *program);
    ASSERT_NO_FATAL_FAILURE(expect_still_drawing());
    press_escape();
    expect_exit(EXIT_SUCCESS);
}

void tap_keys(XDisplay &x, XWindow window, const std::vector<std::string> &keys)
{
    x.focus(window);
    for (const auto &key : keys) {
        x.tap_key(key);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Input, KeepRunningTest,
    ::testing::Values(
        Action{"LetterAndDigitKeys",
               [](XDisplay &x, XWindow w, Child &) {
                   tap_keys(x, w, {"a", "q", "x", "1"});  // q quits many programs, not this one
               }},
        Action{"EditingKeys",
               [](XDisplay &x, XWindow w, Child &) {
                   tap_keys(x, w, {"space", "Return", "BackSpace", "Tab", "Delete"});
               }},
        Action{"FunctionAndModifierKeys",
               [](XDisplay &x, XWindow w, Child &) {
                   tap_keys(x, w, {"F1", "F4", "F10", "Shift_L", "Control_L", "Alt_L"});
               }},
        Action{"EscapeReleasedOnly",
               [](XDisplay &x, XWindow w, Child &) {
                   // Pressed while the keyboard goes nowhere, released once the window has it.
                   x.focus_nothing();
                   x.key_down("Escape");
                   x.focus(w);
                   x.key_up("Escape");
               }},
        Action{"MouseMotionClicksAndWheel",
               [](XDisplay &x, XWindow w, Child &) {
                   for (int step = 0; step < 20; ++step) {
                       x.move_pointer_to(w, 32 * step, 24 * step);
                   }
                   x.move_pointer_to(w, 320, 240);
                   for (MouseButton button :
                        {MouseButton::left, MouseButton::middle, MouseButton::right,
                         MouseButton::wheel_up, MouseButton::wheel_down}) {
                       x.click(button);
                   }
                   x.move_pointer_to(w, -50, -50);
               }},
        Action{"WindowMoved", [](XDisplay &x, XWindow w, Child &) { x.move(w, 17, 23); }},
        Action{"WindowHiddenAndShown",
               [](XDisplay &x, XWindow w, Child &) {
                   x.unmap(w);
                   std::this_thread::sleep_for(200ms);
                   x.map(w);
               }},
        Action{"FocusLostAndRegained",
               [](XDisplay &x, XWindow w, Child &) {
                   x.focus(w);
                   x.focus_nothing();
                   x.focus(w);
               }}),
    action_name);

// Start-up failures, forced through the library's own configuration.

class StartupFailureTest : public ProgramTest,
                           public ::testing::WithParamInterface<StartupFailure> {};

TEST_P(StartupFailureTest, LogsOneMessageAndEndsWithStatusOne)
{
    const StartupFailure &failure = GetParam();
    launch({}, failure.env);
    expect_exit(EXIT_FAILURE);
    EXPECT_EQ(startup_message_mismatch(failure, program->output()), "") << program->output();
}

INSTANTIATE_TEST_SUITE_P(Library, StartupFailureTest,
                         ::testing::Values(StartupFailure{"UnknownVideoDriver",
                                                          {{"SDL_VIDEO_DRIVER", "bogus"}},
                                                          "SDL init error: ",
                                                          "bogus"},
                                           StartupFailure{"NoDisplayAtAll",
                                                          {{"DISPLAY", std::nullopt},
                                                           {"SDL_VIDEO_DRIVER", std::nullopt},
                                                           {"XDG_RUNTIME_DIR", std::nullopt}},
                                                          "SDL init error: ",
                                                          ""},
                                           StartupFailure{"DummyVideoDriverHasNoOpenGL",
                                                          {{"SDL_VIDEO_DRIVER", "dummy"}},
                                                          "Window creation error: ",
                                                          "OpenGL"},
                                           StartupFailure{"UnknownRenderDriver",
                                                          {{"SDL_RENDER_DRIVER", "bogus"}},
                                                          "Renderer creation error: ",
                                                          "bogus"}),
                         [](const auto &instance) { return instance.param.name; });

// Command lines the program must ignore.
struct CommandLine {
    std::string name;
    std::vector<std::string> args;
};

void PrintTo(const CommandLine &command_line, std::ostream *out)
{
    *out << command_line.name << " (" << command_line.args.size() << " arguments)";
}

class CommandLineTest : public ProgramTest, public ::testing::WithParamInterface<CommandLine> {};

TEST_P(CommandLineTest, ChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(start(GetParam().args));
    EXPECT_EQ(x.size(window), window_size);
    EXPECT_EQ(x.net_wm_name(window), "SDL3 window");
    press_escape();
    expect_exit(EXIT_SUCCESS);
}

std::vector<std::string> many_words()
{
    std::vector<std::string> words;
    for (int i = 0; i < 2000; ++i) {
        words.push_back("word" + std::to_string(i));
    }
    return words;
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    ::testing::Values(CommandLine{"ManyWords", many_words()},
                      CommandLine{"EmptyWords", {"", "", ""}},
                      CommandLine{"VeryLongWord", {std::string(100000, 'w')}},
                      CommandLine{"NotUtf8", {"\xff\xfe", "\xc3\x28", "\x80tail", "caf\xe9"}},
                      CommandLine{
                          "OptionsAndDriverNames",
                          {"--help", "-h", "--version", "--", "-", "SDL_RENDER_DRIVER=bogus"}}),
    [](const auto &instance) { return instance.param.name; });

}  // namespace
