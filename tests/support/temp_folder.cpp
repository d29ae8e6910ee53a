#include "tests/support/temp_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

std::string TempBase() {
    const char* tmp = std::getenv("TMPDIR"); // NOLINT(concurrency-mt-unsafe)
    return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

bool KeepFolders() {
    const char* keep = std::getenv("TQW_KEEP_TEMP"); // NOLINT(concurrency-mt-unsafe)
    return keep != nullptr && *keep != '\0';
}

// Gives the owner every right on folder and on each folder below it (links are not
// followed), so that all it holds can be removed.
void RestoreOwnerRights(const fs::path& folder) {
    std::error_code ignored;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (fs::directory_iterator it(folder, ignored), end; !ignored && it != end;
         it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            RestoreOwnerRights(it->path());
        }
    }
}

} // namespace

TempFolder::TempFolder(std::string_view prefix, Access access) {
    std::string pattern = TempBase() + "/" + std::string(prefix) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        const int error = errno;
        std::fprintf(stderr, "no temporary folder %s: %s\n", pattern.c_str(),
                     std::strerror(error)); // NOLINT(concurrency-mt-unsafe)
        return;
    }
    path_ = pattern;
    if (access == Access::OpenToAll) {
        OpenToAll(path_);
    }
}

TempFolder::~TempFolder() {
    if (path_.empty()) {
        return;
    }
    if (KeepFolders()) {
        std::fprintf(stderr, "kept temporary folder %s\n", path_.c_str());
        return;
    }
    RemoveTree(path_);
}

void OpenToAll(const std::string& folder) {
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
}

void RemoveTree(const std::string& path) {
    std::error_code error;
    fs::remove_all(path, error);
    if (error && fs::is_directory(fs::symlink_status(path, error))) {
        RestoreOwnerRights(path);
        fs::remove_all(path, error);
    }
}

} // namespace testsupport
