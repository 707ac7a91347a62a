// An exclusion row that names a case as it would still be named after a rename (the case is
// .../EscapeReleasedOnly): linked with the X11 cases, it makes their main refuse to list or run
// anything (x11.exclusions.reject_a_renamed_case).
#include "exclusions.h"

namespace {

const Exclusions renamed{
    {"Input/KeepRunningTest.KeepsDrawingTheFrameUntilEscape/EscapeReleased",
     Where::wine_under_openbox, "it moves the keyboard focus itself"},
};

}  // namespace
