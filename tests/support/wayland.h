// What the tests need of their own headless Weston (tests/wayland/weston.sh): the environment that
// puts a client on it, screenshots of its output, real key presses, pointer motion and close
// requests through its test control, and a client's own trace of the Wayland protocol
// (WAYLAND_DEBUG=1).
#pragma once

#include "e2e.h"
#include "frame.h"
#include "image.h"
#include "process.h"
#include "temporary_folder.h"
#include "window_system.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Starts, at the first call, a compositor of this process's own (a PrivateWeston, stopped when the
// process ends), with WESTON_SCRIPT and WESTON_CONTROL_MODULE naming the script and its module, so
// that CTest runs the cases side by side; returns the file in which tests/wayland/weston.sh wrote
// its runtime folder.
std::string private_weston_runtime_file();

// What a case needs of a Wayland compositor beyond the program's own protocol trace: the
// environment that puts a client on it, what it shows of the program's window, and real input to
// that window. Weston (tests/wayland/) is one; the desktops' compositors (tests/desktops/) are
// others.
class Compositor {
public:
    Compositor() = default;
    virtual ~Compositor() = default;
    Compositor(const Compositor &) = delete;
    Compositor &operator=(const Compositor &) = delete;

    // A client of this compositor and of no X display, on the library's Wayland driver, with the
    // desktop session's variables cleared (wayland_session_environment).
    virtual EnvChanges client_environment() const = 0;
    // What the compositor shows of the program's window now, exactly as large as the window's
    // content where the case cannot tell content from the rest; else why there is nothing.
    virtual Seen shown() = 0;
    // Real keys, as the compositor's own keyboard gives them to the window that has the keyboard.
    virtual void key_down(const Key &key) = 0;
    virtual void key_up(const Key &key) = 0;
    // What the desktop does when the user closes the window (its close button, its shortcut).
    virtual void request_close() = 0;
    // What the window receives of request_close(), in order, named as the trace's input is
    // ("key 56 pressed", "close"): the close request alone, unless the desktop's close is a
    // shortcut that passes some of its keys on to the window too.
    virtual std::vector<std::string> close_request_input() const { return {"close"}; }
    // Real pointer motion over the program's window, count moves; a compositor that has to give
    // its seat a pointer first calls wait_until_bound once it has, which returns once the program
    // has bound it.
    virtual void move_pointer(int count, const std::function<void()> &wait_until_bound) = 0;
    // Whether the program's window is decorated by a libdecor plugin that its client environment
    // shows it: its window geometry and size limits then hold the plugin's frame around the
    // content, and what is shown of it is its content alone.
    virtual bool decorated() const { return false; }
    // The size of the program's own surface, the content, as the compositor has it: the part of a
    // decorated window's geometry that is not the frame. nullopt when it cannot tell.
    virtual std::optional<Size> content_size() { return std::nullopt; }
};

// What every case's program on a compositor runs with, besides the compositor's socket: the
// library's Wayland driver and its render driver left to the library; no X display; none of the
// desktop session's variables (its session bus, its desktop's name) that the user's own session
// sets; and libdecor's plugins hidden (LIBDECOR_PLUGIN_DIR names no_plugins_dir, an empty
// folder), so that the window has no decorations of libdecor's, whatever the machine has
// installed. A case of the decorated window names the plugins' folder instead.
EnvChanges wayland_session_environment(const std::string &runtime_dir, const std::string &socket,
                                       const std::string &no_plugins_dir);

class Weston {
public:
    // The compositor whose runtime folder tests/wayland/weston.sh wrote to runtime_file.
    explicit Weston(const std::string &runtime_file);

    // A client of this compositor (wayland_session_environment).
    EnvChanges client_environment() const;

    // The whole output as the compositor shows it, or nullopt when the screenshooter fails.
    std::optional<Image> screenshot() const;

    // Real input, as the compositor's own keyboard gives it to the window that has the keyboard.
    // Keys are Linux input codes (KEY_ESC from <linux/input-event-codes.h>).
    void key_down(unsigned code) const;
    void key_up(unsigned code) const;
    // What a desktop's close button does: xdg_toplevel.close to the window that has the keyboard.
    void request_close() const;
    // Gives the compositor a pointer, which its clients then bind; from then on its cursor shows on
    // the output.
    void add_pointer() const;
    // Real pointer motion, as the compositor's own pointer gives it to the window under it: count
    // moves, each to another place of the 320 x 240 pixels of the output from at.
    void move_pointer(int count, Point at) const;
    // A click of the pointer's left button at a place of the output, where the pointer moves
    // first; the compositor must have a pointer (add_pointer).
    void click(Point at) const;
    // Where the surface that has the keyboard is on the output: its origin and its size, without
    // the subsurfaces that a client's decorations draw around it; nullopt when no surface has the
    // keyboard, or the compositor does not say within a few seconds.
    std::optional<ImagePart> focused_surface() const;

private:
    void send(const std::string &command) const;

    std::string runtime_dir_;
};

// The desktop colour that tests/wayland/weston.sh gives the compositor: what shows around an
// undecorated window.
inline constexpr std::uint32_t weston_desktop_colour = 0x336699;

// A compositor of a test's own, for a test that stops it: tests/wayland/weston.sh on a folder of
// its own.
class PrivateWeston {
public:
    PrivateWeston(const std::string &script, const std::string &module);
    ~PrivateWeston();
    PrivateWeston(const PrivateWeston &) = delete;
    PrivateWeston &operator=(const PrivateWeston &) = delete;

    std::string runtime_file() const;
    // Ends the compositor and the clients it launched; a second call does nothing.
    void stop();

private:
    std::string script_;
    TemporaryFolder folder_{"weston"};
};

// One line of a WAYLAND_DEBUG trace. libwayland up to 1.22 (Debian 12's 1.21) writes a request
// of the client's as "[time]  -> wl_surface@16.commit()" and an event it received as
// "[time] wl_keyboard@19.key(4, 832265, 30, 1)"; from 1.23 (Debian 13's) an object is
// "wl_surface#16", each line names its event queue after the time ("{Default Queue} "), and an
// event for an object the client has destroyed is written, marked "discarded", but never reaches
// the client.
struct WaylandMessage {
    bool request = false;
    std::string interface;  // "xdg_toplevel"
    unsigned id = 0;        // the object's id within the client
    std::string name;       // "set_title"
    std::string args;       // "\"SDL3 window\"", as the trace prints them
};

// The requests the client made and the events it received, in order; discarded events are left
// out.
std::vector<WaylandMessage> wayland_trace(const std::string &output);

// The id of the object that a request made: its "new id xdg_toplevel@36" argument (or "#36").
std::optional<unsigned> new_object_id(const WaylandMessage &request);

// The size of the surface of the toplevel that the trace's message `toplevel` made
// (xdg_surface.get_toplevel), from its viewport's destination (wp_viewport.set_destination),
// which the library sets to the window's size. Without a window geometry
// (xdg_surface.set_window_geometry, which the library sets only through libdecor), a window's
// geometry is its surface's. nullopt when the surface has no viewport.
std::optional<Size> surface_size(const std::vector<WaylandMessage> &trace, std::size_t toplevel);

// A compositor as the end-to-end cases' window system. The program runs traced (WAYLAND_DEBUG=1):
// its window's facts are the requests it made, and the trace shows which input it received and
// that it presents frames; what is shown of it is the compositor's.
std::unique_ptr<WindowSystem> wayland_window_system(std::unique_ptr<Compositor> compositor);

// Weston as the cases' compositor (the one whose runtime folder tests/wayland/weston.sh wrote to
// runtime_file). What it shows of the program is everything on its output that is not its
// desktop colour, so that a decoration, a shadow or a larger surface shows as a wrong frame.
// With E2E_LIBDECOR_PLUGIN_DIR set, the program is shown the libdecor plugins of that folder
// instead of none: its window is decorated, and what Weston shows of it is its own surface, the
// content, cut out of the output where Weston has placed it.
std::unique_ptr<WindowSystem> wayland_window_system(const std::string &runtime_file);
