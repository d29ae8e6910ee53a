/*
 * Creates a folder with mkdtemp and deletes it again, unless path_ stayed empty on failure.
 */
#include "tests/support/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace testsupport {

TempFolder::TempFolder(std::string_view prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" +
                          std::string(prefix) + "-XXXXXX";
    // mkdtemp overwrites the X's in place, so pattern holds the real name only afterwards.
    if (::mkdtemp(pattern.data()) != nullptr) {
        path_ = pattern;
    }
}

TempFolder::~TempFolder() {
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

} // namespace testsupport
