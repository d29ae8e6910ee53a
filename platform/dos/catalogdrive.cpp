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
#include <unordered_map>

#include "platform/dos/backend.h"
#include "platform/dos/catalog.h"
#include "platform/dos/catalogfile.h"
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

// Which entries of a volume a run with an interest can get anything from: a mark per entry of
// each folder, in the folder's order.
struct Pruned {
    std::string key; // the interest's key the marks were made under
    std::vector<std::vector<bool>> kept;
};

// One catalogued volume, decoded, with its folders and files by path.
struct Volume {
    catalog::Catalog catalog;
    std::map<std::string, std::size_t, std::less<>> folders; // by path below the volume
    std::map<std::string, std::size_t, std::less<>> files;
    std::map<std::string, const catalog::Refusal*, std::less<>> refusals;
    mutable Pruned pruned; // made when a run with an interest first lists a folder of it
};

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

// Marks the entry at `path` below the volume kept, and every folder above it, up to the
// first that is kept already (its own folders above it are then too).
void KeepWithFoldersAbove(const Volume& volume, std::vector<std::vector<bool>>& kept,
                          std::string_view path) {
    while (!path.empty()) {
        const std::size_t cut = path.rfind(kDosSeparator);
        if (cut == std::string_view::npos) {
            return;
        }
        const auto folder = volume.folders.find(path.substr(0, cut));
        if (folder == volume.folders.end()) {
            return;
        }
        const std::optional<std::size_t> at =
            EntryIndex(volume.catalog.folders[folder->second].entries, path.substr(cut + 1));
        if (!at || kept[folder->second][*at]) {
            return;
        }
        kept[folder->second][*at] = true;
        path = path.substr(0, cut);
    }
}

// The entries a run with this interest can get a line or a message from: files it matches
// or reads, and whatever the host refused, a damaged folder, and the folders above them.
// The interest is asked once for each distinct file name.
void Prune(const Volume& volume, const WalkInterest& interest, std::string key) {
    const std::vector<catalog::Folder>& folders = volume.catalog.folders;
    std::vector<std::vector<bool>> kept(folders.size());
    std::unordered_map<std::string_view, bool> answers;
    for (std::size_t f = 0; f < folders.size(); ++f) {
        kept[f].assign(folders[f].entries.size(), false);
    }
    for (std::size_t f = 0; f < folders.size(); ++f) {
        const catalog::Folder& folder = folders[f];
        bool any = folder.damaged;
        for (std::size_t e = 0; e < folder.entries.size(); ++e) {
            const catalog::Entry& entry = folder.entries[e];
            if ((entry.attrib & _A_SUBDIR) != 0) {
                continue;
            }
            auto [answer, asked] = answers.try_emplace(entry.dos, false);
            if (asked) {
                answer->second = interest.fileCounts(entry.dos);
            }
            if (answer->second) {
                kept[f][e] = true;
                any = true;
            }
        }
        if (any) {
            KeepWithFoldersAbove(volume, kept, folder.path);
        }
    }
    for (const catalog::Refusal& refusal : volume.catalog.refusals) {
        KeepWithFoldersAbove(volume, kept, refusal.path);
    }
    volume.pruned = {std::move(key), std::move(kept)};
}

// The marks of the folder under the current interest, nullptr when every entry is served.
const std::vector<bool>* KeptOf(const Volume& volume, std::size_t folder) {
    const WalkInterest& interest = CurrentWalkInterest();
    if (!interest.Set()) {
        return nullptr;
    }
    std::string key = interest.key();
    if (volume.pruned.kept.empty() || volume.pruned.key != key) {
        Prune(volume, interest, std::move(key));
    }
    return &volume.pruned.kept[folder];
}

WalkInterest& TheWalkInterest() {
    static WalkInterest interest;
    return interest;
}

class CatalogFile final : public DriveFile {
  public:
    CatalogFile(std::shared_ptr<const Volume> volume, const catalog::File* file,
                const catalog::Entry& entry)
        : volume_(std::move(volume)), file_(file),
          size_(entry.size), stamp_{entry.date, entry.time} {}
    std::uint64_t Size() const override { return size_; }
    DosStamp Stamp() const override { return stamp_; }
    std::int64_t ReadAt(std::uint64_t offset, void* into, std::size_t n) override {
        return catalog::ReadRecorded(file_, size_, offset, into, n);
    }

  private:
    std::shared_ptr<const Volume> volume_; // kept while the file is read
    const catalog::File* file_;            // nullptr: nothing of it was read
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
        const catalog::Folder& recorded = volume->catalog.folders[found->second];
        state = recorded.damaged ? ListingState::Damaged : ListingState::Whole;
        return ListingOf(*volume, recorded, KeptOf(*volume, found->second));
    }

    std::unique_ptr<DriveFile> OpenFile(std::string_view canonical) override {
        std::string_view below = Below(canonical);
        const std::shared_ptr<const Volume> volume = SharedVolumeOf(below);
        const catalog::Entry* entry = volume ? EntryAt(*volume, below) : nullptr;
        if (entry == nullptr || (entry->attrib & _A_SUBDIR) != 0) {
            return nullptr;
        }
        if (TellRefused(*volume, canonical, below, catalog::RefusalKind::File)) {
            return nullptr; // as the host refused it when it was catalogued
        }
        const auto file = volume->files.find(below);
        const catalog::File* recorded =
            file != volume->files.end() ? &volume->catalog.files[file->second] : nullptr;
        return std::make_unique<CatalogFile>(volume, recorded, *entry);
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
        const catalog::Header& h = volume->catalog.header;
        std::string path(kNotVerifiedMark);
        path += h.source;
        for (std::size_t at = 0; at < below.size();) {
            const std::size_t end = std::min(below.find(kDosSeparator, at + 1), below.size());
            const catalog::Entry* entry = EntryAt(*volume, below.substr(0, end));
            if (entry == nullptr) {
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

    std::shared_ptr<const Volume> SharedVolumeOf(std::string_view& below) const {
        const auto found = volumes_.find(LabelOf(below));
        return found != volumes_.end() ? found->second : nullptr;
    }
    const Volume* VolumeOf(std::string_view& below) const { return SharedVolumeOf(below).get(); }

    // The recorded entry at a path below a volume, nullptr for its root or none.
    static const catalog::Entry* EntryAt(const Volume& volume, std::string_view below) {
        const std::size_t cut = below.rfind(kDosSeparator);
        if (below.empty() || cut == std::string_view::npos) {
            return nullptr;
        }
        const auto folder = volume.folders.find(below.substr(0, cut));
        if (folder == volume.folders.end()) {
            return nullptr;
        }
        const std::vector<catalog::Entry>& entries = volume.catalog.folders[folder->second].entries;
        const std::optional<std::size_t> at = EntryIndex(entries, below.substr(cut + 1));
        return at ? &entries[*at] : nullptr;
    }

    // The folder's listing: every entry, or with `kept` those it marks.
    static ListingPtr ListingOf(const Volume& volume, const catalog::Folder& folder,
                                const std::vector<bool>* kept) {
        auto listing = std::make_shared<Listing>();
        listing->folder = volume.catalog.header.source;
        const std::size_t count =
            kept != nullptr ? static_cast<std::size_t>(std::count(kept->begin(), kept->end(), true))
                            : folder.entries.size();
        listing->entries.reserve(count);
        listing->details.reserve(count);
        for (std::size_t i = 0; i < folder.entries.size(); ++i) {
            if (kept != nullptr && !(*kept)[i]) {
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
            std::string bytes;
            std::string why;
            auto volume = std::make_shared<Volume>();
            if (!ReadCatalogFile(file, bytes, why) ||
                !catalog::Decode(bytes, volume->catalog, why) || !Index(*volume, why)) {
                SayRefused(file, why);
                continue;
            }
            const std::string& label = volume->catalog.header.label;
            if (volumes_.contains(label)) {
                SayRefused(file, "another catalog has the label " + label);
                continue;
            }
            volumes_.emplace(label, std::move(volume));
        }
        // volumes_ is in label order, which is DOS-name order.
        for (const auto& [label, volume] : volumes_) {
            const DosStamp made = ToDosStamp(static_cast<std::time_t>(volume->catalog.header.made));
            Add(*root, DosNameOf(label), static_cast<std::uint8_t>(_A_SUBDIR), label,
                {made.date, made.time, 0});
        }
        SortByHost(*root);
        root_ = std::move(root);
    }

    // The volume's folders and files by path; false when a path is there twice or the
    // volume has no root.
    static bool Index(Volume& volume, std::string& why) {
        for (std::size_t i = 0; i < volume.catalog.folders.size(); ++i) {
            if (!volume.folders.emplace(volume.catalog.folders[i].path, i).second) {
                why = "damaged: a folder is recorded twice";
                return false;
            }
        }
        if (!volume.folders.contains("")) {
            why = "damaged: the volume's root is not recorded";
            return false;
        }
        for (const catalog::Refusal& r : volume.catalog.refusals) {
            volume.refusals.emplace(r.path, &r);
        }
        for (std::size_t i = 0; i < volume.catalog.files.size(); ++i) {
            if (!volume.files.emplace(volume.catalog.files[i].path, i).second) {
                why = "damaged: a file is recorded twice";
                return false;
            }
        }
        return true;
    }

    std::map<std::string, std::shared_ptr<const Volume>, std::less<>> volumes_; // by label
    ListingPtr root_;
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
