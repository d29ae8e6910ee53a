// The read-ahead pool on its own: the setting, the disk check, the workers' reads, the queue's
// order and window, and the end of the workers.
#include <dirent.h>
#include <grp.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "host_tree.h"
#include "platform/dos/readahead_pool.h"
#include "workers.h"

namespace {

using dostest::HostTree;
using dostest::SettledThreadCount;
using dostest::ThreadCount;
using namespace plat::dos::detail;

// The DOS names of a listing, in its order.
std::vector<std::string> NamesIn(const Listing& listing) {
    std::vector<std::string> names;
    for (const ListedEntry& e : listing.entries) {
        names.emplace_back(e.dos.View());
    }
    return names;
}

TEST(ReadAheadSetting, WordsOfTheVariable) {
    const struct {
        const char* text;
        ReadAheadSetting setting;
    } cases[] = {
        {nullptr, ReadAheadSetting::Auto},    {"auto", ReadAheadSetting::Auto},
        {"off", ReadAheadSetting::Off},       {"OFF", ReadAheadSetting::Off},
        {"0", ReadAheadSetting::Off},         {"one", ReadAheadSetting::OneFolder},
        {"1", ReadAheadSetting::OneFolder},   {"on", ReadAheadSetting::Parallel},
        {"sideways", ReadAheadSetting::Auto},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseReadAheadSetting(c.text), c.setting) << (c.text ? c.text : "(unset)");
    }
    EXPECT_EQ(ModeFor(ReadAheadSetting::Auto, DeviceKind::Solid), ReadAheadMode::Parallel);
    EXPECT_EQ(ModeFor(ReadAheadSetting::Auto, DeviceKind::Unknown), ReadAheadMode::Parallel);
    EXPECT_EQ(ModeFor(ReadAheadSetting::Auto, DeviceKind::Rotating), ReadAheadMode::OneFolder);
    EXPECT_EQ(ModeFor(ReadAheadSetting::Auto, DeviceKind::Optical), ReadAheadMode::OneFolder);
    EXPECT_EQ(ModeFor(ReadAheadSetting::Parallel, DeviceKind::Rotating), ReadAheadMode::Parallel);
    EXPECT_EQ(ModeFor(ReadAheadSetting::Off, DeviceKind::Solid), ReadAheadMode::Off);
    EXPECT_EQ(LimitsFor(ReadAheadMode::OneFolder, 16).workers, 1u);
    EXPECT_EQ(LimitsFor(ReadAheadMode::OneFolder, 16).window, 1u);
    EXPECT_LE(LimitsFor(ReadAheadMode::Parallel, 1000).workers, 8u);
    EXPECT_GE(LimitsFor(ReadAheadMode::Parallel, 1).workers, 2u);
}

// A small sysfs: sda a rotating disk with a partition sda1, nvme0n1 a solid one, sr0 an
// optical drive on a SCSI major other than the CD-ROM one, vda a virtual machine's
// paravirtual disk (its queue says rotating whatever backs it) with a partition vda1.
TEST(ReadAheadDevice, TheBlockDeviceSaysWhatItIs) {
    HostTree sys;
    for (const char* dir :
         {"devices", "devices/sda", "devices/sda/queue", "devices/sda/sda1", "devices/nvme",
          "devices/nvme/queue", "devices/sr", "devices/sr/queue", "devices/sr/device",
          "devices/vda", "devices/vda/queue", "devices/vda/vda1", "devices/virtio1", "bus",
          "bus/virtio_blk", "dev", "dev/block"}) {
        sys.Folder(dir);
    }
    sys.File("devices/sda/queue/rotational", "1\n");
    sys.File("devices/nvme/queue/rotational", "0\n");
    sys.File("devices/sr/queue/rotational", "0\n");
    sys.File("devices/sr/device/type", "5\n");
    sys.Link("dev/block/8:0", "../../devices/sda");
    sys.Link("dev/block/8:1", "../../devices/sda/sda1");
    sys.Link("dev/block/259:0", "../../devices/nvme");
    sys.Link("dev/block/65:0", "../../devices/sr");
    sys.File("devices/vda/queue/rotational", "1\n");
    sys.Link("devices/vda/device", "../virtio1");
    sys.Link("devices/virtio1/driver", "../../bus/virtio_blk");
    sys.Link("dev/block/254:0", "../../devices/vda");
    sys.Link("dev/block/254:1", "../../devices/vda/vda1");
    const struct {
        dev_t device;
        DeviceKind kind;
    } cases[] = {
        {makedev(8, 0), DeviceKind::Rotating},  {makedev(8, 1), DeviceKind::Rotating},
        {makedev(259, 0), DeviceKind::Solid},   {makedev(65, 0), DeviceKind::Optical},
        {makedev(11, 0), DeviceKind::Optical},  {makedev(0, 42), DeviceKind::Unknown},
        {makedev(7, 7), DeviceKind::Unknown},   {makedev(254, 0), DeviceKind::Unknown},
        {makedev(254, 1), DeviceKind::Unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KindOfDevice(c.device, sys.Root()), c.kind)
            << major(c.device) << ":" << minor(c.device);
    }
}

TEST(ReadAheadReads, AWorkerListsAFolderAsTheLayerDoesAndNothingButAFolder) {
    HostTree tree;
    tree.Folder("d");
    tree.File("d/a.zip", "x");
    tree.File("d/Long name.txt");
    tree.Folder("d/sub");
    tree.Link("link", tree.Path("d"));
    const HostFd root(open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const HostFd d(OpenFolderBelow(root.Get(), tree.Root(), tree.Path("d")));
    const HostFd again(OpenFolderBelow(root.Get(), tree.Root(), tree.Path("d")));
    ASSERT_TRUE(d.Valid() && again.Valid());
    const ListingPtr ahead = ListOpenFolder(tree.Path("d"), d.Get());
    const ListingPtr layer = ListOpenFolder(tree.Path("d"), again.Get());
    ASSERT_TRUE(ahead && layer);
    EXPECT_EQ(NamesIn(*ahead), (std::vector<std::string>{"A.ZIP", "LONGNA~1.TXT", "SUB"}));
    EXPECT_EQ(NamesIn(*ahead), NamesIn(*layer));
    EXPECT_EQ(ahead->stamp.inode, layer->stamp.inode);
    EXPECT_EQ(ahead->stamp.modified.tv_nsec, layer->stamp.modified.tv_nsec);
    for (const char* refused : {"link", "link/sub", "d/a.zip", "gone", "d/../d"}) {
        EXPECT_LT(OpenFolderBelow(root.Get(), tree.Root(), tree.Path(refused)), 0) << refused;
    }
    EXPECT_LT(OpenFolderBelow(root.Get(), tree.Root(), tree.Root() + "x/d"), 0)
        << "a folder beside the root whose name begins as the root's";
}

// What the walk will ask for in a folder, in its order: folders, and files of the kinds it
// opens, hidden and system entries left out, and paths that would not fit left out.
TEST(ReadAheadReads, TheJobsOfAFolderFollowTheWalksRules) {
    HostTree tree;
    tree.Folder("b");
    tree.File("a.zip");
    tree.File("c.arc");
    tree.File("d.dwc");
    tree.File(".hidden.zip");
    tree.Folder(".hid");
    tree.Fifo("pipe.zip");
    tree.File("plain.txt");
    const HostFd root(open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const ListingPtr listing = ListOpenFolder(tree.Root(), root.Get());
    ASSERT_TRUE(listing);
    OpenedKinds kinds(2);
    kinds[0].extension = ExtensionOf("X.ZIP");
    kinds[1].extension = ExtensionOf("C:\\DIR\\Y.DWC");
    kinds[1].tail = true;
    const std::vector<ReadAheadJob> jobs = WalkJobsOf(*listing, 2, 0, kinds);
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[0].host, tree.Path("a.zip"));
    EXPECT_EQ(jobs[0].kind, ReadAheadJob::Kind::File);
    EXPECT_FALSE(jobs[0].tail);
    EXPECT_EQ(jobs[0].dosLength, std::string("C:\\A.ZIP").size());
    EXPECT_EQ(jobs[1].host, tree.Path("b"));
    EXPECT_EQ(jobs[1].kind, ReadAheadJob::Kind::Folder);
    EXPECT_EQ(jobs[1].depth, 1);
    EXPECT_EQ(jobs[2].host, tree.Path("d.dwc"));
    EXPECT_TRUE(jobs[2].tail);
    // A folder whose pattern would not fit in a DOS path is not listed by the walk.
    const std::size_t longest = 259 - std::string("\\B\\*.*").size();
    EXPECT_EQ(WalkJobsOf(*listing, longest, 0, {}).size(), 1u);
    EXPECT_EQ(WalkJobsOf(*listing, longest + 1, 0, {}).size(), 0u);
}

// A FIFO, a device or a link named like an archive is never opened for reading: inotify
// reports every real open (a path-only open is none).
TEST(ReadAheadReads, OnlyARegularFileIsOpenedToBeAdvised) {
    HostTree tree;
    tree.File("real.zip", std::string(3u << 20, 'z'));
    tree.Fifo("pipe.zip");
    tree.Link("link.zip", tree.Path("real.zip"));
    tree.Folder("dir.zip");
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, tree.Root().c_str(), IN_OPEN), 0);
    const ReadAheadLimits limits;
    const HostFd root(open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    auto advise = [&](const char* name, bool tail) {
        return AdviseFile(root.Get(), tree.Root(), tree.Path(name), tail, limits);
    };
    EXPECT_TRUE(advise("real.zip", true));
    EXPECT_FALSE(advise("pipe.zip", false));
    EXPECT_FALSE(advise("link.zip", false));
    EXPECT_FALSE(advise("dir.zip", false));
    EXPECT_FALSE(advise("none.zip", false));
    std::set<std::string> opened;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got = 0; (got = read(watch, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0) {
                opened.insert(event->name);
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    close(watch);
    EXPECT_EQ(opened, std::set<std::string>{"real.zip"});
}

// Waits until the pool has this many jobs done (a watchdog of five seconds).
bool DoneSoon(const ReadAhead& pool, std::size_t done) {
    for (int tries = 0; tries < 5000 && pool.Done() < done; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pool.Done() >= done;
}

class ReadAheadPool : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < kFolders; ++i) {
            const std::string name = "f" + std::to_string(i);
            tree.Folder(name);
            tree.File(name + "/only" + std::to_string(i));
            tree.Folder(name + "/below");
        }
    }
    std::vector<ReadAheadJob> Jobs(int from, int to) const {
        std::vector<ReadAheadJob> jobs;
        for (int i = from; i < to; ++i) {
            jobs.push_back({ReadAheadJob::Kind::Folder, Folder(i), 4, 1, false, nullptr});
        }
        return jobs;
    }
    std::string Folder(int i) const { return tree.Path("f" + std::to_string(i)); }
    static std::vector<std::string> Expected(int i) {
        return {"BELOW", "ONLY" + std::to_string(i)};
    }
    static constexpr int kFolders = 12;
    HostTree tree;
};

// Every folder the walk lists is taken from a worker or listed by the layer, never twice; a
// folder the walk did not go into is passed and dropped; the workers go below each folder.
TEST_F(ReadAheadPool, TheWalkTakesEachListingOnceAndPassesWhatItSkipped) {
    ReadAheadLimits limits;
    limits.workers = 3;
    limits.window = 64;
    ReadAhead pool(limits);
    pool.SetRoot(tree.Root());
    pool.QueueChildren(1, Jobs(0, 8));
    ASSERT_TRUE(DoneSoon(pool, 16)) << "every folder and the one below it";
    for (int i : {0, 1, 3, 4}) { // 2 is left out: the walk did not go there
        const ListingPtr listing = pool.TakeFolder(Folder(i));
        ASSERT_TRUE(listing) << "listed ahead: " << i;
        EXPECT_EQ(NamesIn(*listing), Expected(i));
        const ListingPtr below = pool.TakeFolder(Folder(i) + "/below");
        ASSERT_TRUE(below) << "the workers went below " << i;
        EXPECT_TRUE(below->entries.empty());
    }
    EXPECT_FALSE(pool.TakeFolder(Folder(2))) << "passed, and dropped";
    EXPECT_FALSE(pool.TakeFolder(Folder(4))) << "taken already: nothing is listed twice";
    EXPECT_EQ(pool.Queued(), 6u) << "5, 6, 7 and what lies below them are still ahead";
    pool.PassFile(Folder(6)); // not a file job: nothing changes
    EXPECT_EQ(pool.Queued(), 6u);
}

// Taken at once, a folder is not started (the layer lists it), in progress (waited for) or
// done; whichever it is, the listing handed over is whole.
TEST_F(ReadAheadPool, AFolderInProgressIsWaitedForAndNeverLost) {
    ReadAheadLimits limits;
    limits.workers = 2;
    limits.window = 2;
    ReadAhead pool(limits);
    pool.SetRoot(tree.Root());
    for (int round = 0; round < 200; ++round) {
        pool.QueueChildren(1, Jobs(0, 2));
        for (int i : {0, 1}) {
            if (const ListingPtr listing = pool.TakeFolder(Folder(i))) {
                EXPECT_EQ(NamesIn(*listing), Expected(i));
            }
        }
    }
}

// The jobs of a folder a worker listed open their folders inside it, and a link put in a
// folder's place after that listing is never followed: the job lists nothing.
TEST_F(ReadAheadPool, AFolderSwappedForALinkAfterItsParentWasListedIsNotListed) {
    tree.Folder("elsewhere");
    tree.File("elsewhere/secret.txt");
    ReadAheadLimits limits;
    limits.workers = 1;
    limits.window = 1; // f0/below waits behind f0 until the walk takes f0
    ReadAhead pool(limits);
    pool.SetRoot(tree.Root());
    pool.QueueChildren(1, Jobs(0, 1));
    ASSERT_TRUE(DoneSoon(pool, 1));
    ASSERT_EQ(pool.Queued(), 2u) << "f0, and f0/below queued behind it";
    ASSERT_EQ(rmdir(tree.Path("f0/below").c_str()), 0);
    tree.Link("f0/below", tree.Path("elsewhere"));
    ASSERT_TRUE(pool.TakeFolder(Folder(0)));
    ASSERT_TRUE(DoneSoon(pool, 1));
    EXPECT_FALSE(pool.TakeFolder(Folder(0) + "/below"));
}

// Jobs the layer queues for a folder it listed itself replace what a worker queued for it.
TEST_F(ReadAheadPool, TheLayersJobsForAFolderReplaceTheWorkers) {
    ReadAheadLimits limits;
    limits.workers = 1;
    limits.window = 4;
    ReadAhead pool(limits);
    pool.SetRoot(tree.Root());
    pool.QueueChildren(1, Jobs(0, 1));
    ASSERT_TRUE(DoneSoon(pool, 2));
    ASSERT_TRUE(pool.TakeFolder(Folder(0))); // and the worker queued f0/below
    EXPECT_EQ(pool.Queued(), 1u);
    pool.QueueChildren(2, {}); // the layer did not use that listing and found nothing below
    EXPECT_EQ(pool.Queued(), 0u);
}

TEST_F(ReadAheadPool, StopEndsEveryWorkerAndThePoolStartsAgain) {
    plat::dos::EndReadAhead(); // the workers of earlier tests' walking searches
    const int before = SettledThreadCount(0);
    ReadAheadLimits limits;
    limits.workers = 4;
    limits.window = 64;
    ReadAhead pool(limits);
    pool.SetRoot(tree.Root());
    pool.QueueChildren(1, Jobs(0, kFolders));
    EXPECT_EQ(pool.RunningWorkers(), 4);
    pool.Stop(); // how soon: a goal that `make bench` shows
    EXPECT_EQ(pool.RunningWorkers(), 0);
    EXPECT_EQ(pool.Queued(), 0u);
    EXPECT_EQ(SettledThreadCount(before), before) << "no thread left";
    pool.QueueChildren(1, Jobs(0, 2));
    EXPECT_EQ(pool.RunningWorkers(), 4);
    if (const ListingPtr again = pool.TakeFolder(Folder(0))) {
        EXPECT_EQ(NamesIn(*again), Expected(0));
    }
    pool.Stop();
    EXPECT_EQ(SettledThreadCount(before), before);
}

// Idle workers sleep until work comes, and no one wakes them while none does: their count of
// sleeps stands still (workers that looked for work now and then would sleep again and again),
// and work queued afterwards is still done.
TEST_F(ReadAheadPool, IdleWorkersSleepUntilWorkComes) {
    plat::dos::EndReadAhead(); // the workers of earlier tests' walking searches
    ReadAheadLimits limits;
    limits.workers = 3;
    limits.window = 64;
    ReadAhead pool(limits);
    pool.SetRoot(tree.Root());
    pool.QueueChildren(1, Jobs(0, 4));
    ASSERT_TRUE(DoneSoon(pool, 8));
    ASSERT_EQ(pool.RunningWorkers(), 3);
    // Once every worker has gone to sleep, the count holds over a long look (a bounded wait).
    long before = dostest::WorkerSleeps();
    bool still = false;
    for (int looks = 0; looks < 20 && !still; ++looks) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const long now = dostest::WorkerSleeps();
        still = now == before;
        before = now;
    }
    EXPECT_TRUE(still) << "idle workers woke up with nothing to do";
    pool.QueueChildren(1, Jobs(4, 8));
    EXPECT_TRUE(DoneSoon(pool, 8)) << "woken for the work that came";
    const ListingPtr listing = pool.TakeFolder(Folder(4));
    ASSERT_TRUE(listing);
    EXPECT_EQ(NamesIn(*listing), Expected(4));
}

// Every worker blocks every signal: a signal for the process reaches the layer's own thread.
TEST_F(ReadAheadPool, WorkersTakeNoSignal) {
    ReadAheadLimits limits;
    limits.workers = 3;
    ReadAhead pool(limits);
    pool.SetRoot(tree.Root());
    pool.QueueChildren(1, Jobs(0, 1));
    ASSERT_EQ(SettledThreadCount(3), 3) << "the workers have their names";
    int checked = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        std::string line;
        std::string name;
        std::string blocked;
        while (std::getline(status, line)) {
            if (line.starts_with("Name:")) {
                name = line.substr(line.find_first_not_of(" \t", 5));
            } else if (line.starts_with("SigBlk:")) {
                blocked = line.substr(line.find_first_not_of(" \t", 7));
            }
        }
        if (name == kWorkerName) {
            ++checked;
            const std::uint64_t mask = std::stoull(blocked, nullptr, 16);
            for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD, SIGALRM}) {
                EXPECT_NE(mask & (std::uint64_t{1} << (signal - 1)), 0u) << signal;
            }
        }
    }
    EXPECT_EQ(checked, 3);
}

// Under a limit on threads the pool starts the workers the host gives, fewer or none, and
// the signal mask of the thread that starts them is the one it had. Run in a child process
// of the test as a user of its own (root may start threads beyond any limit), which reports
// by its exit status.
TEST_F(ReadAheadPool, WorkersTheHostRefusesAreNotStartedAndTheWalkGoesOnAlone) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to become a user with a thread limit";
    }
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's own thread counts against the limit";
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    GTEST_SKIP() << "ThreadSanitizer's own thread counts against the limit";
#endif
#endif
    enum Outcome { kPassed, kSetupFailed, kWrongWorkers, kMaskChanged, kWrongListing, kQueued };
    constexpr int kThrew = 10;
    const auto underLimit = [&](rlim_t threads) {
        const rlimit limit{threads, threads};
        if (setrlimit(RLIMIT_NPROC, &limit) != 0) {
            return kSetupFailed;
        }
        ReadAheadLimits limits;
        limits.workers = 4;
        limits.window = 64;
        ReadAhead pool(limits);
        pool.SetRoot(tree.Root());
        pool.QueueChildren(1, Jobs(0, 8));
        sigset_t now;
        pthread_sigmask(SIG_SETMASK, nullptr, &now);
        if (sigismember(&now, SIGUSR1) != 1 || sigismember(&now, SIGINT) != 0) {
            return kMaskChanged;
        }
        if (pool.RunningWorkers() != static_cast<int>(threads) - 1) {
            return kWrongWorkers;
        }
        if (threads == 1 && pool.Queued() != 0) {
            return kQueued; // nothing waits for workers that are not there
        }
        for (int i = 0; i < 8; ++i) {
            const ListingPtr listing = pool.TakeFolder(Folder(i));
            if (listing && NamesIn(*listing) != Expected(i)) {
                return kWrongListing;
            }
        }
        return kPassed;
    };
    chmod(tree.Root().c_str(), 0755);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(60); // watchdog: a walk that waits for a worker that never came is killed
        const auto user = static_cast<uid_t>(40000 + getpid() % 20000);
        if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0) {
            _exit(kSetupFailed);
        }
        sigset_t mine;
        sigemptyset(&mine);
        sigaddset(&mine, SIGUSR1);
        pthread_sigmask(SIG_SETMASK, &mine, nullptr);
        try {
            // This thread and two more; then this thread alone.
            const Outcome some = underLimit(3);
            _exit(some != kPassed ? some : underLimit(1));
        } catch (...) {
            _exit(kThrew); // the child never goes back to the test program
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), kPassed);
}

} // namespace
