// The read-ahead pool's insides: a few worker threads that read the folders the walk will
// list next and ask the host to bring in the archive bytes its readers will read next, so that
// on a cold cache the disk has many requests in flight while the walk itself stays one thread.
// The layer calls the pool only through the hooks of readahead.h (walkahead.cpp makes them).
//
// The workers only read: a folder's records (getdents64) and its stamp, and the host's
// read-ahead calls on regular files. They parse no format, name no entry and change nothing
// the layer's thread sees except their own results; the layer checks every result against
// the folder as it finds it itself, so what find first and find next answer never depends on
// whether, when or in which order the workers ran. Not for anyone outside platform/dos/.
//
// NOTE: the jobs mirror the walk's rules (WalkJobsOf leaves out what a walking search leaves
// out, in find.cpp beside those rules; the folders are opened as the layer opens them, one
// name at a time and never through a link). A change to those rules is made on both sides.
#pragma once

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/dos/internal.h"
#include "platform/dos/readahead.h"

namespace plat::dos::detail {

// ---- Setting and device ------------------------------------------------------------------
// How far the layer reads ahead.
enum class ReadAheadMode {
    Off,       // not at all
    OneFolder, // one worker, one folder ahead: a rotating or optical disk's head never thrashes
    Parallel,  // several workers, a window of folders ahead
};
// The setting (kReadAheadVariable, ReadAheadSetting) is in readahead.h: the image drives'
// read-ahead reads it too.

enum class DeviceKind { Solid, Rotating, Optical, Unknown };
// What the host says of the block device behind a file system's device number, read from
// sysfsRoot/dev/block/MAJ:MIN (a partition answers for its disk). Unknown when there is no
// block device (network, memory and layered file systems).
DeviceKind KindOfDevice(dev_t device, std::string_view sysfsRoot = "/sys");
ReadAheadMode ModeFor(ReadAheadSetting setting, DeviceKind device);

// ---- Work --------------------------------------------------------------------------------
// A kind of file the walk opens (for a reader), by the extension of its DOS name.
struct OpenedKind {
    std::array<char, kExtensionChars + 1> extension{};
    bool tail = false; // a file of this kind was read from its end
    bool operator==(const OpenedKind&) const = default;
};
using OpenedKinds = std::vector<OpenedKind>;
std::array<char, kExtensionChars + 1> ExtensionOf(std::string_view dosPath);

// One thing the walk will ask for, by host path.
struct ReadAheadJob {
    enum class Kind : std::uint8_t { Folder, File };
    Kind kind = Kind::Folder;
    std::string host;
    std::size_t dosLength = 0; // characters of its canonical DOS path
    int depth = 0;             // levels below the drive's root
    bool tail = false;         // a file whose reader also reads its end
    // The folder that holds it, open, when a worker listed that folder: the job is opened
    // inside it by its last name, rather than one name at a time from the root (which would
    // make every worker walk the same few folders near the root on every job).
    std::shared_ptr<const HostFd> folder;
};
// What the walk will ask for after listing this folder, in its order: the folders it will
// list and the files of the opened kinds. The same rules as the walk's search (hidden and
// system entries left out, paths that would not fit left out). Safe on any thread.
std::vector<ReadAheadJob> WalkJobsOf(const Listing& listing, std::size_t dosFolderLength, int depth,
                                     const OpenedKinds& kinds);

// The name the workers' threads carry (in /proc/self/task/*/comm).
constexpr const char* kWorkerName = "dos-readahead";

struct ReadAheadLimits {
    unsigned workers = 1;              // threads
    std::size_t window = 1;            // jobs from the front of the queue that may be worked
    std::size_t heldBytes = 8u << 20;  // listings held at most, made and not yet taken
    std::size_t queued = 4096;         // jobs queued at most; the furthest are dropped
    std::size_t smallFile = 1u << 20;  // a file up to this size is brought in whole
    std::size_t fileHead = 256u << 10; // else its head and (when asked) its tail
    std::size_t fileTail = 64u << 10;
    // A folder listed faster than this came from the cache: when the workers list nearly
    // every folder so fast, the walk lists them itself again (handing a listing over to it
    // costs more then than listing it).
    std::chrono::microseconds fastListing{150};
    int fastScoreToRest = 64;
    // When this many archives in a row were found in the cache already, the workers look at
    // only every cachedFileProbe-th archive from then on (the rest need nothing), until one
    // is found that the cache lacks.
    int cachedFilesToRest = 32;
    unsigned cachedFileProbe = 16;
    // An idle worker is woken only when this many jobs wait that it could start (more while
    // others work), so that a worker's sleep and wake-up serve a batch of folders.
    std::size_t wakeBatch = 1;
};
ReadAheadLimits LimitsFor(ReadAheadMode mode, unsigned hardwareThreads);

// A folder below a drive's root (rootFd is the root, open), opened one name at a time and
// never through a link, as the layer opens folders; -1 when it cannot be.
int OpenFolderBelow(int rootFd, std::string_view root, std::string_view folder);
// What became of a file the workers were to bring in.
enum class FileAdvice : std::uint8_t {
    Refused, // not a regular file of the drive, or gone: nothing opened or advised
    Cached,  // its first bytes (and last, when asked) are in the page cache already
    Advised, // the host was asked for its bytes
};
// Brings a regular file's bytes toward the page cache: its folder opened below the root, the
// file only named (O_PATH) and looked at (a FIFO, device or link is never opened for
// reading), then that very file opened through its descriptor and advised, unless a read
// that may not wait finds its first bytes (and last, when asked) cached already.
FileAdvice AdviseFile(int rootFd, std::string_view root, const std::string& host, bool tail,
                      const ReadAheadLimits& limits);
// The same for the file of this name in an open folder.
FileAdvice AdviseFileIn(int folderFd, const char* name, bool tail, const ReadAheadLimits& limits);

// A lock held only for a few queue operations: a thread that finds it taken spins a little
// (its holder lets go within microseconds), then sleeps on a futex until it is let go. Only an
// unlock that has a sleeper makes a system call.
class WaitingLock {
  public:
    void lock() noexcept;
    bool try_lock() noexcept;
    void unlock() noexcept;

  private:
    static constexpr std::uint32_t kFree = 0;
    static constexpr std::uint32_t kTaken = 1;
    static constexpr std::uint32_t kTakenWaited = 2; // taken, and a thread may sleep for it
    std::atomic<std::uint32_t> state_{kFree};
};

// The pool. Jobs wait in one queue in the walk's order (front: soonest); a worker takes the
// first waiting job within the window. A worker that lists a folder queues what the walk
// will ask for in it right behind it, so the workers go ahead depth first as the walk does.
// The layer's thread takes a folder's listing when it lists it: the listing when done, after
// waiting when in progress; a job not started is dropped and the layer lists the folder
// itself. Taking a job drops every job ahead of it: the walk passed them.
class ReadAhead {
  public:
    explicit ReadAhead(const ReadAheadLimits& limits);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The jobs of a folder at depth-1 that the layer listed itself, in walk order, ahead of
    // every job queued before; jobs a worker queued for that folder's contents go.
    void QueueChildren(int depth, std::vector<ReadAheadJob> jobs);
    // The walk lists this folder now: the worker's listing, or nullptr. *kindsCurrent tells
    // whether the worker queued the folder's files with the kinds opened now; *folder, when
    // asked, receives the folder the worker listed, open (or nullptr).
    // *toClose, when given, holds folders the layer let go of: a worker closes them after its
    // job (closing a listed folder frees what the host kept of the listing, which the walk's
    // thread is spared). They are left in *toClose when no worker runs or enough wait already.
    ListingPtr TakeFolder(const std::string& host, bool* kindsCurrent = nullptr,
                          std::shared_ptr<const HostFd>* folder = nullptr,
                          std::shared_ptr<Listing>* spare = nullptr,
                          std::vector<std::shared_ptr<const HostFd>>* toClose = nullptr);
    // Jobs ahead of every job queued, dropping none (files a worker did not know to queue).
    void QueueFront(std::vector<ReadAheadJob> jobs);
    // The walk opens this file now.
    void PassFile(const std::string& host);
    // The drive's root every job's path lies below (the workers are stopped first). The
    // workers are counted here for the descriptors the process may still open: none when the
    // walk may need them all.
    void SetRoot(std::string root);
    // The kinds of file the walk opens, for the folders listed from now on.
    void SetOpenedKinds(const OpenedKinds& kinds);
    // Drops every job and ends the workers; they are joined before it returns. The pool can be
    // used again afterwards (workers start with the next job).
    void Stop();

    int RunningWorkers() const; // threads now alive
    long FilesAdvised() const { return advised_.load(std::memory_order_relaxed); }
    // How much of late the workers listed fast (from the cache).
    int FastScore() const { return fastScore_.load(std::memory_order_relaxed); }
    std::size_t Queued() const; // jobs in the queue, whatever their state
    std::size_t Done() const;   // jobs in the queue that are done
    const ReadAheadLimits& Limits() const { return limits_; }

  private:
    struct Entry;
    using EntryPtr = std::shared_ptr<Entry>;
    // A worker's thread, and the word it sleeps on while idle: set when it is woken.
    struct Worker {
        std::thread thread;
        std::atomic<std::uint32_t> woken{0};
    };

    void WorkerLoop(Worker& self) noexcept;
    void RunJob(const ReadAheadJob& job, const OpenedKinds& kinds, ListingPtr& listing,
                std::vector<ReadAheadJob>& jobs, std::shared_ptr<const HostFd>& listed,
                std::shared_ptr<Listing> into);
    EntryPtr NextStartable(); // the rest with the lock held
    void Finish(const EntryPtr& entry, ListingPtr listing, std::vector<ReadAheadJob> jobs,
                std::shared_ptr<const HostFd> folder);
    static bool MarkDone(Entry& entry);
    void EndJob(EntryPtr entry, std::unique_lock<WaitingLock>& lock);
    void Insert(std::size_t at, std::vector<ReadAheadJob> jobs);
    bool TryInsert(std::size_t at, std::vector<ReadAheadJob> jobs) noexcept;
    void QueueAtFront(std::vector<ReadAheadJob> jobs);
    bool StartWorker() noexcept;
    void DropAheadOf(std::size_t index);
    void Release(EntryPtr& entry);
    void KeepSpare(std::shared_ptr<Listing>* spare) noexcept;
    void CloseAfterJob(std::vector<std::shared_ptr<const HostFd>>* toClose) noexcept;
    void LetGoLater(EntryPtr entry) noexcept;
    void TrimQueue();
    void EnsureWorkers();
    struct Startable {
        std::size_t count; // jobs a worker could start now
        std::size_t first; // the place of the first of them in the queue
    };
    Startable StartableNow(std::size_t enough) const;
    enum class WakeFor : std::uint8_t { Batch, WalkCaughtUp };
    Worker* WorkerToWake(WakeFor reason);
    static void Wake(Worker* worker);
    void WaitForWork(Worker& self, std::unique_lock<WaitingLock>& lock);
    void WaitUntilDone(Entry& entry);
    HostFd OpenJobFolder(const ReadAheadJob& job) const;
    std::shared_ptr<const HostFd> ShareFolder(HostFd folder, std::vector<ReadAheadJob>& jobs);
    void NoteListingTime(std::chrono::steady_clock::duration took);
    bool FileNeedsNoLook();
    void NoteFileAdvice(FileAdvice advice);
    std::size_t IndexOf(ReadAheadJob::Kind kind, const std::string& host) const;
    std::size_t IndexOf(const Entry* entry) const;

    ReadAheadLimits limits_;
    // NOTE: a wake-up across processors costs the waker tens of microseconds on a virtual
    // machine, more than a folder's listing: an idle worker is woken only for a batch of jobs,
    // a busy one goes from job to job without sleeping, and the layer's thread sleeps for a
    // listing in progress only after a short spin.
    mutable WaitingLock mutex_;
    std::deque<EntryPtr> queue_;
    std::vector<EntryPtr> letGo_; // taken out of the queue, to go once the lock is let go
    std::vector<std::shared_ptr<Listing>> spares_;       // listings the layer let go, to list into
    std::vector<std::shared_ptr<const HostFd>> toClose_; // folders the layer let go, to close
    // The drive's root, and its folder open (when the descriptors allow workers): set while
    // no worker runs.
    std::string root_;
    HostFd rootFd_;
    OpenedKinds kinds_;
    unsigned kindsVersion_ = 0; // moves with every change of kinds_
    std::size_t heldBytes_ = 0;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<Worker*> idle_;         // asleep, or woken and not yet running: the latest last
    unsigned workersByDescriptors_ = 0; // the limit's, or fewer for the descriptors they need
    unsigned workersAllowed_ = 0;       // those, or fewer once the host refused one
    std::atomic<bool> stop_{false};
    std::atomic<long> advised_{0};
    std::atomic<int> fastScore_{0};
    std::atomic<int> cachedFiles_{0};      // archives in a row found cached
    std::atomic<unsigned> filesPassed_{0}; // archive jobs met while they are
    // Folders kept open for the jobs inside them (and by the layer, which takes them over): a
    // count of its own, since the layer may let go of one after the pool is gone.
    std::shared_ptr<std::atomic<int>> sharedFolders_ = std::make_shared<std::atomic<int>>(0);
    int sharedFoldersAllowed_ = 0;
};

} // namespace plat::dos::detail
