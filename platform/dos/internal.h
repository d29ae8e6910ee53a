// What the files of the DOS layer share among themselves: the 8.3 name rules, the folder
// listings and the table that keeps them, the resolving of DOS paths and the packing of DOS stamps.
// Not for anyone outside platform/dos/. NOTE: the layer serves the system's one thread; its tables
// are not locked.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"

namespace plat::dos::detail {

// ---- Limits ------------------------------------------------------------------------------
// A DOS path ("C:\DIR\FILE.TXT") holds at most this many characters; with its terminating
// zero it fills the 260-character path buffers of the system.
constexpr std::size_t kMaxDosPath = 259;
// A found file is shown as its DOS path with the drive in a line of at most 255 characters:
// an entry whose path would not fit there is left out of every listing, so that no line
// names a file that is not there.
constexpr std::size_t kMaxListedPath = 255;
// What the walk appends to a folder's path to search it.
constexpr std::string_view kFolderPatternTail = "\\*.*";
constexpr std::size_t kNameChars = 8;      // the name part of an 8.3 name
constexpr std::size_t kExtensionChars = 3; // the extension part
constexpr std::size_t kMaxDosName = kNameChars + 1 + kExtensionChars; // "12345678.123"
constexpr std::size_t kDriveCount = 26;                               // A to Z

// ---- Host descriptors ----------------------------------------------------------------------
// A host descriptor that closes itself.
class HostFd {
  public:
    HostFd() = default;
    explicit HostFd(int fd) : fd_(fd) {}
    HostFd(const HostFd&) = delete;
    HostFd& operator=(const HostFd&) = delete;
    HostFd(HostFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    HostFd& operator=(HostFd&& other) noexcept {
        Reset(std::exchange(other.fd_, -1));
        return *this;
    }
    ~HostFd() { Reset(); }
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    void Reset(int fd = -1);
    int Release() { return std::exchange(fd_, -1); } // the caller closes it

  private:
    int fd_ = -1;
};

// Folders are opened so that reading them leaves their access times as they were, where the
// host allows that (for their owner, and for root); the read-ahead workers open theirs through
// these too.
// The drive's own folder, opened as the drive table names it (links followed: it is the
// user's to name); -1 when it cannot be.
int OpenDriveRoot(std::string_view root);
// A folder inside an open folder, by its host name, never through a link; -1 when it cannot be.
int OpenFolderIn(int parentFd, const char* name);

// ---- Host stats ----------------------------------------------------------------------------
// The mount a host entry lies on, as the host names it: by an id no other mount is ever given
// (Linux 6.8 on), else by an older id that a mount made once this one is gone may get again,
// else (an older host still) not at all.
struct MountId {
    enum class Kind : std::uint8_t { None, Unique, Reusable };
    std::uint64_t id = 0;
    Kind kind = Kind::None;
    bool operator==(const MountId&) const = default;
};
// An entry's stat and its mount, both taken in one call.
struct HostStat {
    struct stat st {};
    MountId mount;
};
// Of an open descriptor (an O_PATH one too); false with errno when the host refuses.
bool StatOpen(int fd, HostStat& out);
// Of the entry of that name in an open folder; flags as fstatat takes them (AT_SYMLINK_NOFOLLOW).
bool StatIn(int folderFd, const char* name, int flags, HostStat& out);
// Which mount ids are asked of the host: the best it gives, or, so that tests can play an
// older host, only the reusable ones, or none.
enum class MountIdsAsked : std::uint8_t { Best, ReusableOnly, None };
void SetMountIdsAsked(MountIdsAsked asked);

// True when the entry's mount holds a pseudo file system (proc, sysfs, debugfs and the like).
// The first time a mount is met, the host is asked of something on it: the open folder atFd
// itself when name is nullptr, else the entry of that name in it (a link followed); `entry` is
// what the caller's stat of it said. What is learnt of a mount is kept while it stands.
bool IsPseudoMount(const HostStat& entry, int atFd, const char* name);

// ---- Names -------------------------------------------------------------------------------
// One DOS name, upper case, zero-padded to the end of text; empty when the host entry got none.
struct DosName {
    std::array<char, kMaxDosName + 1> text{};
    std::uint8_t length = 0;
    std::string_view View() const { return {text.data(), length}; }
};

bool IsDosNameChar(unsigned char c);
char UpperAscii(char c);

// A DOS name as two big-endian words of its zero-padded text: the words compare as the
// names do, byte by byte, so names sort and match without a byte loop.
struct NameKey {
    std::uint64_t high = 0; // characters 1 to 8
    std::uint64_t low = 0;  // characters 9 to 12, then zeros
    bool operator==(const NameKey&) const = default;
    auto operator<=>(const NameKey&) const = default;
};
NameKey KeyOf(const DosName& name);
// The first eight bytes of a text (zero-padded) as one big-endian word: texts whose words
// differ compare as their words do.
std::uint64_t LeadingWord(std::string_view text);
// True when the host name, once upper-cased, is a valid 8.3 name.
bool IsValid83(std::string_view hostName);
// Gives every host name of one folder its DOS name. hostNames must be in ascending byte
// order; names[i] receives the name of hostNames[i] (empty when none could be made) and
// keys[i] its key (zero for none).
void AssignDosNames(const std::vector<std::string_view>& hostNames, std::vector<DosName>& names,
                    std::vector<NameKey>& keys);
// What naming keeps from folder to folder on this thread, let go of (a read-ahead worker's,
// before it ends; see LetGoOfThreadScratch).
void LetGoOfNamingScratch();
// A test hook: the largest alias tail, lowered from 999999 so that a small folder shows what a
// folder of a million names of one base does (0: 999999 again).
void SetMostAliasTailForTests(std::uint32_t most);

// ---- Folder listings ---------------------------------------------------------------------
// One entry of a folder as DOS sees it.
struct ListedEntry {
    DosName dos;                  // the entry's DOS name
    std::uint8_t attrib = 0;      // _A_SUBDIR, _A_HIDDEN, _A_SYSTEM, _A_ARCH
    std::uint32_t hostOffset = 0; // the host name within Listing::hostNames
    std::uint32_t hostLength = 0;
};

// Identity and change stamps of a listed folder. The last write is the user's to set (a copy
// that keeps stamps puts it back); the change time is the host's alone, and moves with every
// change of the folder's names, the last write put back included.
struct FolderStamp {
    dev_t device = 0;
    ino_t inode = 0;
    MountId mount;       // the mount the folder was listed on
    timespec modified{}; // st_mtim
    timespec changed{};  // st_ctim
};

// The stamp and size of an entry of a served drive, which no host stat describes.
struct EntryDetail {
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    std::uint64_t size = 0;
};

// A folder's entries (without "." and ".."), in ascending byte order of their DOS names.
struct Listing {
    std::string folder;                // host path of the folder
    std::string hostNames;             // every host name, each ended by a zero
    std::vector<ListedEntry> entries;  // by DOS name
    std::vector<std::uint32_t> byHost; // indexes of entries, by host name
    FolderStamp stamp;                 // the folder as it was when listed
    bool settled = false;              // the folder had not changed for a while when it was listed
    bool pseudo = false;               // the folder is on a pseudo file system
    // For a served drive, each entry's stamp and size, by position in entries; empty for a
    // host folder, whose entries are looked at on the host.
    std::vector<EntryDetail> details;
    // Entries a walk would list that got no DOS name (every alias of their base was taken).
    std::uint32_t unnamed = 0;

    std::string_view HostName(const ListedEntry& e) const {
        return std::string_view(hostNames).substr(e.hostOffset, e.hostLength);
    }
    // The same, zero-ended.
    const char* HostNameZ(const ListedEntry& e) const { return hostNames.c_str() + e.hostOffset; }
    // The entry of this DOS name (upper case), or nullptr.
    const ListedEntry* FindDos(std::string_view upperName) const;
    // The entry of this host name, or nullptr.
    const ListedEntry* FindHost(std::string_view hostName) const;
};

using ListingPtr = std::shared_ptr<const Listing>;

// True when a listing still shows the folder as it is: the folder had settled before it was
// listed and neither its identity, its mount nor its stamps moved since (st is the folder's
// stat now).
bool StillFresh(const Listing& listing, const HostStat& st);
// Lists the open folder whose host path is `folder` afresh, into `into` when given (the storage
// of a listing no one holds any more) else into a new listing; st is the folder's stat. nullptr
// when it cannot be read.
ListingPtr ListFolderInto(const std::string& folder, int folderFd, const HostStat& st,
                          std::shared_ptr<Listing> into);
// The same into a new listing, the folder's stat taken here: what a read-ahead worker lists
// (safe on any thread).
ListingPtr ListOpenFolder(const std::string& folder, int folderFd);
// Makes what listing on a worker thread reads once (the pseudo file systems' mount points).
void PrepareListingOnWorkers();
// What listing keeps from folder to folder on this thread, let go of: a read-ahead worker
// calls it before it ends.
void LetGoOfThreadScratch();

// ---- The folder table --------------------------------------------------------------------
// Every folder the layer has listed, by the drive's host folder and the folder's canonical
// DOS path ("C:", "C:\DIR\SUB"): its latest listing, and the open searches on it. A drive
// mapped anew is another root, so no folder of the old mapping answers for the new one.
struct FolderName {
    std::string_view root; // the drive's host folder
    std::string_view dos;  // the canonical DOS path
    bool operator==(const FolderName&) const = default;
};

// An open search on a kept folder.
struct FolderSearch {
    int folderFd = -1;  // the search's descriptor of the folder (the search owns it)
    ListingPtr listing; // the listing the search hands out
};

struct KeptFolder {
    std::string root;
    std::string dos;
    ListingPtr latest; // the folder's latest listing, nullptr while none was made
    // The open searches on the folder, the one used last at the back: a path through the
    // folder goes by that one, since the names being resolved were handed out by it (an
    // older one may be what a cancelled walk left open, with the names as they were then).
    std::vector<FolderSearch> searches;
    std::list<KeptFolder*>::iterator place; // in the table's list of held or of idle folders

    FolderName Name() const { return {root, dos}; }
    const FolderSearch* Newest() const { return searches.empty() ? nullptr : &searches.back(); }
};

// The kept folder of this name, or nullptr.
KeptFolder* FindKeptFolder(const FolderName& name);
// The listing of the open folder whose host path is `host`: a read-ahead worker's or the
// kept one while either still shows the folder as it is, else listed now; it becomes the
// kept folder's latest. *kept, when asked, receives the kept folder. nullptr when the folder
// cannot be read.
ListingPtr ListKeptFolder(const FolderName& name, const std::string& host, int folderFd,
                          KeptFolder** kept = nullptr);
// A read-ahead worker's listing the layer has taken already.
struct TakenAhead {
    ListingPtr listing;
    bool kindsCurrent = false; // the worker queued its files with the kinds opened now
};
// The same with the worker's listing taken before the folder was opened (none asked again).
ListingPtr ListKeptFolder(const FolderName& name, const std::string& host, int folderFd,
                          KeptFolder** kept, TakenAhead taken);
// A folder a read-ahead worker listed and handed over open, served as it is: neither opened
// nor listed again while it is still as the worker saw it; `shared` receives it (the worker's
// own descriptor, which the jobs inside the folder hold too: it closes with the last of them),
// and the listing becomes the kept folder's latest. nullptr otherwise, with `taken` holding the
// worker's listing when it came without its folder (to be checked once the layer opened it).
ListingPtr ListReadyFolder(const FolderName& name, const std::string& host,
                           std::shared_ptr<const HostFd>& shared, KeptFolder** kept,
                           TakenAhead& taken);
// An open search on the folder begins, was used, or ends; folderFd tells it from the others.
void HoldFolder(KeptFolder& folder, int folderFd, ListingPtr listing);
void NoteOtherFolderSearchUsed(KeptFolder& folder, int folderFd);
inline void NoteFolderSearchUsed(KeptFolder& folder, int folderFd) {
    if (folder.searches.back().folderFd != folderFd) {
        NoteOtherFolderSearchUsed(folder, folderFd); // not the one used last before
    }
}
void LetGoOfFolder(KeptFolder& folder, int folderFd);
// How many folders are kept (those open searches hold and the few others).
std::size_t KeptFolderCount();
// Folders no open search holds are kept up to this many, the least recently used let go.
constexpr std::size_t kIdleFoldersKept = 64;

// ---- DOS paths ---------------------------------------------------------------------------
// Where a DOS path leads.
struct Resolved {
    char letter = 0;           // the drive
    std::string_view root;     // the drive's host folder
    std::string canonical;     // the DOS path as the listings spell it: "C:", "C:\DIR\FILE.TXT"
    std::string host;          // host path of the last component (the root for none)
    int depth = 0;             // components below the root
    int parentFd = -1;         // an open folder that holds the last component, or -1
    HostFd ownedParent;        // that folder, when no open search holds it open
    dev_t parentDevice = 0;    // the device of that folder
    MountId parentMount;       // the mount of that folder
    bool parentPseudo = false; // that folder is on a pseudo file system
};
// Resolves every component of a DOS path (the drive and the path from the root) against the
// folders' listings, opening each folder inside the one before it and never through a link.
// False when the drive is not mapped or a component does not resolve.
bool Resolve(std::string_view dosPath, Resolved& out);
// The host folder of a mapped drive ("" when none); a relative or empty folder is kept as
// given and finds nothing.
std::string_view DriveRoot(char letter);
bool IsUsableRoot(std::string_view root);
// An absolute host path with "." components, repeated and trailing slashes taken out and ".."
// applied to the text ("/a/./b//../c/" is "/a/c").
std::string NormaliseHostPath(std::string_view path);

// ---- Refusals ---------------------------------------------------------------------------
// Tells the observer, if any, that the host refused a folder or file; error is its errno.
void ReportRefusal(Refused what, const std::string& hostPath, int error);
void ReportLeftOut(LeftOut why, const std::string& hostFolder);
bool LeftOutObserved();

// ---- Files -------------------------------------------------------------------------------
// Opens a resolved file for reading when it is a regular file and on no pseudo file system,
// whatever its name has come to hold since it was listed; -1 otherwise.
int OpenRegularFile(const Resolved& file);

// ---- Stamps ------------------------------------------------------------------------------
struct DosStamp {
    std::uint16_t date = 0;
    std::uint16_t time = 0;
};
DosStamp ToDosStamp(std::time_t when);

} // namespace plat::dos::detail
