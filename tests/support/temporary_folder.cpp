/*
 * Creates a uniquely named folder on construction and deletes it with all its contents on
 * destruction.
 */
#include "temporary_folder.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

TemporaryFolder::TemporaryFolder(const std::string &prefix)
{
    std::string name = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(name.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = name;
}

TemporaryFolder::~TemporaryFolder()
{
    // With an error code, remove_all reports file system errors without throwing from the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
