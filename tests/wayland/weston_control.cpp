// A Weston module for the Wayland tests. Weston's headless back end has no input devices, so this
// gives the compositor a keyboard (and, when asked, a pointer) of its own and lets a test be the
// user at it: press and let go of keys, move the pointer, and ask the focused window to close, as
// a desktop's close button does. The test
// writes one command a line into the FIFO named by WESTON_TEST_CONTROL:
//   down CODE, up CODE   press or let go of the key with Linux input code CODE (1 is Escape)
//   close                send xdg_toplevel.close to the window that has the keyboard
//   pointer              give the seat a pointer, which clients then bind (from then on the
//                        output shows its cursor)
//   motions N X Y        move the pointer N times, each time to another place of the 320 x 240
//                        pixels of the output from (X, Y): (X + i % 320, Y + i % 240)
//   click X Y            move the pointer to (X, Y) of the output and press and let go of its
//                        left button there
//   where FILE           write where the surface that has the keyboard is on the output, as
//                        "X Y WIDTH HEIGHT" (its own surface alone, without the subsurfaces that a
//                        client's decorations draw around it), or "none", into FILE (whole: a
//                        file of its own first, then renamed)
// All reach the client through the compositor's ordinary paths (its keyboard and pointer grabs
// and its desktop surface), as a real keyboard's keys, a real mouse and a real close button would.
// The motions of one command go out in one go, so that a client that is not reading gets them
// in full buffers rather than one small write each.
extern "C" {
#include <libweston/libweston.h>
#include <libweston/version.h>
// libweston 12 took libweston-desktop in.
#if __has_include(<libweston/desktop.h>)
#include <libweston/desktop.h>
#else
#include <libweston-desktop/libweston-desktop.h>
#endif
}

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

// libweston exports the entry points its back ends feed input through, but installs no header for
// them; these are their declarations from its libweston/backend.h and libweston-internal.h
// (the same from libweston 10, Debian 12's, to libweston 14, Debian 13's).
extern "C" {
void weston_seat_init(struct weston_seat *seat, struct weston_compositor *compositor,
                      const char *seat_name);
int weston_seat_init_keyboard(struct weston_seat *seat, struct xkb_keymap *keymap);
void weston_seat_release(struct weston_seat *seat);
void notify_key(struct weston_seat *seat, const struct timespec *time, uint32_t key,
                enum wl_keyboard_key_state state, enum weston_key_state_update update_state);
int weston_seat_init_pointer(struct weston_seat *seat);
// From libweston 12 the position is a weston_coord_global, two doubles as before.
#if WESTON_VERSION_MAJOR >= 12
void notify_motion_absolute(struct weston_seat *seat, const struct timespec *time,
                            struct weston_coord_global pos);
#else
void notify_motion_absolute(struct weston_seat *seat, const struct timespec *time, double x,
                            double y);
#endif
void notify_pointer_frame(struct weston_seat *seat);
void notify_button(struct weston_seat *seat, const struct timespec *time, int32_t button,
                   enum wl_pointer_button_state state);
}

namespace {

struct Control {
    weston_seat seat{};
    int fifo = -1;
    wl_event_source *source = nullptr;
    wl_listener compositor_destroyed{};
    std::string pending;  // the start of a command line not read in full yet
};

void press(Control &control, uint32_t code, wl_keyboard_key_state state)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    notify_key(&control.seat, &now, code, state, STATE_UPDATE_AUTOMATIC);
}

void move_pointer(Control &control, int count, double x, double y)
{
    for (int i = 0; i < count; ++i) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
#if WESTON_VERSION_MAJOR >= 12
        weston_coord_global position{};
        position.c.x = x + i % 320;
        position.c.y = y + i % 240;
        notify_motion_absolute(&control.seat, &now, position);
#else
        notify_motion_absolute(&control.seat, &now, x + i % 320, y + i % 240);
#endif
        notify_pointer_frame(&control.seat);
    }
}

void click(Control &control, int x, int y)
{
    constexpr int32_t left_button = 0x110;  // BTN_LEFT of <linux/input-event-codes.h>
    move_pointer(control, 1, x, y);
    for (const auto state : {WL_POINTER_BUTTON_STATE_PRESSED, WL_POINTER_BUTTON_STATE_RELEASED}) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        notify_button(&control.seat, &now, left_button, state);
        notify_pointer_frame(&control.seat);
    }
}

void close_focused_window(Control &control)
{
    weston_keyboard *keyboard = weston_seat_get_keyboard(&control.seat);
    weston_desktop_surface *window = nullptr;
    if (keyboard != nullptr && keyboard->focus != nullptr) {
        window = weston_surface_get_desktop_surface(keyboard->focus);
    }
    if (window == nullptr) {
        weston_log("test control: close: no window has the keyboard\n");
        return;
    }
    weston_desktop_surface_close(window);
}

// Where the surface that has the keyboard is on the output, as "X Y WIDTH HEIGHT", or "none".
std::string focused_surface_place(Control &control)
{
    weston_keyboard *keyboard = weston_seat_get_keyboard(&control.seat);
    weston_surface *surface = keyboard != nullptr ? keyboard->focus : nullptr;
    if (surface == nullptr) {
        return "none";
    }
    weston_view *view = nullptr;
    wl_list_for_each(view, &surface->views, surface_link)
    {
        if (!weston_view_is_mapped(view)) {
            continue;
        }
        weston_view_update_transform(view);
#if WESTON_VERSION_MAJOR >= 12
        const weston_coord_global at =
            weston_coord_surface_to_global(view, weston_coord_surface(0, 0, surface));
        const double x = at.c.x;
        const double y = at.c.y;
#else
        float x = 0;
        float y = 0;
        weston_view_to_global_float(view, 0, 0, &x, &y);
#endif
        return std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y)) +
               " " + std::to_string(surface->width) + " " + std::to_string(surface->height);
    }
    return "none";
}

void write_focused_surface_place(Control &control, const std::string &path)
{
    const std::string partial = path + ".partial";
    FILE *file = std::fopen(partial.c_str(), "w");
    if (file == nullptr) {
        weston_log("test control: cannot write %s: %s\n", partial.c_str(), std::strerror(errno));
        return;
    }
    std::fprintf(file, "%s\n", focused_surface_place(control).c_str());
    if (std::fclose(file) != 0 || std::rename(partial.c_str(), path.c_str()) != 0) {
        weston_log("test control: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    }
}

void run(Control &control, const std::string &line)
{
    weston_log("test control: %s\n", line.c_str());
    unsigned code = 0;
    if (std::sscanf(line.c_str(), "down %u", &code) == 1) {
        press(control, code, WL_KEYBOARD_KEY_STATE_PRESSED);
    } else if (std::sscanf(line.c_str(), "up %u", &code) == 1) {
        press(control, code, WL_KEYBOARD_KEY_STATE_RELEASED);
    } else if (int count = 0, x = 0, y = 0;
               std::sscanf(line.c_str(), "motions %d %d %d", &count, &x, &y) == 3) {
        move_pointer(control, count, x, y);
    } else if (int at_x = 0, at_y = 0;
               std::sscanf(line.c_str(), "click %d %d", &at_x, &at_y) == 2) {
        click(control, at_x, at_y);
    } else if (line == "pointer") {
        if (weston_seat_init_pointer(&control.seat) < 0) {
            weston_log("test control: the pointer could not be made\n");
        }
    } else if (line == "close") {
        close_focused_window(control);
    } else if (line.starts_with("where ")) {
        write_focused_surface_place(control, line.substr(6));
    } else {
        weston_log("test control: unknown command\n");
    }
}

int on_readable(int fd, uint32_t, void *data)
{
    Control &control = *static_cast<Control *>(data);
    char buffer[256];
    ssize_t count = 0;
    while ((count = read(fd, buffer, sizeof buffer)) > 0) {
        control.pending.append(buffer, static_cast<size_t>(count));
    }
    for (size_t end; (end = control.pending.find('\n')) != std::string::npos;) {
        run(control, control.pending.substr(0, end));
        control.pending.erase(0, end + 1);
    }
    return 0;
}

void on_compositor_destroyed(wl_listener *listener, void *)
{
    Control *control = wl_container_of(listener, control, compositor_destroyed);
    wl_event_source_remove(control->source);
    close(control->fifo);
    weston_seat_release(&control->seat);
    delete control;
}

}  // namespace

// The entry point Weston looks up by name in every module it loads; its headers do not declare it.
extern "C" WL_EXPORT int wet_module_init(weston_compositor *compositor, int *argc, char *argv[]);

extern "C" WL_EXPORT int wet_module_init(weston_compositor *compositor, int *, char *[])
{
    const char *path = std::getenv("WESTON_TEST_CONTROL");
    if (path == nullptr) {
        weston_log("test control: WESTON_TEST_CONTROL names no FIFO\n");
        return -1;
    }
    // Open for writing too, so that the FIFO never reads as ended between two writers.
    const int fifo = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fifo < 0) {
        weston_log("test control: cannot open %s: %s\n", path, std::strerror(errno));
        return -1;
    }
    auto *control = new Control;
    control->fifo = fifo;
    weston_seat_init(&control->seat, compositor, "test");
    if (weston_seat_init_keyboard(&control->seat, nullptr) < 0) {
        weston_log("test control: the keyboard has no keymap\n");
    }

    control->source = wl_event_loop_add_fd(wl_display_get_event_loop(compositor->wl_display), fifo,
                                           WL_EVENT_READABLE, on_readable, control);
    control->compositor_destroyed.notify = on_compositor_destroyed;
    weston_compositor_add_destroy_listener_once(compositor, &control->compositor_destroyed,
                                                on_compositor_destroyed);
    return 0;
}
