#include "pool.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

std::string pooled_setup_id()
{
    const char *type = std::getenv("CTEST_RESOURCE_GROUP_0");
    std::string variable = "CTEST_RESOURCE_GROUP_0_" + std::string(type != nullptr ? type : "");
    std::ranges::transform(variable, variable.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const char *allocation = type != nullptr ? std::getenv(variable.c_str()) : nullptr;
    const std::string text = allocation != nullptr ? allocation : "";
    if (!text.starts_with("id:")) {
        throw std::runtime_error("this test runs on a pooled set-up, but CTest handed it none: "
                                 "run it with ctest --preset test, whose resource file lists "
                                 "the pool");
    }
    return text.substr(3, text.find(',') - 3);
}

std::string pooled_path(std::string path)
{
    if (const auto at = path.find("{pool}"); at != std::string::npos) {
        path.replace(at, 6, pooled_setup_id());
    }
    return path;
}
