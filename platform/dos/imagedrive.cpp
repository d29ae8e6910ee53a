// A drive that serves a disk or CD image: its folders listed by the image readers
// (platform/dos/images/), named by the 8.3 rules and kept once listed; its files read through
// the readers' bounded streams. The image is opened once, read only, and never written. Its
// read-ahead workers (imageahead.h) list the folders the walk will list next and bring in the
// archives it will read next.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>
#include <unordered_map>

#include "platform/dos/backend.h"
#include "platform/dos/imageahead.h"
#include "platform/dos/images/image.h"
#include "platform/dos/internal.h"

namespace plat::dos::detail {
namespace {

namespace img = plat::dos::image;

constexpr std::string_view kInsideMark = "//"; // between an image's host path and a path in it
constexpr char kDosSeparator = '\\';
constexpr std::size_t kDriveTextLength = 2; // "E:"
constexpr int kImageFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
// Listed folders that no open search holds are kept up to this many.
constexpr std::size_t kIdleImageFolders = 256;

// How the entries of an image get their DOS names.
enum class NameRule {
    Stored,  // FAT: the 8.3 names the directory holds
    Aliased, // CD: 8.3 names as they stand, others through the alias rule of long host names
};

// A file of this size or less is read whole on its first read, so a reader's many small
// reads of an archive are one read of the image.
constexpr std::size_t kWholeFileBytes = 64u << 10;
// What a worker reads of an archive ahead of its reader: its head and its tail.
constexpr std::size_t kAheadHeadBytes = 256u << 10;
constexpr std::size_t kAheadTailBytes = 64u << 10;
constexpr std::size_t kMostOpenedKinds = 32;

class ImageFile final : public DriveFile {
  public:
    ImageFile(std::shared_ptr<const img::Volume> volume, std::unique_ptr<img::File> file,
              DosStamp stamp)
        : volume_(std::move(volume)), file_(std::move(file)), stamp_(stamp) {}
    std::uint64_t Size() const override { return file_->Size(); }
    DosStamp Stamp() const override { return stamp_; }
    std::int64_t ReadAt(std::uint64_t offset, void* into, std::size_t n) override {
        if (file_->Size() > kWholeFileBytes) {
            return file_->ReadAt(offset, into, n);
        }
        if (!whole_) {
            whole_.emplace(static_cast<std::size_t>(file_->Size()));
            wholeRead_ = file_->ReadAt(0, whole_->data(), whole_->size());
        }
        if (wholeRead_ != static_cast<std::int64_t>(whole_->size())) {
            return file_->ReadAt(offset, into, n); // a fault inside: each read meets it itself
        }
        if (offset >= whole_->size()) {
            return 0;
        }
        const std::size_t part = std::min<std::size_t>(n, whole_->size() - offset);
        std::memcpy(into, whole_->data() + offset, part);
        return static_cast<std::int64_t>(part);
    }

  private:
    std::shared_ptr<const img::Volume> volume_; // kept while the file is read
    std::unique_ptr<img::File> file_;
    DosStamp stamp_;
    std::optional<std::vector<std::uint8_t>> whole_; // a small file's bytes, once read
    std::int64_t wholeRead_ = 0;
};

// The name an entry shows in a host path: its long name when it has one. A '/' or a zero in
// it would end or split the path, so each becomes '_'.
std::string HostNameOf(const img::Entry& entry) {
    std::string name = entry.longName.empty() ? entry.name : entry.longName;
    std::replace(name.begin(), name.end(), '/', '_');
    std::replace(name.begin(), name.end(), '\0', '_');
    return name;
}

// The name the alias rule is fed: the stored one, or for a CD entry whose stored name is no
// 8.3 name its long name when it has one, so that the alias reads as the name the user knows.
std::string_view AliasSourceOf(const img::Entry& entry, NameRule rule) {
    if (rule == NameRule::Aliased && !entry.longName.empty() && !IsValid83(entry.name)) {
        return entry.longName;
    }
    return entry.name;
}

// A long name that begins with '.' makes the entry hidden, as a host name that does, so a
// search of an image leaves out the dot files and folders a search of the same tree in a
// host folder leaves out.
std::uint8_t HiddenBy(const std::string& hostName) {
    return !hostName.empty() && hostName.front() == '.' ? _A_HIDDEN : 0;
}

// Gives the entries their DOS names and puts them in DOS-name order, as a host folder's
// listing is, so that a search of an image finds what a search of the same tree copied
// to a host folder finds, line for line.
void NameEntries(std::vector<img::Entry>& raw, ImageFolder& folder, NameRule rule) {
    std::vector<std::size_t> order(raw.size());
    std::iota(order.begin(), order.end(), 0);
    auto source = [&](std::size_t i) { return AliasSourceOf(raw[i], rule); };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return source(a) < source(b); });
    // A name met twice in one folder (only a damaged image holds that) keeps its first.
    order.erase(std::unique(order.begin(), order.end(),
                            [&](std::size_t a, std::size_t b) { return source(a) == source(b); }),
                order.end());
    std::vector<std::string_view> sources;
    sources.reserve(order.size());
    for (const std::size_t i : order) {
        sources.push_back(source(i));
    }
    std::vector<DosName> names;
    std::vector<NameKey> keys;
    AssignDosNames(sources, names, keys);
    std::vector<std::size_t> byName;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (names[k].length != 0) {
            byName.push_back(k);
        }
    }
    std::sort(byName.begin(), byName.end(),
              [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    byName.erase(std::unique(byName.begin(), byName.end(),
                             [&](std::size_t a, std::size_t b) { return keys[a] == keys[b]; }),
                 byName.end());
    for (const std::size_t k : byName) {
        img::Entry& entry = raw[order[k]];
        const std::string host = HostNameOf(entry);
        ListedEntry& listed = folder.entries.emplace_back();
        listed.dos = names[k];
        listed.attrib = static_cast<std::uint8_t>((entry.attrib & ~_A_VOLID) | HiddenBy(host));
        listed.hostOffset = static_cast<std::uint32_t>(folder.hostNames.size());
        listed.hostLength = static_cast<std::uint32_t>(host.size());
        folder.hostNames.append(host.c_str(), host.size() + 1);
        folder.details.push_back({entry.dosDate, entry.dosTime, entry.size});
        folder.stored.push_back(std::move(entry));
    }
    folder.byHost.resize(folder.entries.size());
    std::iota(folder.byHost.begin(), folder.byHost.end(), 0);
    std::sort(folder.byHost.begin(), folder.byHost.end(), [&](std::uint32_t a, std::uint32_t b) {
        return folder.HostName(folder.entries[a]) < folder.HostName(folder.entries[b]);
    });
}

// What a listing keeps of the entries the volume lists: no volume label, no nameless entry.
bool LeftOutOfListing(const img::Entry& entry) {
    return (entry.attrib & _A_VOLID) != 0 || entry.name.empty();
}

// The DOS extension of a DOS name ("ZIP" of "PACK.ZIP"), empty for none.
std::string ExtensionOf83(std::string_view dosName) {
    const std::size_t dot = dosName.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(dosName.substr(dot + 1));
}

class ImageDrive final : public DriveBackend {
  public:
    // `stream` paces the volume's reads (none when read-ahead is off).
    ImageDrive(std::string hostPath, std::shared_ptr<const img::Volume> volume, NameRule rule,
               std::unique_ptr<ImageStream> stream)
        : hostPath_(std::move(hostPath)), volume_(std::move(volume)), rule_(rule),
          stream_(std::move(stream)) {
        claimed_.emplace(volume_->RootNode(), std::string());
        if (const unsigned workers = ImageAheadWorkers(); workers > 0 && stream_) {
            ahead_ = std::make_unique<ImageAhead>(
                workers,
                ImageAheadWork{[this](std::uint64_t node, std::vector<ImageAheadJob>& next) {
                                   return Prepare(node, next);
                               },
                               [this](const img::Entry& file) { ReadAhead(file); }});
        }
    }

    ListingPtr ListFolder(std::string_view canonical, ListingState& state) override {
        if (ahead_ && Below(canonical).empty()) {
            stream_->Begin(); // a walk begins at the root: before its listing, which it reads
        }
        const std::shared_ptr<ImageFolder> folder = FolderAt(Below(canonical));
        state = folder && folder->damaged ? ListingState::Damaged : ListingState::Whole;
        if (folder && ahead_) {
            ahead_->Reached(folder->node, [&] { return JobsOf(*folder); });
        }
        return folder;
    }

    std::unique_ptr<DriveFile> OpenFile(std::string_view canonical) override {
        const StoredEntry found = EntryAt(Below(canonical));
        const img::Entry* entry = found.entry;
        if (entry == nullptr || (entry->attrib & _A_SUBDIR) != 0) {
            return nullptr;
        }
        if (ahead_) {
            NoteOpenedKind(ExtensionOf83(NameOf(Below(canonical))));
        }
        std::unique_ptr<img::File> file = volume_->OpenFile(*entry);
        if (!file) {
            return nullptr;
        }
        return std::make_unique<ImageFile>(volume_, std::move(file),
                                           DosStamp{entry->dosDate, entry->dosTime});
    }

    bool HostPathOf(std::string_view canonical, std::string& host) override {
        std::string inside;
        if (!PathInside(canonical, inside)) {
            return false;
        }
        host = inside.empty() ? hostPath_ : hostPath_ + std::string(kInsideMark) + inside;
        return true;
    }

    // The path inside the image of that canonical DOS path: the names a host path shows,
    // joined by '/' ("" for the root); false when the path names nothing on the drive.
    bool PathInside(std::string_view canonical, std::string& inside) {
        std::string path;
        const std::string_view below = Below(canonical);
        for (std::size_t at = 0; at < below.size();) {
            const std::size_t end = std::min(below.find(kDosSeparator, at + 1), below.size());
            const std::string_view upTo = below.substr(0, end);
            const std::shared_ptr<ImageFolder> folder = FolderAt(ParentOf(upTo));
            const ListedEntry* entry = folder ? folder->FindDos(NameOf(upTo)) : nullptr;
            if (entry == nullptr) {
                return false;
            }
            path += at == 0 ? "" : "/";
            path += folder->HostName(*entry);
            at = end;
        }
        inside = std::move(path);
        return true;
    }

    const std::string& ImagePath() const { return hostPath_; }

    std::string Label() const override { return volume_->Label(); }

  private:
    // The part of a canonical path below the drive: "" for the root, "\DIR\FILE.TXT".
    static std::string_view Below(std::string_view canonical) {
        return canonical.size() > kDriveTextLength ? canonical.substr(kDriveTextLength) : "";
    }
    static std::string_view ParentOf(std::string_view below) {
        return below.substr(0, below.rfind(kDosSeparator));
    }
    static std::string_view NameOf(std::string_view below) {
        return below.substr(below.rfind(kDosSeparator) + 1);
    }

    // A stored entry, with the folder that holds it (kept while the entry is used).
    struct StoredEntry {
        std::shared_ptr<ImageFolder> folder;
        const img::Entry* entry = nullptr;
    };

    // The stored entry a path below the drive names; none for the root or no entry.
    StoredEntry EntryAt(std::string_view below) {
        if (below.empty()) {
            return {};
        }
        StoredEntry found{FolderAt(ParentOf(below)), nullptr};
        const ListedEntry* entry = found.folder ? found.folder->FindDos(NameOf(below)) : nullptr;
        if (entry != nullptr) {
            found.entry =
                &found.folder
                     ->stored[static_cast<std::size_t>(entry - found.folder->entries.data())];
        }
        return found;
    }

    // The folder at a path below the drive, listed on first use; nullptr when the path names
    // no folder. NOTE: the recursion is bounded by the path, at most kMaxDosPath characters.
    std::shared_ptr<ImageFolder> FolderAt(std::string_view below) {
        if (const auto kept = folders_.find(below); kept != folders_.end()) {
            return kept->second;
        }
        std::uint64_t node = volume_->RootNode();
        if (!below.empty()) {
            const StoredEntry found = EntryAt(below);
            if (found.entry == nullptr || (found.entry->attrib & _A_SUBDIR) == 0) {
                return nullptr;
            }
            node = found.entry->node;
        }
        std::shared_ptr<ImageFolder> folder = List(node, below);
        LetGoOfIdleFolders();
        folders_.emplace(std::string(below), folder);
        return folder;
    }

    // Folders no open search holds are let go of beyond kIdleImageFolders, so memory stays
    // bounded whatever the image holds; one is listed again, the same, when it is needed.
    void LetGoOfIdleFolders() {
        if (folders_.size() < kIdleImageFolders) {
            return;
        }
        std::erase_if(folders_, [](const auto& kept) { return kept.second.use_count() == 1; });
    }

    // Lists one folder of the image. A folder entry whose folder is already another folder of
    // the drive (a loop back to a folder above, or folders cross-linked) is left out and the
    // folder counts as damaged: every folder of the image has at most one path, so no walk of
    // a crafted image runs without bound.
    std::shared_ptr<ImageFolder> List(std::uint64_t node, std::string_view below) {
        std::shared_ptr<ImageFolder> folder;
        if (ahead_) {
            folder = FromWorker(node, below);
        }
        if (!folder) {
            folder = std::make_shared<ImageFolder>();
            std::vector<img::Entry> raw;
            folder->damaged = volume_->ListFolder(node, raw) != img::Status::Ok;
            std::erase_if(raw, [&](const img::Entry& e) {
                if (LeftOutOfListing(e)) {
                    return true;
                }
                if ((e.attrib & _A_SUBDIR) != 0 && !Claim(e.node, below, e.name)) {
                    folder->damaged = true;
                    return true;
                }
                return false;
            });
            NameEntries(raw, *folder, rule_);
        }
        folder->folder = hostPath_ + std::string(kInsideMark) + std::string(below);
        folder->node = node;
        return folder;
    }

    // A worker's listing of that folder, when one made it and it passes the checks the
    // layer's own listing makes, in the same order: its folder entries' links (loops, a
    // folder held twice) and their claims. nullptr else: the layer lists the folder itself
    // (which checks the same again, to the same answers, and leaves out what fails).
    std::shared_ptr<ImageFolder> FromWorker(std::uint64_t node, std::string_view below) {
        const std::shared_ptr<PreparedFolder> prepared = ahead_->Take(node);
        if (!prepared || !prepared->named) {
            return nullptr;
        }
        std::size_t kept = prepared->listed;
        const img::Status status = volume_->CheckLinks(prepared->links, kept, prepared->status);
        if (kept != prepared->listed) {
            return nullptr;
        }
        bool claimed = true;
        for (const PreparedFolder::Subfolder& sub : prepared->subfolders) {
            claimed = Claim(sub.node, below, sub.name) && claimed;
        }
        if (!claimed) {
            return nullptr;
        }
        prepared->named->damaged = status != img::Status::Ok;
        return prepared->named;
    }

    // A worker lists a folder: the volume's listing unchecked, named as the layer names it,
    // with what the walk will ask for inside it.
    std::shared_ptr<PreparedFolder> Prepare(std::uint64_t node, std::vector<ImageAheadJob>& next) {
        auto prepared = std::make_shared<PreparedFolder>();
        std::vector<img::Entry> raw;
        prepared->status = volume_->ListFolderUnchecked(node, raw, prepared->links);
        prepared->listed = raw.size();
        std::erase_if(raw, LeftOutOfListing);
        for (const img::Entry& e : raw) {
            if ((e.attrib & _A_SUBDIR) != 0) {
                prepared->subfolders.push_back({e.node, e.name});
            }
        }
        prepared->named = std::make_shared<ImageFolder>();
        NameEntries(raw, *prepared->named, rule_);
        next = JobsOf(*prepared->named);
        return prepared;
    }

    // What the walk will ask for inside a folder, in its order: the folders it will list (not
    // hidden or system ones, which a walk leaves out) and the files of the kinds it opens.
    std::vector<ImageAheadJob> JobsOf(const ImageFolder& folder) {
        const std::vector<std::string> kinds = OpenedKinds();
        std::vector<ImageAheadJob> jobs;
        for (std::size_t i = 0; i < folder.entries.size(); ++i) {
            const ListedEntry& listed = folder.entries[i];
            if ((listed.attrib & (_A_HIDDEN | _A_SYSTEM)) != 0) {
                continue;
            }
            if ((listed.attrib & _A_SUBDIR) != 0) {
                jobs.push_back({ImageAheadJob::Kind::Folder, folder.stored[i].node, {}});
                continue;
            }
            const std::string_view name(listed.dos.text.data(), listed.dos.length);
            if (std::find(kinds.begin(), kinds.end(), ExtensionOf83(name)) != kinds.end()) {
                jobs.push_back({ImageAheadJob::Kind::File, 0, folder.stored[i]});
            }
        }
        return jobs;
    }

    // A worker brings in an archive's head and tail, the bytes its reader reads first.
    void ReadAhead(const img::Entry& entry) const {
        const std::unique_ptr<img::File> file = volume_->OpenFile(entry);
        if (!file) {
            return;
        }
        thread_local std::vector<std::uint8_t> scratch;
        scratch.resize(kAheadHeadBytes);
        const std::uint64_t size = file->Size();
        (void)file->ReadAt(0, scratch.data(), kAheadHeadBytes);
        if (size > kAheadHeadBytes) {
            const std::uint64_t tail =
                std::max<std::uint64_t>(size - kAheadTailBytes, kAheadHeadBytes);
            (void)file->ReadAt(tail, scratch.data(), kAheadTailBytes);
        }
    }

    void NoteOpenedKind(std::string kind) {
        const std::lock_guard<std::mutex> hold(kindsLock_);
        if (std::find(kinds_.begin(), kinds_.end(), kind) == kinds_.end() &&
            kinds_.size() < kMostOpenedKinds) {
            kinds_.push_back(std::move(kind));
        }
    }
    std::vector<std::string> OpenedKinds() const {
        const std::lock_guard<std::mutex> hold(kindsLock_);
        return kinds_;
    }

    // Gives the folder of that node the path of the entry `name` in the folder at `below`;
    // false when another path has it already. The stored name tells the entry from its
    // siblings whatever DOS names they get.
    bool Claim(std::uint64_t node, std::string_view below, const std::string& name) {
        std::string path(below);
        path += kDosSeparator;
        path += name;
        const auto [claim, made] = claimed_.emplace(node, path);
        return made || claim->second == path;
    }

    std::string hostPath_;
    std::shared_ptr<const img::Volume> volume_;
    NameRule rule_;
    std::map<std::string, std::shared_ptr<ImageFolder>, std::less<>> folders_; // by path below
    // The node of every folder met so far, with the path (below the drive, by stored names)
    // of the one entry that leads to it.
    std::unordered_map<std::uint64_t, std::string> claimed_;
    // The extensions of the files the walk opened (its readers' kinds), for the workers.
    mutable std::mutex kindsLock_;
    std::vector<std::string> kinds_;
    // Last, so that their threads are joined before anything they use goes.
    std::unique_ptr<ImageStream> stream_;
    std::unique_ptr<ImageAhead> ahead_;
};

// The image file opened read only, without waiting on a FIFO and leaving its access time as
// it was where the host allows that; -1 with `why` when it is no regular file or cannot be
// opened.
int OpenImageReadOnly(const std::string& hostPath, std::string& why) {
    int fd = open(hostPath.c_str(), kImageFlags | O_NOATIME);
    if (fd < 0 && errno == EPERM) {
        fd = open(hostPath.c_str(), kImageFlags);
    }
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        why = "not a regular file";
        return -1;
    }
    return fd;
}

} // namespace

bool PlaceInImage(DriveBackend& backend, std::string_view canonical, std::string& imagePath,
                  std::string& pathInside) {
    auto* const drive = dynamic_cast<ImageDrive*>(&backend);
    if (drive == nullptr || !drive->PathInside(canonical, pathInside)) {
        return false;
    }
    imagePath = drive->ImagePath();
    return true;
}

std::unique_ptr<DriveBackend> OpenImageDrive(const std::string& hostPath, std::string& why) {
    const HostFd fd(OpenImageReadOnly(hostPath, why));
    if (!fd.Valid()) {
        return nullptr;
    }
    const img::Detected detected = img::DetectImage(fd.Get());
    if (detected.kind == img::Kind::None) {
        why = detected.why.empty() ? "not a disk or CD image" : detected.why;
        return nullptr;
    }
    // The stream reads the image file in order for the walks, and the volume's reads of that
    // file wait for it where it is about to pass them.
    std::unique_ptr<ImageStream> stream;
    if (ImageAheadWorkers() > 0) {
        struct stat image {};
        (void)fstat(fd.Get(), &image); // a regular file: OpenImageReadOnly looked
        stream = std::make_unique<ImageStream>(hostPath, image.st_dev, image.st_ino);
    }
    std::shared_ptr<const img::Volume> volume =
        img::OpenImage(fd.Get(), hostPath, why, stream ? stream->Gate() : nullptr);
    if (!volume) {
        return nullptr;
    }
    const bool fat = detected.kind == img::Kind::FatVolume || detected.kind == img::Kind::MbrDisk;
    return std::make_unique<ImageDrive>(
        hostPath, std::move(volume), fat ? NameRule::Stored : NameRule::Aliased, std::move(stream));
}

} // namespace plat::dos::detail
