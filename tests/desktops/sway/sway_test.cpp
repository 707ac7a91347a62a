// The cases (tests/support/e2e_cases.cpp) under a headless sway of each case's own, and what only
// sway shows: its own tree of the window, and keys that are held as the seat's first keyboard
// arrives.
#include "e2e_cases.h"
#include "sway.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

std::unique_ptr<WindowSystem> case_window_system()
{
    return wayland_window_system(std::make_unique<SwayCompositor>(private_sway_runtime_file(),
                                                                  SeatKeyboard::from_the_start));
}

namespace {

// The compositor of a case that drives sway itself.
struct SwayHandle {
    SwayCompositor *sway = nullptr;
};

class SwayTest : public SwayHandle, public ProgramTest {
protected:
    explicit SwayTest(SeatKeyboard keyboard = SeatKeyboard::from_the_start)
        : ProgramTest(system_on_sway(keyboard))
    {
    }

private:
    std::unique_ptr<WindowSystem> system_on_sway(SeatKeyboard keyboard)
    {
        auto compositor = std::make_unique<SwayCompositor>(private_sway_runtime_file(), keyboard);
        sway = compositor.get();
        return wayland_window_system(std::move(compositor));
    }
};

// sway shows the window as the program asks for it: the title bar it draws says "SDL3 window",
// it finds the desktop entry by the app id, and it floats a window that cannot be resized, at the
// window's own size.
TEST_F(SwayTest, ShowsTheWindowFloatingTitledAndNamedAsAsked)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const SwayWindow window = first_window(sway->tree());
    EXPECT_EQ(window.title, case_data().frame.title);
    EXPECT_EQ(window.app_id, "sdl3-window");
    EXPECT_EQ(window.size, window_size());
    EXPECT_TRUE(window.floating) << "sway tiles it, as a window that may be resized";
    press_escape();
    expect_exit(EXIT_SUCCESS);
}

// How many keys the client's trace says were held when its window got the keyboard
// (wl_keyboard.enter's array holds 4 bytes a key); 0 when it never got it.
std::size_t keys_held_at_enter(const std::string &output)
{
    for (const WaylandMessage &message : wayland_trace(output)) {
        if (!message.request && message.interface == "wl_keyboard" && message.name == "enter") {
            const auto at = message.args.find("array[");
            return at == std::string::npos ? 0 : std::stoul(message.args.substr(at + 6)) / 4;
        }
    }
    return 0;
}

class FirstKeyboardTest : public SwayTest {
protected:
    FirstKeyboardTest() : SwayTest(SeatKeyboard::none) {}
};

// On a machine with no keyboard, a virtual keyboard (an on-screen keyboard, an automation tool)
// is the seat's first, and the keys it types at once are already held when the window gets it:
// they arrive among the keys held at wl_keyboard.enter, before any modifiers event. The program
// takes no press from them and keeps running; a later Escape ends it. The library must look them
// up in the keymap's first layout then, as the compositor has named none yet: SDL 3.2.10 used an
// unset layout, which libxkbcommon wraps past the keymap's layouts, and the program died with
// SIGSEGV (scripts/sdl3-patches/).
TEST_F(FirstKeyboardTest, KeysHeldAsTheSeatsFirstKeyboardArrivesLeaveItRunning)
{
    const std::vector<std::string> keys{"Escape", "a", "b", "c", "d", "e", "f", "g", "h"};
    launch();
    ASSERT_EQ(wait_for_first_frame(), "") << program->output();
    // Stopped while the keys go down, so that it binds the new keyboard only once they are held.
    program->signal(SIGSTOP);
    sway->hold(keys);
    program->signal(SIGCONT);
    ASSERT_EQ(system->give_keyboard(*program), "") << program->output();
    EXPECT_EQ(keys_held_at_enter(program->output()), keys.size())
        << "the keys were not held when the window got the keyboard";
    // A keyboard of the seat's own before the held ones go, so that the seat never loses its
    // keyboard and the Escape below is the program's first press.
    sway->give_the_seat_a_keyboard();
    sway->release_held();
    ASSERT_NO_FATAL_FAILURE(expect_still_drawing());
    press_escape();
    expect_exit(EXIT_SUCCESS);
}

}  // namespace
