// The main of an executable of the end-to-end cases, built for one run of them: E2E_RUN names a
// Run of exclusions.h (x11, wayland, wine, wine_without_window_manager), set by the build.
#include "exclusions.h"

int main(int argc, char **argv)
{
    return run_cases(argc, argv, Run::E2E_RUN);
}
