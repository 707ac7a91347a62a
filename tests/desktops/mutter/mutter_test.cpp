// The desktops suite under GNOME's mutter, headless on Wayland: the end-to-end cases
// (tests/support/e2e_cases.cpp) that the run "mutter" of tests/cases.json selects, each on a
// mutter of its own.
#include "e2e_cases.h"
#include "mutter_compositor.h"

std::unique_ptr<WindowSystem> case_window_system()
{
    return mutter_window_system();
}
