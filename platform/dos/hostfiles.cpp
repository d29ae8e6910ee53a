// How the DOS layer opens host entries, so that whatever an entry has become since its folder
// was listed, nothing but a folder of the drive or a regular file of the drive is ever opened:
// folders are opened below the drive's root one name at a time, never through a link; a file
// is first only named (O_PATH, which opens nothing), looked at, and only then is that very
// file opened, through its descriptor. Files of pseudo file systems (proc, sysfs, debugfs and
// the like) are system entries, reached directly or through a link, and are never opened.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/internal.h"
#include "platform/dos/state.h"

namespace plat::dos::detail {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr int kFileFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
constexpr std::size_t kFdDigits = 12; // a descriptor's number in decimal, and its zero

Self& TheSelf() {
    Self& self = State().self;
    if (!self.tried) {
        self.tried = true;
        self.descriptors = HostFd(open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC));
        self.euid = geteuid();
    }
    return self;
}

// Opens the file behind an O_PATH descriptor for reading, through its name in /proc, which
// leads to that very file and not to whatever now holds its name. -1 with errno ENOENT when
// /proc is not there.
int ReopenForReading(const Self& self, int pathFd, bool keepAccessTime) {
    if (!self.descriptors.Valid()) {
        errno = ENOENT;
        return -1;
    }
    std::array<char, kFdDigits> name{};
    std::to_chars(name.data(), name.data() + name.size() - 1, pathFd);
    if (keepAccessTime) {
        const int fd = openat(self.descriptors.Get(), name.data(), kFileFlags | O_NOATIME);
        if (fd >= 0 || errno != EPERM) {
            return fd;
        }
    }
    return openat(self.descriptors.Get(), name.data(), kFileFlags);
}

constexpr int kMostLinkHops = 40; // as many as the host itself follows
constexpr int kStepFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC; // a folder on the way

// Opens a file for reading by its name in an open folder, never through a link.
int OpenForReadingIn(int folderFd, const char* name, bool keepAccessTime) {
    if (keepAccessTime) {
        const int fd = openat(folderFd, name, kFileFlags | O_NOFOLLOW | O_NOATIME);
        if (fd >= 0 || errno != EPERM) {
            return fd;
        }
    }
    return openat(folderFd, name, kFileFlags | O_NOFOLLOW);
}

// Takes the first name off a path ("a//b/c" gives "a" and leaves "/b/c"); empty when none is
// left.
std::string TakeFirstName(std::string& path) {
    const std::size_t start = std::min(path.find_first_not_of('/'), path.size());
    const std::size_t end = std::min(path.find('/', start), path.size());
    std::string name = path.substr(start, end - start);
    path.erase(0, end);
    return name;
}

// Opens for reading what a name in an open folder leads to, following links one name at a
// time as the host would: a link's target is read and goes in its place (an absolute one from
// the host's root), every folder on the way is opened without following a link, and the last
// name is opened without following one. -1 when it cannot be, or after too many links.
int OpenFollowingLinks(int parentFd, const char* name, bool keepAccessTime) {
    HostFd at(fcntl(parentFd, F_DUPFD_CLOEXEC, 0));
    std::string rest = name;
    std::array<char, PATH_MAX> target{};
    int hops = 0;
    while (at.Valid()) {
        const std::string component = TakeFirstName(rest);
        if (component.empty()) {
            errno = EISDIR; // the path ended in a folder
            return -1;
        }
        const ssize_t length =
            readlinkat(at.Get(), component.c_str(), target.data(), target.size());
        if (length < 0 && errno != EINVAL) {
            return -1; // not there
        }
        if (length < 0) { // no link: a folder on the way, or the last name
            if (rest.find_first_not_of('/') == std::string::npos) {
                return OpenForReadingIn(at.Get(), component.c_str(), keepAccessTime);
            }
            at.Reset(openat(at.Get(), component.c_str(), kStepFlags));
            continue;
        }
        if (++hops > kMostLinkHops || static_cast<std::size_t>(length) == target.size()) {
            errno = ELOOP;
            return -1;
        }
        const std::string_view followed(target.data(), static_cast<std::size_t>(length));
        if (followed.starts_with('/')) {
            at.Reset(open("/", kStepFlags));
        }
        rest.insert(0, std::string(followed) + "/");
    }
    return -1;
}

// Without /proc: what the name leads to opened again, links followed one name at a time and
// none at the last, and kept only when it is still the file that was looked at. (Only a device
// node put in the file's place by its own name, not a link, could be opened here before it is
// refused.)
int ReopenByName(int parentFd, const char* name, const struct stat& looked, bool keepAccessTime) {
    const int fd = OpenFollowingLinks(parentFd, name, keepAccessTime);
    struct stat opened {};
    if (fd >= 0 && (fstat(fd, &opened) != 0 || opened.st_dev != looked.st_dev ||
                    opened.st_ino != looked.st_ino)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Opens a folder so that reading it leaves its access time as it was, where the host allows
// that (for the folder's owner, and for root); else as anyone may open it.
int OpenFolderKeepingAccessTime(int atFd, const char* name, int flags) {
    const int fd = openat(atFd, name, flags | O_NOATIME);
    if (fd >= 0 || errno != EPERM) {
        return fd;
    }
    return openat(atFd, name, flags);
}

} // namespace

void HostFd::Reset(int fd) {
    if (fd_ >= 0) {
        close(fd_);
    }
    fd_ = fd;
}

int OpenDriveRoot(std::string_view root) {
    // The drive's own folder is the user's to name, through links too.
    return OpenFolderKeepingAccessTime(AT_FDCWD, std::string(root).c_str(), kFolderFlags);
}

int OpenFolderIn(int parentFd, const char* name) {
    return OpenFolderKeepingAccessTime(parentFd, name, kFolderFlags | O_NOFOLLOW);
}

int OpenRegularFile(const Resolved& file) {
    if (file.parentFd < 0 || file.depth == 0) {
        return -1; // a drive's root is no file
    }
    const char* name = file.host.c_str() + file.host.rfind('/') + 1;
    // Only named: O_PATH opens nothing, not even a device, and a link is followed, since a
    // link to a regular file is a file.
    HostFd named(openat(file.parentFd, name, O_PATH | O_CLOEXEC));
    HostStat looked;
    if (!named.Valid() || !StatOpen(named.Get(), looked)) {
        return -1;
    }
    const struct stat& st = looked.st;
    const bool onParentsMount = st.st_dev == file.parentDevice && looked.mount == file.parentMount;
    const bool pseudo =
        onParentsMount ? file.parentPseudo : IsPseudoMount(looked, named.Get(), nullptr);
    if (!S_ISREG(st.st_mode) || pseudo) {
        errno = EINVAL; // refused on purpose: no file of the drive to read
        return -1;
    }
    // Reading leaves the access time as it was where the host allows that: for the file's
    // owner, and for root.
    const Self& self = TheSelf();
    const bool keepAccessTime = st.st_uid == self.euid || self.euid == 0;
    const int fd = ReopenForReading(self, named.Get(), keepAccessTime);
    if (fd < 0 && errno == ENOENT) {
        return ReopenByName(file.parentFd, name, st, keepAccessTime); // no /proc here
    }
    return fd;
}

} // namespace plat::dos::detail

namespace plat::dos {

int OpenDosFile(std::string_view dosPath) {
    detail::Resolved file;
    if (!detail::Resolve(dosPath, file)) {
        return -1;
    }
    return detail::OpenRegularFile(file);
}

} // namespace plat::dos
