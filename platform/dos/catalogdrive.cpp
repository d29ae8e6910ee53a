// The catalogs drive: its root holds one folder per catalogued volume, by label in name order,
// and below each the folders, entries and archive bytes its catalog recorded. A read of a
// file outside the recorded ranges is a read error (the same readers never make one); a
// catalog that cannot be read is said once, naming it and why, and its volume is left out.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <optional>
#include <set>

#include "platform/dos/backend.h"
#include "platform/dos/catalog.h"
#include "platform/dos/catalogfile.h"
#include "platform/dos/fdio.h"
#include "platform/dos/interest.h"
#include "platform/dos/internal.h"

namespace plat::dos {
namespace detail {
namespace {

constexpr std::string_view kCatalogExtension = ".tqwcat";
constexpr std::size_t kDriveTextLength = 2; // "K:"
constexpr char kDosSeparator = '\\';

} // namespace

// The catalog file's bytes, read whole; false with the reason. A file beyond the largest a
// catalog may be is refused before it is read.
bool ReadCatalogFile(const std::string& path, std::string& bytes, std::string& why) {
    const HostFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st {};
    if (!fd.Valid() || fstat(fd.Get(), &st) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "not a regular file";
        return false;
    }
    if (static_cast<std::uint64_t>(st.st_size) > catalog::kMostFileBytes) {
        why = "too large";
        return false;
    }
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n =
            pread(fd.Get(), bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            why = n == 0 ? "truncated while it was read" : std::strerror(errno);
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

// The catalog files of the folder, in name order; the half-written files of a cataloguing
// under way or cut short are not among them.
std::vector<std::string> CatalogFilesIn(const std::string& folder) {
    std::vector<std::string> files;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return files;
    }
    while (const dirent* d = readdir(dir)) {
        const std::string_view name = d->d_name;
        if (name.size() > kCatalogExtension.size() && name.ends_with(kCatalogExtension) &&
            name.front() != '.') {
            files.push_back(folder + "/" + std::string(name));
        }
    }
    closedir(dir);
    std::sort(files.begin(), files.end());
    return files;
}

// FIXME: the lines said, the interest and the recording are still statics of their own
// files, outside DosState, so ResetDos does not reset them.
void SayRefused(const std::string& file, const std::string& why) {
    static std::set<std::string> said;
    if (said.insert(file).second) {
        std::fprintf(stderr, "%s: catalog %s is left out: %s\n", program_invocation_short_name,
                     file.c_str(), why.c_str());
    }
}

DosName DosNameOf(std::string_view text) {
    DosName name;
    const std::size_t n = std::min(text.size(), kMaxDosName);
    std::copy_n(text.begin(), n, name.text.begin());
    name.length = static_cast<std::uint8_t>(n);
    return name;
}

void SayDamaged(const std::string& file, const std::string& why) {
    static std::set<std::string> said;
    if (said.insert(file).second) {
        std::fprintf(stderr, "%s: catalog %s: %s\n", program_invocation_short_name, file.c_str(),
                     why.c_str());
    }
}

constexpr std::size_t kNoFolder = static_cast<std::size_t>(-1);
// Decoded folders kept for the paths that pass them: so many, of so many entries in all.
constexpr std::size_t kKeptFolders = 32;
constexpr std::size_t kMostKeptEntries = std::size_t{1} << 16;

// Which entries of a volume a run with an interest can get anything from: a mark per file
// entry of each folder, and whether each folder leads to anything.
struct Pruned {
    std::string key;    // the interest's key the marks were made under
    bool whole = false; // the names could not be read: every entry is served
    std::vector<std::vector<bool>> files;
    std::vector<bool> folders;
    std::vector<std::string> names; // while marking: of the entries judged by their members
};

// One catalogued volume: its catalog file, open, read piece by piece, with its folders and
// files by path.
struct Volume {
    std::string file; // the catalog file's host path, for its messages
    HostFd fd;
    mutable catalog::PagedCatalog paged;
    std::map<std::string, std::size_t, std::less<>> folders; // by path below the volume
    std::map<std::string, std::size_t, std::less<>> files;
    std::map<std::string, const catalog::Refusal*, std::less<>> refusals;
    std::vector<std::size_t> parents; // each folder's parent, kNoFolder for the root
    mutable Pruned pruned;            // made when a run with an interest first lists a folder of it
    mutable std::vector<std::pair<std::size_t, std::shared_ptr<const catalog::Folder>>> recent;
};

// The folder's record, decoded (the last few are kept); nullptr, said once, when it does not
// read.
std::shared_ptr<const catalog::Folder> FolderAt(const Volume& volume, std::size_t index) {
    auto& recent = volume.recent;
    for (std::size_t i = 0; i < recent.size(); ++i) {
        if (recent[i].first == index) {
            // The most recently used last: the folders above the walk's stay, since every
            // path opened passes them.
            std::rotate(recent.begin() + static_cast<std::ptrdiff_t>(i),
                        recent.begin() + static_cast<std::ptrdiff_t>(i) + 1, recent.end());
            return recent.back().second;
        }
    }
    auto folder = std::make_shared<catalog::Folder>();
    std::string why;
    if (!volume.paged.ReadFolder(index, *folder, why)) {
        SayDamaged(volume.file, why);
        return nullptr;
    }
    std::size_t entries = folder->entries.size();
    for (const auto& kept : recent) {
        entries += kept.second->entries.size();
    }
    while (!recent.empty() && (recent.size() >= kKeptFolders || entries > kMostKeptEntries)) {
        entries -= recent.front().second->entries.size();
        recent.erase(recent.begin());
    }
    recent.emplace_back(index, folder);
    return folder;
}

// The index of the entry named `name` in a folder's entries (in DOS-name order), or none.
std::optional<std::size_t> EntryIndex(const std::vector<catalog::Entry>& entries,
                                      std::string_view name) {
    const auto at =
        std::lower_bound(entries.begin(), entries.end(), name,
                         [](const catalog::Entry& e, std::string_view n) { return e.dos < n; });
    if (at == entries.end() || at->dos != name) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(at - entries.begin());
}

std::size_t FolderIndexOf(const Volume& volume, std::string_view path) {
    const auto found = volume.folders.find(path);
    return found != volume.folders.end() ? found->second : kNoFolder;
}

// Marks the folder needed, and every folder above it.
void NeedWithFoldersAbove(const Volume& volume, std::vector<bool>& needed, std::size_t folder) {
    for (; folder != kNoFolder && !needed[folder]; folder = volume.parents[folder]) {
        needed[folder] = true;
    }
}

// An entry kept only for what its archive reader may find in it: its folder and entry.
struct ByMembers {
    std::size_t folder = 0;
    std::size_t entry = 0;
};

// Of the archives kept only for their members, marks those whose read, when the volume was
// catalogued, gave anything but member matches, or a member that can match, or that have no
// record to tell (the reader reads them as today); false when the members do not read.
bool KeepByMembers(const Volume& volume, const WalkInterest& interest,
                   const std::vector<ByMembers>& byMembers, Pruned& pruned, std::string& why) {
    constexpr std::size_t kNotAsked = static_cast<std::size_t>(-1);
    const auto& places = volume.paged.folders();
    std::vector<std::size_t> asked(volume.paged.files().size(), kNotAsked); // by file number
    std::string path;
    for (std::size_t i = 0; i < byMembers.size(); ++i) {
        const ByMembers& b = byMembers[i];
        path = places[b.folder].path;
        path += kDosSeparator;
        path += pruned.names[i];
        const auto file = volume.files.find(path);
        if (file == volume.files.end()) {
            pruned.files[b.folder][b.entry] = true;
        } else {
            asked[file->second] = i;
        }
    }
    std::vector<bool> kept(byMembers.size(), false);
    const auto keep = [&](std::size_t file) {
        kept[asked[file]] = true;
        asked[file] = kNotAsked; // its other members need not be asked
    };
    const bool read = volume.paged.ForEachMember(
        {[&](std::size_t file, catalog::ArchiveRead how) {
             if (asked[file] == kNotAsked) {
                 return false;
             }
             if (how != catalog::ArchiveRead::OnlyMembers) {
                 keep(file);
                 return false;
             }
             return true;
         },
         [&](std::size_t file, const catalog::Member& m) {
             if (asked[file] != kNotAsked &&
                 interest.memberMatches(std::string_view(m.name.data(), m.name.size()),
                                        m.replaced)) {
                 keep(file);
             }
         }},
        why);
    for (std::size_t i = 0; i < byMembers.size(); ++i) {
        if (kept[i] || !read) {
            pruned.files[byMembers[i].folder][byMembers[i].entry] = true;
        }
    }
    return read;
}

// The entries a run with this interest can get a line or a message from: files it matches
// or reads (an archive whose own name does not match only when it can give anything but its
// members' lines, or a member of it can match), and whatever the host refused, a damaged
// folder, and the folders above them. Reads the names and the members alone, a block at a
// time; the records stay unread.
void Prune(const Volume& volume, const WalkInterest& interest, std::string key) {
    const auto& places = volume.paged.folders();
    Pruned pruned;
    pruned.key = std::move(key);
    pruned.files.resize(places.size());
    for (std::size_t f = 0; f < places.size(); ++f) {
        pruned.files[f].assign(static_cast<std::size_t>(places[f].entries), false);
    }
    std::vector<std::size_t> leading; // folders that hold something themselves
    std::vector<ByMembers> byMembers;
    const bool judgesMembers = interest.JudgesMembers();
    std::string why;
    const bool read = volume.paged.ForEachName(
        [&](std::size_t folder, std::size_t entry, std::string_view dos) {
            if (dos.empty() || !interest.fileCounts(dos)) {
                return;
            }
            if (judgesMembers && !interest.nameMatches(dos)) {
                byMembers.push_back({folder, entry});
                pruned.names.emplace_back(dos);
                return;
            }
            pruned.files[folder][entry] = true;
        },
        why);
    if (!read) {
        SayDamaged(volume.file, why);
        volume.pruned = {pruned.key, true, {}, {}, {}};
        return;
    }
    if (!byMembers.empty() && !KeepByMembers(volume, interest, byMembers, pruned, why)) {
        SayDamaged(volume.file, why);
    }
    pruned.names.clear();
    pruned.names.shrink_to_fit();
    for (std::size_t f = 0; f < places.size(); ++f) {
        const auto& marks = pruned.files[f];
        if (places[f].damaged || std::find(marks.begin(), marks.end(), true) != marks.end()) {
            leading.push_back(f);
        }
    }
    for (const catalog::Refusal& refusal : volume.paged.refusals()) {
        const std::string_view path = refusal.path;
        const std::size_t cut = path.rfind(kDosSeparator);
        if (cut != std::string_view::npos) {
            leading.push_back(FolderIndexOf(volume, path.substr(0, cut)));
        }
    }
    pruned.folders.assign(places.size(), false);
    for (const std::size_t f : leading) {
        NeedWithFoldersAbove(volume, pruned.folders, f);
    }
    volume.pruned = std::move(pruned);
}

// The marks under the current interest, nullptr when every entry is served.
const Pruned* PrunedOf(const Volume& volume) {
    const WalkInterest& interest = CurrentWalkInterest();
    if (!interest.Set()) {
        return nullptr;
    }
    std::string key = interest.key();
    if (volume.pruned.key != key || (volume.pruned.files.empty() && !volume.pruned.whole)) {
        Prune(volume, interest, std::move(key));
    }
    return volume.pruned.whole ? nullptr : &volume.pruned;
}

WalkInterest& TheWalkInterest() {
    static WalkInterest interest;
    return interest;
}

class CatalogFile final : public DriveFile {
  public:
    CatalogFile(std::shared_ptr<const catalog::File> file, const catalog::Entry& entry)
        : file_(std::move(file)), size_(entry.size), stamp_{entry.date, entry.time} {}
    std::uint64_t Size() const override { return size_; }
    DosStamp Stamp() const override { return stamp_; }
    std::int64_t ReadAt(std::uint64_t offset, void* into, std::size_t n) override {
        return catalog::ReadRecorded(file_.get(), size_, offset, into, n);
    }

  private:
    std::shared_ptr<const catalog::File> file_; // nullptr: nothing of it was read
    std::uint64_t size_;
    DosStamp stamp_;
};

class CatalogsDrive final : public DriveBackend {
  public:
    explicit CatalogsDrive(const std::string& folder) { Load(folder); }

    ListingPtr ListFolder(std::string_view canonical, ListingState& state) override {
        state = ListingState::Whole;
        std::string_view below = Below(canonical);
        if (below.empty()) {
            return root_;
        }
        const Volume* volume = VolumeOf(below);
        if (volume == nullptr) {
            return nullptr;
        }
        const auto found = volume->folders.find(below);
        if (found == volume->folders.end()) {
            TellRefused(*volume, canonical, below, catalog::RefusalKind::Folder);
            return nullptr;
        }
        const std::shared_ptr<const catalog::Folder> recorded = FolderAt(*volume, found->second);
        if (!recorded) {
            return nullptr;
        }
        state = recorded->damaged ? ListingState::Damaged : ListingState::Whole;
        return ListingOf(*volume, *recorded, found->second, PrunedOf(*volume));
    }

    std::unique_ptr<DriveFile> OpenFile(std::string_view canonical) override {
        std::string_view below = Below(canonical);
        const Volume* volume = VolumeOf(below);
        const std::optional<catalog::Entry> entry = volume ? EntryAt(*volume, below) : std::nullopt;
        if (!entry || (entry->attrib & _A_SUBDIR) != 0) {
            return nullptr;
        }
        if (TellRefused(*volume, canonical, below, catalog::RefusalKind::File)) {
            return nullptr; // as the host refused it when it was catalogued
        }
        // The recorded bytes of this one archive, read from the catalog now; a record that
        // does not read serves no byte, so the reader says the archive is damaged.
        std::shared_ptr<catalog::File> recorded;
        if (const auto file = volume->files.find(below); file != volume->files.end()) {
            recorded = std::make_shared<catalog::File>();
            std::string why;
            if (!volume->paged.ReadFile(file->second, *recorded, why)) {
                SayDamaged(volume->file, why);
                recorded = nullptr;
            }
        }
        return std::make_unique<CatalogFile>(std::move(recorded), *entry);
    }

    bool HostPathOf(std::string_view canonical, std::string& host) override {
        std::string_view below = Below(canonical);
        if (below.empty()) {
            return false;
        }
        const Volume* volume = VolumeOf(below);
        if (volume == nullptr) {
            return false;
        }
        const catalog::Header& h = volume->paged.header();
        std::string path(kNotVerifiedMark);
        path += h.source;
        for (std::size_t at = 0; at < below.size();) {
            const std::size_t end = std::min(below.find(kDosSeparator, at + 1), below.size());
            const std::optional<catalog::Entry> entry = EntryAt(*volume, below.substr(0, end));
            if (!entry) {
                return false;
            }
            path += at == 0 && h.sourceKind == catalog::SourceKind::Image ? "//" : "/";
            path += entry->HostName();
            at = end;
        }
        host = std::move(path);
        return true;
    }

    std::string Label() const override { return {}; }

  private:
    // A catalog file, its header and index checked when the drive was made (each block is
    // known whole by its frame's checksum when it is read), and its volume's index while the
    // walk is in it.
    struct Catalogued {
        std::string file;
        catalog::Header header;
        std::unique_ptr<Volume> volume; // nullptr: let go of
    };

    // The walk goes through one volume after another: the index, blocks and folders of the
    // volume before are let go of, so the drive keeps one volume's however many it has, and
    // a volume met again is opened again (its index read and checked again).
    Volume* Enter(Catalogued& catalogued) {
        if (entered_ != &catalogued) {
            if (entered_ != nullptr) {
                entered_->volume.reset();
            }
            entered_ = &catalogued;
        }
        if (!catalogued.volume) {
            auto volume = std::make_unique<Volume>();
            std::string why;
            if (!Open(catalogued.file, *volume, why, catalog::PagedCatalog::Check::IndexOnly) ||
                !Index(*volume, why)) {
                SayDamaged(catalogued.file, why);
                return nullptr;
            }
            if (volume->paged.header().label != catalogued.header.label) {
                SayDamaged(catalogued.file, "it changed during the search");
                return nullptr;
            }
            catalogued.volume = std::move(volume);
        }
        return catalogued.volume.get();
    }

    // A folder or file that the host refused when the volume was catalogued is told as
    // refused again, so the walk says what it said then.
    bool TellRefused(const Volume& volume, std::string_view canonical, std::string_view below,
                     catalog::RefusalKind kind) {
        const auto found = volume.refusals.find(below);
        if (found == volume.refusals.end() || found->second->kind != kind) {
            return false;
        }
        std::string host;
        HostPathOf(canonical, host);
        ReportRefusal(kind == catalog::RefusalKind::File ? Refused::File : Refused::Folder, host,
                      static_cast<int>(found->second->error));
        return true;
    }

    static std::string_view Below(std::string_view canonical) {
        return canonical.size() > kDriveTextLength ? canonical.substr(kDriveTextLength) : "";
    }

    // Splits "\LABEL\DIR\FILE" into the volume's label and the path below it ("\DIR\FILE").
    static std::string_view LabelOf(std::string_view& below) {
        const std::size_t end = std::min(below.find(kDosSeparator, 1), below.size());
        const std::string_view label = below.substr(1, end - 1);
        below.remove_prefix(end);
        return label;
    }

    const Volume* VolumeOf(std::string_view& below) {
        const auto found = volumes_.find(LabelOf(below));
        return found != volumes_.end() ? Enter(*found->second) : nullptr;
    }

    // The recorded entry at a path below a volume, none for its root or none.
    static std::optional<catalog::Entry> EntryAt(const Volume& volume, std::string_view below) {
        const std::size_t cut = below.rfind(kDosSeparator);
        if (below.empty() || cut == std::string_view::npos) {
            return std::nullopt;
        }
        const std::size_t index = FolderIndexOf(volume, below.substr(0, cut));
        const std::shared_ptr<const catalog::Folder> folder =
            index != kNoFolder ? FolderAt(volume, index) : nullptr;
        if (!folder) {
            return std::nullopt;
        }
        const std::optional<std::size_t> at = EntryIndex(folder->entries, below.substr(cut + 1));
        return at ? std::optional<catalog::Entry>(folder->entries[*at]) : std::nullopt;
    }

    // Whether a run with these marks can get anything from the entry: a file it matches or
    // reads, a folder that leads to one, or whatever the host refused.
    static bool Kept(const Volume& volume, const Pruned& pruned, const catalog::Folder& folder,
                     std::size_t index, std::size_t entry) {
        const catalog::Entry& e = folder.entries[entry];
        const bool isFolder = (e.attrib & _A_SUBDIR) != 0;
        if (!isFolder && pruned.files[index][entry]) {
            return true;
        }
        if (!isFolder && volume.refusals.empty()) {
            return false;
        }
        std::string path = folder.path;
        path += kDosSeparator;
        path += e.dos;
        if (isFolder) {
            const std::size_t child = FolderIndexOf(volume, path);
            if (child != kNoFolder && pruned.folders[child]) {
                return true;
            }
        }
        return volume.refusals.contains(path);
    }

    // The folder's listing: every entry, or with `pruned` those a run can get anything from.
    static ListingPtr ListingOf(const Volume& volume, const catalog::Folder& folder,
                                std::size_t index, const Pruned* pruned) {
        auto listing = std::make_shared<Listing>();
        listing->folder = volume.paged.header().source;
        listing->entries.reserve(folder.entries.size());
        listing->details.reserve(folder.entries.size());
        for (std::size_t i = 0; i < folder.entries.size(); ++i) {
            if (pruned != nullptr && !Kept(volume, *pruned, folder, index, i)) {
                continue;
            }
            const catalog::Entry& e = folder.entries[i];
            Add(*listing, DosNameOf(e.dos), e.attrib, e.HostName(), {e.date, e.time, e.size});
        }
        SortByHost(*listing);
        return listing;
    }

    static void Add(Listing& listing, const DosName& name, std::uint8_t attrib,
                    std::string_view host, const EntryDetail& detail) {
        ListedEntry& listed = listing.entries.emplace_back();
        listed.dos = name;
        listed.attrib = attrib;
        listed.hostOffset = static_cast<std::uint32_t>(listing.hostNames.size());
        listed.hostLength = static_cast<std::uint32_t>(host.size());
        listing.hostNames.append(host);
        listing.hostNames.push_back('\0');
        listing.details.push_back(detail);
    }

    static void SortByHost(Listing& listing) {
        listing.byHost.resize(listing.entries.size());
        std::iota(listing.byHost.begin(), listing.byHost.end(), 0);
        std::sort(
            listing.byHost.begin(), listing.byHost.end(), [&](std::uint32_t a, std::uint32_t b) {
                return listing.HostName(listing.entries[a]) < listing.HostName(listing.entries[b]);
            });
    }

    void Load(const std::string& folder) {
        auto root = std::make_shared<Listing>();
        root->folder = folder;
        for (const std::string& file : CatalogFilesIn(folder)) {
            std::string why;
            Volume volume;
            // NOTE: its folders and files are put by path when the walk enters it (a path
            // recorded twice is told then): the index is read here for its check alone.
            if (!Open(file, volume, why, catalog::PagedCatalog::Check::IndexOnly)) {
                SayRefused(file, why);
                continue;
            }
            const std::string& label = volume.paged.header().label;
            if (volumes_.contains(label)) {
                SayRefused(file, "another catalog has the label " + label);
                continue;
            }
            // Its index is read again when the walk enters the volume.
            volumes_.emplace(label, std::make_unique<Catalogued>(
                                        Catalogued{file, volume.paged.header(), nullptr}));
        }
        // volumes_ is in label order, which is DOS-name order.
        for (const auto& [label, catalogued] : volumes_) {
            const DosStamp made = ToDosStamp(static_cast<std::time_t>(catalogued->header.made));
            Add(*root, DosNameOf(label), static_cast<std::uint8_t>(_A_SUBDIR), label,
                {made.date, made.time, 0});
        }
        SortByHost(*root);
        root_ = std::move(root);
    }

    // Opens the catalog file and reads its header and index; the rest is read when needed.
    static bool Open(const std::string& file, Volume& volume, std::string& why,
                     catalog::PagedCatalog::Check check) {
        volume.file = file;
        volume.fd = HostFd(open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        struct stat st {};
        if (!volume.fd.Valid() || fstat(volume.fd.Get(), &st) != 0) {
            why = std::strerror(errno);
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            why = "not a regular file";
            return false;
        }
        const int fd = volume.fd.Get();
        return volume.paged.Open(
            [fd](std::uint64_t offset, std::size_t n, std::string& into) {
                return ReadExactlyAt(fd, offset, n, into);
            },
            static_cast<std::uint64_t>(st.st_size), why, check);
    }

    // The volume's folders and files by path, and each folder's parent; false when a path is
    // there twice or the volume has no root.
    static bool Index(Volume& volume, std::string& why) {
        const auto& folders = volume.paged.folders();
        for (std::size_t i = 0; i < folders.size(); ++i) {
            if (!volume.folders.emplace(folders[i].path, i).second) {
                why = "damaged: a folder is recorded twice";
                return false;
            }
        }
        if (!volume.folders.contains("")) {
            why = "damaged: the volume's root is not recorded";
            return false;
        }
        volume.parents.assign(folders.size(), kNoFolder);
        for (std::size_t i = 0; i < folders.size(); ++i) {
            const std::size_t cut = folders[i].path.rfind(kDosSeparator);
            if (cut != std::string::npos) {
                volume.parents[i] = FolderIndexOf(volume, folders[i].path.substr(0, cut));
            }
        }
        for (const catalog::Refusal& r : volume.paged.refusals()) {
            volume.refusals.emplace(r.path, &r);
        }
        const auto& files = volume.paged.files();
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (!volume.files.emplace(files[i].path, i).second) {
                why = "damaged: a file is recorded twice";
                return false;
            }
        }
        return true;
    }

    std::map<std::string, std::unique_ptr<Catalogued>, std::less<>> volumes_; // by label
    ListingPtr root_;
    Catalogued* entered_ = nullptr; // the volume whose index, blocks and folders are kept
};

} // namespace

std::unique_ptr<DriveBackend> OpenCatalogsDrive() {
    return std::make_unique<CatalogsDrive>(CatalogFolder());
}

} // namespace detail

void SetWalkInterest(WalkInterest interest) {
    detail::TheWalkInterest() = std::move(interest);
}

const WalkInterest& CurrentWalkInterest() {
    return detail::TheWalkInterest();
}

std::string CatalogFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') {
        return std::string(data) + "/tqwfind/catalogs";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.local/share/tqwfind/catalogs";
    }
    return {};
}

std::vector<CatalogSummary> ListCatalogs(const std::string& folder,
                                         std::vector<std::string>& refused) {
    std::vector<CatalogSummary> summaries;
    for (const std::string& file : detail::CatalogFilesIn(folder)) {
        std::string bytes;
        std::string why;
        catalog::Header h;
        if (!detail::ReadCatalogFile(file, bytes, why) || !catalog::DecodeHeader(bytes, h, why)) {
            refused.push_back(file + ": " + why);
            continue;
        }
        summaries.push_back({file, h.label, h.source, h.sourceKind == catalog::SourceKind::Image,
                             h.made, h.entries, h.members, h.archiveBytes});
    }
    std::sort(summaries.begin(), summaries.end(),
              [](const CatalogSummary& a, const CatalogSummary& b) { return a.label < b.label; });
    return summaries;
}

} // namespace plat::dos
