// Read-ahead inside a disk or CD image: a few worker threads that list the folders the walk
// will list next and read the bytes of the archives its readers will open next, from the one
// image file, so that on a cold cache the disk has many requests in flight and on a warm one
// the walk's thread is spared the decoding of the image's folders.
//
// A worker's listing is the image's bytes decoded and named (a pure function of the folder's
// place in the image); the checks that depend on the folders met before (a loop, a folder
// held twice) are left to the layer's thread, which makes them in the walk's order whether a
// worker listed the folder or not, and lists it itself again when a check fails. So what find
// first and find next answer never depends on whether, when or in which order the workers
// ran. Not for anyone outside platform/dos/.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/images/image.h"
#include "platform/dos/internal.h"

namespace plat::dos::detail {

// A folder of an image as DOS sees it, with each entry as the image stores it.
struct ImageFolder : Listing {
    std::vector<image::Entry> stored; // by position in entries
    std::uint64_t node = 0;           // the folder's node in the image
    bool damaged = false;             // the image could not be listed to the end here
};

// A folder a worker listed, not yet checked against the folders the walk has met.
struct PreparedFolder {
    // A folder entry of the listing (before naming), by its node and stored name.
    struct Subfolder {
        std::uint64_t node = 0;
        std::string name;
    };
    std::shared_ptr<ImageFolder> named; // the listing, named and sorted
    image::Status status = image::Status::Ok;
    std::vector<image::FolderLink> links;
    std::size_t listed = 0; // entries the volume listed (what the links' indexes count)
    std::vector<Subfolder> subfolders;
};

// One thing the walk will ask for: a folder to list, or a file whose bytes to bring in.
struct ImageAheadJob {
    enum class Kind : std::uint8_t { Folder, File };
    Kind kind = Kind::Folder;
    std::uint64_t node = 0; // a folder's
    image::Entry file;      // a file's entry
};

// How the workers do their jobs: listing one folder (with what the walk will ask for inside
// it, in its order), and reading one file's bytes.
struct ImageAheadWork {
    std::function<std::shared_ptr<PreparedFolder>(std::uint64_t node,
                                                  std::vector<ImageAheadJob>& next)>
        list;
    std::function<void(const image::Entry& file)> read;
};

// The name the workers' threads carry (in /proc/self/task/*/comm).
constexpr const char* kImageWorkerName = "dos-imageahead";

// The pool. Jobs wait in one queue in the walk's order (front: soonest); a worker takes the
// first waiting job within a window from the front, and queues what the walk will ask for
// inside a folder it listed right behind that folder, so the workers go ahead depth first as
// the walk does. Workers start when there is work and end when there has been none for a
// moment, so none outlives a walk by long; the layer's thread never waits for one except for
// a listing it needs that a worker is making.
class ImageAhead {
  public:
    ImageAhead(unsigned workers, ImageAheadWork work);
    ~ImageAhead(); // drops every job and joins the workers
    ImageAhead(const ImageAhead&) = delete;
    ImageAhead& operator=(const ImageAhead&) = delete;

    // The worker's listing of that folder (waited for when a worker is making it), else
    // nullptr: the layer lists it itself.
    std::shared_ptr<PreparedFolder> Take(std::uint64_t node);
    // The walk lists this folder now: every job ahead of it goes (the walk passed them), and
    // unless a worker queued them already, `next` (called here) gives what the walk will ask
    // for inside it, queued at the front.
    void Reached(std::uint64_t node, const std::function<std::vector<ImageAheadJob>()>& next);

    int RunningWorkers() const; // threads now alive

  private:
    enum class State : std::uint8_t { Waiting, Running, Done };
    struct Job {
        ImageAheadJob what;
        State state = State::Waiting;
        bool childrenQueued = false; // a worker queued what lies inside this folder
        std::shared_ptr<PreparedFolder> result;
    };
    using JobPtr = std::shared_ptr<Job>;

    void WorkerLoop();
    JobPtr NextStartable(); // the rest with the lock held
    void Finish(const JobPtr& job, std::shared_ptr<PreparedFolder> result,
                std::vector<ImageAheadJob> next);
    void InsertAt(std::size_t at, std::vector<ImageAheadJob> jobs);
    std::size_t IndexOfFolder(std::uint64_t node) const;
    void EnsureWorkers();
    void Trim();

    const unsigned wanted_;
    ImageAheadWork work_;
    mutable std::mutex mutex_;
    std::condition_variable workToDo_;
    std::condition_variable jobDone_;
    std::deque<JobPtr> queue_;
    std::size_t heldEntries_ = 0; // of done listings not taken
    bool stopping_ = false;
    bool layerWaits_ = false;
    bool startFailed_ = false; // the host would start no more threads: try no more
    unsigned idle_ = 0;        // workers waiting for work
    unsigned alive_ = 0;
    std::uint64_t lastReached_ = UINT64_MAX;
    std::vector<std::thread> threads_;
    std::vector<std::thread::id> ended_; // workers that left their loop, to be joined
};

// How a read of the image file waits for the image's stream (below).
struct StreamPacing {
    enum class CacheProbe : std::uint8_t { On, Off };
    // A read that begins at most this far ahead of the stream waits for it, and no further
    // ahead than the stream reads in `mostWait` at the pace it has kept.
    std::uint64_t nearBytes = 64ull << 20;
    // The longest a read waits; and a stream that has read nothing for this long has stopped.
    std::chrono::milliseconds mostWait{20};
    // On: bytes the host's cache holds are read from it at once, whatever the stream does, so
    // that on a warm cache nothing waits. Off for the tests of the waiting itself.
    CacheProbe probe = CacheProbe::On;
};

// Where the image's stream is, for the reads of the image file: a read of bytes the stream
// is about to pass waits until it has (and is then served from the host's cache), so that on
// a cold cache the walk's and the workers' reads ahead of the stream do not each become a
// random read of the disk. A read of bytes behind the stream, far ahead of it, or made while
// no stream runs (or one that has stopped) reads at once; no read waits longer than
// `mostWait`.
class StreamGate final : public image::ReadPacer {
  public:
    explicit StreamGate(StreamPacing pacing = {});
    std::size_t Pace(int fd, std::uint64_t offset, void* into, std::size_t n) const override;

    void Start();                   // a stream begins at the file's start
    void Passed(std::uint64_t end); // the stream has read every byte before `end`
    void Stop();                    // the stream ended: nothing waits for it any more
    unsigned Waiting() const;       // reads waiting now

  private:
    // Whether a read of bytes up to `end` waits for the stream; with the lock held.
    bool WorthWaiting(std::uint64_t end, std::chrono::steady_clock::time_point now) const;

    const StreamPacing pacing_;
    mutable std::mutex mutex_;
    mutable std::condition_variable moved_;
    bool running_ = false;
    // running_, for a look without the lock by the reads made while no stream runs (most of
    // them: the stream passes the whole image long before the walk ends).
    std::atomic<bool> runningSeen_{false};
    std::uint64_t position_ = 0;
    std::chrono::steady_clock::time_point movedAt_{};
    double bytesPerSecond_ = 0; // the stream's pace over its last piece; 0 before one
    mutable unsigned waiting_ = 0;
    mutable std::atomic<bool> probeRefused_{false}; // the host cannot read without waiting
};

// The first part of the image file read in order, once a walk, by a thread of its own, in
// large pieces, so that on a cold cache the image's folders (which CD images keep near their
// start) and the files after them come in by large reads in order rather than by the walk's
// and the workers' small ones as they are needed; the reads of the image that its gate paces
// wait for it. It only brings the bytes into the host's cache: nothing read is used. The
// image is opened again by its path for this (and left alone when what the path names now is
// not the file the drive opened), and closed when the reading ends.
class ImageStream {
  public:
    ImageStream(std::string hostPath, std::uint64_t device, std::uint64_t inode);
    ~ImageStream(); // stops the reading and joins its thread
    ImageStream(const ImageStream&) = delete;
    ImageStream& operator=(const ImageStream&) = delete;
    // A walk begins: the reading starts from the image's start unless it runs already.
    void Begin();
    // What paces the reads of the image file by this stream.
    std::shared_ptr<const image::ReadPacer> Gate() const { return gate_; }

  private:
    void Read();

    const std::string hostPath_;
    const std::uint64_t device_, inode_;
    const std::shared_ptr<StreamGate> gate_;
    std::mutex mutex_;
    std::thread thread_;
    bool running_ = false;
    bool stopping_ = false;
};

// How many workers an image drive runs: none when read-ahead is set off or there is a single
// processor, else a few.
unsigned ImageAheadWorkers();

} // namespace plat::dos::detail
