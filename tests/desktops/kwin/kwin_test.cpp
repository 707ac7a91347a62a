// The desktops suite under KWin: the end-to-end cases (tests/support/e2e_cases.cpp) on a headless
// KWin of each case's own (kwin.sh), with no X display.
#include "e2e_cases.h"
#include "kwin.h"

#include <memory>

std::unique_ptr<WindowSystem> case_window_system()
{
    static const PrivateKWin own(KWIN_SCRIPT, KWIN_KEYS);
    return wayland_window_system(kwin_compositor(own.runtime_dir()));
}
