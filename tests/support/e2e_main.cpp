// The main of an executable of the end-to-end cases, built for one run of them: E2E_RUN names a
// run of the cases' data file (tests/cases.json: x11, wayland, wine, ...), set by the build.
#include "exclusions.h"

int main(int argc, char **argv)
{
    return run_cases(argc, argv, E2E_RUN);
}
