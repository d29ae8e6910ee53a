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
#include "platform/dos/recording.h"
#include "platform/dos/state.h"

namespace plat::dos::detail {
namespace {

// A listing that grew larger than this is let go instead of kept for the next folder.
constexpr std::size_t kSpareEntriesMost = 4096;
// Walking back up out of a folder lets go of a few folders before the next is listed.
constexpr std::size_t kSparesKept = 4;

FolderTable& Folders() {
    return State().folders;
}

std::shared_ptr<Listing> TakeSpareListing() {
    std::vector<std::shared_ptr<Listing>>& spares = Folders().spareListings;
    if (spares.empty()) {
        return nullptr;
    }
    std::shared_ptr<Listing> spare = std::move(spares.back());
    spares.pop_back();
    return spare;
}

void KeepAsSpare(ListingPtr dropped) {
    std::vector<std::shared_ptr<Listing>>& spares = Folders().spareListings;
    if (dropped && dropped.use_count() == 1 && dropped->entries.capacity() <= kSpareEntriesMost &&
        spares.size() < kSparesKept) {
        // Made as a changeable Listing, and no one else can see it any more.
        spares.push_back(std::const_pointer_cast<Listing>(std::move(dropped)));
    }
}

void LetGoOfIdleBeyondTheFew() {
    FolderTable& table = Folders();
    while (table.idle.size() > kIdleFoldersKept) {
        KeptFolder* oldest = table.idle.front();
        table.unused.splice(table.unused.end(), table.idle, table.idle.begin());
        ListingPtr dropped = std::move(oldest->latest);
        FolderMap::node_type node = table.folders.extract(oldest->Name());
        if (table.spareFolders.size() < kSparesKept) {
            table.spareFolders.push_back(std::move(node));
        }
        KeepAsSpare(std::move(dropped));
    }
}

// The folder was used: among the folders no search holds, it is the most recent now.
void Touch(KeptFolder& folder) {
    if (folder.searches.empty()) {
        std::list<KeptFolder*>& idle = Folders().idle;
        idle.splice(idle.end(), idle, folder.place);
    }
}

KeptFolder& AddFolder(const FolderName& name) {
    FolderTable& table = Folders();
    FolderMap::node_type node;
    if (!table.spareFolders.empty()) {
        node = std::move(table.spareFolders.back());
        table.spareFolders.pop_back();
    } else {
        FolderMap one;
        one.emplace(FolderName{}, std::make_unique<KeptFolder>());
        node = one.extract(one.begin());
    }
    KeptFolder& added = *node.mapped();
    added.root.assign(name.root);
    added.dos.assign(name.dos);
    node.key() = added.Name();
    table.folders.insert(std::move(node));
    if (table.unused.empty()) {
        table.unused.emplace_back();
    }
    table.unused.front() = &added;
    added.place = table.unused.begin();
    table.idle.splice(table.idle.end(), table.unused, added.place);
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
    // The walk has got here: a worker's listing of the folder is taken (and whatever lay ahead
    // of it in the workers' queue dropped).
    TakenAhead taken;
    taken.listing = TakeFolderReadAhead(host, &taken.kindsCurrent);
    return ListKeptFolder(name, host, folderFd, kept, std::move(taken));
}

ListingPtr ListReadyFolder(const FolderName& name, const std::string& host,
                           std::shared_ptr<const HostFd>& shared, KeptFolder** kept,
                           TakenAhead& taken) {
    std::shared_ptr<const HostFd> listed;
    std::shared_ptr<Listing> spare = TakeSpareListing();
    taken.listing = TakeFolderReadAhead(host, &taken.kindsCurrent, &listed, &spare);
    KeepAsSpare(std::move(spare)); // the workers had enough
    if (!taken.listing || !listed || !listed->Valid()) {
        return nullptr;
    }
    // NOTE: the descriptor is the folder the worker opened inside the folder above it without
    // following a link, and its stamps (change time too) are those the listing was made of: a
    // folder renamed, swapped or changed since (a link put in its place moves the change times)
    // is opened again by its name as the layer opens any folder, and a link met there is
    // never followed.
    HostStat st;
    if (!StatOpen(listed->Get(), st) || !StillFresh(*taken.listing, st)) {
        taken.listing.reset();
        return nullptr;
    }
    NoteFolderReadTaken(taken.listing, taken.kindsCurrent);
    shared = std::move(listed);
    return KeepLatest(FindKeptFolder(name), name, std::move(taken.listing), kept);
}

ListingPtr ListKeptFolder(const FolderName& name, const std::string& host, int folderFd,
                          KeptFolder** kept, TakenAhead taken) {
    HostStat st;
    if (!StatOpen(folderFd, st)) {
        return nullptr;
    }
    KeptFolder* folder = FindKeptFolder(name);
    // A worker's listing serves as a kept one would: when the folder had settled before it was
    // read and is still as it was.
    if (taken.listing && StillFresh(*taken.listing, st)) {
        NoteFolderReadTaken(taken.listing, taken.kindsCurrent);
        return KeepLatest(folder, name, std::move(taken.listing), kept);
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
    // Cataloguing a volume again: a folder unchanged since the last catalog is not listed.
    if (ListingPtr recorded = ReuseUnchangedFolder(name.dos, host, st)) {
        return KeepLatest(folder, name, std::move(recorded), kept);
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
        FolderTable& table = Folders();
        table.held.splice(table.held.end(), table.idle, folder.place);
    }
    folder.searches.push_back({folderFd, std::move(listing)});
}

void NoteOtherFolderSearchUsed(KeptFolder& folder, int folderFd) {
    std::vector<FolderSearch>& searches = folder.searches;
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
        FolderTable& table = Folders();
        table.idle.splice(table.idle.end(), table.held, folder.place);
        LetGoOfIdleBeyondTheFew();
    }
}

std::size_t KeptFolderCount() {
    return Folders().folders.size();
}

} // namespace plat::dos::detail
