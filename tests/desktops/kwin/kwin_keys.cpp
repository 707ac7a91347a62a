// The desktops suite's key client for KWin: a Wayland client of the tests' KWin (kwin.sh) that
// types and moves the pointer through KWin's fake input (org_kde_kwin_fake_input), which KWin
// turns into its own seat's keys and motion, as a real keyboard's and a real mouse's. Once it has
// the fake input it makes the FIFO it is given, and reads one command a line from it:
//   down CODE, up CODE   press or let go of the key with Linux input code CODE (1 is Escape)
//   motions N X Y        move the pointer N times, each time to another place of the 320 x 240
//                        pixels of the output from (X, Y): (X + i % 320, Y + i % 240)
// It writes nothing unless it fails, and ends when KWin does.
#include "fake-input-client-protocol.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>

namespace {

// The first version with keyboard_key.
constexpr std::uint32_t keyboard_version = 4;
constexpr auto connect_timeout = std::chrono::seconds(20);

struct Globals {
    org_kde_kwin_fake_input *fake_input = nullptr;
    std::uint32_t version = 0;
};

// Binds the fake input when the registry announces it.
void announced(void *data, wl_registry *registry, std::uint32_t name, const char *interface,
               std::uint32_t version)
{
    auto &globals = *static_cast<Globals *>(data);
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
        globals.version = version;
        globals.fake_input = static_cast<org_kde_kwin_fake_input *>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface,
                             std::min(version, keyboard_version)));
    }
}

void removed(void *, wl_registry *, std::uint32_t) {}

const wl_registry_listener registry_listener{announced, removed};

// The compositor of WAYLAND_DISPLAY, waiting for its socket while it starts.
wl_display *connect_to_compositor()
{
    const auto deadline = std::chrono::steady_clock::now() + connect_timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (wl_display *display = wl_display_connect(nullptr)) {
            return display;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return nullptr;
}

// Carries out one command line; false when it is no command.
bool perform(org_kde_kwin_fake_input *input, const std::string &line)
{
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "down" || command == "up") {
        std::uint32_t code = 0;
        if (!(words >> code)) {
            return false;
        }
        org_kde_kwin_fake_input_keyboard_key(input, code, command == "down" ? 1 : 0);
        return true;
    }
    if (command == "motions") {
        int count = 0;
        int x = 0;
        int y = 0;
        if (!(words >> count >> x >> y)) {
            return false;
        }
        for (int i = 0; i < count; ++i) {
            org_kde_kwin_fake_input_pointer_motion_absolute(input, wl_fixed_from_int(x + i % 320),
                                                            wl_fixed_from_int(y + i % 240));
        }
        return true;
    }
    return false;
}

// Reads the FIFO's commands and passes them on until KWin goes away.
int serve(wl_display *display, org_kde_kwin_fake_input *input, int fifo)
{
    std::string pending;
    pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {fifo, POLLIN, 0}};
    for (;;) {
        if (wl_display_flush(display) < 0 || poll(fds, 2, -1) < 0) {
            return 0;
        }
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 &&
            wl_display_dispatch(display) < 0) {
            return 0;  // KWin has ended
        }
        if ((fds[1].revents & POLLIN) == 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = read(fifo, buffer, sizeof buffer);
        pending.append(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!perform(input, line)) {
                std::fprintf(stderr, "kwin_keys: not a command: '%s'\n", line.c_str());
            }
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kwin_keys FIFO\n");
        return 2;
    }
    wl_display *display = connect_to_compositor();
    if (display == nullptr) {
        std::fprintf(stderr, "kwin_keys: no compositor on WAYLAND_DISPLAY\n");
        return 1;
    }
    Globals globals;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &globals);
    wl_display_roundtrip(display);
    if (globals.fake_input == nullptr || globals.version < keyboard_version) {
        std::fprintf(stderr,
                     "kwin_keys: the compositor offers no org_kde_kwin_fake_input of version %u "
                     "(KWin offers it to every client only with "
                     "KWIN_WAYLAND_NO_PERMISSION_CHECKS=1)\n",
                     keyboard_version);
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(globals.fake_input, "sdl3-window tests",
                                         "the tests' own key presses");
    wl_display_roundtrip(display);
    // Opened for writing too, so that it never reads an end of file between two writers.
    if (mkfifo(argv[1], 0600) != 0) {
        std::perror("kwin_keys: mkfifo");
        return 1;
    }
    const int fifo = open(argv[1], O_RDWR | O_CLOEXEC);
    if (fifo < 0) {
        std::perror("kwin_keys: open");
        return 1;
    }
    return serve(display, globals.fake_input, fifo);
}
