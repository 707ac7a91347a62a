// The main of an executable of the end-to-end cases, built for one run of them: E2E_RUN names a
// run of the cases' data file (tests/cases.json: x11, wayland, wine, ...), and E2E_TESTS_PREFIX
// the prefix of the tests it is discovered as (its selection, when the data has one), both set by
// the build.
#include "exclusions.h"

#ifndef E2E_TESTS_PREFIX
#define E2E_TESTS_PREFIX ""
#endif

int main(int argc, char **argv)
{
    return run_cases(argc, argv, E2E_RUN, E2E_TESTS_PREFIX);
}
