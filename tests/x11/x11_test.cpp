// End-to-end tests of the real program on the tests' own X server: its window, every pixel of
// its frame with each render driver, and which real input and requests end it.
#include "bounds.h"
#include "e2e.h"
#include "frame.h"
#include "outcome.h"
#include "process.h"
#include "x11.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;

namespace {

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
    // unmapped and transient for that "Default IME" window. Wine's DXGI makes one more for a
    // Direct3D device, unmapped and titled "DXGI device window". They are all left out.
    std::vector<XWindow> program_windows()
    {
        const std::vector<XWindow> all = x.windows_of(program->pid());
        const auto is_dxgi_device = [&](XWindow candidate) {
            return !x.viewable(candidate) && x.wm_name(candidate) == "DXGI device window";
        };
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
            return !is_default_ime(candidate) && !is_ime_ui(candidate) &&
                   !is_dxgi_device(candidate);
        });
        return windows;
    }

    // Waits until the program shows the exact frame in its one viewable window, which it then
    // keeps in `window`: empty when it does, else why not.
    std::string wait_for_first_frame()
    {
        XWindow captured = 0;
        const auto capture = [&]() -> Seen {
            std::vector<XWindow> shown;
            for (XWindow candidate : program_windows()) {
                if (x.viewable(candidate)) {
                    shown.push_back(candidate);
                }
            }
            if (shown.size() != 1) {
                return std::to_string(shown.size()) + " windows shown";
            }
            captured = shown[0];
            if (auto image = x.capture(captured)) {
                return *image;
            }
            return "the window cannot be captured";
        };
        const std::string missing = ::wait_for_first_frame(capture, *program);
        if (missing.empty()) {
            window = captured;
        }
        return missing;
    }

    void start(const std::vector<std::string> &args = {}, const EnvChanges &env = {})
    {
        launch(args, env);
        ASSERT_EQ(wait_for_first_frame(), "") << program->output();
    }

    // Waits for the window to show the exact frame again; empty when it does.
    std::string wait_for_frame() { return wait_for_exact_frame(x, window, startup_bound()); }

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
        EXPECT_EQ(exit_mismatch(*program, status), "") << program->output();
    }

    void press_escape()
    {
        x.focus(window);
        x.tap_key("Escape");
    }

    // The keyboard of the test X server, to the window that has the focus.
    Controls controls()
    {
        const auto keysym = [](Key key) {
            return key == Key::escape ? "Escape" : key == Key::left_shift ? "Shift_L" : "Control_L";
        };
        return {[this, keysym](Key key) { x.key_down(keysym(key)); },
                [this, keysym](Key key) { x.key_up(keysym(key)); },
                [this] { x.send_close_request(window); },
                [this](int signo) { program->signal(signo); }};
    }

    std::string display_name = xvfb_display();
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

// The program asks the library for video alone, so an audio driver that cannot work changes
// nothing.
TEST_F(ProgramTest, DrawsTheFrameWithAnUnusableAudioDriver)
{
    ASSERT_NO_FATAL_FAILURE(start({}, {{"SDL_AUDIO_DRIVER", "bogus"}}));
    press_escape();
    expect_exit(EXIT_SUCCESS);
}

// With no render driver asked for, the library creates the platform's own: the one that its log
// names is the one expected (direct3d11 on Windows), and it draws the exact frame.
TEST_F(ProgramTest, GetsThePlatformsDefaultRenderer)
{
    ASSERT_NO_FATAL_FAILURE(start({}, {{"SDL_LOGGING", "render=info"}}));
    EXPECT_EQ(created_renderer(program->output()), default_render_driver()) << program->output();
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
    if (const std::string missing = wait_for_first_frame(); !missing.empty()) {
        ASSERT_FALSE(program->running()) << missing << "\n" << program->output();
        const Verdict verdict =
            no_first_frame_verdict(driver, program->wait_for_exit(0ms), program->output());
        if (verdict.skip) {
            GTEST_SKIP() << verdict.reason;
        }
        FAIL() << verdict.reason;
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

INSTANTIATE_TEST_SUITE_P(Drivers, RenderDriverTest, ::testing::ValuesIn(render_drivers()), by_name);

class QuitTest : public ProgramTest, public ::testing::WithParamInterface<QuitAction> {};

TEST_P(QuitTest, EndsWithStatusZero)
{
    ASSERT_NO_FATAL_FAILURE(start());
    x.focus(window);
    EXPECT_EQ(quit_mismatch(GetParam(), controls(), *program), "") << program->output();
}

INSTANTIATE_TEST_SUITE_P(Requests, QuitTest, ::testing::ValuesIn(quit_actions()), by_name);

// Something done to the running program's window that must leave it running: input, or what a
// window manager does.
struct Action {
    std::string name;
    std::function<void(XDisplay &, XWindow)> perform;
};

void PrintTo(const Action &action, std::ostream *out)
{
    *out << action.name;
}

class KeepRunningTest : public ProgramTest, public ::testing::WithParamInterface<Action> {};

TEST_P(KeepRunningTest, KeepsDrawingTheFrameUntilEscape)
{
    ASSERT_NO_FATAL_FAILURE(start());
    GetParam().perform(x, window);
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

// An action that taps the keys, one after another, in the program's window.
Action tapping(const std::string &name, const std::vector<std::string> &keys)
{
    const auto tap = [keys](XDisplay &x, XWindow window) { tap_keys(x, window, keys); };
    return Action{name, tap};
}

INSTANTIATE_TEST_SUITE_P(
    Input, KeepRunningTest,
    // q quits many programs, not this one.
    ::testing::Values(tapping("LetterAndDigitKeys", {"a", "q", "x", "1"}),
                      tapping("EditingKeys", {"space", "Return", "BackSpace", "Tab", "Delete"}),
                      tapping("FunctionAndModifierKeys",
                              {"F1", "F4", "F10", "Shift_L", "Control_L", "Alt_L"}),
                      Action{"EscapeReleasedOnly",
                             [](XDisplay &x, XWindow w) {
                                 // Pressed while the keyboard goes nowhere, released once the
                                 // window has it.
                                 x.focus_nothing();
                                 x.key_down("Escape");
                                 x.focus(w);
                                 x.key_up("Escape");
                             }},
                      Action{"MouseMotionClicksAndWheel",
                             [](XDisplay &x, XWindow w) {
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
                      Action{"WindowMoved", [](XDisplay &x, XWindow w) { x.move(w, 17, 23); }},
                      Action{"WindowHiddenAndShown",
                             [](XDisplay &x, XWindow w) {
                                 x.unmap(w);
                                 std::this_thread::sleep_for(200ms);
                                 x.map(w);
                             }},
                      Action{"FocusLostAndRegained",
                             [](XDisplay &x, XWindow w) {
                                 x.focus(w);
                                 x.focus_nothing();
                                 x.focus(w);
                             }}),
    by_name);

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
                         by_name);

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
    by_name);

}  // namespace
