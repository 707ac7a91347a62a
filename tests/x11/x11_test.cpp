// The X11 suite: the end-to-end cases (tests/support/e2e_cases.cpp) on the tests' own X server,
// and what only X11 lets the tests do to the program's window: move, hide and show it, move the
// keyboard focus, and drive the pointer.
#include "e2e_cases.h"
#include "x11.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

using namespace std::chrono_literals;

// Under a window manager of the case's own (a desktop's), it gives the window the keyboard focus
// and closes it; otherwise the harness does.
std::unique_ptr<WindowSystem> case_window_system()
{
    const std::string display = xvfb_display();
    return std::make_unique<X11System>(display, own_window_manager()
                                                    ? DesktopActions::by_window_manager
                                                    : DesktopActions::by_harness);
}

namespace {

// An interaction done through the X server, to the program's window.
Interaction on_x11(const std::string &name, const std::function<void(XDisplay &, XWindow)> &act)
{
    return {name, [act](WindowSystem &system, const Controls &) {
                auto &x11 = dynamic_cast<X11System &>(system);
                act(x11.display(), x11.window());
            }};
}

INSTANTIATE_TEST_SUITE_P(
    Input, KeepRunningTest,
    ::testing::Values(on_x11("MouseMotionClicksAndWheel",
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
                             }),
                      on_x11("WindowMoved", [](XDisplay &x, XWindow w) { x.move(w, 17, 23); }),
                      on_x11("WindowHiddenAndShown",
                             [](XDisplay &x, XWindow w) {
                                 x.unmap(w);
                                 std::this_thread::sleep_for(200ms);
                                 x.map(w);
                             }),
                      on_x11("FocusLostAndRegained",
                             [](XDisplay &x, XWindow w) {
                                 x.focus(w);
                                 x.focus_nothing();
                                 std::this_thread::sleep_for(focus_away_time);
                                 x.focus(w);
                             })),
    by_name);

// These do themselves what a window manager does, or what openbox acts on too: they move the
// keyboard focus (XSetInputFocus) to nothing and back, and click the window, which openbox
// focuses and raises on a click (and so does Escape's release alone, X11System::controls). Under
// openbox each failed under Wine now and then (from 1 run in 20 to 1 in 4, case by case): openbox
// gave the focus back before the harness did, so the keyboard never went nowhere; Wine, whose
// window waits for the window manager's WM_TAKE_FOCUS to become active again, got none; or a
// keyboard grab that followed the clicks took the Escape. Under Wine they run on X servers without
// a window manager instead, and end 2 s late there: the rows that send them there are in the cases'
// data file (tests/cases.json).

}  // namespace
