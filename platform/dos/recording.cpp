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

struct Recording {
    char letter = 0;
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
    for (auto& [path, ranges] : r.files) {
        catalog::File& file = c.files.emplace_back();
        file.path = path;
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

} // namespace

void RecordFolder(std::string_view canonical, const Listing& listing, int folderFd) {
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

void BeginRecording(char letter) {
    auto recording = std::make_unique<detail::Recording>();
    recording->letter = detail::UpperAscii(letter);
    detail::TheRecording() = std::move(recording);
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
