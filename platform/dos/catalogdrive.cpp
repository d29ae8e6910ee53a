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
#include <set>

#include "platform/dos/backend.h"
#include "platform/dos/catalog.h"
#include "platform/dos/catalogfile.h"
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

// One catalogued volume, decoded, with its folders and files by path.
struct Volume {
    catalog::Catalog catalog;
    std::map<std::string, std::size_t, std::less<>> folders; // by path below the volume
    std::map<std::string, std::size_t, std::less<>> files;
    std::map<std::string, const catalog::Refusal*, std::less<>> refusals;
};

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
        return ListingOf(*volume, recorded);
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
        const std::string_view name = below.substr(cut + 1);
        const auto at =
            std::lower_bound(entries.begin(), entries.end(), name,
                             [](const catalog::Entry& e, std::string_view n) { return e.dos < n; });
        return at != entries.end() && at->dos == name ? &*at : nullptr;
    }

    static ListingPtr ListingOf(const Volume& volume, const catalog::Folder& folder) {
        auto listing = std::make_shared<Listing>();
        listing->folder = volume.catalog.header.source;
        listing->entries.reserve(folder.entries.size());
        listing->details.reserve(folder.entries.size());
        for (const catalog::Entry& e : folder.entries) {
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
