#include "x11.h"

#include "bounds.h"
#include "frame.h"
#include "process.h"
#include "server_logs.h"
#include "temporary_folder.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

// Windows can vanish between listing and asking (the library re-creates its window for some
// render drivers), so X errors are expected now and then and must not end the test.
int ignore_x_error(Display *, XErrorEvent *)
{
    // Xlib ignores the value; returning at all is what matters, as its default handler ends the
    // process. A call that waits for a reply still reports the failure by its own result, such as
    // a zero status or a null image.
    return 0;
}

// A property that holds one number of the given type (XA_CARDINAL, XA_WINDOW).
std::optional<unsigned long> number_property(Display *display, Window window, Atom property,
                                             Atom type_wanted)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    std::optional<unsigned long> value;
    if (XGetWindowProperty(display, window, property, 0, 1, False, type_wanted, &type, &format,
                           &count, &remaining, &data) == Success &&
        data != nullptr && format == 32 && count == 1) {
        value = *reinterpret_cast<unsigned long *>(data);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return value;
}

// The bytes of a text property as they stand, without conversion. A missing property, a wrong type
// and a vanished window all give the empty string, so a caller cannot tell them from an empty
// text.
std::string string_property(Display *display, Window window, Atom property, Atom type_wanted)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    std::string value;
    // The length is counted in 4-byte units: 1024 of them read at most 4096 bytes, and a longer
    // text is cut there.
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type_wanted, &type, &format,
                           &count, &remaining, &data) == Success &&
        data != nullptr && format == 8) {
        value.assign(reinterpret_cast<char *>(data), count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return value;
}

// Adds to found the windows of the process pid below window, the first on each branch: the root's
// children, or under a window manager the client windows inside its frames.
void collect_top_level_windows(Display *display, Window window, unsigned long pid, Atom net_wm_pid,
                               std::vector<XWindow> &found)
{
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count; ++i) {
            if (number_property(display, children[i], net_wm_pid, XA_CARDINAL) == pid) {
                found.push_back(children[i]);
            } else {
                collect_top_level_windows(display, children[i], pid, net_wm_pid, found);
            }
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
}

// A client message of the given type about window, with its first data word.
XEvent client_message(Display *display, Window window, const char *type, long first)
{
    // The event starts zeroed, so the data words that a caller does not set are sent as 0.
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, type, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    return event;
}

// Sends the window the WM_PROTOCOLS message of the named protocol, as a window manager does,
// with the X server time of what it answers.
void send_protocol_message(Display *display, Window window, const char *protocol, Time time)
{
    const auto atom = static_cast<long>(XInternAtom(display, protocol, False));
    XEvent event = client_message(display, window, "WM_PROTOCOLS", atom);
    event.xclient.data.l[1] = static_cast<long>(time);
    XSendEvent(display, window, False, NoEventMask, &event);
}

// Whether the window's WM_PROTOCOLS lists the named protocol.
bool lists_protocol(Display *display, Window window, const char *name)
{
    const Atom wanted = XInternAtom(display, name, False);
    Atom *protocols = nullptr;
    int count = 0;
    // A zero status means that the window has no WM_PROTOCOLS or has gone; there is no list to
    // free then.
    if (XGetWMProtocols(display, window, &protocols, &count) == 0) {
        return false;
    }
    const bool listed = std::find(protocols, protocols + count, wanted) != protocols + count;
    XFree(protocols);
    return listed;
}

// A plain white top-level window at the place and size of over, shown and raised. Unless it is
// managed it is override-redirect, so that no window manager moves or frames it.
Window white_window_over(Display *display, Window over, Size size, bool managed)
{
    Window child = 0;
    int x = 0;
    int y = 0;
    // The window's own x and y count from its parent, which under a window manager may be a frame.
    // Translating its corner (0, 0) gives the place on the root, where the new window is created.
    XTranslateCoordinates(display, over, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    XSetWindowAttributes attributes = {};
    attributes.override_redirect = managed ? False : True;
    attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
    const Window window =
        XCreateWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(size.width),
                      static_cast<unsigned>(size.height), 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    if (managed) {
        // USPosition: the window manager keeps it where it is asked to be, over the other one.
        XSizeHints hints = {};
        hints.flags = USPosition;
        hints.x = x;
        hints.y = y;
        XSetWMNormalHints(display, window, &hints);
    }
    XMapRaised(display, window);
    return window;
}

}  // namespace

XDisplay::XDisplay(const std::string &name) : display_(XOpenDisplay(name.c_str()))
{
    if (display_ == nullptr) {
        throw std::runtime_error("cannot open X display " + name);
    }
    XSetErrorHandler(ignore_x_error);
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display_, &event_base, &error_base, &major, &minor)) {
        throw std::runtime_error("the X server has no XTest extension");
    }
    clock_window_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0,
                                  CopyFromParent, InputOnly, CopyFromParent, 0, nullptr);
    XSelectInput(display_, clock_window_, PropertyChangeMask);
}

XDisplay::~XDisplay()
{
    XCloseDisplay(display_);
}

// Relies on the program setting _NET_WM_PID on its windows: one without it is not found.
std::vector<XWindow> XDisplay::windows_of(pid_t pid)
{
    std::vector<XWindow> found;
    collect_top_level_windows(display_, DefaultRootWindow(display_),
                              static_cast<unsigned long>(pid),
                              XInternAtom(display_, "_NET_WM_PID", False), found);
    return found;
}

// Windows gives every GUI thread a hidden "Default IME" window of its own, which Wine makes an
// unmapped X window. Wine 10 also makes one for the hidden window of its input method (Windows
// class "Wine IME"): untitled, unmapped and transient for that "Default IME" window. Wine's DXGI
// makes one more for a Direct3D device, unmapped and titled "DXGI device window". None of them is
// the program's.
std::vector<XWindow> XDisplay::program_windows(pid_t pid)
{
    // The windows are listed once, but each predicate asks the server anew. For example, of a
    // shown window A, a hidden B named "Default IME" and a hidden, untitled C transient for B,
    // only A is left. A shown window is kept whatever its title.
    const std::vector<XWindow> all = windows_of(pid);
    const auto is_dxgi_device = [&](XWindow candidate) {
        return !viewable(candidate) && wm_name(candidate) == "DXGI device window";
    };
    const auto is_default_ime = [&](XWindow candidate) {
        // The owner that is_ime_ui passes in may belong to another process; looking it up in all
        // makes sure that it is one of this pid's windows.
        return std::ranges::find(all, candidate) != all.end() && !viewable(candidate) &&
               wm_name(candidate) == "Default IME";
    };
    const auto is_ime_ui = [&](XWindow candidate) {
        const std::optional<XWindow> owner = transient_for(candidate);
        // All the conditions are needed: a hidden, untitled window with no such owner still counts
        // as the program's.
        return owner.has_value() && is_default_ime(*owner) && !viewable(candidate) &&
               wm_name(candidate).empty();
    };
    std::vector<XWindow> windows;
    std::ranges::copy_if(all, std::back_inserter(windows), [&](XWindow candidate) {
        return !is_default_ime(candidate) && !is_ime_ui(candidate) && !is_dxgi_device(candidate);
    });
    return windows;
}

// The mapped ones among program_windows(), asked at this moment: the answer can differ from one
// call to the next while the program starts or re-creates its window.
std::vector<XWindow> XDisplay::shown_program_windows(pid_t pid)
{
    std::vector<XWindow> shown;
    std::ranges::copy_if(program_windows(pid), std::back_inserter(shown),
                         [&](XWindow candidate) { return viewable(candidate); });
    return shown;
}

// IsViewable asks more than being mapped: the window's ancestors must be mapped too, so a window
// inside an unmapped frame is not viewable. A vanished window is not either.
bool XDisplay::viewable(XWindow window)
{
    XWindowAttributes attributes = {};
    return XGetWindowAttributes(display_, window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

// The size without the border, or a default Size when the window has gone.
Size XDisplay::size(XWindow window)
{
    XWindowAttributes attributes = {};
    if (XGetWindowAttributes(display_, window, &attributes) == 0) {
        return {};
    }
    return {attributes.width, attributes.height};
}

// Accepts the type UTF8_STRING alone; a name stored with another type reads as empty.
std::string XDisplay::net_wm_name(XWindow window)
{
    return string_property(display_, window, XInternAtom(display_, "_NET_WM_NAME", False),
                           XInternAtom(display_, "UTF8_STRING", False));
}

// Takes whatever text type the client used, and returns its bytes unconverted.
std::string XDisplay::wm_name(XWindow window)
{
    return string_property(display_, window, XA_WM_NAME, AnyPropertyType);
}

std::string XDisplay::wm_class(XWindow window)
{
    XClassHint hint = {};
    if (XGetClassHint(display_, window, &hint) == 0) {
        return "";
    }
    std::string name = hint.res_class != nullptr ? hint.res_class : "";
    XFree(hint.res_name);
    XFree(hint.res_class);
    return name;
}

SizeHints XDisplay::size_hints(XWindow window)
{
    XSizeHints hints = {};
    long supplied = 0;
    SizeHints result;
    // The flags tell which hints the client really set. A limit without its flag keeps the default
    // of SizeHints, so its 0 is not taken for a size.
    if (XGetWMNormalHints(display_, window, &hints, &supplied) != 0) {
        if ((hints.flags & PMinSize) != 0) {
            result.min = Size{hints.min_width, hints.min_height};
        }
        if ((hints.flags & PMaxSize) != 0) {
            result.max = Size{hints.max_width, hints.max_height};
        }
    }
    return result;
}

// The state atoms as their names, at most 64 of them; empty when the window has no state or has
// gone.
std::vector<std::string> XDisplay::net_wm_state(XWindow window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    std::vector<std::string> names;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_STATE", False), 0, 64,
                           False, XA_ATOM, &type, &format, &count, &remaining, &data) == Success &&
        data != nullptr && format == 32) {
        // As with other format 32 data, the items lie in memory as long-sized values, which is the
        // size of an Atom.
        const auto *atoms = reinterpret_cast<const Atom *>(data);
        for (unsigned long i = 0; i < count; ++i) {
            // An atom the server does not know gives null and is left out. The name is Xlib's
            // memory, freed after it has been copied.
            if (char *name = XGetAtomName(display_, atoms[i]); name != nullptr) {
                names.emplace_back(name);
                XFree(name);
            }
        }
    }
    if (data != nullptr) {
        XFree(data);
    }
    return names;
}

std::optional<XWindow> XDisplay::transient_for(XWindow window)
{
    Window owner = None;
    // A hint that is there but names None counts as no owner.
    if (XGetTransientForHint(display_, window, &owner) == 0 || owner == None) {
        return std::nullopt;
    }
    return owner;
}

// The window's pixels as 0xRRGGBB, row by row from the top, so that (x, y) is at y * width + x;
// nullopt when it is not there to be read now.
std::optional<Image> XDisplay::capture(XWindow window)
{
    const Size extent = size(window);
    // XGetImage fails on a window that is not viewable. It can still go between this check and the
    // call, so the null image is handled as well.
    if (extent.width == 0 || !viewable(window)) {
        return std::nullopt;
    }
    XImage *ximage = XGetImage(display_, window, 0, 0, static_cast<unsigned>(extent.width),
                               static_cast<unsigned>(extent.height), AllPlanes, ZPixmap);
    if (ximage == nullptr) {
        return std::nullopt;
    }
    // The pixel values are used below without conversion, which is right only when red, green and
    // blue lie in these bits. Another layout will not change by waiting, so it throws where a
    // window not yet shown gives nullopt.
    if (ximage->red_mask != 0xff0000 || ximage->green_mask != 0xff00 || ximage->blue_mask != 0xff) {
        XDestroyImage(ximage);
        throw std::runtime_error("the X server's visual is not 24-bit RGB");
    }
    Image image{extent.width, extent.height, {}};
    image.pixels.reserve(static_cast<size_t>(image.width * image.height));
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // The mask drops the byte above the colour, which may hold padding or alpha:
            // 0xff336699 becomes 0x336699.
            image.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(ximage, x, y) & 0xffffff));
        }
    }
    XDestroyImage(ximage);
    return image;
}

// Reads one pixel without fetching the whole window; at counts from the window's top left corner.
// A point outside the window, or a window not viewable, is an X error and so gives nullopt.
std::optional<std::uint32_t> XDisplay::pixel(XWindow window, Point at)
{
    XImage *ximage = XGetImage(display_, window, at.x, at.y, 1, 1, AllPlanes, ZPixmap);
    if (ximage == nullptr) {
        return std::nullopt;
    }
    const auto value = static_cast<std::uint32_t>(XGetPixel(ximage, 0, 0) & 0xffffff);
    XDestroyImage(ximage);
    return value;
}

// The X server's time now, read from the PropertyNotify of an empty append (as ICCCM advises).
unsigned long XDisplay::server_time()
{
    const Atom clock = XInternAtom(display_, "SDL3_WINDOW_TESTS_CLOCK", False);
    XChangeProperty(display_, clock_window_, clock, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event = {};
    XWindowEvent(display_, clock_window_, PropertyChangeMask, &event);
    return event.xproperty.time;
}

// The X server's time now, later than that of the harness's last focus change.
unsigned long XDisplay::next_focus_time()
{
    Time now = last_focus_time_;
    // The server counts milliseconds: two changes in one need a second look.
    while (now == last_focus_time_) {
        now = server_time();
    }
    last_focus_time_ = now;
    return now;
}

// Every focus change carries a real server time, and WM_TAKE_FOCUS the time of the change it
// follows: the window answers that message with XSetInputFocus at the message's time, whenever it
// gets to it, and the server drops an answer older than the last change. Wine's answer often
// comes after the harness's next change; at CurrentTime, it would undo it (see
// docs/platforms.md).
void XDisplay::focus(XWindow window)
{
    const Time time = next_focus_time();
    XSetInputFocus(display_, window, RevertToPointerRoot, time);
    // A window manager also tells a window that lists WM_TAKE_FOCUS that it has the focus now. A
    // Wine window becomes Windows' foreground window only on that message: on the X focus alone
    // it stays in the background where a lost focus put it, and no key reaches the program.
    if (lists_protocol(display_, window, "WM_TAKE_FOCUS")) {
        send_protocol_message(display_, window, "WM_TAKE_FOCUS", time);
    }
    sync();
}

void XDisplay::focus_nothing()
{
    XSetInputFocus(display_, None, RevertToNone, next_focus_time());
    sync();
}

// Presses the key and leaves it down until key_up() is given the same keysym. The event goes
// through the server like a real key, to whichever window has the focus.
void XDisplay::key_down(const std::string &keysym)
{
    const KeySym symbol = XStringToKeysym(keysym.c_str());
    if (symbol == NoSymbol) {
        throw std::runtime_error("unknown keysym " + keysym);
    }
    // XTest wants a keycode, so the keysym is looked up in the server's keyboard map. No modifier
    // is added: "A" presses the same key as "a". The last argument is a delay in milliseconds, and
    // CurrentTime is 0, so there is none.
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, symbol), True, CurrentTime);
    sync();
}

void XDisplay::key_up(const std::string &keysym)
{
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XStringToKeysym(keysym.c_str())), False,
                      CurrentTime);
    sync();
}

void XDisplay::tap_key(const std::string &keysym)
{
    key_down(keysym);
    key_up(keysym);
}

void XDisplay::set_key_repeat(const std::string &keysym, bool repeats)
{
    XKeyboardControl control = {};
    control.key = XKeysymToKeycode(display_, XStringToKeysym(keysym.c_str()));
    control.auto_repeat_mode = repeats ? AutoRepeatModeOn : AutoRepeatModeOff;
    XChangeKeyboardControl(display_, KBKey | KBAutoRepeatMode, &control);
    sync();
}

void XDisplay::move_pointer_to(XWindow window, int x, int y)
{
    Window child = 0;
    int root_x = 0;
    int root_y = 0;
    // x and y count from the window's corner, while XTest places the pointer on the screen.
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &root_x, &root_y,
                          &child);
    XTestFakeMotionEvent(display_, DefaultScreen(display_), root_x, root_y, CurrentTime);
    sync();
}

// Clicks where the pointer is, so move_pointer_to() comes first. The enumerator's value is the X
// button number.
void XDisplay::click(MouseButton button)
{
    const auto number = static_cast<unsigned int>(button);
    XTestFakeButtonEvent(display_, number, True, CurrentTime);
    XTestFakeButtonEvent(display_, number, False, CurrentTime);
    sync();
}

XWindow XDisplay::input_focus()
{
    Window focus = None;
    int revert_to = 0;
    XGetInputFocus(display_, &focus, &revert_to);
    return focus;
}

std::optional<XWindow> XDisplay::active_window()
{
    return number_property(display_, DefaultRootWindow(display_),
                           XInternAtom(display_, "_NET_ACTIVE_WINDOW", False), XA_WINDOW);
}

// As EWMH has it: the root's _NET_SUPPORTING_WM_CHECK names a window of the window manager's,
// whose own _NET_SUPPORTING_WM_CHECK names itself. A window manager that has ended leaves the
// root's property naming a window that is gone.
std::optional<XWindow> XDisplay::window_manager_check_window()
{
    const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    const std::optional<unsigned long> supporting =
        number_property(display_, DefaultRootWindow(display_), check, XA_WINDOW);
    if (!supporting || number_property(display_, *supporting, check, XA_WINDOW) != supporting) {
        return std::nullopt;
    }
    return supporting;
}

// The _NET_WM_NAME of its check window.
std::string XDisplay::window_manager_name()
{
    const std::optional<XWindow> check = window_manager_check_window();
    return check ? net_wm_name(*check) : "";
}

bool XDisplay::cut_off_window_manager()
{
    const std::optional<XWindow> check = window_manager_check_window();
    if (!check) {
        return false;
    }
    // The client that made the check window: the window manager's connection.
    XKillClient(display_, *check);
    sync();
    return true;
}

void XDisplay::ask_window_manager_to_close(XWindow window)
{
    XEvent event =
        client_message(display_, window, "_NET_CLOSE_WINDOW", static_cast<long>(server_time()));
    // 2: the request comes from a pager or a task bar.
    event.xclient.data.l[1] = 2;
    XSendEvent(display_, DefaultRootWindow(display_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    sync();
}

void XDisplay::send_close_request(XWindow window)
{
    send_protocol_message(display_, window, "WM_DELETE_WINDOW", CurrentTime);
    sync();
}

void XDisplay::move(XWindow window, int x, int y)
{
    XMoveWindow(display_, window, x, y);
    sync();
}

void XDisplay::unmap(XWindow window)
{
    XUnmapWindow(display_, window);
    sync();
}

void XDisplay::map(XWindow window)
{
    XMapWindow(display_, window);
    sync();
}

// Works through the window manager: Xlib sends the root window a request to iconify, and with no
// window manager to read it nothing changes.
void XDisplay::iconify(XWindow window)
{
    XIconifyWindow(display_, window, DefaultScreen(display_));
    sync();
}

void XDisplay::activate(XWindow window)
{
    // 2: the request comes from a pager or a task bar.
    XEvent event = client_message(display_, window, "_NET_ACTIVE_WINDOW", 2);
    // The message goes to the root with the substructure masks because a window manager listens
    // there; the window to activate is named inside the event.
    XSendEvent(display_, DefaultRootWindow(display_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // Shows and raises the window also where no window manager acts on the message.
    XMapRaised(display_, window);
    sync();
}

// The cover takes the place and size that over has now and does not follow it later. It stays
// until the caller passes it to destroy().
XWindow XDisplay::create_cover(XWindow over)
{
    const Window cover = white_window_over(display_, over, size(over), false);
    sync();
    return cover;
}

// Like create_cover(), but a window manager treats this one as an ordinary window, so it may frame
// it or give it the focus.
XWindow XDisplay::create_managed_cover(XWindow over)
{
    const Window cover = white_window_over(display_, over, size(over), true);
    sync();
    return cover;
}

void XDisplay::destroy(XWindow window)
{
    XDestroyWindow(display_, window);
    sync();
}

void XDisplay::sync()
{
    // Waits until the server has processed everything sent so far, errors included; False keeps
    // the events already queued. It says nothing of whether the program under test has reacted
    // yet.
    XSync(display_, False);
}

std::string wait_for_exact_frame(XDisplay &x, XWindow window, std::chrono::milliseconds timeout)
{
    // Calls the overload that takes a function, which captures the window anew each time. The
    // lambda names Seen as its return type because its two returns, an image and a text, would
    // otherwise not agree.
    return wait_for_exact_frame(
        [&]() -> Seen {
            if (auto image = x.capture(window)) {
                return *image;
            }
            return "the window cannot be captured";
        },
        timeout);
}

namespace {

using namespace std::chrono_literals;

// A server of this process's own (an X server, a window manager), started by a start|stop script
// (SCRIPT start DIR ARGUMENTS... OWNER_PID, SCRIPT stop DIR) in a folder of its own and tied to
// the process, so that it ends with the process however that ends; stopped at exit. The logs it
// writes into its folder (*.log) are kept if a case fails. One that did not start says why in
// failure(), and keeps its folder, so that its log can be kept too.
class OwnServer {
public:
    OwnServer(const std::string &what, std::string script, const std::string &prefix,
              const std::vector<std::string> &arguments)
        : script_(std::move(script)), folder_(prefix)
    {
        std::vector<std::string> command{"/bin/bash", script_, "start", folder_.path().string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        command.push_back(std::to_string(getpid()));
        Child start(command, {});
        const auto exit = start.wait_for_exit(scaled(30s));
        for (const auto &entry : std::filesystem::directory_iterator(folder_.path())) {
            if (entry.path().extension() == ".log") {
                add_server_log(entry.path());
            }
        }
        if (!exit || !exit->exited || exit->status != 0) {
            failure_ = what + " did not start:\n" + start.output();
        }
    }
    ~OwnServer()
    {
        Child stop({"/bin/bash", script_, "stop", folder_.path().string()}, {});
        stop.wait_for_exit(scaled(10s));
    }
    OwnServer(const OwnServer &) = delete;
    OwnServer &operator=(const OwnServer &) = delete;

    const std::filesystem::path &folder() const { return folder_.path(); }
    // Empty once it has started, else the script's output.
    const std::string &failure() const { return failure_; }

private:
    std::string script_;
    TemporaryFolder folder_;
    std::string failure_;
};

// An X server of this process's own, started by tests/support/xvfb.sh on a free display.
class OwnXvfb {
public:
    explicit OwnXvfb(const std::string &script)
        : server_("the test's own X server", script, "xvfb", {})
    {
        std::ifstream stream(server_.folder() / "display");
        if (std::string number; server_.failure().empty() && stream >> number) {
            display_ = ":" + number;
        }
    }

    // Its display, as ":N"; throws std::runtime_error when it did not start.
    const std::string &display() const
    {
        if (!server_.failure().empty()) {
            throw std::runtime_error(server_.failure());
        }
        if (display_.empty()) {
            throw std::runtime_error("the test's own X server wrote no display number");
        }
        return display_;
    }

private:
    OwnServer server_;
    std::string display_;
};

}  // namespace

std::string xvfb_display()
{
    if (const char *file = std::getenv("XVFB_DISPLAY_FILE"); file != nullptr) {
        const std::filesystem::path path = file;
        std::ifstream stream(path);
        std::string number;
        if (!(stream >> number)) {
            throw std::runtime_error("no test X server: " + path.string() +
                                     " holds no display number");
        }
        // xvfb.sh keeps the server's log beside the file of its number.
        add_server_log(path.parent_path() / "xvfb.log");
        return ":" + number;
    }
    if (const char *script = std::getenv("XVFB_SCRIPT"); script != nullptr) {
        static const OwnXvfb own(script);
        return own.display();
    }
    throw std::runtime_error("no test X server: neither XVFB_DISPLAY_FILE nor XVFB_SCRIPT is set "
                             "(ctest sets one)");
}

bool own_window_manager()
{
    const char *script = std::getenv("X11_WINDOW_MANAGER");
    if (script == nullptr) {
        return false;
    }
    static const OwnServer manager(std::string("the test's own window manager (") + script + ")",
                                   script, "window-manager", {xvfb_display()});
    if (!manager.failure().empty()) {
        throw std::runtime_error(manager.failure());
    }
    return true;
}

namespace {

// The library's video driver the cases ask for.
std::string video_driver()
{
    const char *driver = std::getenv("E2E_VIDEO_DRIVER");
    return driver != nullptr ? driver : "x11";
}

}  // namespace

X11System::X11System(const std::string &display_name, DesktopActions actions)
    : display_name_(display_name), actions_(actions), x_(display_name)
{
    if (actions_ == DesktopActions::by_window_manager) {
        window_manager_ = x_.window_manager_name();
    }
}

std::string X11System::window_manager_gone() const
{
    return "the window manager " + window_manager_ + " no longer runs on " + display_name_ +
           ": it has ended (see its log)";
}

EnvChanges X11System::environment() const
{
    EnvChanges environment = without_desktop_session();
    environment.merge(EnvChanges{{"DISPLAY", display_name_},
                                 {"SDL_VIDEO_DRIVER", video_driver()},
                                 {"SDL_RENDER_DRIVER", std::nullopt},
                                 {"WAYLAND_DISPLAY", std::nullopt}});
    return environment;
}

Seen X11System::seen(const Child &program)
{
    const std::vector<XWindow> shown = x_.shown_program_windows(program.pid());
    // None shown yet, or two for a moment while the window is re-created, is a text and not a
    // failure. window_ then keeps its former value.
    if (shown.size() != 1) {
        return std::to_string(shown.size()) + " windows shown";
    }
    // Set anew at each call, since a re-created window has another id, and before the capture, so
    // that it is known even when that fails.
    window_ = shown[0];
    if (auto image = x_.capture(window_)) {
        return *image;
    }
    return "the window cannot be captured";
}

std::string X11System::give_keyboard(const Child &)
{
    if (window_ == 0) {
        return "no window of the program's has been seen";
    }
    if (actions_ == DesktopActions::by_window_manager) {
        return wait_for_window_manager_focus();
    }
    x_.focus(window_);
    return "";
}

std::string X11System::wait_for_window_manager_focus()
{
    const auto deadline = std::chrono::steady_clock::now() + startup_bound();
    while (x_.active_window() != window_ || x_.input_focus() != window_) {
        if (x_.window_manager_name().empty()) {
            return window_manager_gone();
        }
        if (std::chrono::steady_clock::now() > deadline) {
            std::ostringstream text;
            text << window_manager_
                 << " did not make the window the active one with the keyboard focus "
                 << "within " << startup_bound().count() << " ms: the active window is 0x"
                 << std::hex << x_.active_window().value_or(0) << ", the focus is on 0x"
                 << x_.input_focus();
            return text.str();
        }
        std::this_thread::sleep_for(poll_interval);
    }
    return "";
}

void X11System::request_close()
{
    if (actions_ == DesktopActions::by_harness) {
        x_.send_close_request(window_);
        return;
    }
    if (x_.window_manager_name().empty()) {
        throw std::runtime_error(window_manager_gone());
    }
    x_.ask_window_manager_to_close(window_);
}

Controls X11System::controls(Child &program)
{
    return {[this](const Key &key) { x_.key_down(key.keysym); },
            [this](const Key &key) { x_.key_up(key.keysym); },
            [this] { request_close(); },
            [&program](int signo) { program.signal(signo); },
            [this] {
                // Pressed while the keyboard goes nowhere, released once the window has it.
                // Without repeat: on a machine that stalls the harness past the server's repeat
                // delay, the held key would press again, into the window.
                x_.set_key_repeat("Escape", false);
                x_.focus_nothing();
                x_.key_down("Escape");
                std::this_thread::sleep_for(focus_away_time);
                x_.focus(window_);
                x_.key_up("Escape");
                x_.set_key_repeat("Escape", true);
            },
            [this](int count) {
                for (int i = 0; i < count; ++i) {
                    x_.move_pointer_to(window_, 100 + i % 200, 100 + i % 150);
                }
            }};
}

// Covers the window and takes the cover away, so that the frame has to come back. The middle
// capture must differ from the frame: otherwise the cover hid nothing, and an exact frame
// afterwards would prove nothing.
std::string X11System::still_drawing(const Child &)
{
    const XWindow cover = x_.create_cover(window_);
    const auto covered = x_.capture(window_);
    // A failed capture counts as not hidden, as it shows no cover.
    const bool hidden = covered.has_value() && !frame_difference(*covered).empty();
    // Destroyed before the result is looked at, so that no early return leaves the cover on the
    // screen.
    x_.destroy(cover);
    if (!hidden) {
        return "the cover did not hide the frame";
    }
    if (const std::string difference = wait_for_exact_frame(x_, window_, startup_bound());
        !difference.empty()) {
        return "the frame did not come back once the cover had gone: " + difference;
    }
    return "";
}

std::string X11System::missed_input(const Child &)
{
    return "";
}

namespace {

// A window as a message names it: its id, WM_NAME, size, whether it is shown, and the window it
// is transient for, if any.
std::string described(XDisplay &x, XWindow window)
{
    const Size size = x.size(window);
    std::ostringstream text;
    // The stream stays in hex until told otherwise, so dec comes back before the size. A result
    // looks like: 0x400003 "demo" 640x480 shown.
    text << "0x" << std::hex << window << std::dec << " \"" << x.wm_name(window) << "\" "
         << size.width << "x" << size.height << (x.viewable(window) ? " shown" : " not shown");
    if (const std::optional<XWindow> owner = x.transient_for(window)) {
        text << ", transient for 0x" << std::hex << *owner << std::dec;
    }
    return text.str();
}

}  // namespace

WindowFacts X11System::facts(const Child &program)
{
    WindowFacts facts;
    const std::vector<XWindow> windows = x_.program_windows(program.pid());
    facts.windows = static_cast<int>(windows.size());
    for (XWindow window : windows) {
        facts.windows_described +=
            (facts.windows_described.empty() ? "" : ", ") + described(x_, window);
    }
    const std::string net_wm_name = x_.net_wm_name(window_);
    const std::string wm_name = x_.wm_name(window_);
    facts.title = net_wm_name == wm_name
                      ? net_wm_name
                      : "_NET_WM_NAME \"" + net_wm_name + "\", WM_NAME \"" + wm_name + "\"";
    facts.size = x_.size(window_);
    const SizeHints hints = x_.size_hints(window_);
    facts.min_size = hints.min;
    facts.max_size = hints.max;
    const std::vector<std::string> state = x_.net_wm_state(window_);
    const auto in_state = [&](const char *name) {
        return std::ranges::find(state, name) != state.end();
    };
    facts.fullscreen = in_state("_NET_WM_STATE_FULLSCREEN");
    facts.maximised =
        in_state("_NET_WM_STATE_MAXIMIZED_VERT") || in_state("_NET_WM_STATE_MAXIMIZED_HORZ");
    facts.app_id = x_.wm_class(window_);
    return facts;
}
