// Mounts: which file systems hold no user files, where they are mounted, and what is learnt
// of each mount the walk meets. Both the mount points (read from /proc/self/mountinfo, by
// the file system's name) and the mounts met (asked of statfs, by its magic number) are told
// by the one table below.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/internal.h"
#include "platform/dos/state.h"

namespace plat::dos::detail {
namespace {

constexpr const char* kMountInfo = "/proc/self/mountinfo";
constexpr std::string_view kMountInfoSeparator = " - ";
constexpr std::size_t kMountPointField = 4; // counted from 0
constexpr int kOctalEscapeDigits = 3;
constexpr int kOctalBase = 8;
constexpr __fsword_t kNoMagic = 0;

// A file system that holds no user files, by the name the mount table gives and the type
// statfs gives (the kernel's magic number).
struct PseudoFileSystem {
    std::string_view name;
    __fsword_t magic;
};

// Their mount points are system entries, and no file on them is ever opened. The kernel's own
// views (proc, sysfs and the like) hold its state as files, and reading some of them blocks
// or changes that state; the internal ones (anonymous inodes, sockets, pipes, secretmem) are
// mounted nowhere but reached through links in /proc.
constexpr PseudoFileSystem kPseudoFileSystems[] = {
    {"proc", 0x9fa0},
    {"sysfs", 0x62656572},
    // devtmpfs tells itself from tmpfs by nothing in statfs; what it holds are devices, which
    // are never regular files anyway, so only its mount points are known, by name.
    {"devtmpfs", kNoMagic},
    {"devpts", 0x1cd1},
    {"cgroup", 0x27e0eb},
    {"cgroup2", 0x63677270},
    {"securityfs", 0x73636673},
    {"debugfs", 0x64626720},
    {"tracefs", 0x74726163},
    {"pstore", 0x6165676C},
    {"bpf", 0xcafe4a11},
    {"mqueue", 0x19800202},
    {"hugetlbfs", 0x958458f6},
    {"configfs", 0x62656570},
    {"fusectl", 0x65735543},
    {"binfmt_misc", 0x42494e4d},
    {"autofs", 0x0187},
    {"efivarfs", 0xde5e81e4},
    {"rpc_pipefs", 0x67596969},
    {"nsfs", 0x6e736673},
    {"selinuxfs", 0xf97cff8c},
    {"smackfs", 0x43415d53},
    {"nfsd", 0x6e667364},
    {"anon_inodefs", 0x09041934},
    {"sockfs", 0x534F434B},
    {"pipefs", 0x50495045},
    {"secretmem", 0x5345434d},
};

bool IsPseudoType(__fsword_t type) {
    return std::any_of(
        std::begin(kPseudoFileSystems), std::end(kPseudoFileSystems),
        [type](const PseudoFileSystem& fs) { return fs.magic != kNoMagic && fs.magic == type; });
}

bool IsPseudoFileSystem(std::string_view type) {
    return std::any_of(std::begin(kPseudoFileSystems), std::end(kPseudoFileSystems),
                       [type](const PseudoFileSystem& fs) { return fs.name == type; });
}

// ---- Mount points ------------------------------------------------------------------------

bool IsOctalEscape(std::string_view text, std::size_t at) {
    if (text[at] != '\\' || at + kOctalEscapeDigits >= text.size()) {
        return false;
    }
    for (int k = 1; k <= kOctalEscapeDigits; ++k) {
        const char digit = text[at + static_cast<std::size_t>(k)];
        if (digit < '0' || digit >= '0' + kOctalBase) {
            return false;
        }
    }
    return true;
}

// mountinfo writes blanks, tabs, newlines and backslashes in paths as \ooo.
std::string UnescapeMountPath(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!IsOctalEscape(text, i)) {
            out.push_back(text[i]);
            continue;
        }
        int value = 0;
        for (int k = 1; k <= kOctalEscapeDigits; ++k) {
            value = value * kOctalBase + (text[i + static_cast<std::size_t>(k)] - '0');
        }
        out.push_back(static_cast<char>(value));
        i += kOctalEscapeDigits;
    }
    return out;
}

std::string_view Field(std::string_view line, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        start = line.find(' ', start);
        if (start == std::string_view::npos) {
            return {};
        }
        ++start;
    }
    const std::size_t end = line.find(' ', start);
    return line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

void AddPseudoMount(const std::string& mountPoint, std::vector<PseudoMount>& mounts) {
    const std::size_t slash = mountPoint.rfind('/');
    if (slash == std::string::npos || slash + 1 >= mountPoint.size()) {
        return; // the root itself is in no folder
    }
    const std::string parent = slash == 0 ? std::string("/") : mountPoint.substr(0, slash);
    struct stat st {};
    if (stat(parent.c_str(), &st) == 0) {
        mounts.push_back({st.st_dev, st.st_ino, mountPoint.substr(slash + 1)});
    }
}

std::vector<PseudoMount> ReadPseudoMounts() {
    std::vector<PseudoMount> mounts;
    FILE* file = std::fopen(kMountInfo, "re");
    if (file == nullptr) {
        return mounts;
    }
    char* line = nullptr;
    std::size_t capacity = 0;
    ssize_t length = 0;
    while ((length = getline(&line, &capacity, file)) > 0) {
        std::string_view text(line, static_cast<std::size_t>(length));
        if (text.back() == '\n') {
            text.remove_suffix(1);
        }
        const std::size_t separator = text.find(kMountInfoSeparator);
        if (separator == std::string_view::npos) {
            continue;
        }
        const std::string_view type = Field(text.substr(separator + kMountInfoSeparator.size()), 0);
        if (IsPseudoFileSystem(type)) {
            AddPseudoMount(UnescapeMountPath(Field(text, kMountPointField)), mounts);
        }
    }
    std::free(line);
    std::fclose(file);
    return mounts;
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
        kinds.mountTable = HostFd(open(kMountInfo, O_RDONLY | O_CLOEXEC));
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

} // namespace

// Read once: mounts made later are not seen.
const std::vector<PseudoMount>& PseudoMounts() {
    PseudoMountPoints& points = State().pseudoMounts;
    std::call_once(points.read, [&points] { points.mounts = ReadPseudoMounts(); });
    return points.mounts;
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

} // namespace plat::dos::detail
