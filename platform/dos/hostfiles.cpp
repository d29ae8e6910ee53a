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

// File systems that hold no user files, by the type statfs gives (the kernel's magic numbers).
// devtmpfs tells itself from tmpfs by nothing; what it holds are devices, which are never
// regular files anyway.
constexpr __fsword_t kPseudoTypes[] = {
    0x9fa0,     // proc
    0x62656572, // sysfs
    0x64626720, // debugfs
    0x74726163, // tracefs
    0x73636673, // securityfs
    0x27e0eb,   // cgroup
    0x63677270, // cgroup2
    0x6165676C, // pstore
    0xcafe4a11, // bpf
    0x1cd1,     // devpts
    0x19800202, // mqueue
    0x958458f6, // hugetlbfs
    0x62656570, // configfs
    0x65735543, // fusectl
    0x42494e4d, // binfmt_misc
    0xde5e81e4, // efivarfs
    0xf97cff8c, // selinuxfs
    0x43415d53, // smackfs
    0x6e736673, // nsfs
    0x0187,     // autofs
    0x67596969, // rpc_pipefs
    0x6e667364, // nfsd
    0x09041934, // anonymous inodes
    0x534F434B, // sockets
    0x50495045, // pipes
    0x5345434d, // secretmem
};

bool IsPseudoType(__fsword_t type) {
    return std::find(std::begin(kPseudoTypes), std::end(kPseudoTypes), type) !=
           std::end(kPseudoTypes);
}

constexpr std::size_t kMostMountsKnown = 256; // beyond this the earliest learnt goes

MountKinds& TheMountKinds() {
    return State().mountKinds;
}

void ForgetReusableMounts(MountKinds& kinds) {
    std::erase_if(kinds.known, [](const MountKinds::Known& k) {
        return k.mount.kind == MountId::Kind::Reusable;
    });
}

// Forgets what was learnt under reusable ids when the mount table may have changed since: on
// every change, and when the watch is opened (what came before it is not seen).
void ForgetReusableMountsIfTableChanged(MountKinds& kinds) {
    if (!kinds.mountTableTried) {
        kinds.mountTableTried = true;
        kinds.mountTable = HostFd(open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
        ForgetReusableMounts(kinds);
        return;
    }
    if (!kinds.mountTable.Valid()) {
        return;
    }
    pollfd table{kinds.mountTable.Get(), POLLPRI, 0};
    if (poll(&table, 1, 0) < 0 || (table.revents & (POLLPRI | POLLERR)) != 0) {
        ForgetReusableMounts(kinds);
    }
}

const MountKinds::Known* FindKnown(const MountKinds& kinds, const HostStat& entry) {
    for (const MountKinds::Known& k : kinds.known) {
        if (k.device == entry.st.st_dev && k.mount == entry.mount) {
            return &k;
        }
    }
    return nullptr;
}

bool CanKeep(const MountKinds& kinds, const MountId& mount) {
    switch (mount.kind) {
    case MountId::Kind::Unique:
        return true;
    case MountId::Kind::Reusable:
        return kinds.mountTable.Valid();
    case MountId::Kind::None:
        break;
    }
    return false; // asked every time
}

void Keep(MountKinds& kinds, const HostStat& entry, bool pseudo) {
    if (kinds.known.size() >= kMostMountsKnown) {
        kinds.known.erase(kinds.known.begin());
    }
    kinds.known.push_back({entry.st.st_dev, entry.mount, pseudo});
}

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

bool IsPseudoMount(const HostStat& entry, int atFd, const char* name) {
    MountKinds& kinds = TheMountKinds();
    const std::lock_guard lock(kinds.lock);
    if (entry.mount.kind == MountId::Kind::Reusable) {
        ForgetReusableMountsIfTableChanged(kinds);
    }
    if (const MountKinds::Known* known = FindKnown(kinds, entry)) {
        return known->pseudo;
    }
    HostFd named(name != nullptr ? openat(atFd, name, O_PATH | O_CLOEXEC) : -1);
    const int asked = name != nullptr ? named.Get() : atFd;
    struct statfs fs {};
    HostStat now;
    if (asked < 0 || fstatfs(asked, &fs) != 0 || !StatOpen(asked, now) ||
        now.st.st_dev != entry.st.st_dev || now.mount != entry.mount) {
        return false;
    }
    const bool pseudo = IsPseudoType(fs.f_type);
    if (CanKeep(kinds, entry.mount)) {
        Keep(kinds, entry, pseudo);
    }
    return pseudo;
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
