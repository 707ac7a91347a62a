/*
 * Fills a test's Wine set-up id into paths, so that tests running side by side can each use their
 * own.
 */
#include "pool.h"

#include <cstdlib>
#include <stdexcept>

std::string pooled_setup_id()
{
    const char *id = std::getenv("WINE_SETUP");
    if (id == nullptr || *id == '\0') {
        throw std::runtime_error("this test runs on a Wine set-up, but names none: run it with "
                                 "ctest, which sets WINE_SETUP to its set-up's id");
    }
    return id;
}

std::string pooled_path(std::string path)
{
    if (const auto at = path.find("{pool}"); at != std::string::npos) {
        // 6 is the length of "{pool}"; only its first occurrence is replaced.
        path.replace(at, 6, pooled_setup_id());
    }
    return path;
}
