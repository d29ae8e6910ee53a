// The recording of a walk for a catalog: every folder find first lists (all its entries, with
// attributes, stamps and sizes) and, for every file a stream opens, the ranges of it that were
// read, with their bytes. Served back by the catalogs drive, the same walk and the same readers
// meet the same listings and the same bytes, so a search of the catalog finds what the walk
// found when it was recorded.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dos/catalog.h"
#include "platform/dos/catalogfile.h"
#include "platform/dos/catalogwriter.h"
#include "platform/dos/fdio.h"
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

// The kind bits of an entry's attributes, as a listing gives them for a host entry of this
// mode.
std::uint8_t KindOfMode(mode_t mode) {
    if (S_ISDIR(mode)) {
        return _A_SUBDIR;
    }
    return S_ISREG(mode) ? _A_ARCH : _A_SYSTEM;
}
constexpr std::uint8_t kKindBits = _A_SUBDIR | _A_ARCH | _A_SYSTEM;

// The DOS stamp of a second, from a small table of this thread's last ones: the entries of a
// tree share few seconds as a rule, and the local time of each is taken under a lock of the
// C library that the threads looking at entries would otherwise all wait on.
DosStamp CachedDosStamp(std::time_t when) {
    constexpr std::size_t kKept = 64;
    struct Kept {
        std::time_t when = 0;
        DosStamp stamp;
        bool valid = false;
    };
    thread_local std::array<Kept, kKept> kept{};
    Kept& slot = kept[static_cast<std::size_t>(static_cast<std::uint64_t>(when) % kKept)];
    if (!slot.valid || slot.when != when) {
        slot = {when, ToDosStamp(when), true};
    }
    return slot.stamp;
}

// A catalog entry's stamp and size from the entry's stat.
void SetDetailsFromStat(catalog::Entry& e, const struct stat& st) {
    const DosStamp stamp = CachedDosStamp(st.st_mtim.tv_sec);
    e.date = stamp.date;
    e.time = stamp.time;
    e.size = (e.attrib & _A_SUBDIR) != 0 ? 0 : static_cast<std::uint64_t>(st.st_size);
}

// Whether the entries of a folder are to be checked against what they were recorded as.
enum class Check : std::uint8_t { None, AsRecorded };

// The entries of recorded host folders looked at on worker threads, off the walk's: each
// entry's stat, links followed as find first fills a record, gives its stamp and size. A
// folder that holds a link or a mount point loses its identity (its names are not to be
// trusted again: a link's target may change with no trace in the folder). Entries checked
// against what they were recorded as (a folder served from the last catalog) that are
// otherwise now tell so through Mismatched().
class EntryStats {
  public:
    EntryStats() = default;
    EntryStats(const EntryStats&) = delete;
    EntryStats& operator=(const EntryStats&) = delete;
    ~EntryStats() {
        {
            const std::lock_guard lock(mutex_);
            ending_ = true;
        }
        ready_.notify_all();
        for (std::thread& t : threads_) {
            t.join();
        }
        for (const Job& job : jobs_) {
            close(job.fd);
        }
    }

    // `folder` stays where it is until `looked` is set (the last the workers do with it) or
    // Finish has returned.
    void Queue(int folderFd, dev_t device, catalog::Folder& folder, Check check,
               std::atomic<bool>& looked) {
        const int fd = fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0 || !StartWorkers()) {
            Look({folderFd, device, &folder, check, &looked});
            if (fd >= 0) {
                close(fd);
            }
            return;
        }
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return jobs_.size() < kMostQueued; });
        jobs_.push_back({fd, device, &folder, check, &looked});
        const bool wake = jobs_.size() >= kWakeAt;
        lock.unlock();
        if (wake) {
            ready_.notify_one();
        }
    }
    // Waits until every queued folder has been looked at.
    void Finish() {
        ready_.notify_all(); // for the folders short of a wake-up
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return jobs_.empty() && busy_ == 0; });
    }
    bool Mismatched() const { return mismatched_.load(); }

  private:
    struct Job {
        int fd;
        dev_t device;
        catalog::Folder* folder;
        Check check;
        std::atomic<bool>* looked;
    };
    static constexpr std::size_t kMostQueued = 64; // each holds a descriptor
    // NOTE: a sleeping worker is woken when this many folders wait, not for each: a wake-up
    // costs the walk's thread more than a small folder's look costs a worker; a worker that
    // is awake takes every folder waiting.
    static constexpr std::size_t kWakeAt = 8;
    static constexpr unsigned kMostWorkers = 4;

    bool StartWorkers() {
        if (!threads_.empty()) {
            return true;
        }
        const unsigned processors = std::thread::hardware_concurrency();
        const unsigned workers = std::min(kMostWorkers, processors > 1 ? processors - 1 : 0);
        try {
            for (unsigned i = 0; i < workers; ++i) {
                threads_.emplace_back([this] { Work(); });
            }
        } catch (const std::system_error&) {
            // NOTE: the workers already started serve; with none, the walk's thread looks.
        }
        return !threads_.empty();
    }

    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ready_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
            if (ending_) {
                return;
            }
            const Job job = jobs_.front();
            jobs_.pop_front();
            ++busy_;
            lock.unlock();
            room_.notify_one();
            Look(job);
            close(job.fd);
            lock.lock();
            --busy_;
            if (jobs_.empty() && busy_ == 0) {
                idle_.notify_all();
            }
        }
    }

    void Look(const Job& job) {
        catalog::Folder& folder = *job.folder;
        for (catalog::Entry& e : folder.entries) {
            const char* name = e.host.empty() ? e.dos.c_str() : e.host.c_str();
            struct stat st {};
            const bool seen = fstatat(job.fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
            const bool link = seen && S_ISLNK(st.st_mode);
            if (link || (seen && st.st_dev != job.device)) {
                folder.identity = {};
                if (job.check == Check::AsRecorded) {
                    mismatched_.store(true);
                }
            }
            if (job.check == Check::AsRecorded && seen && !link &&
                KindOfMode(st.st_mode) != (e.attrib & kKindBits)) {
                mismatched_.store(true);
            }
            if (!(link ? fstatat(job.fd, name, &st, 0) == 0 : seen)) {
                e.date = 0;
                e.time = 0;
                e.size = 0;
                continue;
            }
            SetDetailsFromStat(e, st);
        }
        job.looked->store(true, std::memory_order_release);
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::condition_variable idle_;
    std::deque<Job> jobs_;
    unsigned busy_ = 0;
    bool ending_ = false;
    std::atomic<bool> mismatched_{false};
    std::vector<std::thread> threads_;
};

struct Recording {
    char letter = 0;
    // The previous catalog's files and folders by path, their numbers in its index; each
    // record is read from the file when the walk comes to it.
    std::map<std::string_view, std::size_t> known;
    std::map<std::string_view, std::size_t> knownFolders;
    // The recorded folder of each listing made of one (the listing held weakly, so that one
    // let go of is never taken for a later one at its address).
    struct Reused {
        std::weak_ptr<const Listing> listing;
        catalog::Folder was;
    };
    std::map<const Listing*, Reused> reused;
    std::vector<catalog::Identity> identities; // by file number
    // What the archive readers compared of each file, by file number, and the file a stream
    // opened last, whose read they are in (-1: none).
    struct Compared {
        catalog::ArchiveRead read = catalog::ArchiveRead::Other;
        std::vector<catalog::Member> members;
    };
    std::vector<Compared> compared;
    int reading = -1;
    RecordingCounts counts;
    // The folders listed whose entries' stamps are still being looked at, in the order find
    // first listed them; each goes to the writer, in that order, once it is looked at.
    struct Listed {
        catalog::Folder folder;
        std::atomic<bool> looked{false};
    };
    std::deque<Listed> folders;
    std::set<std::string, std::less<>> listed; // folder paths already recorded
    // The files opened, by number: their paths, and the ranges read of the one being read
    // (the walk reads one archive at a time; the others' records are in the writer).
    struct Opened {
        std::string path;
        Ranges ranges;
        bool written = false; // its record is in the writer, as its number
    };
    std::vector<Opened> files;
    std::size_t current = SIZE_MAX;                            // the file whose ranges are held
    std::map<std::string, std::size_t, std::less<>> fileSlots; // by path below the drive
    bool lost = false;         // a file's record could not be read back from the writer
    bool previousAsIs = false; // the previous catalog is written again as it is
    // The previous catalog's file, open, and read piece by piece: whole (`previous` and the
    // maps above) only when a walk is made.
    struct PreviousFile {
        PreviousFile() = default;
        PreviousFile(const PreviousFile&) = delete;
        PreviousFile& operator=(const PreviousFile&) = delete;
        ~PreviousFile() {
            if (fd >= 0) {
                close(fd);
            }
        }
        std::string path;
        int fd = -1;
        std::uint64_t size = 0;
        catalog::PagedCatalog paged;
        bool known = false; // the maps of known folders and files made
    } previousFile;
    catalog::Writer writer{CatalogFolder()};
    // Last, so that its workers are gone before the folders they fill.
    std::unique_ptr<EntryStats> stats = std::make_unique<EntryStats>();
};

// FIXME: outside DosState (see catalogdrive.cpp), so ResetDos does not end a recording.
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

// An entry's names and attributes; its stamp and size too when the listing holds them (a
// served drive's), else they are the entry stats' to fill.
catalog::Entry EntryOf(const Listing& listing, std::size_t i) {
    const ListedEntry& listed = listing.entries[i];
    catalog::Entry e;
    e.dos = std::string(listed.dos.View());
    e.host = std::string(listing.HostName(listed));
    e.attrib = listed.attrib;
    if (!listing.details.empty()) {
        e.date = listing.details[i].date;
        e.time = listing.details[i].time;
        e.size = (listed.attrib & _A_SUBDIR) != 0 ? 0 : listing.details[i].size;
    }
    return e;
}

std::string_view BelowDrive(std::string_view canonical) {
    return canonical.size() > kDriveTextLength ? canonical.substr(kDriveTextLength) : "";
}

bool OnRecordedDrive(const Recording& r, std::string_view canonical) {
    return !canonical.empty() && UpperAscii(canonical[0]) == r.letter;
}

// Hands the folders whose entries have been looked at to the writer, in walk order.
void PassLookedFolders(Recording& r) {
    while (!r.folders.empty() && r.folders.front().looked.load(std::memory_order_acquire)) {
        r.writer.AddFolder(r.folders.front().folder);
        r.folders.pop_front();
    }
}

// The ranges read of the file being read go to the writer as its record.
void PutAsideCurrentFile(Recording& r) {
    if (r.current >= r.files.size()) {
        return;
    }
    Recording::Opened& opened = r.files[r.current];
    catalog::File file;
    file.path = opened.path;
    file.identity = r.identities[r.current];
    file.read = r.compared[r.current].read;
    file.members = std::exchange(r.compared[r.current].members, {});
    file.ranges.reserve(opened.ranges.size());
    for (auto& [offset, bytes] : opened.ranges) {
        file.ranges.push_back({offset, std::move(bytes)});
    }
    opened.ranges.clear();
    if (opened.written) {
        r.writer.ReplaceFile(r.current, std::move(file));
    } else {
        r.writer.AddFile(std::move(file));
        opened.written = true;
    }
    r.current = SIZE_MAX;
}

// File `n` becomes the one being read; its ranges come back from the writer when it was put
// aside before (a reader that opens an archive again).
void HoldFile(Recording& r, std::size_t n) {
    if (r.current == n) {
        return;
    }
    PutAsideCurrentFile(r);
    Recording::Opened& opened = r.files[n];
    if (opened.written) {
        catalog::File back;
        if (!r.writer.ReadBackFile(n, back)) {
            r.lost = true;
        }
        for (catalog::Range& range : back.ranges) {
            opened.ranges.emplace(range.offset, std::move(range.bytes));
        }
    }
    r.current = n;
}

catalog::Header HeaderOf(const RecordedVolume& volume) {
    catalog::Header h;
    h.made = static_cast<std::int64_t>(std::time(nullptr));
    h.entries = volume.entries;
    h.members = volume.members;
    h.sourceKind = volume.image ? catalog::SourceKind::Image : catalog::SourceKind::Folder;
    h.label = volume.label;
    h.source = volume.source;
    h.build = kBuild;
    return h;
}

// The previous catalog given to a writer whole, with the time of now, this label and build.
bool WritePrevious(Recording& r, const RecordedVolume& volume, const catalog::Writer::Sink& sink,
                   std::string& why) {
    catalog::PagedCatalog& paged = r.previousFile.paged;
    catalog::Writer writer(CatalogFolder());
    catalog::Folder folder;
    for (std::size_t i = 0; i < paged.folders().size(); ++i) {
        if (!paged.ReadFolder(i, folder, why)) {
            return false;
        }
        writer.AddFolder(folder);
    }
    std::vector<catalog::bytes::FileMembers> members(paged.files().size());
    const catalog::PagedCatalog::MemberVisitor visit{
        [&members](std::size_t n, catalog::ArchiveRead read) {
            members[n].read = read;
            return true;
        },
        [&members](std::size_t n, const catalog::Member& m) { members[n].members.push_back(m); }};
    if (!paged.ForEachMember(visit, why)) {
        return false;
    }
    catalog::File file;
    for (std::size_t i = 0; i < paged.files().size(); ++i) {
        if (!paged.ReadFile(i, file, why)) {
            return false;
        }
        file.read = members[i].read;
        file.members = std::move(members[i].members);
        writer.AddFile(file);
    }
    for (const catalog::Refusal& refusal : paged.refusals()) {
        writer.AddRefusal(refusal);
    }
    catalog::Header h = paged.header();
    h.made = static_cast<std::int64_t>(std::time(nullptr));
    h.label = volume.label;
    h.build = kBuild;
    return writer.Finish(h, sink, why);
}

// What the walk recorded, the last of it handed to the writer, written.
bool WriteWalked(Recording& r, const RecordedVolume& volume, const catalog::Writer::Sink& sink,
                 std::string& why) {
    r.stats->Finish();
    PassLookedFolders(r);
    PutAsideCurrentFile(r);
    if (r.lost) {
        why = "what was recorded of an archive could not be read back";
        return false;
    }
    return r.writer.Finish(HeaderOf(volume), sink, why);
}

// A new file beside `file`, written whole (by `write`, through the sink it is given) and
// flushed to the disk once, then renamed over it: the old catalog stays as it was until the
// new one is complete.
using Producer = std::function<bool(const catalog::Writer::Sink& sink, std::string& why)>;
bool WriteAtomically(const std::string& file, const Producer& write, std::string& why) {
    std::string temporary = file + ".new-XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    const catalog::Writer::Sink sink = [fd](std::string_view bytes) { return WriteAll(fd, bytes); };
    why.clear();
    bool written = write(sink, why);
    if (written && fsync(fd) != 0) {
        why = std::strerror(errno);
        written = false;
    }
    if (close(fd) != 0 && written) {
        why = std::strerror(errno);
        written = false;
    }
    if (!written) {
        unlink(temporary.c_str());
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

// What a folder's identity is to be trusted by: the listing was of a host folder that had
// settled before it was read (its stamps older than the granularity), on no pseudo file
// system, and gave every entry a DOS name. All 0 (never trusted) otherwise.
catalog::Identity FolderIdentityOf(const Listing& listing, int folderFd) {
    const FolderStamp& stamp = listing.stamp;
    if (folderFd < 0 || !listing.settled || listing.pseudo || listing.unnamed != 0 ||
        stamp.inode == 0) {
        return {};
    }
    catalog::Identity id;
    id.device = static_cast<std::uint64_t>(stamp.device);
    id.inode = static_cast<std::uint64_t>(stamp.inode);
    id.modifiedNs = Nanos(stamp.modified);
    id.changedNs = Nanos(stamp.changed);
    id.readAt = static_cast<std::uint64_t>(std::time(nullptr));
    return id;
}

// The listing of an unchanged folder made of its recorded entries.
void ListingOfRecorded(const catalog::Folder& was, Listing& listing) {
    listing.entries.reserve(was.entries.size());
    for (const catalog::Entry& recorded : was.entries) {
        const std::string_view host = recorded.HostName();
        const auto offset = static_cast<std::uint32_t>(listing.hostNames.size());
        listing.hostNames.append(host);
        listing.hostNames.push_back('\0');
        ListedEntry& e = listing.entries.emplace_back();
        e.dos.length = static_cast<std::uint8_t>(recorded.dos.size());
        std::memcpy(e.dos.text.data(), recorded.dos.data(), recorded.dos.size());
        e.attrib = recorded.attrib;
        e.hostOffset = offset;
        e.hostLength = static_cast<std::uint32_t>(host.size());
    }
    listing.byHost.resize(listing.entries.size());
    for (std::uint32_t i = 0; i < listing.byHost.size(); ++i) {
        listing.byHost[i] = i;
    }
    std::sort(listing.byHost.begin(), listing.byHost.end(), [&](std::uint32_t a, std::uint32_t b) {
        return listing.HostName(listing.entries[a]) < listing.HostName(listing.entries[b]);
    });
}

// A stream's file served from the previous catalog's recorded bytes.
class RecordedFile final : public DriveFile {
  public:
    RecordedFile(catalog::File file, DosStamp stamp) : file_(std::move(file)), stamp_(stamp) {}
    std::uint64_t Size() const override { return file_.identity.size; }
    DosStamp Stamp() const override { return stamp_; }
    std::int64_t ReadAt(std::uint64_t offset, void* into, std::size_t n) override {
        return catalog::ReadRecorded(&file_, file_.identity.size, offset, into, n);
    }

  private:
    catalog::File file_;
    DosStamp stamp_;
};

// The previous catalog's folders and files by path, for a walk that takes from it what is
// unchanged.
void KnowPrevious(Recording& r) {
    Recording::PreviousFile& p = r.previousFile;
    if (p.known || p.fd < 0) {
        return;
    }
    p.known = true;
    for (std::size_t i = 0; i < p.paged.files().size(); ++i) {
        r.known.emplace(p.paged.files()[i].path, i);
    }
    for (std::size_t i = 0; i < p.paged.folders().size(); ++i) {
        r.knownFolders.emplace(p.paged.folders()[i].path, i);
    }
}

// The previous catalog's bytes copied a piece at a time with the time of now, the index's
// check and the check at the end made anew (the index's covers the header, `made` with it).
bool CopyRestamped(Recording::PreviousFile& p, const catalog::Writer::Sink& sink,
                   std::string& why) {
    constexpr std::size_t kMadeAt = 8 + 2 * sizeof(std::uint32_t);
    constexpr std::uint64_t kChecksBytes = 16; // the index's check and the whole's
    constexpr std::uint64_t kIndexAtBytes = 8;
    constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
    if (p.size < kMadeAt + sizeof(std::int64_t) + kIndexAtBytes + kChecksBytes) {
        why = "the catalog made before is too short";
        return false;
    }
    const std::uint64_t body = p.size - kChecksBytes; // up to and including indexAt
    std::string indexAtBytes;
    if (!ReadExactlyAt(p.fd, body - kIndexAtBytes, kIndexAtBytes, indexAtBytes)) {
        why = "the catalog made before cannot be read";
        return false;
    }
    std::uint64_t indexAt = 0;
    for (std::size_t i = 0; i < kIndexAtBytes; ++i) {
        indexAt |= std::uint64_t{static_cast<unsigned char>(indexAtBytes[i])} << (8 * i);
    }
    std::string index;
    if (indexAt >= body ||
        !ReadExactlyAt(p.fd, indexAt, static_cast<std::size_t>(body - indexAt), index)) {
        why = "the catalog made before does not say where its index is";
        return false;
    }
    catalog::Checker checker;
    std::string header;
    std::string piece(kPieceBytes, '\0');
    for (std::uint64_t at = 0; at < body;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kPieceBytes, body - at));
        const ssize_t got = pread(p.fd, piece.data(), n, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            why = got < 0 ? std::strerror(errno) : "the catalog made before ended early";
            return false;
        }
        const std::string_view bytes(piece.data(), static_cast<std::size_t>(got));
        if (at == 0) {
            auto made = static_cast<std::uint64_t>(std::time(nullptr));
            for (std::size_t i = 0; i < sizeof(made) && kMadeAt + i < bytes.size(); ++i) {
                piece[kMadeAt + i] = static_cast<char>(made >> (8 * i));
            }
            header = std::string(bytes.substr(0, catalog::bytes::HeaderBytes(bytes)));
            if (header.empty()) {
                why = "the catalog made before has no header that reads";
                return false;
            }
        }
        checker.Add(bytes);
        if (!sink(bytes)) {
            why = std::strerror(errno);
            return false;
        }
        at += bytes.size();
    }
    std::string checks;
    const auto put = [&checks](std::uint64_t value) {
        for (std::size_t i = 0; i < sizeof(value); ++i) {
            checks.push_back(static_cast<char>(value >> (8 * i)));
        }
    };
    put(catalog::bytes::IndexCheck(header, index));
    checker.Add(checks);
    put(checker.Done());
    if (!sink(checks)) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

// ---- A volume unchanged as a whole --------------------------------------------------------
// Every folder of the previous catalog as recorded (trusted as ReuseUnchangedFolder trusts
// one), every entry of each of the kind, stamp and size recorded, and every archive as
// ReuseUnchangedFile would serve it: then a walk would record what the catalog holds, and the
// catalog is written again as it is, with no walk. Looked at on a few threads at once.

constexpr unsigned kMostCheckers = 16;
// Folders deeper than this are left to the walk, which tells of paths that grow too long.
constexpr std::size_t kMostCheckedFolderPath = 160;

// The host name of the entry `dos` of a recorded folder, or nullptr.
const catalog::Entry* EntryNamed(const catalog::Folder& folder, std::string_view dos) {
    const auto it = std::lower_bound(
        folder.entries.begin(), folder.entries.end(), dos,
        [](const catalog::Entry& e, std::string_view name) { return e.dos < name; });
    return it != folder.entries.end() && it->dos == dos ? &*it : nullptr;
}

// Splits "\DIR\SUB" into "\DIR" and "SUB".
void SplitLast(std::string_view path, std::string_view& parent, std::string_view& name) {
    const std::size_t cut = path.rfind('\\');
    parent = cut == std::string_view::npos ? std::string_view() : path.substr(0, cut);
    name = cut == std::string_view::npos ? path : path.substr(cut + 1);
}

bool FolderAsRecorded(int rootFd, const std::string& host, const catalog::Folder& was) {
    const int fd = openat(rootFd, host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    bool same = fstat(fd, &st) == 0;
    if (same) {
        catalog::Identity now;
        now.device = static_cast<std::uint64_t>(st.st_dev);
        now.inode = static_cast<std::uint64_t>(st.st_ino);
        now.modifiedNs = Nanos(st.st_mtim);
        now.changedNs = Nanos(st.st_ctim);
        same = Unchanged(was.identity, now);
    }
    const dev_t device = st.st_dev;
    for (std::size_t i = 0; same && i < was.entries.size(); ++i) {
        const catalog::Entry& e = was.entries[i];
        const char* name = e.host.empty() ? e.dos.c_str() : e.host.c_str();
        same = fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode) &&
               st.st_dev == device && KindOfMode(st.st_mode) == (e.attrib & kKindBits);
        if (same) {
            const DosStamp stamp = CachedDosStamp(st.st_mtim.tv_sec);
            const std::uint64_t size =
                (e.attrib & _A_SUBDIR) != 0 ? 0 : static_cast<std::uint64_t>(st.st_size);
            same = stamp.date == e.date && stamp.time == e.time && size == e.size;
        }
    }
    close(fd);
    return same;
}

bool FileAsRecorded(int rootFd, const std::string& host, const catalog::Identity& was) {
    struct stat st {};
    return fstatat(rootFd, host.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
           Unchanged(was, IdentityOf(st));
}

// The workers that look at folders and files against their records, handed one at a time
// (a folder's record, or a file's identity, with its host path below the root).
class VolumeChecks {
  public:
    struct Job {
        std::string host;
        catalog::Folder folder;     // a folder's record, or
        catalog::Identity identity; // a file's identity
        bool isFile = false;
    };

    explicit VolumeChecks(int rootFd) : rootFd_(rootFd) {
        const unsigned processors = std::max(1U, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < std::min(kMostCheckers, processors); ++i) {
            try {
                threads_.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                break; // the threads started do the work; with none, the caller does
            }
        }
    }
    VolumeChecks(const VolumeChecks&) = delete;
    VolumeChecks& operator=(const VolumeChecks&) = delete;
    ~VolumeChecks() { Finish(); }

    void Add(Job job) {
        if (threads_.empty()) {
            Check(job);
            return;
        }
        batchEntries_ += job.folder.entries.size() + 1;
        batch_.push_back(std::move(job));
        if (batchEntries_ >= kBatchEntries) {
            PassBatch();
        }
    }
    // Waits until every job has been looked at.
    void Finish() {
        if (!batch_.empty()) {
            PassBatch();
        }
        {
            const std::lock_guard lock(mutex_);
            ending_ = true;
        }
        ready_.notify_all();
        for (std::thread& t : threads_) {
            t.join();
        }
        threads_.clear();
    }
    bool Changed() const { return changed_.load(); }

  private:
    // NOTE: jobs go to the workers in batches of some thousand entries: a wake-up per folder
    // would cost the producing thread more than reading the records.
    static constexpr std::size_t kBatchEntries = 2048;
    static constexpr std::size_t kMostQueued = 8; // batches

    void PassBatch() {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return jobs_.size() < kMostQueued || Changed(); });
        jobs_.push_back(std::move(batch_));
        lock.unlock();
        ready_.notify_one();
        batch_.clear();
        batchEntries_ = 0;
    }

    void Check(const Job& job) {
        if (Changed()) {
            return;
        }
        const bool same = job.isFile ? FileAsRecorded(rootFd_, job.host, job.identity)
                                     : FolderAsRecorded(rootFd_, job.host, job.folder);
        if (!same) {
            changed_.store(true);
        }
    }

    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ready_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
            if (jobs_.empty()) {
                return; // ending, and nothing left
            }
            const std::vector<Job> batch = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            room_.notify_one();
            for (const Job& job : batch) {
                Check(job);
            }
            lock.lock();
        }
    }

    int rootFd_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::deque<std::vector<Job>> jobs_;
    std::vector<Job> batch_; // being filled
    std::size_t batchEntries_ = 0;
    bool ending_ = false;
    std::atomic<bool> changed_{false};
    std::vector<std::thread> threads_;
};

// Where each file of the previous catalog lies: by its folder's path, its name and number.
using FilesByFolder =
    std::map<std::string_view, std::vector<std::pair<std::string_view, std::size_t>>>;

FilesByFolder FilesByFolderOf(const catalog::PagedCatalog& paged) {
    FilesByFolder files;
    for (std::size_t i = 0; i < paged.files().size(); ++i) {
        std::string_view parent;
        std::string_view name;
        SplitLast(paged.files()[i].path, parent, name);
        files[parent].emplace_back(name, i);
    }
    return files;
}

// The previous catalog read a folder's record at a time, in walk order (each folder's host
// path known from its parent's record before it), each record handed to the checks with
// its files' identities; false as soon as a folder or file cannot be placed, cannot be
// trusted, or is changed.
bool VolumeAsRecorded(catalog::PagedCatalog& paged, const std::string& root) {
    const auto& places = paged.folders();
    if (!paged.refusals().empty() || places.empty() || !places.front().path.empty()) {
        return false;
    }
    const int rootFd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        return false;
    }
    const FilesByFolder filesByFolder = FilesByFolderOf(paged);
    std::map<std::string, std::string, std::less<>> hostOf{{"", "."}}; // folders to come
    std::size_t filesPlaced = 0;
    bool placed = true;
    VolumeChecks checks(rootFd);
    std::string why;
    for (std::size_t i = 0; i < places.size() && placed && !checks.Changed(); ++i) {
        VolumeChecks::Job job;
        catalog::Folder& folder = job.folder;
        const auto host = hostOf.find(places[i].path);
        placed = host != hostOf.end() && !places[i].damaged &&
                 places[i].path.size() <= kMostCheckedFolderPath &&
                 paged.ReadFolder(i, folder, why) && folder.identity.inode != 0;
        if (!placed) {
            break;
        }
        job.host = std::move(host->second);
        hostOf.erase(host);
        for (const catalog::Entry& e : folder.entries) {
            if ((e.attrib & _A_SUBDIR) != 0) {
                hostOf.emplace(folder.path + "\\" + e.dos,
                               job.host + "/" + std::string(e.HostName()));
            }
        }
        if (const auto files = filesByFolder.find(folder.path); files != filesByFolder.end()) {
            for (const auto& [name, n] : files->second) {
                const catalog::Entry* e = EntryNamed(folder, name);
                catalog::File file;
                placed = placed && e != nullptr && paged.ReadFile(n, file, why);
                if (placed) {
                    checks.Add(
                        {job.host + "/" + std::string(e->HostName()), {}, file.identity, true});
                    ++filesPlaced;
                }
            }
        }
        checks.Add(std::move(job));
    }
    checks.Finish();
    close(rootFd);
    return placed && filesPlaced == paged.files().size() && !checks.Changed();
}

} // namespace

std::unique_ptr<DriveFile> ReuseUnchangedFile(const Resolved& file, int& recorded) {
    Recording* r = TheRecording().get();
    if (r == nullptr || !OnRecordedDrive(*r, file.canonical) || file.parentFd < 0) {
        return nullptr;
    }
    KnowPrevious(*r);
    const auto known = r->known.find(BelowDrive(file.canonical));
    struct stat st {};
    const std::string name = file.host.substr(file.host.rfind('/') + 1);
    catalog::File was;
    std::string why;
    if (known == r->known.end() ||
        fstatat(file.parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode) || !r->previousFile.paged.ReadFile(known->second, was, why) ||
        !Unchanged(was.identity, IdentityOf(st))) {
        return nullptr;
    }
    recorded = RecordFileOpened(file.canonical);
    r->identities[static_cast<std::size_t>(recorded)] = was.identity;
    ++r->counts.archivesReused;
    return std::make_unique<RecordedFile>(std::move(was), ToDosStamp(st.st_mtim.tv_sec));
}

// NOTE: what is trusted of an unchanged folder: that its names are as recorded while its
// device, inode, last write and change time are (adding, removing or renaming an entry moves
// the folder's change time, which no one can set back), and those stamps were older than the
// granularity when it was listed, and it held no link and no mount point then. Not trusted:
// what is inside its files (a file rewritten in place leaves the folder as it was), so each
// entry is looked at again for its kind, stamp and size, and its archives are read again
// unless they are unchanged themselves.
ListingPtr ReuseUnchangedFolder(std::string_view canonical, const std::string& host,
                                const HostStat& st) {
    Recording* r = TheRecording().get();
    if (r == nullptr || !OnRecordedDrive(*r, canonical)) {
        return nullptr;
    }
    KnowPrevious(*r);
    const auto known = r->knownFolders.find(BelowDrive(canonical));
    catalog::Folder was;
    std::string why;
    if (known == r->knownFolders.end() ||
        !r->previousFile.paged.ReadFolder(known->second, was, why)) {
        return nullptr;
    }
    catalog::Identity now;
    now.device = static_cast<std::uint64_t>(st.st.st_dev);
    now.inode = static_cast<std::uint64_t>(st.st.st_ino);
    now.modifiedNs = Nanos(st.st.st_mtim);
    now.changedNs = Nanos(st.st.st_ctim);
    if (was.damaged || !Unchanged(was.identity, now)) {
        return nullptr;
    }
    auto listing = std::make_shared<Listing>();
    ListingOfRecorded(was, *listing);
    listing->folder = host;
    listing->stamp = {st.st.st_dev, st.st.st_ino, st.mount, st.st.st_mtim, st.st.st_ctim};
    listing->settled = true; // its stamps were older than the granularity when first listed
    r->reused[listing.get()] = {listing, std::move(was)};
    ++r->counts.foldersReused;
    return listing;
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
    const std::string_view path = BelowDrive(canonical);
    if (!r->listed.emplace(path).second) {
        return; // listed again (Get Info, a second pattern): the first listing holds
    }
    Recording::Listed& listed = r->folders.emplace_back();
    catalog::Folder& folder = listed.folder;
    folder.path = std::string(path);
    folder.damaged = state == ListingState::Damaged;
    folder.identity = FolderIdentityOf(listing, folderFd);
    Check check = Check::None;
    if (const auto reused = r->reused.find(&listing); reused != r->reused.end()) {
        if (reused->second.listing.lock().get() == &listing) {
            folder.entries = std::move(reused->second.was.entries);
            check = Check::AsRecorded;
        }
        r->reused.erase(reused);
    }
    if (check == Check::None) {
        ++r->counts.foldersListed;
        folder.entries.reserve(listing.entries.size());
        for (std::size_t i = 0; i < listing.entries.size(); ++i) {
            folder.entries.push_back(EntryOf(listing, i));
        }
    }
    if (folderFd >= 0 && listing.details.empty()) {
        r->stats->Queue(folderFd, listing.stamp.device, folder, check, listed.looked);
    } else {
        listed.looked.store(true, std::memory_order_release);
    }
    PassLookedFolders(*r);
}

void RecordRefusal(Refused what, std::string_view canonical, int error) {
    Recording* r = TheRecording().get();
    if (r == nullptr || !OnRecordedDrive(*r, canonical) || error <= 0) {
        return;
    }
    const auto kind =
        what == Refused::File ? catalog::RefusalKind::File : catalog::RefusalKind::Folder;
    r->writer.AddRefusal(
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
        PutAsideCurrentFile(*r); // before this one, so that the writer takes them in order
        r->files.push_back({slot->first, {}, false});
        r->identities.emplace_back();
        r->compared.emplace_back();
        r->current = slot->second;
    } else {
        HoldFile(*r, slot->second);
    }
    r->reading = static_cast<int>(slot->second);
    r->compared[slot->second] = {}; // what a read of it compares is told anew
    return r->reading;
}

void RecordRead(int file, std::uint64_t offset, const void* bytes, std::size_t n) {
    Recording* r = TheRecording().get();
    if (r == nullptr || file < 0 || static_cast<std::size_t>(file) >= r->files.size() || n == 0) {
        return;
    }
    HoldFile(*r, static_cast<std::size_t>(file));
    AddRange(r->files[static_cast<std::size_t>(file)].ranges, offset,
             static_cast<const char*>(bytes), n);
}

} // namespace detail

void RecordMemberCompared(std::string_view splitName, std::uint16_t replaced) {
    detail::Recording* r = detail::TheRecording().get();
    if (r == nullptr || r->reading < 0 || splitName.size() != catalog::kSplitNameBytes) {
        return;
    }
    catalog::Member& m = r->compared[static_cast<std::size_t>(r->reading)].members.emplace_back();
    std::copy(splitName.begin(), splitName.end(), m.name.begin());
    m.replaced = replaced;
}

void RecordArchiveRead(bool onlyMembers) {
    detail::Recording* r = detail::TheRecording().get();
    if (r == nullptr || r->reading < 0) {
        return;
    }
    r->compared[static_cast<std::size_t>(r->reading)].read =
        onlyMembers ? catalog::ArchiveRead::OnlyMembers : catalog::ArchiveRead::Other;
    r->reading = -1;
}

bool BeginRecording(char letter, const std::string& previous) {
    auto recording = std::make_unique<detail::Recording>();
    recording->letter = detail::UpperAscii(letter);
    detail::Recording::PreviousFile& p = recording->previousFile;
    struct stat st {};
    if (!previous.empty()) {
        p.path = previous;
        p.fd = open(previous.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    }
    std::string why;
    const int fd = p.fd;
    const bool serves =
        fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        p.paged.Open([fd](std::uint64_t offset, std::size_t n,
                          std::string& into) { return detail::ReadExactlyAt(fd, offset, n, into); },
                     static_cast<std::uint64_t>(st.st_size), why);
    if (serves) {
        p.size = static_cast<std::uint64_t>(st.st_size);
    } else if (p.fd >= 0) {
        close(p.fd);
        p.fd = -1;
    }
    detail::TheRecording() = std::move(recording);
    return serves;
}

bool TakePreviousIfUnchanged(const std::string& source, UnchangedVolume& volume) {
    detail::Recording* r = detail::TheRecording().get();
    if (r == nullptr || r->previousFile.fd < 0) {
        return false;
    }
    catalog::PagedCatalog& paged = r->previousFile.paged;
    const bool unchanged = paged.header().source == source &&
                           paged.header().sourceKind == catalog::SourceKind::Folder &&
                           detail::VolumeAsRecorded(paged, source);
    paged.ForgetBlocks();
    if (!unchanged) {
        return false;
    }
    r->previousAsIs = true;
    volume.entries = paged.header().entries;
    volume.members = paged.header().members;
    r->counts.archivesReused = static_cast<long>(paged.files().size());
    r->counts.foldersReused = static_cast<long>(paged.folders().size());
    return true;
}

bool RecordingNeedsFullWalk() {
    detail::Recording* r = detail::TheRecording().get();
    if (r == nullptr) {
        return false;
    }
    r->stats->Finish();
    return r->stats->Mismatched();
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
    // Written again as it is: the previous file's bytes with the time of now.
    detail::Recording::PreviousFile& previous = recording->previousFile;
    if (recording->previousAsIs && previous.paged.header().label == volume.label &&
        previous.paged.header().build == detail::kBuild) {
        return detail::WriteAtomically(
            file,
            [&previous](const catalog::Writer::Sink& sink, std::string& failed) {
                return detail::CopyRestamped(previous, sink, failed);
            },
            why);
    }
    detail::Recording& r = *recording;
    return detail::WriteAtomically(
        file,
        [&](const catalog::Writer::Sink& sink, std::string& failed) {
            return r.previousAsIs ? detail::WritePrevious(r, volume, sink, failed)
                                  : detail::WriteWalked(r, volume, sink, failed);
        },
        why);
}

} // namespace plat::dos
