// DOS paths to host paths and back. Every component of a DOS path is a DOS name as the
// folder's listing shows it (aliases included), so a path that find first and find next
// handed out always leads back to the host entry it came from.
#include <unistd.h>

#include <algorithm>

#include "platform/dos/backend.h"
#include "platform/dos/dos.h"
#include "platform/dos/internal.h"
#include "platform/dos/state.h"

namespace plat::dos {
namespace detail {
namespace {

constexpr char kDriveColon = ':';
constexpr std::size_t kDriveTextLength = 2; // "C:"
constexpr std::string_view kCurrentFolder = ".";
constexpr std::string_view kParentFolder = "..";

bool HasDriveText(std::string_view dosPath) {
    return dosPath.size() >= kDriveTextLength && dosPath[1] == kDriveColon;
}

// Calls visit(component) for each non-empty component between separators; stops at the first
// visit that answers false, and then answers false itself.
template <typename Visit>
bool ForEachComponent(std::string_view path, char separatorA, char separatorB, Visit visit) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && path[end] != separatorA && path[end] != separatorB) {
            ++end;
        }
        if (end > start && !visit(path.substr(start, end - start))) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

void AppendHostComponent(std::string& host, std::string_view name) {
    if (host.back() != '/') {
        host.push_back('/');
    }
    host.append(name);
}

// Spells the path after the drive as the listings do: upper case, one backslash before each
// component, "." and ".." applied. False when ".." would leave the root or a component is
// longer than any DOS name.
bool AppendCanonical(std::string_view path, std::string& canonical) {
    std::vector<std::size_t>& starts = State().pathStarts; // kept from call to call
    starts.clear();
    return ForEachComponent(path, '\\', '/', [&](std::string_view component) {
        if (component == kCurrentFolder) {
            return true;
        }
        if (component == kParentFolder) {
            if (starts.empty()) {
                return false; // nothing lies above a drive's root
            }
            canonical.resize(starts.back());
            starts.pop_back();
            return true;
        }
        if (component.size() > kMaxDosName) {
            return false;
        }
        starts.push_back(canonical.size());
        canonical.push_back('\\');
        const std::size_t at = canonical.size();
        canonical.resize(at + component.size()); // written whole below, not char by char
        std::transform(component.begin(), component.end(), canonical.begin() + at, UpperAscii);
        return true;
    });
}

// The folder that resolving goes on from.
struct Resolving {
    ListingPtr listing;    // its listing when already at hand
    int folderFd = -1;     // the folder, open
    HostFd owned;          // that descriptor, when no open search holds it
    bool searched = false; // it is the folder of an open search, and listing is that search's
    std::size_t done = 0;  // characters of the canonical path resolved so far
};

// The deepest folder above the last component of the path that an open search holds:
// "C:\A\B\NAME" looks for "C:\A\B", then "C:\A", then "C:". nullptr when none is held.
const KeptFolder* DeepestSearchedFolder(std::string_view root, std::string_view canonical) {
    std::size_t cut = canonical.rfind('\\');
    while (cut != std::string_view::npos) {
        const std::string_view above = canonical.substr(0, cut);
        const KeptFolder* folder = FindKeptFolder({root, above});
        if (folder != nullptr && folder->Newest() != nullptr) {
            return folder;
        }
        cut = above.rfind('\\');
    }
    return nullptr;
}

// Starts at the deepest folder of an open search on the path above its last component, else
// at the drive's root. The last component is never started at, even when an open search holds
// it: it is always opened inside the folder above it, never through a link, since what its
// name holds now may no longer be the folder that search opened. A folder no search holds is
// never started at either: it may have been moved since its listing was made.
bool StartResolving(const Resolved& out, std::string& host, Resolving& start) {
    if (const KeptFolder* searched = DeepestSearchedFolder(out.root, out.canonical)) {
        const FolderSearch& newest = *searched->Newest();
        host = newest.listing->folder;
        start.listing = newest.listing;
        start.folderFd = newest.folderFd;
        start.searched = true;
        start.done = searched->dos.size();
        return true;
    }
    host.assign(out.root);
    start.done = kDriveTextLength;
    if (start.done == out.canonical.size()) {
        return true; // the root itself: nothing to open yet
    }
    start.owned.Reset(OpenDriveRoot(out.root));
    start.folderFd = start.owned.Get();
    return start.folderFd >= 0;
}

// The entry of one DOS name in the folder resolving is at, whose canonical DOS path is
// `folder`. A name that an open search handed out leads to the entry it was handed out for,
// even when the folder has changed since; any other name is looked up in the folder as it is
// now.
const ListedEntry* EntryOf(Resolving& at, const FolderName& folder, const std::string& host,
                           std::string_view name) {
    if (!at.listing && at.folderFd >= 0) {
        at.listing = ListKeptFolder(folder, host, at.folderFd);
    }
    const ListedEntry* entry = at.listing ? at.listing->FindDos(name) : nullptr;
    if (entry == nullptr && at.searched) {
        // The search read its folder to the end: read it again from the start.
        at.searched = false;
        at.listing = lseek(at.folderFd, 0, SEEK_SET) == 0
                         ? ListKeptFolder(folder, host, at.folderFd)
                         : nullptr;
        entry = at.listing ? at.listing->FindDos(name) : nullptr;
    }
    return entry;
}

// The drive whose folder holds the host path, the longest such folder winning; 0 for none.
const Drive* DriveHolding(std::string_view host) {
    const Drive* best = nullptr;
    for (const Drive& d : DriveTable()) {
        if (!IsUsableRoot(d.root) || BackendOf(d.letter) != nullptr || !host.starts_with(d.root)) {
            continue;
        }
        const bool atBoundary =
            d.root.size() == host.size() || d.root == "/" || host[d.root.size()] == '/';
        if (atBoundary && (best == nullptr || d.root.size() > best->root.size())) {
            best = &d;
        }
    }
    return best;
}

// The drive and the canonical spelling of a DOS path; false when it names no mapped drive or
// cannot be spelled (".." above the root, a component longer than any DOS name).
bool CanonicalOf(std::string_view dosPath, char& letter, std::string& canonical) {
    letter = HasDriveText(dosPath) ? UpperAscii(dosPath[0]) : CurrentDriveLetter();
    if (HasDriveText(dosPath)) {
        dosPath.remove_prefix(kDriveTextLength);
    }
    if (letter < 'A' || letter > 'Z' || !DriveExists(letter)) {
        return false;
    }
    canonical.push_back(letter);
    canonical.push_back(kDriveColon);
    return AppendCanonical(dosPath, canonical);
}

} // namespace

bool NamesServedDrive(std::string_view dosPath) {
    const char letter = HasDriveText(dosPath) ? UpperAscii(dosPath[0]) : CurrentDriveLetter();
    return letter >= 'A' && letter <= 'Z' && BackendOf(letter) != nullptr;
}

bool ResolveServed(std::string_view dosPath, ServedPath& out) {
    char letter = HasDriveText(dosPath) ? dosPath[0] : CurrentDriveLetter();
    out.canonical.clear();
    out.backend = nullptr;
    out.depth = 0;
    // Most paths lie on host drives: the drive is looked at before the path is spelled.
    if (BackendOf(letter) == nullptr || !CanonicalOf(dosPath, letter, out.canonical)) {
        return false;
    }
    out.backend = BackendOf(letter);
    out.depth = static_cast<int>(std::count(out.canonical.begin(), out.canonical.end(), '\\'));
    return out.backend != nullptr;
}

bool Resolve(std::string_view dosPath, Resolved& out) {
    // Field by field, so that the caller's strings keep their storage.
    out.letter = 0;
    out.root = {};
    out.canonical.clear();
    out.host.clear();
    out.depth = 0;
    out.parentFd = -1;
    out.ownedParent.Reset();
    out.parentDevice = 0;
    out.parentMount = {};
    out.parentPseudo = false;
    if (!CanonicalOf(dosPath, out.letter, out.canonical) || BackendOf(out.letter) != nullptr) {
        return false; // no drive, or a served one: no host entry to resolve
    }
    out.root = DriveRoot(out.letter);
    if (!IsUsableRoot(out.root)) {
        return false;
    }
    out.depth = static_cast<int>(std::count(out.canonical.begin(), out.canonical.end(), '\\'));
    Resolving at;
    if (!StartResolving(out, out.host, at)) {
        return false;
    }
    while (at.done < out.canonical.size()) {
        const std::size_t end =
            std::min(out.canonical.find('\\', at.done + 1), out.canonical.size());
        const std::string_view name =
            std::string_view(out.canonical).substr(at.done + 1, end - at.done - 1);
        const FolderName folder{out.root, std::string_view(out.canonical).substr(0, at.done)};
        const ListedEntry* entry = EntryOf(at, folder, out.host, name);
        if (entry == nullptr) {
            return false;
        }
        const char* hostName = at.listing->HostNameZ(*entry);
        AppendHostComponent(out.host, at.listing->HostName(*entry));
        if (end == out.canonical.size()) {
            // The last component: its folder stays open for whoever opens it.
            out.parentFd = at.folderFd;
            out.ownedParent = std::move(at.owned);
            out.parentDevice = at.listing->stamp.device;
            out.parentMount = at.listing->stamp.mount;
            out.parentPseudo = at.listing->pseudo;
            break;
        }
        Resolving next;
        next.owned.Reset(OpenFolderIn(at.folderFd, hostName));
        next.folderFd = next.owned.Get();
        next.done = end;
        if (next.folderFd < 0) {
            return false; // no folder, or a link now
        }
        at = std::move(next);
    }
    return true;
}

std::string NormaliseHostPath(std::string_view path) {
    std::string out;
    std::vector<std::size_t> starts;
    ForEachComponent(path, '/', '/', [&](std::string_view component) {
        if (component == kParentFolder) {
            if (!starts.empty()) {
                out.resize(starts.back());
                starts.pop_back();
            }
        } else if (component != kCurrentFolder) {
            starts.push_back(out.size());
            out.push_back('/');
            out.append(component);
        }
        return true;
    });
    return out.empty() ? std::string("/") : out;
}

} // namespace detail

bool IsServedPath(std::string_view dosPath) {
    detail::ServedPath served;
    return detail::ResolveServed(dosPath, served);
}

bool DosToHost(std::string_view dosPath, std::string& hostPath) {
    if (detail::ServedPath served; detail::ResolveServed(dosPath, served)) {
        return served.backend->HostPathOf(served.canonical, hostPath);
    }
    detail::Resolved resolved;
    if (!detail::Resolve(dosPath, resolved)) {
        return false;
    }
    hostPath = std::move(resolved.host);
    return true;
}

bool DosToImage(std::string_view dosPath, std::string& imagePath, std::string& pathInside) {
    detail::ServedPath served;
    return detail::ResolveServed(dosPath, served) &&
           detail::PlaceInImage(*served.backend, served.canonical, imagePath, pathInside);
}

bool HostToDos(std::string_view hostPath, std::string& dosPath) {
    using namespace detail;
    if (hostPath.empty() || hostPath.front() != '/') {
        return false;
    }
    const std::string host = NormaliseHostPath(hostPath);
    const Drive* drive = DriveHolding(host);
    if (drive == nullptr) {
        return false;
    }
    std::string folder = drive->root;
    // The canonical DOS path of the folder reached so far ("C:", "C:\DIR"), by which the
    // folder table knows it.
    std::string dos{drive->letter, kDriveColon};
    const std::string_view below = std::string_view(host).substr(drive->root.size());
    HostFd folderFd(OpenDriveRoot(folder));
    const bool named = ForEachComponent(below, '/', '/', [&](std::string_view component) {
        const ListingPtr listing =
            folderFd.Valid() ? ListKeptFolder({drive->root, dos}, folder, folderFd.Get()) : nullptr;
        const ListedEntry* entry = listing ? listing->FindHost(component) : nullptr;
        if (entry == nullptr || dos.size() > kMaxDosPath) {
            return false;
        }
        dos.push_back('\\');
        dos.append(entry->dos.View());
        AppendHostComponent(folder, component);
        // The next component lies in this one, if it is a folder (a file ends the path).
        folderFd.Reset(OpenFolderIn(folderFd.Get(), listing->HostNameZ(*entry)));
        return true;
    });
    if (dos.size() == kDriveTextLength) {
        dos.push_back('\\'); // the root itself is "C:\"
    }
    if (!named || dos.size() > kMaxDosPath) {
        return false;
    }
    dosPath = std::move(dos);
    return true;
}

} // namespace plat::dos
