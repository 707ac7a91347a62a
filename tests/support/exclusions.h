// What a run of the end-to-end cases cannot do with a case, as data beside the case's table: each
// row names the case, where it cannot run, and why. The cases' own main (run_cases) applies the
// rows, and fails before it lists or runs anything when a row, or a pattern of the run's selection
// (--gtest_filter), names no existing case: so a renamed case cannot silently move to another run
// or drop out of one.
#pragma once

#include <initializer_list>
#include <string>

// The runs of the cases: the X11 suite's (the packages' and memcheck's too, which run its cases
// against another build of the program or through valgrind), the Wayland suite's, and the Windows
// executable's under Wine: under openbox (from the build tree too), and on an X server of its own
// that an openbox has left.
enum class Run { x11, wayland, wine, wine_without_window_manager };

// Where a row's case cannot run.
enum class Where {
    // The Wayland suite reports it skipped, with the reason.
    wayland,
    // Every Wine run reports it skipped, with the reason.
    wine,
    // The Wine run under openbox leaves it out, and the Wine run without a window manager runs it:
    // that run runs these cases and no other.
    wine_under_openbox,
};

struct Exclusion {
    std::string test;  // GoogleTest's full name of the case, as --gtest_filter takes it
    Where where;
    std::string reason;
};

// The rows of one case family, kept beside its table: `const Exclusions rows{{...}};` at namespace
// scope adds them.
struct Exclusions {
    Exclusions(std::initializer_list<Exclusion> rows);
};

// Why the running case is left out of this run ("" when it is not): the cases' fixture skips the
// case with it.
std::string left_out_reason();

// The cases' main, as the given run: checks the rows and the selection, with status 2 and the
// names that match no case when they do not all match one; then leaves out of the list what the
// run does not run, and runs the rest (or lists them, with --gtest_list_tests), keeping the
// servers' logs of a case that fails (server_logs.h).
int run_cases(int argc, char **argv, Run run);
