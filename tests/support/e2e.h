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

#include <cstdint>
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

// What a frame counter preloaded into the program tells of it while it runs: frames presented,
// and when it took events from the library's queue. Empty where the program runs without one.
struct FrameCount {
    // Frames presented so far.
    std::function<std::uint64_t()> presents;
    // Frames presented when the program last took an event.
    std::function<std::uint64_t()> presents_at_last_event;
    // One more than the frames presented when the program first took an event that must end it
    // (a quit request, a press of Escape); 0 while it has taken none.
    std::function<std::uint64_t()> ending_taken_after;

    explicit operator bool() const { return static_cast<bool>(presents); }
};

// The frames that a program may still present once it has taken an event that must end it: the
// pass that took it finishes its frame (one, for this program's loop).
inline constexpr std::uint64_t frames_after_ending = 10;
// The frames that a program that must keep running presents, taking no more events, before it
// is taken to have handled what it was given.
inline constexpr std::uint64_t frames_after_input = 200;

// Waits for the program to end, once asked to: empty when it ends, or when frames are not counted;
// else that it presented frames_after_ending frames after it took the request, still running (at
// once), or that it did not end within the exit bound.
std::string ending_mismatch(Child &program, const FrameCount &frames);

// Performs the action on the running program and waits for it to end: empty when it ends with
// status 0 (see exit_mismatch), else what happened. Where frames are counted, a program that
// goes on presenting frames_after_ending frames after it took the request fails at once, with
// the exit bound as a hang bound only.
std::string quit_mismatch(const QuitAction &action, const Controls &controls, Child &program,
                          const FrameCount &frames);

// Waits while the program handles what was just done to it: empty when it is still running
// after it has presented frames_after_input frames taking no events (settle_time where frames
// are not counted), else what happened.
std::string keep_running_mismatch(Child &program, const FrameCount &frames);

// Waits until the running program shows the exact frame: empty when it does, else why not (it
// ended first, hangs, or holds a wrong frame: see wait_for_exact_frame, where a blank frame counts
// as held once frames, when counted, show that the program has presented one).
std::string wait_for_first_frame(const Capture &capture, Child &program,
                                 const FrameCount &frames = {});

// Names each instance of a parameterised case after its parameter's name.
inline constexpr auto by_name = [](const auto &info) { return info.param.name; };
