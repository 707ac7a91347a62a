// The set-up that CTest hands a test from a pool of them (its resources file lists the pool).
#pragma once

#include <string>

// The id of the set-up in the test's first resource group (for the type T, CTest sets
// CTEST_RESOURCE_GROUP_0=T and CTEST_RESOURCE_GROUP_0_<T in capitals>=id:ID,slots:N); throws
// std::runtime_error when CTest handed the test none.
std::string pooled_setup_id();

// PATH with "{pool}" replaced by that id; PATH itself when it has no "{pool}".
std::string pooled_path(std::string path);
