// The window system the end-to-end cases run the program on, as small as the cases need it: the
// environment that puts the program there, what is shown of its window, the controls that drive
// it, and the window's facts. The X11 layer (x11.h) and the Wayland layer (wayland.h) each
// implement it; the cases themselves (e2e_cases.h) are written once, against it.
#pragma once

#include "e2e.h"
#include "frame.h"
#include "image.h"
#include "process.h"

#include <optional>
#include <string>

// What the window system knows of the program's window, as the program asked for it.
struct WindowFacts {
    // The program's windows, shown or not: one for this program.
    int windows = 0;
    // What the window system tells of each of them, for a message (X11: id, WM_NAME, size, whether
    // it is shown, the window it is transient for); empty where it tells no more than their number.
    std::string windows_described;
    // Its title, as a desktop shows it; a text that says so when the window system holds two that
    // differ.
    std::string title;
    // The size of its content, and the smallest and largest it may be made.
    Size size;
    std::optional<Size> min_size;
    std::optional<Size> max_size;
    bool fullscreen = false;
    bool maximised = false;
    // The name by which a desktop finds the program's desktop entry, and shows that entry's icon
    // and name for the window (X11: the class of WM_CLASS; Wayland: its app id).
    std::string app_id;
};

// One program at a time runs on it: each call is about the program the case started.
class WindowSystem {
public:
    WindowSystem() = default;
    virtual ~WindowSystem() = default;
    WindowSystem(const WindowSystem &) = delete;
    WindowSystem &operator=(const WindowSystem &) = delete;

    // The variables that put a program on this window system, with the library's drivers for it
    // set explicitly and its render driver left to the library.
    virtual EnvChanges environment() const = 0;

    // What is shown of the program's window now: its pixels as the window system shows them, or
    // why there is nothing to compare yet.
    virtual Seen seen(const Child &program) = 0;

    // Makes sure that the keyboard goes to the program's window, once it is shown (X11 gives it
    // the focus; on Wayland the compositor gives it, and this waits for it): empty when it does,
    // else why not.
    virtual std::string give_keyboard(const Child &program) = 0;

    // Real keys to the program's window, the close request of a desktop, signals to its process.
    virtual Controls controls(Child &program) = 0;

    // Empty when the running program presents frames anew and its window shows the exact frame
    // (X11: after a window of the harness's own has covered it and gone; Wayland: it commits
    // more frames); else what is wrong.
    virtual std::string still_drawing(const Child &program) = 0;

    // Empty when the program received, in order, the input that the controls gave it, up to the
    // last key press or close request at least (its last release may come after it has ended);
    // else what it missed. Where the window system does not show what a client received (X11),
    // always empty.
    virtual std::string missed_input(const Child &program) = 0;

    virtual WindowFacts facts(const Child &program) = 0;
};
