// The Wine set-up that CMake gives a test (tests/windows/CMakeLists.txt), of the several that
// run side by side.
#pragma once

#include <string>

// The id of the test's set-up, from WINE_SETUP; throws std::runtime_error when it has none.
std::string pooled_setup_id();

// PATH with "{pool}" replaced by that id; PATH itself when it has no "{pool}".
std::string pooled_path(std::string path);
