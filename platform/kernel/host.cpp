// Host helpers of the kernel: descriptors that close themselves, folders made on demand.
#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/kernel/internal.h"

namespace plat::kernel {

namespace {
constexpr mode_t kFolderMode = 0700;
} // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.Release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    Close();
}

int UniqueFd::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool UniqueFd::Close() {
    if (fd_ < 0) {
        return true;
    }
    // NOTE: Linux frees the descriptor even when close reports EINTR, so it is never retried.
    const bool closed = ::close(Release()) == 0;
    return closed;
}

static bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDirectories(const std::string& path) {
    if (path.empty() || IsFolder(path)) {
        return !path.empty();
    }
    // Every prefix that ends before a '/' is a parent; make them from the root down.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string parent = path.substr(0, slash);
        if (::mkdir(parent.c_str(), kFolderMode) != 0 && errno != EEXIST) {
            return false;
        }
    }
    if (::mkdir(path.c_str(), kFolderMode) != 0 && errno != EEXIST) {
        return false;
    }
    if (!IsFolder(path)) {
        errno = ENOTDIR; // a file of that name is there
        return false;
    }
    return true;
}

} // namespace plat::kernel
