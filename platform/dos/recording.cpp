// The recording of a walk for a catalog: every folder find first lists (all its entries, with
// attributes, stamps and sizes) and, for every file a stream opens, the ranges of it that were
// read, with their bytes. Served back by the catalogs drive, the same walk and the same readers
// meet the same listings and the same bytes, so a search of the catalog finds what the walk
// found when it was recorded.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "platform/dos/catalog.h"
#include "platform/dos/catalogfile.h"
#include "platform/dos/recording.h"

namespace plat::dos {
namespace detail {
namespace {

constexpr std::size_t kDriveTextLength = 2; // "C:"
constexpr const char* kBuild = "tqwfind 1.0.0";

// A file's recorded ranges, by offset; touching ranges are joined.
using Ranges = std::map<std::uint64_t, std::string>;

// Stamps within this many seconds of the moment a file was read are not trusted to show a
// later change (FAT keeps the last write to 2 seconds; a host's clock ticks coarsely too).
constexpr std::uint64_t kStampGranularity = 2;
constexpr std::uint64_t kNanosPerSecond = 1000000000ULL;

struct Recording {
    char letter = 0;
    catalog::Catalog previous;                                      // empty: none
    std::map<std::string, const catalog::File*, std::less<>> known; // previous files by path
    std::vector<catalog::Identity> identities;                      // by file number
    RecordingCounts counts;
    std::vector<catalog::Folder> folders;      // in the order find first listed them
    std::map<std::string, std::size_t> listed; // folder paths already recorded
    std::vector<std::pair<std::string, Ranges>> files;
    std::map<std::string, std::size_t> fileSlots; // by path below the drive
    std::vector<catalog::Refusal> refusals;
};

std::unique_ptr<Recording>& TheRecording() {
    static std::unique_ptr<Recording> recording;
    return recording;
}

void AddRange(Ranges& ranges, std::uint64_t offset, const char* bytes, std::size_t n) {
    const std::uint64_t end = offset + n;
    auto it = ranges.upper_bound(offset);
    if (it != ranges.begin()) {
        const auto before = std::prev(it);
        const std::uint64_t beforeEnd = before->first + before->second.size();
        if (beforeEnd >= end) {
            return; // held already
        }
        if (beforeEnd == offset && (it == ranges.end() || it->first > end)) {
            before->second.append(bytes, n); // a read that goes on from the last: the usual case
            return;
        }
        if (beforeEnd >= offset) {
            it = before;
        }
    }
    std::uint64_t start = offset;
    std::uint64_t last = end;
    const auto first = it;
    for (; it != ranges.end() && it->first <= last; ++it) {
        start = std::min(start, it->first);
        last = std::max<std::uint64_t>(last, it->first + it->second.size());
    }
    std::string joined(static_cast<std::size_t>(last - start), '\0');
    for (auto j = first; j != it; ++j) {
        std::memcpy(joined.data() + (j->first - start), j->second.data(), j->second.size());
    }
    std::memcpy(joined.data() + (offset - start), bytes, n);
    ranges.erase(first, it);
    ranges.emplace(start, std::move(joined));
}

catalog::Entry EntryOf(const Listing& listing, std::size_t i, int folderFd) {
    const ListedEntry& listed = listing.entries[i];
    catalog::Entry e;
    e.dos = std::string(listed.dos.View());
    e.host = std::string(listing.HostName(listed));
    e.attrib = listed.attrib;
    if (!listing.details.empty()) {
        e.date = listing.details[i].date;
        e.time = listing.details[i].time;
        e.size = (listed.attrib & _A_SUBDIR) != 0 ? 0 : listing.details[i].size;
        return e;
    }
    // As find first fills a record with its details: the entry's stat, links followed.
    struct stat st {};
    if (folderFd >= 0 && fstatat(folderFd, listing.HostNameZ(listed), &st, 0) == 0) {
        const DosStamp stamp = ToDosStamp(st.st_mtim.tv_sec);
        e.date = stamp.date;
        e.time = stamp.time;
        e.size = (listed.attrib & _A_SUBDIR) != 0 ? 0 : static_cast<std::uint64_t>(st.st_size);
    }
    return e;
}

std::string_view BelowDrive(std::string_view canonical) {
    return canonical.size() > kDriveTextLength ? canonical.substr(kDriveTextLength) : "";
}

bool OnRecordedDrive(const Recording& r, std::string_view canonical) {
    return !canonical.empty() && UpperAscii(canonical[0]) == r.letter;
}

catalog::Catalog CatalogOf(Recording& r, const RecordedVolume& volume) {
    catalog::Catalog c;
    catalog::Header& h = c.header;
    h.made = static_cast<std::int64_t>(std::time(nullptr));
    h.entries = volume.entries;
    h.members = volume.members;
    h.sourceKind = volume.image ? catalog::SourceKind::Image : catalog::SourceKind::Folder;
    h.label = volume.label;
    h.source = volume.source;
    h.build = kBuild;
    c.folders = std::move(r.folders);
    c.refusals = std::move(r.refusals);
    for (std::size_t i = 0; i < r.files.size(); ++i) {
        auto& [path, ranges] = r.files[i];
        catalog::File& file = c.files.emplace_back();
        file.path = path;
        file.identity = r.identities[i];
        for (auto& [offset, bytes] : ranges) {
            h.archiveBytes += bytes.size();
            file.ranges.push_back({offset, std::move(bytes)});
        }
    }
    return c;
}

// Writes all of `bytes` to fd; false with errno on a fault (a full disk).
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A new file beside `file`, written whole and flushed to the disk, then renamed over it: the
// old catalog stays as it was until the new one is complete.
bool WriteAtomically(const std::string& file, std::string_view bytes, std::string& why) {
    std::string temporary = file + ".new-XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    const bool written = WriteAll(fd, bytes) && fsync(fd) == 0;
    const int error = errno;
    if (close(fd) != 0 || !written) {
        unlink(temporary.c_str());
        why = std::strerror(written ? errno : error);
        return false;
    }
    if (rename(temporary.c_str(), file.c_str()) != 0) {
        why = std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    const std::string folder = file.substr(0, file.rfind('/') + 1);
    if (const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

std::uint64_t Nanos(const timespec& t) {
    return static_cast<std::uint64_t>(t.tv_sec) * kNanosPerSecond +
           static_cast<std::uint64_t>(t.tv_nsec);
}

catalog::Identity IdentityOf(const struct stat& st) {
    catalog::Identity id;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.size = static_cast<std::uint64_t>(st.st_size);
    id.modifiedNs = Nanos(st.st_mtim);
    id.changedNs = Nanos(st.st_ctim);
    id.readAt = static_cast<std::uint64_t>(std::time(nullptr));
    return id;
}

// The file is as the previous catalog read it, and its stamps were old enough then that a
// change after that read would have moved them.
bool Unchanged(const catalog::Identity& was, const catalog::Identity& now) {
    const std::uint64_t trusted =
        (was.readAt - std::min(was.readAt, kStampGranularity)) * kNanosPerSecond;
    return was.inode != 0 && was.device == now.device && was.inode == now.inode &&
           was.size == now.size && was.modifiedNs == now.modifiedNs &&
           was.changedNs == now.changedNs && was.modifiedNs < trusted && was.changedNs < trusted;
}

// A stream's file served from the previous catalog's recorded bytes.
class RecordedFile final : public DriveFile {
  public:
    RecordedFile(const catalog::File& file, DosStamp stamp) : file_(file), stamp_(stamp) {}
    std::uint64_t Size() const override { return file_.identity.size; }
    DosStamp Stamp() const override { return stamp_; }
    std::int64_t ReadAt(std::uint64_t offset, void* into, std::size_t n) override {
        return catalog::ReadRecorded(&file_, file_.identity.size, offset, into, n);
    }

  private:
    const catalog::File& file_; // the recording, which holds it, outlives every walk's stream
    DosStamp stamp_;
};

} // namespace

std::unique_ptr<DriveFile> ReuseUnchangedFile(const Resolved& file, int& recorded) {
    Recording* r = TheRecording().get();
    if (r == nullptr || !OnRecordedDrive(*r, file.canonical) || file.parentFd < 0) {
        return nullptr;
    }
    const auto known = r->known.find(BelowDrive(file.canonical));
    struct stat st {};
    const std::string name = file.host.substr(file.host.rfind('/') + 1);
    if (known == r->known.end() ||
        fstatat(file.parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode) || !Unchanged(known->second->identity, IdentityOf(st))) {
        return nullptr;
    }
    recorded = RecordFileOpened(file.canonical);
    r->identities[static_cast<std::size_t>(recorded)] = known->second->identity;
    ++r->counts.archivesReused;
    return std::make_unique<RecordedFile>(*known->second, ToDosStamp(st.st_mtim.tv_sec));
}

void RecordIdentity(int file, int fd) {
    Recording* r = TheRecording().get();
    struct stat st {};
    if (r == nullptr || file < 0 || static_cast<std::size_t>(file) >= r->identities.size() ||
        fstat(fd, &st) != 0) {
        return;
    }
    r->identities[static_cast<std::size_t>(file)] = IdentityOf(st);
    ++r->counts.archivesRead;
}

void RecordFolder(std::string_view canonical, const Listing& listing, int folderFd,
                  ListingState state) {
    Recording* r = TheRecording().get();
    if (r == nullptr || !OnRecordedDrive(*r, canonical)) {
        return;
    }
    std::string path(BelowDrive(canonical));
    if (!r->listed.emplace(path, r->folders.size()).second) {
        return; // listed again (Get Info, a second pattern): the first listing holds
    }
    catalog::Folder& folder = r->folders.emplace_back();
    folder.path = std::move(path);
    folder.damaged = state == ListingState::Damaged;
    folder.entries.reserve(listing.entries.size());
    for (std::size_t i = 0; i < listing.entries.size(); ++i) {
        folder.entries.push_back(EntryOf(listing, i, folderFd));
    }
}

void RecordRefusal(Refused what, std::string_view canonical, int error) {
    Recording* r = TheRecording().get();
    if (r == nullptr || !OnRecordedDrive(*r, canonical) || error <= 0) {
        return;
    }
    const auto kind =
        what == Refused::File ? catalog::RefusalKind::File : catalog::RefusalKind::Folder;
    r->refusals.push_back(
        {kind, std::string(BelowDrive(canonical)), static_cast<std::uint32_t>(error)});
}

int RecordFileOpened(std::string_view canonical) {
    Recording* r = TheRecording().get();
    if (r == nullptr || !OnRecordedDrive(*r, canonical)) {
        return -1;
    }
    const auto [slot, added] =
        r->fileSlots.emplace(std::string(BelowDrive(canonical)), r->files.size());
    if (added) {
        r->files.emplace_back(slot->first, Ranges{});
        r->identities.emplace_back();
    }
    return static_cast<int>(slot->second);
}

void RecordRead(int file, std::uint64_t offset, const void* bytes, std::size_t n) {
    Recording* r = TheRecording().get();
    if (r == nullptr || file < 0 || static_cast<std::size_t>(file) >= r->files.size() || n == 0) {
        return;
    }
    AddRange(r->files[static_cast<std::size_t>(file)].second, offset,
             static_cast<const char*>(bytes), n);
}

} // namespace detail

void BeginRecording(char letter, const std::string& previous) {
    auto recording = std::make_unique<detail::Recording>();
    recording->letter = detail::UpperAscii(letter);
    std::string bytes;
    std::string why;
    if (!previous.empty() && detail::ReadCatalogFile(previous, bytes, why) &&
        catalog::Decode(bytes, recording->previous, why)) {
        for (const catalog::File& file : recording->previous.files) {
            recording->known.emplace(file.path, &file);
        }
    }
    detail::TheRecording() = std::move(recording);
}

RecordingCounts CurrentRecordingCounts() {
    const detail::Recording* r = detail::TheRecording().get();
    return r != nullptr ? r->counts : RecordingCounts{};
}

void DropRecording() {
    detail::TheRecording().reset();
}

bool WriteRecording(const std::string& file, const RecordedVolume& volume, std::string& why) {
    std::unique_ptr<detail::Recording> recording = std::move(detail::TheRecording());
    if (!recording) {
        why = "nothing was recorded";
        return false;
    }
    const catalog::Catalog c = detail::CatalogOf(*recording, volume);
    recording.reset();
    return detail::WriteAtomically(file, catalog::Encode(c), why);
}

} // namespace plat::dos
