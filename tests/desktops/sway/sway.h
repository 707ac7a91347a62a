// What the cases need of a headless sway of their own (tests/desktops/sway/sway.sh): the
// environment that puts a client on it, its window tree (swaymsg), captures of its output (grim),
// real keys from virtual keyboards (wtype) and its own way of closing a window (swaymsg kill).
#pragma once

#include "process.h"
#include "temporary_folder.h"
#include "wayland.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// A sway of this process's own, started at the first call (a PrivateSway, stopped when the
// process ends), so that CTest runs the cases side by side; returns the file in which sway.sh
// wrote its runtime folder.
std::string private_sway_runtime_file();

// A sway of a case's own: sway.sh on a folder of its own, tied to this process.
class PrivateSway {
public:
    explicit PrivateSway(const std::string &script);
    ~PrivateSway();
    PrivateSway(const PrivateSway &) = delete;
    PrivateSway &operator=(const PrivateSway &) = delete;

    std::string runtime_file() const;

private:
    std::string script_;
    TemporaryFolder folder_{"sway"};
};

// Whether the seat has a keyboard before the program starts, as on a desktop, or gets its first
// one only when a key is typed, as a virtual keyboard gives it on a machine that has none.
enum class SeatKeyboard { from_the_start, none };

// sway as the cases' compositor. What it shows of the program's window is its content alone,
// where sway's tree places it: sway draws the title bar and border around it itself.
class SwayCompositor final : public Compositor {
public:
    SwayCompositor(const std::string &runtime_file, SeatKeyboard keyboard);
    ~SwayCompositor() override;

    EnvChanges client_environment() const override;
    Seen shown() override;
    // A key goes down with the next release: each release is a virtual keyboard of wtype's own,
    // which presses the keys put down since the last release, in order, and releases this one;
    // the others go up as that keyboard goes. A key never put down is released alone.
    void key_down(const Key &key) override;
    void key_up(const Key &key) override;
    // What sway's own binding for closing the focused window does (Mod+Shift+q): swaymsg kill.
    void request_close() override;
    // The seat has no pointer: wlroots' headless back end here has no input devices.
    void move_pointer(int count, const std::function<void()> &wait_until_bound) override;

    // Gives the seat a keyboard that stays until this object goes (a wtype that types nothing),
    // and waits until sway has it.
    void give_the_seat_a_keyboard();
    // Presses the keys (their keysym names) on a virtual keyboard that keeps them held: on a seat
    // with no keyboard, the seat's first one. Returns once sway holds them all; release_held()
    // releases them, with that keyboard.
    void hold(const std::vector<std::string> &keysyms);
    void release_held();

    // The window tree, as swaymsg -t get_tree prints it (JSON).
    std::string tree() const;

private:
    EnvChanges tool_environment() const;
    // Runs a tool against this sway and waits for it: its output, or a runtime_error naming it.
    std::string run(const std::vector<std::string> &argv) const;
    bool seat_has_a_keyboard() const;

    std::string runtime_dir_;
    std::string wayland_socket_;
    std::string ipc_socket_;
    std::unique_ptr<Child> keyboard_keeper_;
    std::unique_ptr<Child> holder_;
    std::vector<Key> held_;
};

// The program's window as sway's tree shows it: its title, app id and where its content lies on
// the output; empty title and app id when the tree has no window.
struct SwayWindow {
    std::string title;
    std::string app_id;
    Point origin;
    Size size;
    bool floating = false;
};

// The first window of a tree (SwayCompositor::tree).
SwayWindow first_window(const std::string &tree);
