/*
 * Creates a uniquely named folder under the system temporary folder with mkdtemp and removes it
 * with its contents on destruction. If either step of creation fails, the path stays empty.
 */
#include "temp_folder.h"

#include <cstdlib>
#include <system_error>
#include <vector>

namespace test_support {

TempFolder::TempFolder(const std::string& prefix) {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) {
        return;
    }
    // mkdtemp makes the name unique among processes and tests running at once.
    const std::string pattern = (base / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the XXXXXX in place, so it needs a writable, zero-terminated copy of the
    // pattern.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) != nullptr) {
        path_ = name.data();
    }
}

TempFolder::~TempFolder() {
    if (!path_.empty()) {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(path_, ignored);
    }
}

}  // namespace test_support
