/*
 * Gives fixed base times, each stretched through scaled().
 */
#include "bounds.h"

#include <algorithm>
#include <cstdlib>

using namespace std::chrono_literals;

std::chrono::milliseconds scaled(std::chrono::milliseconds bound)
{
    const char *scale = std::getenv("E2E_TIMEOUT_SCALE");
    // atoi gives 0 for a text with no leading number, so max keeps the base time then; "10" turns
    // 30s into 300s.
    return bound * (scale != nullptr ? std::max(1, std::atoi(scale)) : 1);
}

std::chrono::milliseconds startup_bound()
{
    return scaled(30s);
}

std::chrono::milliseconds exit_bound()
{
    return scaled(10s);
}

std::chrono::milliseconds stable_frame_bound()
{
    return scaled(2s);
}

std::chrono::milliseconds blank_frame_bound()
{
    return scaled(6s);
}

std::chrono::milliseconds drain_bound()
{
    return scaled(300s);
}
