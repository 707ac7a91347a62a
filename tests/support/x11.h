// What the tests need of the X server: the program's windows, their properties and pixels, and
// real input through the XTest extension; and the X server as the window system that the
// end-to-end cases run on. Xlib's own headers stay inside x11.cpp.
#pragma once

#include "image.h"
#include "window_system.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using XWindow = unsigned long;

// The window manager hints that say how the window may be resized.
struct SizeHints {
    std::optional<Size> min;
    std::optional<Size> max;
};

enum class MouseButton { left = 1, middle = 2, right = 3, wheel_up = 4, wheel_down = 5 };

class XDisplay {
public:
    explicit XDisplay(const std::string &name);
    ~XDisplay();
    XDisplay(const XDisplay &) = delete;
    XDisplay &operator=(const XDisplay &) = delete;

    // The windows of the program whose process is pid, mapped or not: the one rule for "the
    // program's window" of the tests, the robustness runs and the bench. They are the top-level
    // windows whose _NET_WM_PID is pid (under a window manager, the client windows inside its
    // frames), less the hidden windows that Wine makes for Windows' input methods and for a
    // Direct3D device.
    std::vector<XWindow> program_windows(pid_t pid);
    // Those of them that are viewable: one, the program's window, once it shows.
    std::vector<XWindow> shown_program_windows(pid_t pid);
    bool viewable(XWindow window);
    Size size(XWindow window);
    std::string net_wm_name(XWindow window);
    std::string wm_name(XWindow window);
    // The class part of WM_CLASS (its second string; the first is the instance's name).
    std::string wm_class(XWindow window);
    SizeHints size_hints(XWindow window);
    // The names of the atoms in _NET_WM_STATE ("_NET_WM_STATE_FULLSCREEN").
    std::vector<std::string> net_wm_state(XWindow window);
    // The window that WM_TRANSIENT_FOR names, if any.
    std::optional<XWindow> transient_for(XWindow window);
    std::optional<Image> capture(XWindow window);
    // One pixel of the window as 0xRRGGBB, at a fraction of the cost of a whole capture.
    std::optional<std::uint32_t> pixel(XWindow window, Point at);

    // Real input, as a keyboard and a mouse would give it. Keys are X keysym names ("Escape",
    // "a", "Shift_L").
    void focus(XWindow window);
    // Keyboard input then goes nowhere.
    void focus_nothing();
    void key_down(const std::string &keysym);
    void key_up(const std::string &keysym);
    void tap_key(const std::string &keysym);
    // Whether the X server repeats the key while it is held (after its delay, 660 ms in Xvfb).
    void set_key_repeat(const std::string &keysym, bool repeats);
    void move_pointer_to(XWindow window, int x, int y);
    void click(MouseButton button);

    // The window that has the keyboard focus (0 for none).
    XWindow input_focus();
    // The window that the window manager has made the active one (_NET_ACTIVE_WINDOW), if any.
    std::optional<XWindow> active_window();
    // The name of the window manager that manages the screen (as its _NET_SUPPORTING_WM_CHECK
    // window gives it), or "" when none does.
    std::string window_manager_name();
    // Asks the window manager to close the window (_NET_CLOSE_WINDOW), as a task bar or
    // `wmctrl -c` does.
    void ask_window_manager_to_close(XWindow window);
    // Cuts the window manager's connection to the X server (XKillClient), which ends it as a
    // crash would: false when no window manager runs.
    bool cut_off_window_manager();

    // What a window manager would do.
    void send_close_request(XWindow window);
    void move(XWindow window, int x, int y);
    void unmap(XWindow window);
    void map(XWindow window);
    void iconify(XWindow window);
    // Asks the window manager to show and raise the window, as a task bar would.
    void activate(XWindow window);

    // A plain white top-level window of the harness's own, placed over the given one.
    XWindow create_cover(XWindow over);
    // The same, but an ordinary window that a window manager manages like any other.
    XWindow create_managed_cover(XWindow over);
    void destroy(XWindow window);

    void sync();

private:
    // The top-level windows whose _NET_WM_PID is pid, Wine's hidden ones too.
    std::vector<XWindow> windows_of(pid_t pid);
    // The window by which the window manager shows that it runs, if one does.
    std::optional<XWindow> window_manager_check_window();
    unsigned long server_time();
    unsigned long next_focus_time();

    struct _XDisplay *display_;
    // An unmapped window of the harness's own, whose property changes tell the server's time.
    XWindow clock_window_ = 0;
    unsigned long last_focus_time_ = 0;
};

// Waits at most timeout for the window to show the exact frame (see wait_for_exact_frame in
// frame.h): empty when it does, else the last difference seen.
std::string wait_for_exact_frame(XDisplay &x, XWindow window, std::chrono::milliseconds timeout);

// The test's X server, as ":N". A shared one (the Wine cases', the long runs'): XVFB_DISPLAY_FILE
// names the file that holds its number. Otherwise, with XVFB_SCRIPT naming tests/support/xvfb.sh,
// an X server of the process's own, started at the first call and stopped when the process ends,
// so that CTest runs the cases side by side. Throws std::runtime_error when there is none.
std::string xvfb_display();

// Whether the test's X server runs a window manager of the process's own: with X11_WINDOW_MANAGER
// naming its start|stop script (SCRIPT start DIR DISPLAY OWNER_PID, SCRIPT stop DIR, as
// tests/desktops/mutter-x11/mutter-x11.sh), it is started on xvfb_display() at the first call,
// tied to the process and stopped when the process ends; the logs it writes into DIR (*.log) are
// kept if a case fails. Throws std::runtime_error, with the script's output, when it does not
// start.
bool own_window_manager();

// How long the keyboard goes nowhere before it comes back: long enough for the program to see it
// go, which it may otherwise not look for until the focus is back.
inline constexpr std::chrono::milliseconds focus_away_time{300};

// Who does to the program's window what a desktop does: the harness itself, as a window manager
// would (it gives the window the keyboard focus, and sends it WM_DELETE_WINDOW), or the window
// manager that runs on the X server (it makes the window the active one with the focus, which the
// harness waits for, and a close request goes through it, as a task bar's does).
enum class DesktopActions { by_harness, by_window_manager };

// The X server as the end-to-end cases' window system, on the library's video driver x11, or
// E2E_VIDEO_DRIVER (the Windows build run under Wine has only "windows"). The program's window
// is its one shown window (XDisplay::program_windows); the keys are real XTest key presses to the
// window that has the focus, and a close request is WM_DELETE_WINDOW or, by the window manager,
// _NET_CLOSE_WINDOW. Escape's release alone is pressed while the keyboard goes nowhere and
// released once the window has it again: the X server sends no release of a key that it has not
// pressed.
class X11System : public WindowSystem {
public:
    explicit X11System(const std::string &display_name,
                       DesktopActions actions = DesktopActions::by_harness);

    // For what only X11 can do or show: window-manager actions, the pointer, properties.
    XDisplay &display() { return x_; }
    // The program's window as last seen (0 before): the one that seen() captured.
    XWindow window() const { return window_; }

    EnvChanges environment() const override;
    Seen seen(const Child &program) override;
    std::string give_keyboard(const Child &program) override;
    Controls controls(Child &program) override;
    std::string still_drawing(const Child &program) override;
    std::string missed_input(const Child &program) override;
    WindowFacts facts(const Child &program) override;

private:
    // Waits for the window manager to make the program's window the active one and give it the
    // keyboard focus (the library may take the focus itself as it shows the window, so the focus
    // alone does not show the window manager's doing): empty once it has, else why not.
    std::string wait_for_window_manager_focus();
    void request_close();

    // Why a case fails once the window manager has ended: which one, on which display.
    std::string window_manager_gone() const;

    std::string display_name_;
    DesktopActions actions_;
    XDisplay x_;
    // The name of the window manager that acts for the desktop, as it ran when the case began.
    std::string window_manager_;
    XWindow window_ = 0;
};
