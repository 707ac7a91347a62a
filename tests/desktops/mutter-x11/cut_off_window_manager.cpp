// A launcher for the case that shows how a window manager that dies is reported: it cuts the
// window manager of DISPLAY off the X server, which ends it as a crash would, then runs the
// command it is given (the program).
#include "x11.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char **argv)
{
    const char *display = std::getenv("DISPLAY");
    if (argc < 2 || display == nullptr) {
        std::fprintf(stderr, "usage: DISPLAY=:N cut-off-window-manager COMMAND...\n");
        return 2;
    }
    if (!XDisplay(display).cut_off_window_manager()) {
        std::fprintf(stderr, "cut-off-window-manager: no window manager runs on %s\n", display);
        return 1;
    }
    execvp(argv[1], argv + 1);
    std::perror("cut-off-window-manager");
    return 127;
}
