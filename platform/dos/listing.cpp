// A folder's DOS listing: its host entries read once (getdents64), classified by their
// d_type (a stat only for links and unknown types) and named by the 8.3 rules. The folder
// table (folders.cpp) keeps them.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/dos/dos.h"
#include "platform/dos/internal.h"
#include "platform/dos/state.h"

namespace plat::dos::detail {
namespace {

constexpr std::size_t kDirentBufferSize = std::size_t{64} * 1024; // records read by one getdents64
// A folder changed this recently may change again within the same tick of the file system's
// clock without its stamp moving, so its listing is not trusted for later lookups. Two
// seconds also cover the coarsest stamps (FAT).
constexpr time_t kUnsettledSeconds = 2;
// ---- Classifying entries -----------------------------------------------------------------

std::uint8_t AttribOfMode(mode_t mode) {
    if (S_ISDIR(mode)) {
        return _A_SUBDIR;
    }
    return S_ISREG(mode) ? _A_ARCH : _A_SYSTEM;
}

// A link counts as what it points at; a link to a folder (so no walk can loop) and a
// dangling link are left out, and a link to a file of a pseudo file system is a system entry.
std::optional<std::uint8_t> AttribOfLinkTarget(int folderFd, const char* name,
                                               const FolderStamp& folder) {
    HostStat target;
    if (!StatIn(folderFd, name, 0, target) || S_ISDIR(target.st.st_mode)) {
        return std::nullopt;
    }
    const bool onFoldersMount = target.st.st_dev == folder.device && target.mount == folder.mount;
    if (S_ISREG(target.st.st_mode) && !onFoldersMount && IsPseudoMount(target, folderFd, name)) {
        return _A_SYSTEM;
    }
    return AttribOfMode(target.st.st_mode);
}

std::optional<std::uint8_t> AttribOfEntry(int folderFd, unsigned char type, const char* name,
                                          const FolderStamp& folder) {
    switch (type) {
    case DT_DIR:
        return _A_SUBDIR;
    case DT_REG:
        return _A_ARCH;
    case DT_LNK:
        return AttribOfLinkTarget(folderFd, name, folder);
    case DT_UNKNOWN: {
        struct stat st {};
        if (fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return std::nullopt;
        }
        if (S_ISLNK(st.st_mode)) {
            return AttribOfLinkTarget(folderFd, name, folder);
        }
        return AttribOfMode(st.st_mode);
    }
    default:
        return _A_SYSTEM; // devices, FIFOs, sockets
    }
}

bool IsDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// ---- Building a listing ------------------------------------------------------------------

// One host entry before it is named, as two words, so that sorting moves it in registers.
// NOTE: against plain string_view comparisons (of host names here, of DOS names for the
// named entries' keys) these words save about a tenth of a plain search's instructions, most
// of it in the two sorts, and about 5% of its time.
class RawEntry {
  public:
    RawEntry(std::uint64_t leadingWord, std::uint32_t offset, std::size_t length,
             std::uint8_t attrib)
        : leadingWord_(leadingWord),
          place_(std::uint64_t{offset} << kOffsetShift |
                 (std::uint64_t{length} & kLengthMask) << kLengthShift | attrib) {}
    std::uint64_t LeadingWord() const { return leadingWord_; } // of the host name
    std::uint32_t Offset() const { return static_cast<std::uint32_t>(place_ >> kOffsetShift); }
    std::uint32_t Length() const {
        return static_cast<std::uint32_t>((place_ >> kLengthShift) & kLengthMask);
    }
    std::uint8_t Attrib() const { return static_cast<std::uint8_t>(place_ & kAttribMask); }
    void AddAttrib(std::uint8_t bits) { place_ |= bits; }

  private:
    static constexpr unsigned kOffsetShift = 32;
    static constexpr unsigned kLengthShift = 8;
    static constexpr std::uint64_t kLengthMask = 0xFFFF; // a host name has at most 255 bytes
    static constexpr std::uint64_t kAttribMask = 0xFF;
    std::uint64_t leadingWord_; // most comparisons of host names end here
    std::uint64_t place_;       // offset in Listing::hostNames, length, attributes
};

// One named entry on its way into DOS-name order.
struct NamedEntry {
    NameKey key;
    std::uint32_t raw = 0;    // its index among the raw entries (host-name order)
    std::uint32_t byHost = 0; // its index among the named entries in host-name order
};

// What building a listing needs only while it builds: kept from folder to folder, so that a
// walk does not allocate it again for every folder; one per thread (read-ahead workers list
// folders too).
struct Scratch {
    std::vector<RawEntry> raw;
    std::vector<std::string_view> hostNames;
    std::vector<DosName> dosNames;
    std::vector<NameKey> keys;
    std::vector<NamedEntry> named;
};

// NOTE: reached through a pointer, which has no destructor: a thread_local object that has
// one makes the C library register it at the thread's first use, and when memory is short
// that registration ends the process, past any catch. Made with new instead (a bad_alloc the
// read-ahead worker catches), and let go of by the worker before it ends.
thread_local Scratch* tScratch = nullptr;

Scratch& TheScratch() {
    if (tScratch == nullptr) {
        tScratch = new Scratch;
    }
    return *tScratch;
}

void AddRawEntry(int folderFd, const dirent64& entry, Listing& listing,
                 std::vector<RawEntry>& raw) {
    if (IsDotOrDotDot(entry.d_name)) {
        return;
    }
    const std::optional<std::uint8_t> attrib =
        AttribOfEntry(folderFd, entry.d_type, entry.d_name, listing.stamp);
    if (!attrib) {
        return;
    }
    const std::string_view name(entry.d_name);
    const std::uint8_t hidden = name.front() == '.' ? _A_HIDDEN : 0;
    raw.emplace_back(LeadingWord(name), static_cast<std::uint32_t>(listing.hostNames.size()),
                     name.size(), static_cast<std::uint8_t>(*attrib | hidden));
    // With its zero, so that a name can be handed to the host as is.
    listing.hostNames.append(name.data(), name.size() + 1);
}

// Reads the folder's entries straight from the descriptor, one buffer of records at a time.
bool ReadRawEntries(int folderFd, Listing& listing, std::vector<RawEntry>& raw) {
    alignas(dirent64) thread_local std::array<char, kDirentBufferSize> buffer;
    for (;;) {
        const ssize_t got = getdents64(folderFd, buffer.data(), buffer.size());
        if (got == 0) {
            return true;
        }
        if (got < 0) {
            return false;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + at);
            AddRawEntry(folderFd, *entry, listing, raw);
            at += entry->d_reclen;
        }
    }
}

// Everything in a folder of a pseudo file system is a system entry.
void MarkPseudoFolder(const Listing& listing, std::vector<RawEntry>& raw) {
    if (listing.pseudo) {
        for (RawEntry& entry : raw) {
            entry.AddAttrib(_A_SYSTEM);
        }
    }
}

void MarkPseudoMounts(const Listing& listing, std::vector<RawEntry>& raw) {
    for (const PseudoMount& mount : PseudoMounts()) {
        if (mount.parentDevice != listing.stamp.device ||
            mount.parentInode != listing.stamp.inode) {
            continue;
        }
        for (RawEntry& entry : raw) {
            const std::string_view name =
                std::string_view(listing.hostNames).substr(entry.Offset(), entry.Length());
            if ((entry.Attrib() & _A_SUBDIR) != 0 && name == mount.name) {
                entry.AddAttrib(_A_SYSTEM);
            }
        }
    }
}

// Names the raw entries and puts them in DOS-name order, keeping the host-name order too.
void NameEntries(Listing& listing, Scratch& scratch) {
    std::vector<RawEntry>& raw = scratch.raw;
    auto hostName = [&](const RawEntry& e) {
        return std::string_view(listing.hostNames).substr(e.Offset(), e.Length());
    };
    // Host names are unique in a folder, so this order is the one full comparison gives.
    std::sort(raw.begin(), raw.end(), [&](const RawEntry& a, const RawEntry& b) {
        if (a.LeadingWord() != b.LeadingWord()) {
            return a.LeadingWord() < b.LeadingWord();
        }
        return hostName(a) < hostName(b);
    });
    scratch.hostNames.clear();
    for (const RawEntry& e : raw) {
        scratch.hostNames.push_back(hostName(e));
    }
    std::vector<DosName>& dosNames = scratch.dosNames;
    AssignDosNames(scratch.hostNames, dosNames, scratch.keys);

    std::vector<NamedEntry>& named = scratch.named;
    named.clear();
    for (std::uint32_t i = 0; i < raw.size(); ++i) {
        if (dosNames[i].length == 0 && (raw[i].Attrib() & (_A_HIDDEN | _A_SYSTEM)) == 0) {
            ++listing.unnamed;
        }
        if (dosNames[i].length != 0) {
            NamedEntry& n = named.emplace_back();
            n.key = scratch.keys[i];
            n.raw = i;
            n.byHost = static_cast<std::uint32_t>(named.size() - 1);
        }
    }
    // DOS names are unique in a folder too.
    std::sort(named.begin(), named.end(),
              [](const NamedEntry& a, const NamedEntry& b) { return a.key < b.key; });
    listing.entries.resize(named.size());
    listing.byHost.resize(named.size());
    for (std::uint32_t position = 0; position < named.size(); ++position) {
        const NamedEntry& n = named[position];
        const RawEntry& r = raw[n.raw];
        ListedEntry& e = listing.entries[position];
        e.dos = dosNames[n.raw];
        e.attrib = r.Attrib();
        e.hostOffset = r.Offset();
        e.hostLength = r.Length();
        listing.byHost[n.byHost] = position;
    }
}

// When the folder last changed: the later of its last write and its change time, since either
// may have moved last within one tick of the file system's clock.
time_t LastChangeSeconds(const struct stat& st) {
    return std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec);
}

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The folder is the one listed and has not changed since: neither its last write nor its
// change time moved (a last write put back is told by the change time).
bool SameStamp(const FolderStamp& stamp, const HostStat& now) {
    const struct stat& st = now.st;
    return stamp.device == st.st_dev && stamp.inode == st.st_ino && stamp.mount == now.mount &&
           SameTime(stamp.modified, st.st_mtim) && SameTime(stamp.changed, st.st_ctim);
}

// Empties a listing whose storage is used again.
void Clear(Listing& listing) {
    listing.hostNames.clear();
    listing.entries.clear();
    listing.byHost.clear();
    listing.stamp = FolderStamp{};
    listing.settled = false;
    listing.pseudo = false;
    listing.unnamed = 0;
}

} // namespace

const ListedEntry* Listing::FindDos(std::string_view upperName) const {
    auto it = std::lower_bound(
        entries.begin(), entries.end(), upperName,
        [](const ListedEntry& e, std::string_view name) { return e.dos.View() < name; });
    return it != entries.end() && it->dos.View() == upperName ? &*it : nullptr;
}

const ListedEntry* Listing::FindHost(std::string_view hostName) const {
    auto it = std::lower_bound(byHost.begin(), byHost.end(), hostName,
                               [this](std::uint32_t index, std::string_view name) {
                                   return HostName(entries[index]) < name;
                               });
    if (it == byHost.end() || HostName(entries[*it]) != hostName) {
        return nullptr;
    }
    return &entries[*it];
}

bool StillFresh(const Listing& listing, const HostStat& st) {
    return listing.settled && SameStamp(listing.stamp, st);
}

ListingPtr ListFolderInto(const std::string& folder, int folderFd, const HostStat& folderStat,
                          std::shared_ptr<Listing> into) {
    if (into) {
        Clear(*into);
    } else {
        into = std::make_shared<Listing>();
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    into->folder = folder;
    const struct stat& st = folderStat.st;
    into->stamp = {st.st_dev, st.st_ino, folderStat.mount, st.st_mtim, st.st_ctim};
    into->settled = LastChangeSeconds(st) + kUnsettledSeconds < now.tv_sec;
    into->pseudo = IsPseudoMount(folderStat, folderFd, nullptr);
    Scratch& scratch = TheScratch();
    scratch.raw.clear();
    if (!ReadRawEntries(folderFd, *into, scratch.raw)) {
        return nullptr;
    }
    MarkPseudoFolder(*into, scratch.raw);
    MarkPseudoMounts(*into, scratch.raw);
    NameEntries(*into, scratch);
    return into;
}

ListingPtr ListOpenFolder(const std::string& folder, int folderFd) {
    HostStat st;
    if (!StatOpen(folderFd, st)) {
        return nullptr;
    }
    return ListFolderInto(folder, folderFd, st, nullptr);
}

void LetGoOfThreadScratch() {
    delete tScratch;
    tScratch = nullptr;
    LetGoOfNamingScratch();
}

void PrepareListingOnWorkers() {
    PseudoMounts();
    IsPseudoMount(HostStat{}, -1, nullptr); // nothing to ask of: only its table is made
}

} // namespace plat::dos::detail
