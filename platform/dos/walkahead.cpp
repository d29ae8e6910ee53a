// What the walk's searches tell the read-ahead pool: the folders and archives it will ask for
// next, the kinds of archive it opens, and where it has got to. See readahead.h.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>

#include "platform/dos/dos.h"
#include "platform/dos/internal.h"
#include "platform/dos/readahead.h"
#include "platform/dos/readahead_pool.h"
#include "platform/dos/state.h"

namespace plat::dos {
namespace detail {
namespace {

constexpr unsigned kWalkMaskBits = _A_HIDDEN | _A_SYSTEM | _A_SUBDIR;
constexpr std::size_t kMostKinds = 32;
// A folder that takes the layer this long to list was read from the disk. Slow listings raise
// a score and fast ones lower it, and the workers are called in when it is high: on a cold
// disk nearly every listing is slow, while on a busy machine a warm one is slow now and then.
constexpr std::chrono::microseconds kSlowListing{300};
constexpr int kSlowScoreRise = 2;
constexpr int kSlowScoreToEngage = 6;
// With this many processors the workers list on processors the walk does not need, so they go
// ahead from the first folder, warm cache or cold: the walk's own thread is spared the
// listing's system time. On fewer, they are called in only while listings are slow.
constexpr unsigned kProcessorsToListAlways = 4;

} // namespace

struct WalkAhead {
    std::unique_ptr<ReadAhead> pool; // none while read-ahead is off
    ReadAheadMode mode = ReadAheadMode::Off;
    bool walking = false; // a walking search began at a root since the last end
    bool always = false;  // the workers never rest: asked for, or processors to spare
    bool engaged = false; // the walk met slow listings (or always): the workers go ahead
    int slowScore = 0;    // of the layer's own listings since the workers last rested
    OpenedKinds kinds;    // learned since the walk began
    ListingPtr lastTaken; // the worker's listing the layer listed a folder from last
    bool lastTakenKindsCurrent = false; // and its worker queued its files as they are now
    long foldersTaken = 0;
    long filesAdvisedBefore = 0; // by the pools that were let go
    // Workers' folders the layer let go of since it last took a folder, for a worker to close.
    std::vector<std::shared_ptr<const HostFd>> toClose;
};

void WalkAheadDeleter::operator()(WalkAhead* ahead) const {
    delete ahead;
}

namespace {

WalkAhead& TheWalkAhead() {
    std::unique_ptr<WalkAhead, WalkAheadDeleter>& ahead = State().walkAhead;
    if (!ahead) {
        PrepareListingOnWorkers(); // what the workers read of the layer, read on this thread
        ahead.reset(new WalkAhead{});
    }
    return *ahead;
}

OpenedKind* KindOf(std::string_view dosName) {
    const auto extension = ExtensionOf(dosName);
    for (OpenedKind& kind : TheWalkAhead().kinds) {
        if (kind.extension == extension) {
            return &kind;
        }
    }
    return nullptr;
}

void QueueJobsOf(const Listing& listing, std::size_t dosFolderLength, int depth,
                 bool queuedByWorker, bool kindsCurrent);

ReadAheadMode ModeForRoot(const std::string& rootHost, ReadAheadSetting setting) {
    if (setting != ReadAheadSetting::Auto) {
        return ModeFor(setting, DeviceKind::Unknown);
    }
    struct stat st {};
    const DeviceKind device =
        stat(rootHost.c_str(), &st) == 0 ? KindOfDevice(st.st_dev) : DeviceKind::Unknown;
    return ModeFor(setting, device);
}

} // namespace

bool IsWalkingSearch(bool anyName, unsigned mask) {
    return anyName && (mask & kWalkMaskBits) == _A_SUBDIR;
}

void BeginWalkAhead(const std::string& rootHost) {
    WalkAhead& ahead = TheWalkAhead();
    const ReadAheadSetting setting = ParseReadAheadSetting(std::getenv(kReadAheadVariable));
    const ReadAheadMode mode = ModeForRoot(rootHost, setting);
    if (ahead.pool && mode != ahead.mode) {
        ahead.filesAdvisedBefore += ahead.pool->FilesAdvised();
        ahead.pool.reset(); // its workers are joined
    }
    ahead.mode = mode;
    if (!ahead.pool && mode != ReadAheadMode::Off) {
        ahead.pool =
            std::make_unique<ReadAhead>(LimitsFor(mode, std::thread::hardware_concurrency()));
    }
    ahead.toClose.clear();
    if (ahead.pool) {
        ahead.pool->SetRoot(rootHost); // stops what an earlier walk left
    }
    ahead.kinds.clear();
    ahead.lastTaken.reset();
    ahead.walking = true;
    ahead.always = setting != ReadAheadSetting::Auto ||
                   (mode == ReadAheadMode::Parallel &&
                    std::thread::hardware_concurrency() >= kProcessorsToListAlways);
    ahead.engaged = ahead.always;
    ahead.slowScore = 0;
}

bool WalkAheadActive() {
    const WalkAhead& ahead = TheWalkAhead();
    return ahead.walking && ahead.engaged && ahead.pool;
}

void NoteOwnListing(std::chrono::steady_clock::duration took) {
    WalkAhead& ahead = TheWalkAhead();
    if (!ahead.walking || !ahead.pool || ahead.engaged) {
        return;
    }
    ahead.slowScore =
        took >= kSlowListing ? ahead.slowScore + kSlowScoreRise : std::max(0, ahead.slowScore - 1);
    ahead.engaged = ahead.slowScore >= kSlowScoreToEngage;
}

void QueueWalkAhead(const Listing& listing, std::size_t dosFolderLength, int depth) {
    WalkAhead& ahead = TheWalkAhead();
    const bool queuedByWorker = ahead.lastTaken.get() == &listing;
    const bool kindsCurrent = ahead.lastTakenKindsCurrent;
    ahead.lastTaken.reset();
    if (!WalkAheadActive()) {
        return;
    }
    try {
        QueueJobsOf(listing, dosFolderLength, depth, queuedByWorker, kindsCurrent);
    } catch (const std::bad_alloc&) {
        // No memory for the jobs: the walk goes on without them, as it does alone.
    }
}

namespace {

void QueueJobsOf(const Listing& listing, std::size_t dosFolderLength, int depth,
                 bool queuedByWorker, bool kindsCurrent) {
    WalkAhead& ahead = TheWalkAhead();
    if (!queuedByWorker) {
        ahead.pool->QueueChildren(depth + 1,
                                  WalkJobsOf(listing, dosFolderLength, depth, ahead.kinds));
        return;
    }
    if (!kindsCurrent && !ahead.kinds.empty()) {
        // The worker listed the folder before the walk learned the kinds it opens now (or that
        // it reads one from its end): the worker's jobs for the folders in it stay, and its
        // files of those kinds go ahead of everything.
        std::vector<ReadAheadJob> files = WalkJobsOf(listing, dosFolderLength, depth, ahead.kinds);
        std::erase_if(files,
                      [](const ReadAheadJob& job) { return job.kind != ReadAheadJob::Kind::File; });
        ahead.pool->QueueFront(std::move(files));
    }
}

} // namespace

ListingPtr TakeFolderReadAhead(const std::string& host, bool* kindsCurrent,
                               std::shared_ptr<const HostFd>* folder,
                               std::shared_ptr<Listing>* spare) {
    WalkAhead& ahead = TheWalkAhead();
    if (!WalkAheadActive()) {
        ahead.toClose.clear();
        return nullptr;
    }
    if (!ahead.always && ahead.pool->FastScore() >= ahead.pool->Limits().fastScoreToRest) {
        ahead.toClose.clear();
        ahead.pool->Stop(); // the cache serves: the walk goes on alone until listings are slow
        ahead.engaged = false;
        ahead.slowScore = 0;
        return nullptr;
    }
    // NOTE: the worker's descriptor is handed over as it is, not copied: a copy would share its
    // position and open nothing by name all the same, and cost a call to make and one to close.
    ListingPtr listing = ahead.pool->TakeFolder(host, kindsCurrent, folder, spare, &ahead.toClose);
    ahead.toClose.clear(); // those no worker took
    return listing;
}

void LetGoOfWorkersFolder(std::shared_ptr<const HostFd> folder) {
    WalkAhead& ahead = TheWalkAhead();
    if (!folder || folder.use_count() > 1 || !WalkAheadActive()) {
        return; // closed here, or by another holder
    }
    try {
        ahead.toClose.push_back(std::move(folder));
    } catch (const std::bad_alloc&) {
        // No room: closed here.
    }
}

void NoteFolderReadTaken(const ListingPtr& listing, bool kindsCurrent) {
    WalkAhead& ahead = TheWalkAhead();
    ++ahead.foldersTaken;
    ahead.lastTaken = listing;
    ahead.lastTakenKindsCurrent = kindsCurrent;
}

int NoteFileOpened(const std::string& host, std::string_view canonicalDosPath) {
    WalkAhead& ahead = TheWalkAhead();
    if (!ahead.walking || !ahead.pool) {
        return -1;
    }
    if (WalkAheadActive()) {
        ahead.pool->PassFile(host);
    }
    if (ExtensionOf(canonicalDosPath)[0] == '\0') {
        return -1;
    }
    if (KindOf(canonicalDosPath) == nullptr && ahead.kinds.size() < kMostKinds) {
        ahead.kinds.push_back({ExtensionOf(canonicalDosPath), false});
        ahead.pool->SetOpenedKinds(ahead.kinds);
    }
    OpenedKind* kind = KindOf(canonicalDosPath);
    return kind != nullptr ? static_cast<int>(kind - ahead.kinds.data()) : -1;
}

void NoteSeekFromEnd(int kind) {
    WalkAhead& ahead = TheWalkAhead();
    if (kind >= 0 && static_cast<std::size_t>(kind) < ahead.kinds.size() &&
        !ahead.kinds[static_cast<std::size_t>(kind)].tail) {
        ahead.kinds[static_cast<std::size_t>(kind)].tail = true;
        if (ahead.pool) {
            ahead.pool->SetOpenedKinds(ahead.kinds);
        }
    }
}

} // namespace detail

void EndReadAhead() {
    detail::WalkAhead& ahead = detail::TheWalkAhead();
    if (!ahead.walking) {
        return; // workers run only while a walk does
    }
    ahead.toClose.clear();
    if (ahead.pool) {
        ahead.pool->Stop();
    }
    ahead.walking = false;
    ahead.kinds.clear();
    ahead.lastTaken.reset();
}

ReadAheadCounts CurrentReadAheadCounts() {
    const detail::WalkAhead& ahead = detail::TheWalkAhead();
    ReadAheadCounts counts;
    counts.foldersTaken = ahead.foldersTaken;
    counts.filesAdvised = ahead.filesAdvisedBefore;
    if (ahead.pool) {
        counts.filesAdvised += ahead.pool->FilesAdvised();
        counts.workersAlive = ahead.pool->RunningWorkers();
    }
    return counts;
}

} // namespace plat::dos
