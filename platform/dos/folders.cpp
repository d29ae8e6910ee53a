// The folder table: one entry for each folder the layer has listed, by the drive's host
// folder and the folder's canonical DOS path, as the walk spells the paths it searches. It
// keeps the folder's latest listing, so that the many DOS paths of a search do not read the
// same folders again, and the open searches on it, so that resolving a path starts at the
// deepest folder a search holds open. Folders no search holds are kept only for a while:
// the least recently used beyond a few are let go, so a walk of thousands of folders keeps
// memory bounded.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <unordered_map>

#include "platform/dos/internal.h"
#include "platform/dos/readahead.h"

namespace plat::dos::detail {
namespace {

// A listing that grew larger than this is let go instead of kept for the next folder.
constexpr std::size_t kSpareEntriesMost = 4096;

struct FolderNameHash {
    std::size_t operator()(const FolderName& name) const {
        constexpr std::size_t kMix = 0x9E3779B97F4A7C15ULL;
        constexpr unsigned kShiftLeft = 6;
        constexpr unsigned kShiftRight = 2;
        const std::size_t dos = std::hash<std::string_view>{}(name.dos);
        const std::size_t root = std::hash<std::string_view>{}(name.root);
        return dos ^ (root + kMix + (dos << kShiftLeft) + (dos >> kShiftRight));
    }
};

struct FolderTable {
    // Each key points into the strings of the folder it leads to.
    std::unordered_map<FolderName, std::unique_ptr<KeptFolder>, FolderNameHash> folders;
    std::list<KeptFolder*> idle; // the folders no open search holds, least recently used first
    // The listing let go last, when nothing else held it: the next folder is listed in its
    // storage, so that a walk does not free and allocate a listing's buffers for every folder.
    std::shared_ptr<Listing> spare;
};

FolderTable& Folders() {
    static FolderTable table;
    return table;
}

std::shared_ptr<Listing> TakeSpareListing() {
    return std::move(Folders().spare);
}

void KeepAsSpare(ListingPtr dropped) {
    if (dropped && dropped.use_count() == 1 && dropped->entries.capacity() <= kSpareEntriesMost) {
        // Made as a changeable Listing, and no one else can see it any more.
        Folders().spare = std::const_pointer_cast<Listing>(std::move(dropped));
    }
}

void LetGoOfIdleBeyondTheFew() {
    FolderTable& table = Folders();
    while (table.idle.size() > kIdleFoldersKept) {
        KeptFolder* oldest = table.idle.front();
        table.idle.pop_front();
        ListingPtr dropped = std::move(oldest->latest);
        table.folders.erase(table.folders.find(oldest->Name()));
        KeepAsSpare(std::move(dropped));
    }
}

// The folder was used: among the folders no search holds, it is the most recent now.
void Touch(KeptFolder& folder) {
    if (folder.searches.empty()) {
        std::list<KeptFolder*>& idle = Folders().idle;
        idle.splice(idle.end(), idle, folder.idleAt);
    }
}

KeptFolder& AddFolder(const FolderName& name) {
    FolderTable& table = Folders();
    auto folder = std::make_unique<KeptFolder>();
    folder->root.assign(name.root);
    folder->dos.assign(name.dos);
    KeptFolder& added = *folder;
    table.folders.emplace(added.Name(), std::move(folder));
    added.idleAt = table.idle.insert(table.idle.end(), &added);
    return added;
}

// The listing becomes the folder's latest; the folder is added when it is not kept yet.
ListingPtr KeepLatest(KeptFolder* folder, const FolderName& name, ListingPtr listing,
                      KeptFolder** kept) {
    if (folder == nullptr) {
        folder = &AddFolder(name);
    }
    ListingPtr dropped = std::exchange(folder->latest, listing);
    Touch(*folder);
    KeepAsSpare(std::move(dropped));
    if (kept != nullptr) {
        *kept = folder;
    }
    LetGoOfIdleBeyondTheFew();
    return listing;
}

} // namespace

KeptFolder* FindKeptFolder(const FolderName& name) {
    FolderTable& table = Folders();
    const auto it = table.folders.find(name);
    return it != table.folders.end() ? it->second.get() : nullptr;
}

ListingPtr ListKeptFolder(const FolderName& name, const std::string& host, int folderFd,
                          KeptFolder** kept) {
    struct stat st {};
    if (fstat(folderFd, &st) != 0) {
        return nullptr;
    }
    KeptFolder* folder = FindKeptFolder(name);
    // The walk has got here: a worker's listing of the folder is taken (and whatever lay ahead
    // of it in the workers' queue dropped). It serves as a kept one would: when the folder had
    // settled before it was read and is still as it was.
    bool kindsCurrent = false;
    if (ListingPtr ahead = TakeFolderReadAhead(host, &kindsCurrent);
        ahead && StillFresh(*ahead, st)) {
        NoteFolderReadTaken(ahead, kindsCurrent);
        return KeepLatest(folder, name, std::move(ahead), kept);
    }
    // The same DOS path may lead to another host folder by now (a folder renamed, its alias
    // given to another): a kept listing serves only the folder it was made of.
    if (folder != nullptr && folder->latest && folder->latest->folder == host &&
        StillFresh(*folder->latest, st)) {
        Touch(*folder);
        if (kept != nullptr) {
            *kept = folder;
        }
        return folder->latest;
    }
    const auto start = std::chrono::steady_clock::now();
    ListingPtr listing = ListFolderInto(host, folderFd, st, TakeSpareListing());
    NoteOwnListing(std::chrono::steady_clock::now() - start);
    if (!listing) {
        return nullptr;
    }
    return KeepLatest(folder, name, std::move(listing), kept);
}

void HoldFolder(KeptFolder& folder, int folderFd, ListingPtr listing) {
    if (folder.searches.empty()) {
        Folders().idle.erase(folder.idleAt);
    }
    folder.searches.push_back({folderFd, std::move(listing)});
}

void NoteFolderSearchUsed(KeptFolder& folder, int folderFd) {
    std::vector<FolderSearch>& searches = folder.searches;
    if (searches.back().folderFd == folderFd) {
        return; // the one used last already
    }
    const auto used =
        std::find_if(searches.begin(), searches.end(),
                     [folderFd](const FolderSearch& s) { return s.folderFd == folderFd; });
    if (used != searches.end()) {
        std::rotate(used, used + 1, searches.end());
    }
}

void LetGoOfFolder(KeptFolder& folder, int folderFd) {
    const std::size_t gone = std::erase_if(
        folder.searches, [folderFd](const FolderSearch& s) { return s.folderFd == folderFd; });
    if (gone != 0 && folder.searches.empty()) {
        std::list<KeptFolder*>& idle = Folders().idle;
        folder.idleAt = idle.insert(idle.end(), &folder);
        LetGoOfIdleBeyondTheFew();
    }
}

std::size_t KeptFolderCount() {
    return Folders().folders.size();
}

} // namespace plat::dos::detail
