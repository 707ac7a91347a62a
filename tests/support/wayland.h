// What the tests need of their own headless Weston (tests/weston.sh): the environment that puts a
// client on it, screenshots of its output, real key presses and close requests through its test
// control, and a client's own trace of the Wayland protocol (WAYLAND_DEBUG=1).
#pragma once

#include "process.h"
#include "x11.h"

#include <optional>
#include <string>
#include <vector>

class Weston {
public:
    // The compositor that CTest's fixture started: WESTON_RUNTIME_FILE names the file in which
    // tests/weston.sh wrote its runtime folder.
    Weston();

    // A client of this compositor and of no X display, on the library's Wayland driver.
    EnvChanges client_environment() const;

    // The whole output as the compositor shows it, or nullopt when the screenshooter fails.
    std::optional<Image> screenshot() const;

    // Real input, as the compositor's own keyboard gives it to the window that has the keyboard.
    // Keys are Linux input codes (KEY_ESC from <linux/input-event-codes.h>).
    void key_down(unsigned code) const;
    void key_up(unsigned code) const;
    void tap_key(unsigned code) const;
    // What a desktop's close button does: xdg_toplevel.close to the window that has the keyboard.
    void request_close() const;

private:
    void send(const std::string &command) const;

    std::string runtime_dir_;
};

// One line of a WAYLAND_DEBUG trace: "[time]  -> wl_surface@16.commit()" is a request of the
// client's, "[time] wl_keyboard@19.key(4, 832265, 30, 1)" an event it received.
struct WaylandMessage {
    bool request = false;
    std::string interface;  // "xdg_toplevel"
    unsigned id = 0;        // the object's id within the client
    std::string name;       // "set_title"
    std::string args;       // "\"SDL3 window\"", as the trace prints them
};

std::vector<WaylandMessage> wayland_trace(const std::string &output);

struct Point {
    int x = 0;
    int y = 0;
};

// The top left-most pixel of the given colour, or nullopt.
std::optional<Point> find_colour(const Image &image, std::uint32_t colour);

// The part of the image at origin of the given size; nullopt when it does not lie wholly inside.
std::optional<Image> crop(const Image &image, Point origin, Size size);
