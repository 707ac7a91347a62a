// A case that fails on purpose once its X server runs: linked with the X11 cases, it shows that a
// failed case keeps its server's log and says where (x11.server_logs.kept_for_a_failed_case).
#include "x11.h"

#include <gtest/gtest.h>

namespace {

TEST(ServerLogs, FailsOnPurpose)
{
    ASSERT_FALSE(xvfb_display().empty());
    FAIL() << "this case fails on purpose";
}

}  // namespace
