// The read-ahead pool, the host's read-ahead calls and the disk check. See readahead_pool.h.
#include "platform/dos/readahead_pool.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <new>
#include <optional>
#include <strings.h>
#include <system_error>

namespace plat::dos::detail {
namespace {

constexpr unsigned kMostWorkers = 8;
constexpr unsigned kLeastParallelWorkers = 2;
constexpr std::size_t kParallelWindow = 64;
// Jobs waiting for each worker that would run before one more is woken: a sleep and a wake-up
// for every few folders listed.
constexpr std::size_t kParallelWakeBatch = 8;
constexpr int kOpticalScsiType = 5; // a SCSI device of type 5 is a CD or DVD drive
constexpr unsigned kScsiCdromMajor = 11;
constexpr std::string_view kParavirtualDiskDriver = "virtio_blk";
// How long the walk, waiting for a listing in progress, looks without sleeping: a few folders'
// listings on a warm cache, and less than a wake-up across processors costs on a virtual
// machine. Past it, the walk sleeps until the worker that lists the folder wakes it.
constexpr std::chrono::microseconds kWalkSpinTime{50};
// Looks at a taken lock before its taker sleeps until it is let go: the lock is held for
// microseconds, so a sleep is met only when its holder lost its processor.
constexpr int kLockSpins = 1024;
// Every descriptor the read-ahead holds (the root, the workers' and the folders kept open for
// the jobs inside them) comes out of one budget: the files the process may have open, less
// those open when the walk begins and those the walk may yet need, so that the walk's own
// opens never fail for the workers' sake. The walk may need a folder open on every level of
// the deepest path a DOS path names (a name of one character and its backslash a level), the
// file it reads, the folder a path is resolved in, and a few for the rest of the program.
constexpr int kWalkLevelsMost = static_cast<int>(kMaxListedPath / 2) + 1;
constexpr int kWalkDescriptors = kWalkLevelsMost + 16;
// A worker holds at most this many at once: a folder opened below the root one name at a time
// holds two, a file advised holds its folder, its name and itself.
constexpr int kDescriptorsPerWorker = 3;
constexpr int kRootDescriptors = 1;
// Folders kept open for the jobs inside them, at most; the jobs of any further folder open
// theirs from the root.
constexpr int kMostSharedFolders = 256;
// Folders the layer let go of that wait for a worker to close them, at most.
constexpr std::size_t kMostToClose = 16;
// A limit beyond this many open files is taken as this many.
constexpr rlim_t kMostOpenFilesCounted = 1u << 20;

enum class JobState : std::uint8_t { Waiting, Running, Done };

enum class AccessTime : std::uint8_t { Kept, Touched };

// Opens with O_NOATIME when the host allows it (only the owner may): the workers leave the
// access times as they were. *atime tells whether a read through it would touch the time.
int OpenNoAtime(const char* path, int flags, AccessTime* atime) {
    *atime = AccessTime::Kept;
    const int fd = open(path, flags | O_NOATIME);
    if (fd >= 0 || errno != EPERM) {
        return fd;
    }
    *atime = AccessTime::Touched;
    return open(path, flags);
}

std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The name of the driver behind a disk's device ("" when none is linked).
std::string DriverOf(const std::string& disk) {
    std::array<char, PATH_MAX> target{};
    const ssize_t length =
        readlink((disk + "/device/driver").c_str(), target.data(), target.size() - 1);
    if (length <= 0) {
        return {};
    }
    const std::string_view path(target.data(), static_cast<std::size_t>(length));
    return std::string(path.substr(path.rfind('/') + 1));
}

// A virtual machine's paravirtual disk cannot be told its medium by the machine behind it, so
// its queue says "rotating" whatever backs it: that says nothing.
bool CannotKnowItsMedium(const std::string& disk) {
    return DriverOf(disk) == kParavirtualDiskDriver;
}

void Advise(int fd, off_t from, off_t length) {
    if (length > 0) {
        posix_fadvise(fd, from, length, POSIX_FADV_WILLNEED);
    }
}

// True when the byte at this offset is in the page cache: a read of it that may not wait for
// the disk succeeds. NOTE: RWF_NOWAIT fails at once (EAGAIN) when the page is not cached, and
// on a host or file system without it (EOPNOTSUPP, EINVAL) the file is taken as not cached.
bool ByteCached(int fd, off_t at) {
    char byte = 0;
    iovec one{&byte, 1};
    return preadv2(fd, &one, 1, at, RWF_NOWAIT) == 1;
}

// The bytes the reader wants first, its head and (when asked) its tail, are cached: a warm
// cache needs no advice.
bool EndsCached(int fd, off_t size, bool tail) {
    if (size <= 0) {
        return true;
    }
    return ByteCached(fd, 0) && (!tail || ByteCached(fd, size - 1));
}

} // namespace

// ---- Setting and device ------------------------------------------------------------------

ReadAheadSetting ParseReadAheadSetting(const char* text) {
    if (text == nullptr) {
        return ReadAheadSetting::Auto;
    }
    const std::string_view value(text);
    auto is = [&](const char* word) { return strcasecmp(text, word) == 0; };
    if (is("off") || value == "0") {
        return ReadAheadSetting::Off;
    }
    if (is("one") || value == "1") {
        return ReadAheadSetting::OneFolder;
    }
    if (is("on")) {
        return ReadAheadSetting::Parallel;
    }
    return ReadAheadSetting::Auto;
}

DeviceKind KindOfDevice(dev_t device, std::string_view sysfsRoot) {
    const unsigned major = major(device);
    if (major == 0) {
        return DeviceKind::Unknown; // no block device
    }
    if (major == kScsiCdromMajor) {
        return DeviceKind::Optical;
    }
    std::string block(sysfsRoot);
    block += "/dev/block/" + std::to_string(major) + ":" + std::to_string(minor(device));
    if (!IsFolder(block)) {
        return DeviceKind::Unknown;
    }
    // A partition has no queue of its own: its disk is the folder above it.
    std::string disk = block;
    if (!IsFolder(disk + "/queue")) {
        disk += "/..";
    }
    const std::string type = ReadFirstLine(disk + "/device/type");
    if (!type.empty() && std::atoi(type.c_str()) == kOpticalScsiType) {
        return DeviceKind::Optical;
    }
    const std::string rotational = ReadFirstLine(disk + "/queue/rotational");
    if (rotational.empty() || (rotational == "1" && CannotKnowItsMedium(disk))) {
        return DeviceKind::Unknown;
    }
    return rotational == "1" ? DeviceKind::Rotating : DeviceKind::Solid;
}

ReadAheadMode ModeFor(ReadAheadSetting setting, DeviceKind device) {
    switch (setting) {
    case ReadAheadSetting::Off:
        return ReadAheadMode::Off;
    case ReadAheadSetting::OneFolder:
        return ReadAheadMode::OneFolder;
    case ReadAheadSetting::Parallel:
        return ReadAheadMode::Parallel;
    case ReadAheadSetting::Auto:
        break;
    }
    return device == DeviceKind::Rotating || device == DeviceKind::Optical
               ? ReadAheadMode::OneFolder
               : ReadAheadMode::Parallel;
}

ReadAheadLimits LimitsFor(ReadAheadMode mode, unsigned hardwareThreads) {
    ReadAheadLimits limits;
    if (mode == ReadAheadMode::Parallel) {
        limits.workers = std::clamp(hardwareThreads, kLeastParallelWorkers, kMostWorkers);
        limits.window = kParallelWindow;
        limits.wakeBatch = kParallelWakeBatch;
    } else {
        limits.workers = 1;
        limits.window = 1;
    }
    return limits;
}

// ---- The workers' reads ------------------------------------------------------------------

int OpenFolderBelow(int rootFd, std::string_view root, std::string_view folder) {
    if (!folder.starts_with(root)) {
        return -1;
    }
    folder.remove_prefix(root.size());
    if (!root.ends_with('/') && !folder.empty() && folder.front() != '/') {
        return -1; // another folder whose name begins as the root's does
    }
    int at = rootFd >= 0 ? fcntl(rootFd, F_DUPFD_CLOEXEC, 0) : -1;
    while (at >= 0 && !folder.empty()) {
        const std::size_t start = folder.find_first_not_of('/');
        if (start == std::string_view::npos) {
            break;
        }
        folder.remove_prefix(start);
        const std::size_t end = std::min(folder.find('/'), folder.size());
        const std::string name(folder.substr(0, end));
        const int next = name == "." || name == ".." ? -1 : OpenFolderIn(at, name.c_str());
        close(at);
        at = next;
        folder.remove_prefix(end);
    }
    return at;
}

FileAdvice AdviseFile(int rootFd, std::string_view root, const std::string& host, bool tail,
                      const ReadAheadLimits& limits) {
    const std::size_t slash = host.rfind('/');
    if (slash == std::string::npos) {
        return FileAdvice::Refused;
    }
    const HostFd folder(OpenFolderBelow(rootFd, root, std::string_view(host).substr(0, slash)));
    return folder.Valid() ? AdviseFileIn(folder.Get(), host.c_str() + slash + 1, tail, limits)
                          : FileAdvice::Refused;
}

FileAdvice AdviseFileIn(int folderFd, const char* name, bool tail, const ReadAheadLimits& limits) {
    // Only named (O_PATH opens nothing, not even a device or a FIFO), and no link followed.
    // A file of a pseudo file system (bound over an entry of the drive) is never opened: the
    // walk would refuse it.
    const HostFd named(openat(folderFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    HostStat namedStat;
    if (!named.Valid() || !StatOpen(named.Get(), namedStat) || !S_ISREG(namedStat.st.st_mode) ||
        IsPseudoMount(namedStat, named.Get(), nullptr)) {
        return FileAdvice::Refused;
    }
    const struct stat& st = namedStat.st;
    // Reopened through the descriptor that was looked at: that very file, whatever has been
    // put in its place meanwhile.
    std::array<char, 32> self{};
    std::snprintf(self.data(), self.size(), "/proc/self/fd/%d", named.Get());
    AccessTime atime = AccessTime::Kept;
    const HostFd fd(OpenNoAtime(self.data(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, &atime));
    if (!fd.Valid()) {
        return FileAdvice::Refused;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    // Only looked at when a read leaves its access time as it was.
    if (atime == AccessTime::Kept && EndsCached(fd.Get(), st.st_size, tail)) {
        return FileAdvice::Cached;
    }
    if (size <= limits.smallFile) {
        Advise(fd.Get(), 0, st.st_size);
    } else {
        Advise(fd.Get(), 0, static_cast<off_t>(limits.fileHead));
        if (tail) {
            const std::size_t length = std::min(limits.fileTail, size);
            Advise(fd.Get(), static_cast<off_t>(size - length), static_cast<off_t>(length));
        }
    }
    return FileAdvice::Advised;
}

std::array<char, kExtensionChars + 1> ExtensionOf(std::string_view dosPath) {
    std::array<char, kExtensionChars + 1> extension{};
    const std::size_t slash = dosPath.find_last_of('\\');
    if (slash != std::string_view::npos) {
        dosPath.remove_prefix(slash + 1);
    }
    const std::size_t dot = dosPath.find('.');
    if (dot != std::string_view::npos) {
        const std::string_view text = dosPath.substr(dot + 1, kExtensionChars);
        std::copy(text.begin(), text.end(), extension.begin());
    }
    return extension;
}

// ---- The pool ----------------------------------------------------------------------------

namespace {
constexpr std::uint32_t kRunning = 0;
constexpr std::uint32_t kDone = 1;
constexpr std::uint32_t kWalkWaits = 2;
} // namespace

struct ReadAhead::Entry {
    ReadAheadJob job;
    JobState state = JobState::Waiting;
    bool queued = true;    // still in the queue; else dropped, or being taken
    bool taken = false;    // the layer's thread waits for it
    ListingPtr listing;    // a done folder's listing; the worker's alone while it runs
    std::size_t bytes = 0; // what the listing holds, counted in heldBytes_ while queued
    // The state for a look without the lock: kRunning, kDone, or kWalkWaits (the layer's thread
    // sleeps until its worker ends it).
    std::atomic<std::uint32_t> done{kRunning};
    unsigned kindsVersion = 0; // of the kinds its jobs were made with
    // The folder the worker listed, open, handed over with the listing (none when too many
    // descriptors are kept already).
    std::shared_ptr<const HostFd> folder;
};

namespace {

const char* LastName(const std::string& host) {
    return host.c_str() + host.rfind('/') + 1;
}

void CpuPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
              std::atomic<std::uint32_t>::is_always_lock_free);

// Sleeps while the word holds `expected` (or not at all when it no longer does); a wake-up
// without cause may end it early, so callers look again.
void FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected,
            nullptr, nullptr, 0);
}

void FutexWakeOne(std::atomic<std::uint32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr,
            nullptr, 0);
}

std::size_t BytesOf(const Listing& listing) {
    return sizeof(Listing) + listing.hostNames.capacity() +
           listing.entries.capacity() * sizeof(ListedEntry) +
           listing.byHost.capacity() * sizeof(std::uint32_t);
}

} // namespace

void WaitingLock::lock() noexcept {
    for (int look = 0; look < kLockSpins; ++look) {
        std::uint32_t free = kFree;
        if (state_.load(std::memory_order_relaxed) == kFree &&
            state_.compare_exchange_weak(free, kTaken, std::memory_order_acquire)) {
            return;
        }
        CpuPause();
    }
    // Marked as waited for, so that the unlock that lets it go wakes a sleeper.
    while (state_.exchange(kTakenWaited, std::memory_order_acquire) != kFree) {
        FutexWait(state_, kTakenWaited);
    }
}

bool WaitingLock::try_lock() noexcept {
    std::uint32_t free = kFree;
    return state_.compare_exchange_strong(free, kTaken, std::memory_order_acquire);
}

void WaitingLock::unlock() noexcept {
    if (state_.exchange(kFree, std::memory_order_release) == kTakenWaited) {
        FutexWakeOne(state_);
    }
}

namespace {

// The descriptors this process has open now; -1 when the host does not say.
int OpenDescriptors() {
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) {
        return -1;
    }
    int count = 0;
    while (const dirent* entry = readdir(folder)) {
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    closedir(folder);
    return count - 1; // the folder's own
}

// What the read-ahead may hold of the files the process may have open.
int ReadAheadDescriptors() {
    rlimit files{};
    const int open = OpenDescriptors();
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || open < 0) {
        return 0;
    }
    const int most = static_cast<int>(std::min(files.rlim_cur, kMostOpenFilesCounted));
    return std::max(0, most - open - kWalkDescriptors);
}

} // namespace

ReadAhead::ReadAhead(const ReadAheadLimits& limits) : limits_(limits) {}

// A fast listing raises the score by one, a slow one takes several off: a few folders that a
// busy machine delayed do not hold the workers on a warm cache, and on a cold one the score
// stays low.
void ReadAhead::NoteListingTime(std::chrono::steady_clock::duration took) {
    constexpr int kSlowPenalty = 8;
    if (took < limits_.fastListing) {
        fastScore_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    int score = fastScore_.load(std::memory_order_relaxed);
    while (!fastScore_.compare_exchange_weak(score, std::max(0, score - kSlowPenalty),
                                             std::memory_order_relaxed)) {
    }
}

ReadAhead::~ReadAhead() {
    Stop();
}

// Takes an entry out of the queue's accounts: a done listing is let go, a running one is let
// go by its worker. What it holds goes once the lock is let go (LetGoLater).
void ReadAhead::Release(EntryPtr& entry) {
    entry->queued = false;
    if (entry->state == JobState::Done && entry->listing) {
        heldBytes_ -= entry->bytes;
        entry->bytes = 0;
    }
    LetGoLater(std::move(entry));
}

// NOTE: letting go of an entry may close descriptors (its folder's, its job's) and free a
// listing: that is done after the lock is let go, so that no other thread waits for it.
void ReadAhead::LetGoLater(EntryPtr entry) noexcept {
    try {
        letGo_.push_back(entry);
    } catch (const std::bad_alloc&) {
        entry->listing.reset(); // no room in the list: here and now
        entry->folder.reset();
    }
}

void ReadAhead::TrimQueue() {
    while (queue_.size() > limits_.queued) {
        Release(queue_.back());
        queue_.pop_back();
    }
}

void ReadAhead::Insert(std::size_t at, std::vector<ReadAheadJob> jobs) {
    std::vector<EntryPtr> entries;
    entries.reserve(jobs.size());
    for (ReadAheadJob& job : jobs) {
        auto entry = std::make_shared<Entry>();
        entry->job = std::move(job);
        entries.push_back(std::move(entry));
    }
    queue_.insert(queue_.begin() + static_cast<std::ptrdiff_t>(at), entries.begin(), entries.end());
    TrimQueue();
}

// Queues the jobs, or none of them when there is no memory for them (the queue is as it was).
bool ReadAhead::TryInsert(std::size_t at, std::vector<ReadAheadJob> jobs) noexcept {
    try {
        Insert(at, std::move(jobs));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void ReadAhead::QueueChildren(int depth, std::vector<ReadAheadJob> jobs) {
    Worker* wake = nullptr;
    std::vector<EntryPtr> gone;
    {
        std::lock_guard lock(mutex_);
        std::size_t deeper = 0;
        while (deeper < queue_.size() && queue_[deeper]->job.depth >= depth) {
            ++deeper; // a worker's jobs for the same folder, and for folders below it
        }
        DropAheadOf(deeper);
        QueueAtFront(std::move(jobs));
        wake = WorkerToWake(WakeFor::Batch);
        gone.swap(letGo_);
    }
    Wake(wake);
}

// A listing the layer let go, for a worker to list into: a few, one for each worker at most.
void ReadAhead::KeepSpare(std::shared_ptr<Listing>* spare) noexcept {
    if (spare == nullptr || !*spare || spares_.size() >= workers_.size()) {
        return;
    }
    try {
        spares_.push_back(std::move(*spare));
    } catch (const std::bad_alloc&) {
        // No room: the layer keeps it.
    }
}

// With the lock held. Only while a worker runs: it closes them at the end of its job.
void ReadAhead::CloseAfterJob(std::vector<std::shared_ptr<const HostFd>>* toClose) noexcept {
    if (toClose == nullptr || toClose->empty() || idle_.size() >= workers_.size() ||
        toClose_.size() + toClose->size() > kMostToClose) {
        return;
    }
    try {
        toClose_.insert(toClose_.end(), std::make_move_iterator(toClose->begin()),
                        std::make_move_iterator(toClose->end()));
        toClose->clear();
    } catch (const std::bad_alloc&) {
        // No room: the layer closes them.
    }
}

// The jobs a worker could start now, as NextStartable would find them one after another; the
// count stops at `enough` (the look stops there: the caller needs to know no more).
ReadAhead::Startable ReadAhead::StartableNow(std::size_t enough) const {
    const std::size_t end = std::min(queue_.size(), limits_.window);
    Startable startable{0, end};
    for (std::size_t i = 0; i < end && startable.count < enough; ++i) {
        const Entry& entry = *queue_[i];
        if (entry.state != JobState::Waiting) {
            continue;
        }
        if (entry.job.kind == ReadAheadJob::Kind::Folder && heldBytes_ >= limits_.heldBytes) {
            break;
        }
        startable.first = std::min(startable.first, i);
        ++startable.count;
    }
    return startable;
}

// With the lock held, whenever work may have become startable: the idle worker to wake, marked
// woken, when a batch of jobs waits for each worker that would then run; else nullptr. The
// caller wakes it once the lock is let go.
ReadAhead::Worker* ReadAhead::WorkerToWake(WakeFor reason) {
    if (idle_.empty() || stop_.load(std::memory_order_relaxed)) {
        return nullptr;
    }
    const std::size_t running = workers_.size() - idle_.size();
    const std::size_t batch =
        reason == WakeFor::WalkCaughtUp ? 1 : std::max<std::size_t>(1, limits_.wakeBatch);
    // Fewer than a batch still wake one when none runs and the walk is about to come to them
    // (a small tree, or the last folders of a large one).
    const Startable startable = StartableNow(batch * (running + 1));
    if (startable.count < batch * (running + 1) && (running != 0 || startable.first >= batch)) {
        return nullptr;
    }
    Worker* worker = idle_.back(); // the latest to sleep: its caches are the warmest
    idle_.pop_back();
    worker->woken.store(1, std::memory_order_release);
    return worker;
}

void ReadAhead::Wake(Worker* worker) {
    if (worker != nullptr) {
        FutexWakeOne(worker->woken);
    }
}

// With the lock held; it is held again when this returns. The worker sleeps until another
// thread picks it to wake (or the pool stops).
void ReadAhead::WaitForWork(Worker& self, std::unique_lock<WaitingLock>& lock) {
    self.woken.store(0, std::memory_order_relaxed);
    idle_.push_back(&self); // never grows: room for every worker is made as it starts
    lock.unlock();
    while (self.woken.load(std::memory_order_acquire) == 0) {
        FutexWait(self.woken, 0);
    }
    lock.lock();
}

// The layer's thread waits for a listing in progress: a short spin, then a sleep that the
// worker ends when it is done.
void ReadAhead::WaitUntilDone(Entry& entry) {
    const auto spinUntil = std::chrono::steady_clock::now() + kWalkSpinTime;
    while (entry.done.load(std::memory_order_acquire) != kDone &&
           std::chrono::steady_clock::now() < spinUntil) {
        CpuPause();
    }
    std::uint32_t running = kRunning;
    if (!entry.done.compare_exchange_strong(running, kWalkWaits, std::memory_order_acquire)) {
        return; // done
    }
    while (entry.done.load(std::memory_order_acquire) != kDone) {
        FutexWait(entry.done, kWalkWaits);
    }
}

std::size_t ReadAhead::IndexOf(ReadAheadJob::Kind kind, const std::string& host) const {
    for (std::size_t i = 0; i < queue_.size(); ++i) {
        if (queue_[i]->job.kind == kind && queue_[i]->job.host == host) {
            return i;
        }
    }
    return queue_.size();
}

std::size_t ReadAhead::IndexOf(const Entry* entry) const {
    for (std::size_t i = 0; i < queue_.size(); ++i) {
        if (queue_[i].get() == entry) {
            return i;
        }
    }
    return queue_.size();
}

void ReadAhead::DropAheadOf(std::size_t index) {
    for (std::size_t i = 0; i < index; ++i) {
        Release(queue_[i]);
    }
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(index));
}

void ReadAhead::QueueFront(std::vector<ReadAheadJob> jobs) {
    Worker* wake = nullptr;
    std::vector<EntryPtr> gone;
    {
        std::lock_guard lock(mutex_);
        QueueAtFront(std::move(jobs));
        wake = WorkerToWake(WakeFor::Batch);
        gone.swap(letGo_);
    }
    Wake(wake);
}

// With the lock held. Nothing is queued while no worker can be had: the walk lists alone.
void ReadAhead::QueueAtFront(std::vector<ReadAheadJob> jobs) {
    if (jobs.empty()) {
        return;
    }
    EnsureWorkers();
    if (workers_.empty()) {
        return;
    }
    TryInsert(0, std::move(jobs));
}

ListingPtr ReadAhead::TakeFolder(const std::string& host, bool* kindsCurrent,
                                 std::shared_ptr<const HostFd>* folder,
                                 std::shared_ptr<Listing>* spare,
                                 std::vector<std::shared_ptr<const HostFd>>* toClose) {
    std::vector<EntryPtr> gone;
    std::unique_lock lock(mutex_);
    KeepSpare(spare);
    CloseAfterJob(toClose);
    const std::size_t index = IndexOf(ReadAheadJob::Kind::Folder, host);
    if (index == queue_.size()) {
        return nullptr;
    }
    DropAheadOf(index);
    const EntryPtr entry = queue_.front();
    queue_.pop_front();
    entry->queued = false;
    entry->taken = true;
    if (kindsCurrent != nullptr) {
        *kindsCurrent = entry->state != JobState::Waiting && entry->kindsVersion == kindsVersion_;
    }
    if (entry->state == JobState::Done && entry->listing) {
        heldBytes_ -= entry->bytes;
    }
    const JobState state = entry->state;
    // The window moved on; a listing not done yet says the workers fell behind the walk.
    Worker* wake = WorkerToWake(state == JobState::Done ? WakeFor::Batch : WakeFor::WalkCaughtUp);
    gone.swap(letGo_);
    lock.unlock();
    Wake(wake);
    if (state == JobState::Waiting) {
        return nullptr; // not started: the layer lists it itself
    }
    if (state == JobState::Running) {
        WaitUntilDone(*entry);
    }
    lock.lock();
    if (folder != nullptr && entry->listing) {
        *folder = std::move(entry->folder);
    }
    ListingPtr listing = std::move(entry->listing);
    const std::shared_ptr<const HostFd> unused = std::move(entry->folder);
    lock.unlock(); // what the entry holds goes without it
    return listing;
}

void ReadAhead::PassFile(const std::string& host) {
    Worker* wake = nullptr;
    std::vector<EntryPtr> gone;
    {
        std::lock_guard lock(mutex_);
        const std::size_t index = IndexOf(ReadAheadJob::Kind::File, host);
        if (index == queue_.size()) {
            return;
        }
        DropAheadOf(index + 1);
        wake = WorkerToWake(WakeFor::Batch);
        gone.swap(letGo_);
    }
    Wake(wake);
}

// The descriptors are counted here, once a walk: the workers, and the folders kept open, that
// the budget holds; with too few for one worker the pool stays idle and the walk lists alone.
void ReadAhead::SetRoot(std::string root) {
    Stop();
    std::lock_guard lock(mutex_);
    root_ = std::move(root);
    rootFd_.Reset();
    const int budget = ReadAheadDescriptors() - kRootDescriptors;
    const auto workers = static_cast<unsigned>(std::max(0, budget / kDescriptorsPerWorker));
    workersByDescriptors_ = std::min(limits_.workers, workers);
    workersAllowed_ = workersByDescriptors_;
    sharedFoldersAllowed_ = 0;
    if (workersByDescriptors_ == 0) {
        return;
    }
    sharedFoldersAllowed_ =
        std::min(kMostSharedFolders,
                 budget - static_cast<int>(workersByDescriptors_) * kDescriptorsPerWorker);
    rootFd_ = HostFd(OpenDriveRoot(root_));
}

void ReadAhead::SetOpenedKinds(const OpenedKinds& kinds) {
    std::lock_guard lock(mutex_);
    kinds_ = kinds;
    ++kindsVersion_;
}

void ReadAhead::Stop() {
    std::vector<std::shared_ptr<const HostFd>> closing; // closed once the workers are gone
    std::vector<std::unique_ptr<Worker>> ending;
    std::vector<Worker*> sleeping;
    {
        std::lock_guard lock(mutex_);
        stop_.store(true, std::memory_order_relaxed);
        DropAheadOf(queue_.size());
        letGo_.clear();
        spares_.clear();
        closing.swap(toClose_);
        kinds_.clear();
        ending.swap(workers_);
        sleeping.swap(idle_);
        for (Worker* worker : sleeping) {
            worker->woken.store(1, std::memory_order_release);
        }
    }
    for (Worker* worker : sleeping) {
        Wake(worker);
    }
    for (const std::unique_ptr<Worker>& worker : ending) {
        worker->thread.join();
    }
    std::lock_guard lock(mutex_);
    stop_.store(false, std::memory_order_relaxed);
    fastScore_.store(0, std::memory_order_relaxed);
    cachedFiles_.store(0, std::memory_order_relaxed);
    filesPassed_.store(0, std::memory_order_relaxed);
    workersAllowed_ = workersByDescriptors_; // the host may give them now
}

int ReadAhead::RunningWorkers() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(workers_.size());
}

std::size_t ReadAhead::Done() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(queue_.begin(), queue_.end(),
                      [](const EntryPtr& e) { return e->state == JobState::Done; }));
}

std::size_t ReadAhead::Queued() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

namespace {

// Every signal blocked on this thread while it lives; the mask it had is put back however the
// scope is left.
class AllSignalsBlocked {
  public:
    AllSignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &kept_);
    }
    ~AllSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &kept_, nullptr); }
    AllSignalsBlocked(const AllSignalsBlocked&) = delete;
    AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

  private:
    sigset_t kept_{};
};

} // namespace

// Workers start with every signal blocked (a thread inherits its maker's mask), so that a
// signal for the process (Ctrl+C, SIGTERM) always reaches the layer's own thread and its
// handlers, never a worker. A worker the host will not start (a limit on threads or on
// memory) is not started: the pool goes on with those it has, none at all being a walk alone,
// and tries no more until it is stopped.
void ReadAhead::EnsureWorkers() {
    if (workers_.size() >= workersAllowed_) {
        return;
    }
    const AllSignalsBlocked blocked;
    while (workers_.size() < workersAllowed_) {
        if (!StartWorker()) {
            workersAllowed_ = workers_.size();
        }
    }
}

// Room for the worker in both lists is made before its thread starts, so that neither a list
// nor an idle worker ever has to grow one.
bool ReadAhead::StartWorker() noexcept {
    try {
        workers_.reserve(workers_.size() + 1);
        idle_.reserve(workers_.size() + 1);
        auto worker = std::make_unique<Worker>();
        Worker& self = *worker;
        worker->thread = std::thread([this, &self] { WorkerLoop(self); });
        workers_.push_back(std::move(worker));
        return true;
    } catch (const std::system_error&) {
        return false; // no thread to be had
    } catch (const std::bad_alloc&) {
        return false; // no memory for its stack or its place in the list
    }
}

ReadAhead::EntryPtr ReadAhead::NextStartable() {
    const std::size_t end = std::min(queue_.size(), limits_.window);
    for (std::size_t i = 0; i < end; ++i) {
        const EntryPtr& entry = queue_[i];
        if (entry->state != JobState::Waiting) {
            continue;
        }
        if (entry->job.kind == ReadAheadJob::Kind::Folder && heldBytes_ >= limits_.heldBytes) {
            return nullptr; // the walk has not taken enough of what was listed
        }
        return entry;
    }
    return nullptr;
}

// A done folder's listing is kept for the walk, and what the walk will ask for in it is
// queued right behind it (or at the front, when the walk already waits for it).
void ReadAhead::Finish(const EntryPtr& entry, ListingPtr listing, std::vector<ReadAheadJob> jobs,
                       std::shared_ptr<const HostFd> folder) {
    const bool stopping = stop_.load(std::memory_order_relaxed);
    if (entry->taken) {
        entry->listing = std::move(listing);
    } else if (entry->queued && listing && !stopping) {
        entry->bytes = BytesOf(*listing);
        entry->listing = std::move(listing);
        heldBytes_ += entry->bytes;
    }
    bool queued = false;
    if (entry->listing && !stopping && !jobs.empty()) {
        const std::size_t at = entry->taken ? 0 : IndexOf(entry.get()) + 1;
        if (at <= queue_.size()) {
            queued = TryInsert(at, std::move(jobs));
        }
        if (!queued) {
            // Without its jobs queued the listing would be taken for one whose jobs are: the
            // walk lists the folder itself.
            if (!entry->taken && entry->queued) {
                heldBytes_ -= entry->bytes;
            }
            entry->listing.reset();
        }
    }
    if (entry->listing) {
        entry->folder = std::move(folder);
    }
}

HostFd ReadAhead::OpenJobFolder(const ReadAheadJob& job) const {
    if (job.folder) {
        return HostFd(OpenFolderIn(job.folder->Get(), LastName(job.host)));
    }
    return HostFd(OpenFolderBelow(rootFd_.Get(), root_, job.host));
}

// The folder a worker listed stays open for the walk, which takes it with the listing, and for
// the jobs inside it while any of them is queued, so long as not too many folders are kept so.
std::shared_ptr<const HostFd> ReadAhead::ShareFolder(HostFd folder,
                                                     std::vector<ReadAheadJob>& jobs) {
    auto owned = std::make_unique<HostFd>(std::move(folder));
    std::atomic<int>& count = *sharedFolders_;
    if (count.fetch_add(1, std::memory_order_relaxed) >= sharedFoldersAllowed_) {
        count.fetch_sub(1, std::memory_order_relaxed);
        return nullptr; // its descriptor goes with the job
    }
    // Should the count's own memory not be had, the deleter still runs: the count stays true.
    std::shared_ptr<const HostFd> shared(owned.release(),
                                         [counted = sharedFolders_](const HostFd* fd) {
                                             delete fd;
                                             counted->fetch_sub(1, std::memory_order_relaxed);
                                         });
    for (ReadAheadJob& job : jobs) {
        job.folder = shared;
    }
    return shared;
}

// One job's reads: a folder's listing, the folder open and the jobs inside it, or a file
// advised.
void ReadAhead::RunJob(const ReadAheadJob& job, const OpenedKinds& kinds, ListingPtr& listing,
                       std::vector<ReadAheadJob>& jobs, std::shared_ptr<const HostFd>& listed,
                       std::shared_ptr<Listing> into) {
    if (job.kind == ReadAheadJob::Kind::Folder) {
        const auto start = std::chrono::steady_clock::now();
        HostFd folder = OpenJobFolder(job);
        HostStat st;
        listing = folder.Valid() && StatOpen(folder.Get(), st)
                      ? ListFolderInto(job.host, folder.Get(), st, std::move(into))
                      : nullptr;
        NoteListingTime(std::chrono::steady_clock::now() - start);
        if (listing) {
            jobs = WalkJobsOf(*listing, job.dosLength, job.depth, kinds);
            listed = ShareFolder(std::move(folder), jobs);
        }
    } else if (!FileNeedsNoLook()) {
        NoteFileAdvice(job.folder
                           ? AdviseFileIn(job.folder->Get(), LastName(job.host), job.tail, limits_)
                           : AdviseFile(rootFd_.Get(), root_, job.host, job.tail, limits_));
    }
}

// On a warm cache every archive is found cached, and looking costs several system calls an
// archive: after a run of them only every few are looked at, until one is not cached.
bool ReadAhead::FileNeedsNoLook() {
    if (cachedFiles_.load(std::memory_order_relaxed) < limits_.cachedFilesToRest) {
        return false;
    }
    const unsigned passed = filesPassed_.fetch_add(1, std::memory_order_relaxed);
    return passed % std::max(1u, limits_.cachedFileProbe) != 0;
}

void ReadAhead::NoteFileAdvice(FileAdvice advice) {
    if (advice == FileAdvice::Refused) {
        return;
    }
    advised_.fetch_add(1, std::memory_order_relaxed); // brought in, or found so
    if (advice == FileAdvice::Cached) {
        cachedFiles_.fetch_add(1, std::memory_order_relaxed);
    } else {
        cachedFiles_.store(0, std::memory_order_relaxed);
    }
}

// The job is done: true when the layer's thread sleeps for it, to be woken once the lock is
// let go.
bool ReadAhead::MarkDone(Entry& entry) {
    entry.state = JobState::Done;
    return entry.done.exchange(kDone, std::memory_order_acq_rel) == kWalkWaits;
}

// Nothing thrown on a worker ends the program: a job that fails (no memory for its listing)
// is dropped, done with nothing, and the walk lists that folder itself.
void ReadAhead::WorkerLoop(Worker& self) noexcept {
    pthread_setname_np(pthread_self(), kWorkerName);
    std::unique_lock lock(mutex_);
    while (!stop_.load(std::memory_order_relaxed)) {
        EntryPtr entry = NextStartable();
        if (!entry) {
            WaitForWork(self, lock);
            continue;
        }
        entry->state = JobState::Running;
        // NOTE: a queued job is never changed (only its entry's state is), so the worker reads
        // it through its entry, which it holds, without the lock and without a copy.
        const ReadAheadJob* job = &entry->job;
        OpenedKinds kinds;
        try {
            kinds = kinds_;
        } catch (...) {
            Finish(entry, nullptr, {}, nullptr);
            EndJob(std::move(entry), lock);
            continue;
        }
        entry->kindsVersion = kindsVersion_;
        std::shared_ptr<Listing> into;
        if (job->kind == ReadAheadJob::Kind::Folder && !spares_.empty()) {
            into = std::move(spares_.back());
            spares_.pop_back();
        }
        Worker* wake = WorkerToWake(WakeFor::Batch); // more work than this worker's
        lock.unlock();
        Wake(wake);
        ListingPtr listing;
        std::vector<ReadAheadJob> jobs;
        std::shared_ptr<const HostFd> listed;
        try {
            RunJob(*job, kinds, listing, jobs, listed, std::move(into));
        } catch (...) {
            listing.reset();
            jobs.clear();
            listed.reset();
        }
        lock.lock();
        Finish(entry, std::move(listing), std::move(jobs), std::move(listed));
        EndJob(std::move(entry), lock);
    }
    lock.unlock();
    LetGoOfThreadScratch();
}

// With the lock held; it is held again when this returns. The job is done: the layer's thread
// is woken when it sleeps for it, and what the queue let go of (the entry too, when no one
// else holds it) goes, all without the lock.
void ReadAhead::EndJob(EntryPtr entry, std::unique_lock<WaitingLock>& lock) {
    const bool walkWaits = MarkDone(*entry);
    if (!walkWaits && letGo_.empty() && toClose_.empty() && entry.use_count() > 1) {
        return;
    }
    std::vector<EntryPtr> gone;
    gone.swap(letGo_);
    std::vector<std::shared_ptr<const HostFd>> closing;
    closing.swap(toClose_);
    lock.unlock();
    if (walkWaits) {
        FutexWakeOne(entry->done);
    }
    gone.clear();
    closing.clear();
    entry.reset();
    lock.lock();
}

} // namespace plat::dos::detail
