// The same input with no SDL at all, to tell the library's cost from libX11's and the X server's:
// a 640 x 480 Xlib window (with _NET_WM_PID, so the harness finds it) that takes every event off
// the queue with XNextEvent and ends on Escape with status 0, printing how many it took. Built
// twice: xlib-drain as that, and xlib-drain-scan, which also does on each KeyRelease what SDL 3.2's
// X11 event pump does there to spot a key repeat: XCheckIfEvent with a predicate that never takes
// an event, which walks the whole queue of events that libX11 holds.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

#ifdef SCAN_ON_KEY_RELEASE
// Looks at every queued event and takes none, as SDL's key repeat check does.
Bool look_and_leave(Display *, XEvent *, XPointer seen)
{
    ++*reinterpret_cast<unsigned long *>(seen);
    return False;
}
#endif

}  // namespace

int main()
{
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "xlib-drain: cannot open the display\n");
        return EXIT_FAILURE;
    }
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 640, 480,
                                              0, 0, BlackPixel(display, DefaultScreen(display)));
    XSelectInput(display, window,
                 KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                     PointerMotionMask | FocusChangeMask | StructureNotifyMask | ExposureMask);
    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char *>(&pid), 1);
    XStoreName(display, window, "xlib drain");
    XMapWindow(display, window);
    XFlush(display);
    unsigned long drained = 0;
    [[maybe_unused]] unsigned long seen = 0;
    for (;; ++drained) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == KeyPress &&
            XkbKeycodeToKeysym(display, static_cast<KeyCode>(event.xkey.keycode), 0, 0) ==
                XK_Escape) {
            break;
        }
#ifdef SCAN_ON_KEY_RELEASE
        if (event.type == KeyRelease && XPending(display) != 0) {
            XEvent unused;
            XCheckIfEvent(display, &unused, look_and_leave, reinterpret_cast<XPointer>(&seen));
        }
#endif
    }
    std::printf("drained %lu events", drained);
#ifdef SCAN_ON_KEY_RELEASE
    std::printf(", the key releases' scans looked at %lu queued events", seen);
#endif
    std::printf("\n");
    XCloseDisplay(display);
    return EXIT_SUCCESS;
}
