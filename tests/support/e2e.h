// The skeleton the end-to-end suites share, whatever the window system: the controls a suite
// drives the program with, the ways the program must end with status 0, and how cases are named.
//
// Every suite names its instantiations alike, so that one filter picks the same cases in each:
// Drivers/ (the frame with each render driver), Requests/ (the ways to end it), Input/ (what must
// leave it running), Library/ (start-up failures forced through the library's configuration) and
// Arguments/ (command lines it must ignore).
#pragma once

#include "case_data.h"
#include "frame.h"
#include "process.h"

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// How a suite drives the running program: real keys as the window system's own keyboard gives
// them to the program's window, what a desktop's close button does, signals to its process, and
// the pointer. release_escape_alone gives the window Escape's release with no press before it,
// the way that window system can (empty where it cannot).
struct Controls {
    std::function<void(const Key &)> key_down;
    std::function<void(const Key &)> key_up;
    std::function<void()> request_close;
    std::function<void(int)> signal;
    std::function<void()> release_escape_alone;
    // Moves the pointer over the program's window count times, each time to another place in it.
    std::function<void(int count)> move_pointer;
};

void tap(const Controls &controls, const Key &key);

// Something that must end the program with status 0, and what is undone only once the program
// has been seen gone (empty for nothing).
struct QuitAction {
    std::string name;
    std::function<void(const Controls &)> perform;
    std::function<void(const Controls &)> after_exit;
};

void PrintTo(const QuitAction &action, std::ostream *out);

// One step of the cases' data (case_data.h) as the desktop does it with the controls, and what is
// undone once the program has been seen gone: a key of the data's "keys" ("escape", "a", "f1",
// "shift", "arrow-up", ...) tapped, a chord of two ("shift+escape"), "escape-held-down" (past the
// key repeat delay), "escape-still-held" (until the program is seen gone: it ends on the press,
// not on the release), "escape-release-only", "close-request", "sigterm", "sigint". The controls
// throw when this window system cannot do the step (a row excludes the case there).
struct Step {
    std::function<void(const Controls &)> perform;
    std::function<void(const Controls &)> after_exit;
};

// The step of that name with those keys; nullopt for a name that the desktop's vocabulary does not
// have.
std::optional<Step> desktop_step(const std::string &name, const std::vector<Key> &keys);

// The data's rows that must end the program with status 0 (its "quit" table).
const std::vector<QuitAction> &quit_actions();

// Performs the action on the running program and waits for it to end: empty when it ends with
// status 0 (see exit_mismatch), else what happened.
std::string quit_mismatch(const QuitAction &action, const Controls &controls, Child &program);

// Waits until the running program shows the exact frame: empty when it does, else why not (it
// ended first, hangs, or holds a wrong frame: see wait_for_exact_frame).
std::string wait_for_first_frame(const Capture &capture, Child &program);

// Names each instance of a parameterised case after its parameter's name.
inline constexpr auto by_name = [](const auto &info) { return info.param.name; };
