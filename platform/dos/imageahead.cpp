// The read-ahead pool of an image drive. See imageahead.h.
#include "platform/dos/imageahead.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <new>
#include <system_error>

#include "platform/dos/readahead.h"

namespace plat::dos::detail {
namespace {

// Jobs from the front of the queue that may be worked: enough to keep a few workers and the
// disk busy, few enough that the workers do not run far ahead of the walk.
constexpr std::size_t kWindow = 48;
// Entries of the listings made and not yet taken: no worker lists more while they are held.
constexpr std::size_t kMostHeldEntries = 1u << 16;
// Jobs queued at most; the furthest are dropped.
constexpr std::size_t kMostQueued = 4096;
// A worker with nothing to do for this long ends.
constexpr std::chrono::milliseconds kIdleEnd{30};
constexpr unsigned kMostWorkers = 4;
// The image's first part read in order: this much at most, in reads of this size.
constexpr std::uint64_t kStreamBytes = 256ull << 20;
constexpr std::size_t kStreamChunk = 4u << 20;
// NOTE: what the stream reads is thrown away, so each piece is read into this much memory,
// used again and again across the piece (one preadv), to keep the stream's memory small.
constexpr std::size_t kStreamScratch = 256u << 10;
constexpr std::size_t kStreamParts = kStreamChunk / kStreamScratch;
constexpr const char* kStreamName = "dos-imagestream";

// Every signal blocked on this thread while it lives (a thread inherits its maker's mask, so
// a signal for the process always reaches the layer's own thread, never a worker).
class SignalsBlocked {
  public:
    SignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &kept_);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &kept_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

  private:
    sigset_t kept_{};
};

// True when every page of that part of a file is in the host's cache (mincore on a mapping of
// it, which brings nothing in), so that a warm image is not copied again for nothing; false
// when some page is not, or the host will not say. `at` is a multiple of the page size.
bool AllCached(int fd, std::uint64_t at, std::size_t length, std::vector<unsigned char>& pages) {
    void* const map = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(at));
    if (map == MAP_FAILED) {
        return false;
    }
    const auto pageBytes = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    pages.resize((length + pageBytes - 1) / pageBytes);
    const bool all =
        mincore(map, length, pages.data()) == 0 &&
        std::all_of(pages.begin(), pages.end(), [](unsigned char page) { return (page & 1) != 0; });
    munmap(map, length);
    return all;
}

// The bytes of that part of a file the host's cache holds from its start on, read at once
// (preadv2 with RWF_NOWAIT, which reads nothing from the disk): how many were placed.
std::size_t ReadCachedPart(int fd, std::uint64_t offset, void* into, std::size_t n,
                           std::atomic<bool>& refused) {
    std::size_t placed = 0;
    while (placed < n && !refused.load(std::memory_order_relaxed)) {
        iovec part{static_cast<char*>(into) + placed, n - placed};
        const ssize_t got = preadv2(fd, &part, 1, static_cast<off_t>(offset + placed), RWF_NOWAIT);
        if (got > 0) {
            placed += static_cast<std::size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS)) {
            refused.store(true, std::memory_order_relaxed);
        }
        break; // EAGAIN: not all in the cache; 0: the end of the file
    }
    return placed;
}

// Brings one piece of the stream (at most kStreamChunk bytes) into the host's cache by one
// read into the scratch memory `parts` names; false on an error or at the file's end.
bool ReadPiece(int fd, std::uint64_t at, std::size_t length,
               std::array<iovec, kStreamParts>& parts) {
    const std::size_t whole = (length + kStreamScratch - 1) / kStreamScratch;
    parts[whole - 1].iov_len = length - (whole - 1) * kStreamScratch;
    ssize_t got = 0;
    do {
        got = preadv(fd, parts.data(), static_cast<int>(whole), static_cast<off_t>(at));
    } while (got < 0 && errno == EINTR);
    parts[whole - 1].iov_len = kStreamScratch;
    return got > 0;
}

std::size_t EntriesOf(const std::shared_ptr<PreparedFolder>& prepared) {
    return prepared && prepared->named ? prepared->named->entries.size() : 0;
}

} // namespace

unsigned ImageAheadWorkers() {
    const unsigned processors = std::thread::hardware_concurrency();
    switch (ParseReadAheadSetting(std::getenv(kReadAheadVariable))) {
    case ReadAheadSetting::Off:
        return 0;
    case ReadAheadSetting::OneFolder:
        return 1;
    case ReadAheadSetting::Parallel:
        return std::clamp(processors > 1 ? processors - 1 : 1u, 1u, kMostWorkers);
    case ReadAheadSetting::Auto:
        break;
    }
    return processors > 1 ? std::min(processors - 1, kMostWorkers) : 0;
}

ImageAhead::ImageAhead(unsigned workers, ImageAheadWork work)
    : wanted_(workers), work_(std::move(work)) {}

ImageAhead::~ImageAhead() {
    std::vector<std::thread> ending;
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
        queue_.clear();
        ending.swap(threads_);
    }
    workToDo_.notify_all();
    for (std::thread& worker : ending) {
        worker.join();
    }
}

int ImageAhead::RunningWorkers() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    return static_cast<int>(alive_);
}

std::size_t ImageAhead::IndexOfFolder(std::uint64_t node) const {
    for (std::size_t i = 0; i < queue_.size(); ++i) {
        if (queue_[i]->what.kind == ImageAheadJob::Kind::Folder && queue_[i]->what.node == node) {
            return i;
        }
    }
    return queue_.size();
}

std::shared_ptr<PreparedFolder> ImageAhead::Take(std::uint64_t node) {
    std::unique_lock<std::mutex> hold(mutex_);
    const std::size_t at = IndexOfFolder(node);
    if (at == queue_.size()) {
        return nullptr;
    }
    const JobPtr job = queue_[at];
    if (job->state == State::Waiting) {
        job->state = State::Done; // no worker starts it now: the layer lists it itself
        return nullptr;
    }
    if (job->state == State::Running) {
        layerWaits_ = true;
        jobDone_.wait(hold, [&] { return job->state == State::Done || stopping_; });
        layerWaits_ = false;
    }
    heldEntries_ -= std::min(heldEntries_, EntriesOf(job->result));
    return std::move(job->result);
}

void ImageAhead::Reached(std::uint64_t node,
                         const std::function<std::vector<ImageAheadJob>()>& next) {
    if (wanted_ == 0) {
        return;
    }
    bool wake = false;
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        if (node == lastReached_) {
            return; // the same folder listed again (its files, then its folders)
        }
        lastReached_ = node;
        const std::size_t at = IndexOfFolder(node);
        // A folder the queue does not hold: the walk went where nothing was foreseen (a new
        // search), and every job goes.
        const std::size_t drop = at == queue_.size() ? queue_.size() : at + 1;
        const bool queued = at != queue_.size() && queue_[at]->childrenQueued;
        for (std::size_t i = 0; i < drop; ++i) {
            heldEntries_ -= std::min(heldEntries_, EntriesOf(queue_[i]->result));
        }
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(drop));
        if (!queued) {
            InsertAt(0, next());
        }
        Trim();
        EnsureWorkers();
        // NOTE: waking a thread costs the waker much (on a virtual machine, more than a
        // folder's listing), so the layer's thread wakes a worker only when none is at work;
        // a worker at work wakes the next one itself when it finds more to do.
        wake = idle_ > 0 && idle_ == alive_ && NextStartable() != nullptr;
    }
    if (wake) {
        workToDo_.notify_one();
    }
}

void ImageAhead::InsertAt(std::size_t at, std::vector<ImageAheadJob> jobs) {
    std::vector<JobPtr> made;
    made.reserve(jobs.size());
    for (ImageAheadJob& what : jobs) {
        auto job = std::make_shared<Job>();
        job->what = std::move(what);
        made.push_back(std::move(job));
    }
    queue_.insert(queue_.begin() + static_cast<std::ptrdiff_t>(at), made.begin(), made.end());
}

void ImageAhead::Trim() {
    while (queue_.size() > kMostQueued) {
        heldEntries_ -= std::min(heldEntries_, EntriesOf(queue_.back()->result));
        queue_.pop_back();
    }
}

ImageAhead::JobPtr ImageAhead::NextStartable() {
    const std::size_t end = std::min(queue_.size(), kWindow);
    for (std::size_t i = 0; i < end; ++i) {
        const JobPtr& job = queue_[i];
        if (job->state != State::Waiting) {
            continue;
        }
        if (job->what.kind == ImageAheadJob::Kind::Folder && heldEntries_ >= kMostHeldEntries) {
            continue;
        }
        return job;
    }
    return nullptr;
}

// A worker the host will not start (a limit on threads or on memory) is not started: the
// pool goes on with those it has, none at all being a walk alone, and tries no more.
void ImageAhead::EnsureWorkers() {
    if (alive_ >= wanted_ || startFailed_ || stopping_ || idle_ > 0) {
        return;
    }
    // The workers that ended are joined first (each has left its loop: the join is short).
    for (const std::thread::id id : ended_) {
        const auto at = std::find_if(threads_.begin(), threads_.end(),
                                     [&](const std::thread& t) { return t.get_id() == id; });
        if (at != threads_.end()) {
            at->join();
            threads_.erase(at);
        }
    }
    ended_.clear();
    const SignalsBlocked blocked;
    while (alive_ < wanted_) {
        try {
            threads_.emplace_back([this] { WorkerLoop(); });
            ++alive_;
        } catch (const std::system_error&) {
            startFailed_ = true;
            return;
        } catch (const std::bad_alloc&) {
            startFailed_ = true;
            return;
        }
    }
}

void ImageAhead::Finish(const JobPtr& job, std::shared_ptr<PreparedFolder> result,
                        std::vector<ImageAheadJob> next) {
    job->state = State::Done;
    const auto at = std::find(queue_.begin(), queue_.end(), job);
    if (at != queue_.end() && job->what.kind == ImageAheadJob::Kind::Folder && result) {
        heldEntries_ += EntriesOf(result);
        job->result = std::move(result);
        job->childrenQueued = true;
        InsertAt(static_cast<std::size_t>(at - queue_.begin()) + 1, std::move(next));
        Trim();
    }
}

void ImageAhead::WorkerLoop() {
    pthread_setname_np(pthread_self(), kImageWorkerName);
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
        JobPtr job = stopping_ ? nullptr : NextStartable();
        if (!job) {
            if (stopping_) {
                break;
            }
            ++idle_;
            const bool woken = workToDo_.wait_for(
                hold, kIdleEnd, [&] { return stopping_ || NextStartable() != nullptr; });
            --idle_;
            if (!woken) {
                break; // nothing to do for a while: the walk has ended or gone on alone
            }
            continue;
        }
        job->state = State::Running;
        hold.unlock();
        std::shared_ptr<PreparedFolder> result;
        std::vector<ImageAheadJob> next;
        try {
            if (job->what.kind == ImageAheadJob::Kind::Folder) {
                result = work_.list(job->what.node, next);
            } else {
                work_.read(job->what.file);
            }
        } catch (const std::bad_alloc&) {
            result.reset(); // the layer lists the folder itself
            next.clear();
        }
        hold.lock();
        Finish(job, std::move(result), std::move(next));
        if (layerWaits_) {
            jobDone_.notify_all();
        }
        if (idle_ > 0 && NextStartable() != nullptr) {
            workToDo_.notify_one();
        }
    }
    hold.unlock();
    LetGoOfThreadScratch();
    hold.lock();
    --alive_;
    ended_.push_back(std::this_thread::get_id());
}

StreamGate::StreamGate(StreamPacing pacing) : pacing_(pacing) {}

bool StreamGate::WorthWaiting(std::uint64_t end, std::chrono::steady_clock::time_point now) const {
    if (!running_ || end <= position_) {
        return false; // no stream, or bytes it passed (in the cache)
    }
    if (now - movedAt_ > pacing_.mostWait) {
        return false; // the stream has stopped (a slow disk, a read that failed)
    }
    auto reach = static_cast<double>(pacing_.nearBytes);
    if (bytesPerSecond_ > 0) {
        const double seconds = std::chrono::duration<double>(pacing_.mostWait).count();
        reach = std::min(reach, bytesPerSecond_ * seconds);
    }
    return static_cast<double>(end - position_) <= reach;
}

std::size_t StreamGate::Pace(int fd, std::uint64_t offset, void* into, std::size_t n) const {
    const std::uint64_t end = offset + n; // the source checked that it lies inside the file
    if (!runningSeen_.load(std::memory_order_acquire)) {
        return 0;
    }
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        if (!WorthWaiting(end, std::chrono::steady_clock::now())) {
            return 0;
        }
    }
    std::size_t placed = 0;
    if (pacing_.probe == StreamPacing::CacheProbe::On) {
        placed = ReadCachedPart(fd, offset, into, n, probeRefused_);
        if (placed == n) {
            return n; // a warm cache: nothing waits
        }
    }
    std::unique_lock<std::mutex> hold(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + pacing_.mostWait;
    ++waiting_;
    moved_.wait_until(hold, deadline, [&] { return !running_ || position_ >= end; });
    --waiting_;
    return placed;
}

void StreamGate::Start() {
    const std::lock_guard<std::mutex> hold(mutex_);
    running_ = true;
    runningSeen_.store(true, std::memory_order_release);
    position_ = 0;
    movedAt_ = std::chrono::steady_clock::now();
    bytesPerSecond_ = 0;
}

void StreamGate::Passed(std::uint64_t end) {
    const auto now = std::chrono::steady_clock::now();
    const std::lock_guard<std::mutex> hold(mutex_);
    if (!running_ || end <= position_) {
        return;
    }
    const double seconds = std::chrono::duration<double>(now - movedAt_).count();
    if (seconds > 0) {
        bytesPerSecond_ = static_cast<double>(end - position_) / seconds;
    }
    position_ = end;
    movedAt_ = now;
    if (waiting_ > 0) {
        moved_.notify_all();
    }
}

void StreamGate::Stop() {
    const std::lock_guard<std::mutex> hold(mutex_);
    running_ = false;
    runningSeen_.store(false, std::memory_order_release);
    if (waiting_ > 0) {
        moved_.notify_all();
    }
}

unsigned StreamGate::Waiting() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    return waiting_;
}

ImageStream::ImageStream(std::string hostPath, std::uint64_t device, std::uint64_t inode)
    : hostPath_(std::move(hostPath)), device_(device), inode_(inode),
      gate_(std::make_shared<StreamGate>()) {}

ImageStream::~ImageStream() {
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    gate_->Stop(); // the volume may outlive the stream
}

void ImageStream::Begin() {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (running_ || stopping_) {
        return;
    }
    if (thread_.joinable()) {
        thread_.join(); // the last walk's reading, ended
    }
    const SignalsBlocked blocked;
    gate_->Start();
    try {
        thread_ = std::thread([this] { Read(); });
        running_ = true;
    } catch (const std::system_error&) {
        gate_->Stop(); // no thread to be had: the walk reads what it needs itself
    } catch (const std::bad_alloc&) {
        gate_->Stop();
    }
}

void ImageStream::Read() {
    pthread_setname_np(pthread_self(), kStreamName);
    // Opened as the drive opened it: read only, its access time left as it was where the host
    // allows that.
    const HostFd fd(image::OpenImageFile(hostPath_));
    struct stat st {};
    const bool same = fd.Valid() && fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode) &&
                      static_cast<std::uint64_t>(st.st_dev) == device_ &&
                      static_cast<std::uint64_t>(st.st_ino) == inode_;
    if (same) {
        std::vector<char> scratch(kStreamScratch);
        std::array<iovec, kStreamParts> parts{};
        for (iovec& part : parts) {
            part = {scratch.data(), scratch.size()};
        }
        std::vector<unsigned char> pages;
        const auto end =
            std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), kStreamBytes);
        for (std::uint64_t at = 0; at < end; at += kStreamChunk) {
            {
                const std::lock_guard<std::mutex> hold(mutex_);
                if (stopping_) {
                    break;
                }
            }
            const auto length =
                static_cast<std::size_t>(std::min<std::uint64_t>(kStreamChunk, end - at));
            if (!AllCached(fd.Get(), at, length, pages) &&
                !ReadPiece(fd.Get(), at, length, parts)) {
                break;
            }
            gate_->Passed(at + length);
        }
    }
    gate_->Stop();
    const std::lock_guard<std::mutex> hold(mutex_);
    running_ = false;
}

} // namespace plat::dos::detail
