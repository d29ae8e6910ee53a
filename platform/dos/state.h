// The DOS layer's state: one object, with one reset for tests (ResetDos). Shared by the
// layer's own files; not for the system's code.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos/backend.h"
#include "platform/dos/dos.h"
#include "platform/dos/internal.h"

namespace plat::dos::detail {

// ---- The drive table ---------------------------------------------------------------------
struct DriveState {
    std::vector<Drive> table; // by letter, one entry per letter
    // The backend of each served drive, by letter from A; nullptr for a host folder.
    std::array<std::unique_ptr<DriveBackend>, kDriveCount> backends;
    char current = 0;           // the current drive's letter, 0 for none
    bool loaded = false;        // the table was read or given
    std::set<std::string> said; // the lines about [Drives] said already
};

// ---- The folder table --------------------------------------------------------------------
// By the DOS path and only the length of the root: a walk looks up many folders of one root,
// and the roots of the few drives seldom share a length; the keys compare whole.
struct FolderNameHash {
    std::size_t operator()(const FolderName& name) const {
        constexpr std::size_t kMix = 0x9E3779B97F4A7C15ULL;
        return std::hash<std::string_view>{}(name.dos) ^ (name.root.size() * kMix);
    }
};

using FolderMap = std::unordered_map<FolderName, std::unique_ptr<KeptFolder>, FolderNameHash>;

// NOTE: a walk lists thousands of folders and lets go of nearly as many: a folder moves
// between the two lists, and the storage of one let go serves the next one added, so that
// keeping a folder allocates nothing once the table has grown.
struct FolderTable {
    // Each key points into the strings of the folder it leads to.
    FolderMap folders;
    std::list<KeptFolder*> idle;   // the folders no open search holds, least recently used first
    std::list<KeptFolder*> held;   // the folders open searches hold
    std::list<KeptFolder*> unused; // places in the lists for folders to come
    std::vector<FolderMap::node_type> spareFolders; // folders let go, their keys and strings
    // Listings let go that nothing else held: the next folders are listed in their storage,
    // so that a walk does not free and allocate a listing's buffers for every folder.
    std::vector<std::shared_ptr<Listing>> spareListings;
};

// ---- Searches ----------------------------------------------------------------------------
constexpr std::size_t kMaxSearches = 256;
constexpr std::size_t kPatternChars = kNameChars + kExtensionChars; // "NAME    EXT"
using Pattern = std::array<char, kPatternChars>;

struct SearchSlot {
    std::uint32_t generation = 0; // 0 while the slot is free
    std::uint64_t lastUse = 0;    // for dropping the least recently used search
    ListingPtr listing;           // the folder as find first saw it
    int folderFd = -1;            // the folder, open (for stamps, and paths through it)
    // The descriptor folderFd is when a read-ahead worker handed the folder over open (it is
    // closed with the last of its holders), else nullptr and the search owns folderFd.
    std::shared_ptr<const HostFd> sharedFolder;
    KeptFolder* folder = nullptr; // the folder in the folder table, which this search holds
    bool details = true;          // fill size and stamp
    std::size_t dosLength = 0;    // characters of the folder's canonical DOS path ("C:\DIR")
    Pattern pattern{};            // the name pattern, '?' for any character
    bool anyName = false;         // the pattern is all '?' ("*.*"): every name matches
    unsigned mask = 0;            // the caller's attribute mask
    bool dotEntries = false;      // a subdirectory: "." and ".." come first
    // Decided once for the folder, so that find next looks at each entry's bits alone: the
    // attribute bits that leave an entry out, and whether every name's path fits.
    unsigned unwantedBits = 0;
    bool everyPathFits = false;
};

struct SearchTable {
    std::array<SearchSlot, kMaxSearches> slots;
    std::size_t slotsUsed = 0; // no slot from here on has ever been taken
    std::uint32_t lastGeneration = 0;
    std::uint64_t clock = 0;
    FindDetail detail = FindDetail::Full;
};

// What find first fills before it takes a slot, and the place a freed slot's storage goes:
// kept from search to search, as the layer serves one thread.
struct FindFirstScratch {
    Resolved folder;
    SearchSlot search;
};

// Ends every open search, letting go of its folder (find.cpp).
void EndEverySearch(SearchTable& table);

// ---- Mounts ------------------------------------------------------------------------------
// What statfs said of each mount seen so far: a walk meets few mounts, and asks of an entry
// only when it is not on its folder's mount. NOTE: a device number is handed to another file
// system once its own is unmounted, and so is an older host's mount id: what is learnt under a
// reusable id is kept only while the mount table stands as it was when it was learnt, which
// the table's file in /proc tells by a poll that costs no path lookup. Locked: read-ahead
// workers list folders; a forked child starts with a watch of its own.
struct MountKinds {
    struct Known {
        dev_t device;
        MountId mount;
        bool pseudo;
    };
    std::mutex lock;
    std::vector<Known> known;
    HostFd mountTable; // /proc/self/mountinfo, polled for changes; not open (yet) when invalid
    bool mountTableTried = false;
};

// A pseudo file system's mount point, by the folder that holds it and its name there.
struct PseudoMount {
    dev_t parentDevice;
    ino_t parentInode;
    std::string name;
};

// The pseudo file systems' mount points, read once: mounts made later are not seen.
// NOTE: read-ahead workers read them, so they are read on the layer's thread before the
// first worker starts (PrepareListingOnWorkers).
struct PseudoMountPoints {
    std::once_flag read;
    std::vector<PseudoMount> mounts;
};

// The pseudo file systems' mount points (mounts.cpp).
const std::vector<PseudoMount>& PseudoMounts();

// The process's own descriptors in /proc, opened once (a forked child opens its own), and
// who the process is.
struct Self {
    HostFd descriptors; // /proc/self/fd, or invalid when it is not open (yet)
    bool tried = false;
    uid_t euid = 0;
};

// ---- The walk-ahead ------------------------------------------------------------------------
// What the walk tells the read-ahead workers, and the workers themselves (walkahead.cpp).
struct WalkAhead;
struct WalkAheadDeleter {
    void operator()(WalkAhead* ahead) const;
};

// ---- The whole ---------------------------------------------------------------------------
struct DosState {
    DosState();
    DosState(const DosState&) = delete;
    DosState& operator=(const DosState&) = delete;
    ~DosState();

    // NOTE: members go in the reverse of this order. The walk-ahead goes first: its read-ahead
    // workers, ended with it, list folders and so read the mounts and the folder table's
    // spare listings until they end. The searches go before the folders they hold, and the
    // folders before the drives whose roots their names point into.
    DriveState drives;
    PseudoMountPoints pseudoMounts;
    MountKinds mountKinds;
    Self self;
    RefusalObserver refusalObserver = nullptr;
    LeftOutObserver leftOutObserver = nullptr;
    std::vector<std::string> zipNames;   // the extensions the ZIP reader takes besides ZIP
    std::vector<std::size_t> pathStarts; // where each component of a canonical path begins
    FolderTable folders;
    FindFirstScratch findFirstScratch;
    SearchTable searches;
    std::unique_ptr<WalkAhead, WalkAheadDeleter> walkAhead; // made at the first walk
};

// The state of the moment, made at the first use. NOTE: a plain pointer, not a local static:
// the walk reaches the state for every entry, and a pointer costs no guard.
extern DosState* currentState;
DosState& MakeState();
inline DosState& State() {
    if (currentState == nullptr) [[unlikely]] {
        return MakeState();
    }
    return *currentState;
}

} // namespace plat::dos::detail
