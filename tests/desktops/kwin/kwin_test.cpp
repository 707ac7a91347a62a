// The desktops suite under KWin: the end-to-end cases (tests/support/e2e_cases.cpp) on a headless
// KWin of each case's own (kwin.sh), with no X display.
#include "e2e_cases.h"
#include "kwin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Marks the running case skipped, with the reason: it runs no further than its fixture's set-up.
void skip_case(const std::string &reason)
{
    GTEST_SKIP() << reason;
}

}  // namespace

// This process's KWin, started at the first call. Every case sees the program's window before it
// does anything else, so where KWin cannot show it to the tests (kwin_capture_missing) the case is
// skipped, with the reason.
std::unique_ptr<WindowSystem> case_window_system()
{
    static const PrivateKWin own(KWIN_SCRIPT, KWIN_KEYS);
    const std::string runtime_dir = own.runtime_dir();
    if (const std::string missing = kwin_capture_missing(runtime_dir); !missing.empty()) {
        skip_case(missing);
    }
    return wayland_window_system(kwin_compositor(runtime_dir));
}
