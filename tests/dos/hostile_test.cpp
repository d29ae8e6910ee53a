// A hostile host: folders and files swapped for links while they are walked, links to devices
// and to pseudo files, busy folders. Races run in bounded loops with a helper thread that
// swaps as fast as it can; none asserts a time.
#include <fcntl.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <set>
#include <thread>

#include "host_tree.h"
#include "platform/dos/internal.h"
#include "platform/dos/readahead_pool.h"
#include "platform/kernel/kernel.h"

namespace {

using dostest::FindAll;
using dostest::HostTree;
using dostest::NamesOf;

// Opens of one host entry itself (for a folder, not of what it holds), as the host tells them.
// Closes are watched too, so that the host does not fold repeated opens into one event.
class OpenWatch {
  public:
    explicit OpenWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_CLOSE | IN_DONT_FOLLOW), 0)
            << path;
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    ~OpenWatch() { close(fd_); }
    int Opens() {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got = 0; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                opens_ += (event->mask & IN_OPEN) != 0 && event->len == 0 ? 1 : 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return opens_;
    }

  private:
    int fd_;
    int opens_ = 0;
};

// Swaps two names with one atomic exchange, again and again, until it is stopped.
class Swapper {
  public:
    Swapper(std::string a, std::string b)
        : a_(std::move(a)), b_(std::move(b)), thread_([this] { Run(); }) {}
    Swapper(const Swapper&) = delete;
    Swapper& operator=(const Swapper&) = delete;
    ~Swapper() {
        stop_ = true;
        thread_.join();
    }
    long Swaps() const { return swaps_; }

  private:
    void Run() {
        while (!stop_) {
            if (renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE) == 0) {
                ++swaps_;
            }
        }
    }
    std::string a_;
    std::string b_;
    std::atomic<bool> stop_{false};
    std::atomic<long> swaps_{0};
    std::thread thread_;
};

// Every name a walk of the drive finds, as "FOLDER\NAME", folders entered.
void WalkNames(const std::string& folder, std::vector<std::string>& names) {
    for (const dostest::Found& f : FindAll((folder + "\\*.*").c_str(), _A_SUBDIR)) {
        if (f.name == "." || f.name == "..") {
            continue;
        }
        names.push_back(folder + "\\" + f.name);
        if ((f.attrib & _A_SUBDIR) != 0) {
            WalkNames(folder + "\\" + f.name, names);
        }
    }
}

bool AnyHolds(const std::vector<std::string>& names, std::string_view part) {
    return std::any_of(names.begin(), names.end(),
                       [part](const std::string& n) { return n.find(part) != std::string::npos; });
}

// ---- Folders -----------------------------------------------------------------------------

// C:\X holds the folder LNK; outside the drive lies a folder with PASSWD in it, and beside LNK
// waits a link to it, ready to be swapped in.
class SwappedFolders : public ::testing::Test {
  protected:
    void SetUp() override {
        tree.Folder("drive");
        tree.Folder("drive/x");
        tree.Folder("drive/x/lnk");
        tree.File("drive/x/lnk/inside.txt");
        for (int i = 0; i < 50; ++i) {
            tree.File("drive/x/file" + std::to_string(i) + ".txt");
        }
        tree.Folder("outside");
        tree.File("outside/passwd", "secret");
        tree.Link("drive/x/swap", tree.Path("outside"));
        plat::dos::SetDriveTable({{'C', tree.Path("drive")}});
    }
    void SwapOnce() const {
        ASSERT_EQ(renameat2(AT_FDCWD, tree.Path("drive/x/lnk").c_str(), AT_FDCWD,
                            tree.Path("drive/x/swap").c_str(), RENAME_EXCHANGE),
                  0);
    }
    HostTree tree;
};

TEST_F(SwappedFolders, AFolderSwappedForALinkAfterItWasListedIsNeverEntered) {
    // C:\X is listed and its listing kept; then LNK becomes a link and X's last write is put
    // back. X's change time has moved all the same (no stamp put back hides it), so the earlier
    // listing is no longer served: the names are looked up in X as it is now, where LNK is a
    // link to a folder and no entry at all. The
    // listing that still shows LNK as a folder is reached below, through the open search that
    // made it (a search hands out its folder as it saw it, whatever has changed since).
    const std::time_t longAgo = dostest::LocalTime(2000, 1, 1, 0, 0, 0);
    tree.Stamp("drive/x", longAgo);
    ASSERT_TRUE(AnyHolds(NamesOf(FindAll("C:\\X\\*.*", _A_SUBDIR)), "LNK"));
    SwapOnce();
    tree.Stamp("drive/x", longAgo);

    find_t record{};
    EXPECT_NE(_dos_findfirst("C:\\X\\LNK\\*.*", 0, &record), 0U);
    EXPECT_EQ(dos_fopen("C:\\X\\LNK\\PASSWD", "rb"), nullptr);
    EXPECT_EQ(_lopen("C:\\X\\LNK\\PASSWD", OF_READ), HFILE_ERROR);
    std::string host;
    EXPECT_FALSE(plat::dos::DosToHost("C:\\X\\LNK\\PASSWD", host)) << host;
    std::string dos;
    EXPECT_FALSE(plat::dos::HostToDos(tree.Path("drive/x/lnk/passwd"), dos)) << dos;
    EXPECT_FALSE(AnyHolds(NamesOf(FindAll("C:\\X\\*.*", _A_SUBDIR)), "LNK"));

    // The same through the open search of C:\X that listed X before the swap and handed LNK
    // out as a folder: its listing is out of date.
    SwapOnce();
    tree.Stamp("drive/x", longAgo);
    find_t parent{};
    ASSERT_EQ(_dos_findfirst("C:\\X\\*.*", _A_SUBDIR, &parent), 0U);
    SwapOnce();
    EXPECT_NE(_dos_findfirst("C:\\X\\LNK\\*.*", 0, &record), 0U);
    EXPECT_EQ(dos_fopen("C:\\X\\LNK\\PASSWD", "rb"), nullptr);
    EXPECT_FALSE(plat::dos::DosToHost("C:\\X\\LNK\\PASSWD", host)) << host;
    while (_dos_findnext(&parent) == 0) {
    }
    EXPECT_EQ(plat::dos::OpenSearches(), 0);
}

// A search left open on C:\X\LNK (a walk that was cancelled: DOS has no call that ends a
// search) does not make the next find first of that very folder go by the open search: the
// folder is opened again inside C:\X, and the link LNK has become is never followed.
TEST_F(SwappedFolders, AFolderAnAbandonedSearchHoldsIsNeverReopenedThroughALink) {
    find_t abandoned{};
    ASSERT_EQ(_dos_findfirst("C:\\X\\LNK\\*.*", 0, &abandoned), 0U); // INSIDE.TXT
    SwapOnce();

    EXPECT_FALSE(AnyHolds(NamesOf(FindAll("C:\\X\\LNK\\*.*", 0)), "PASSWD"))
        << "the search went through the link";
    EXPECT_EQ(dos_fopen("C:\\X\\LNK\\PASSWD", "rb"), nullptr);
    while (_dos_findnext(&abandoned) == 0) {
    }
    EXPECT_EQ(plat::dos::OpenSearches(), 0);
}

TEST_F(SwappedFolders, AWalkRacingTheSwapNeverLeavesItsDrive) {
    constexpr int kWalks = 300;
    int entered = 0;
    {
        Swapper swapper(tree.Path("drive/x/lnk"), tree.Path("drive/x/swap"));
        for (int walk = 0; walk < kWalks; ++walk) {
            std::vector<std::string> names;
            WalkNames("C:", names);
            ASSERT_FALSE(AnyHolds(names, "PASSWD")) << "walk " << walk << " left the drive";
            entered += AnyHolds(names, "INSIDE.TXT") ? 1 : 0;
        }
        EXPECT_GT(swapper.Swaps(), 0);
    }
    EXPECT_GT(entered, 0) << "the folder itself was never walked";
    EXPECT_EQ(plat::dos::OpenSearches(), 0);
}

// ---- Files -------------------------------------------------------------------------------

// What a link put in a file's place may lead to, made in the tree: false when this host cannot
// make it (a device needs root).
using MakeTarget = bool (*)(const HostTree& tree, const std::string& path);

bool MakeFifo(const HostTree&, const std::string& path) {
    return mkfifo(path.c_str(), 0644) == 0;
}

bool MakeCharDevice(const HostTree&, const std::string& path) {
    return mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0; // the null device
}

struct TargetCase {
    const char* what;
    MakeTarget make;
};

const TargetCase kTargets[] = {{"a FIFO", MakeFifo}, {"a character device", MakeCharDevice}};

class SwappedFiles : public ::testing::TestWithParam<TargetCase> {
  protected:
    void SetUp() override {
        tree.Folder("drive");
        tree.File("drive/x.zip", "REGULAR");
        if (!GetParam().make(tree, tree.Path("target"))) {
            GTEST_SKIP() << GetParam().what << " cannot be made here";
        }
        tree.Link("drive/swap", tree.Path("target"));
        plat::dos::SetDriveTable({{'C', tree.Path("drive")}});
    }
    HostTree tree;
};

TEST_P(SwappedFiles, ALinkPutInAFilesPlaceIsNeverOpened) {
    OpenWatch watch(tree.Path("target"));
    find_t record{};
    ASSERT_EQ(_dos_findfirst("C:\\*.*", 0, &record), 0U); // X.ZIP, a file
    ASSERT_STREQ(record.name, "X.ZIP");
    ASSERT_EQ(rename(tree.Path("drive/swap").c_str(), tree.Path("drive/x.zip").c_str()), 0);
    EXPECT_EQ(dos_fopen("C:\\X.ZIP", "rb"), nullptr);
    EXPECT_EQ(_lopen("C:\\X.ZIP", OF_READ), HFILE_ERROR);
    EXPECT_EQ(watch.Opens(), 0) << GetParam().what << " was opened";
    while (_dos_findnext(&record) == 0) {
    }
}

TEST_P(SwappedFiles, OpensRacingTheSwapOpenOnlyTheRegularFile) {
    OpenWatch watch(tree.Path("target"));
    constexpr int kOpens = 3000;
    int opened = 0;
    {
        Swapper swapper(tree.Path("drive/x.zip"), tree.Path("drive/swap"));
        for (int i = 0; i < kOpens; ++i) {
            DOSFILE* f = dos_fopen("C:\\X.ZIP", "rb");
            if (f == nullptr) {
                continue;
            }
            char bytes[8] = {};
            EXPECT_EQ(dos_fread(bytes, 1, 7, f), 7U);
            EXPECT_STREQ(bytes, "REGULAR");
            dos_fclose(f);
            ++opened;
        }
        EXPECT_GT(swapper.Swaps(), 0);
    }
    EXPECT_GT(opened, 0);
    EXPECT_EQ(watch.Opens(), 0) << GetParam().what << " was opened";
}

INSTANTIATE_TEST_SUITE_P(Targets, SwappedFiles, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<TargetCase>& testInfo) {
                             return std::string(testInfo.param.what[2] == 'F' ? "Fifo" : "Device");
                         });

// Pseudo files, through links named like archives and on a drive of their own.
TEST(PseudoFiles, AreSystemEntriesThroughLinksOrDirectlyAndNeverOpen) {
    struct PseudoCase {
        const char* link;
        const char* dos;
        const char* target;
    };
    const PseudoCase cases[] = {
        {"version.zip", "C:\\VERSION.ZIP", "/proc/version"},
        {"mem.arc", "C:\\MEM.ARC", "/proc/self/mem"},
        {"online.lzh", "C:\\ONLINE.LZH", "/sys/devices/system/cpu/online"},
    };
    HostTree tree;
    tree.File("plain.zip", "PK");
    std::vector<dostest::Found> expected;
    for (const PseudoCase& c : cases) {
        struct stat st {};
        if (stat(c.target, &st) == 0) {
            tree.Link(c.link, c.target);
            expected.push_back({std::string(c.dos).substr(3), _A_SYSTEM});
        }
    }
    if (expected.empty()) {
        GTEST_SKIP() << "no proc or sysfs here";
    }
    expected.push_back({"PLAIN.ZIP", _A_ARCH});
    std::sort(expected.begin(), expected.end(),
              [](const dostest::Found& a, const dostest::Found& b) { return a.name < b.name; });
    plat::dos::SetDriveTable({{'C', tree.Root()}, {'P', "/proc"}});
    EXPECT_EQ(NamesOf(FindAll("C:\\*.*", 0)), std::vector<std::string>{"PLAIN.ZIP"});
    EXPECT_EQ(FindAll("C:\\*.*", _A_SYSTEM), expected);
    for (const PseudoCase& c : cases) {
        EXPECT_EQ(dos_fopen(c.dos, "rb"), nullptr) << c.target;
        EXPECT_EQ(_lopen(c.dos, OF_READ), HFILE_ERROR) << c.target;
    }
    // A drive on proc itself: nothing in it is a file or a folder to walk.
    EXPECT_EQ(FindAll("P:\\*.*", _A_SUBDIR).size(), 0U);
    EXPECT_GT(FindAll("P:\\*.*", _A_SUBDIR | _A_SYSTEM).size(), 0U);
    EXPECT_EQ(dos_fopen("P:\\VERSION", "rb"), nullptr);
    EXPECT_EQ(plat::dos::OpenSearches(), 0);
}

// ---- Access times ------------------------------------------------------------------------

timespec AccessTimeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_atim;
}

// Reads the file through a stream: true when all of it came.
bool ReadThrough(const char* dosPath, std::string_view content) {
    DOSFILE* f = dos_fopen(dosPath, "rb");
    if (f == nullptr) {
        return false;
    }
    std::string bytes(content.size(), '\0');
    const bool whole = dos_fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    dos_fclose(f);
    return whole && bytes == content;
}

// Runs body in a child process under a ten-second watchdog and answers the child's exit
// status, which is body's answer; -1 when the child could not run or ended by a signal.
int ExitStatusOfChild(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(10); // watchdog
        _exit(body());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

TEST(AccessTimes, ReadingAnArchiveLeavesItsAccessTimeAsItWas) {
    HostTree tree;
    tree.File("old.zip", "PK\x03\x04 members");
    // Read before its last write: any read would move it on a relatime mount.
    const timespec times[2] = {{978307200, 0}, {1009843200, 0}}; // 2001, 2002
    ASSERT_EQ(utimensat(AT_FDCWD, tree.Path("old.zip").c_str(), times, 0), 0);
    plat::dos::SetDriveTable({{'C', tree.Root()}});
    ASSERT_TRUE(ReadThrough("C:\\OLD.ZIP", "PK\x03\x04 members"));
    EXPECT_EQ(AccessTimeOf(tree.Path("old.zip")).tv_sec, times[0].tv_sec);

    // Someone who neither owns the file nor is root still reads it.
    if (geteuid() != 0) {
        return;
    }
    ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
    const int exitStatus = ExitStatusOfChild([&] {
        constexpr uid_t kNobody = 65534;
        if (setresgid(kNobody, kNobody, kNobody) != 0 ||
            setresuid(kNobody, kNobody, kNobody) != 0) {
            return 2;
        }
        return ReadThrough("C:\\OLD.ZIP", "PK\x03\x04 members") ? 0 : 1;
    });
    EXPECT_EQ(exitStatus, 0);
}

// In a mount namespace of its own, as root: false when this host does not allow one.
bool InMountNamespaceOfItsOwn() {
    return geteuid() == 0 && unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// A pseudo file or folder mounted over an entry of the drive (a bind mount) is no more a file
// or folder of the drive than one reached through a link. Run in a child with mounts of its
// own, which report by its exit status.
TEST(PseudoFiles, BoundOverAnEntryOfTheDriveAreNeverOpened) {
    HostTree tree;
    tree.File("version.zip", "PK");
    tree.Folder("proc");
    plat::dos::SetDriveTable({{'C', tree.Root()}});
    constexpr int kPassed = 0;
    constexpr int kOpened = 1;
    constexpr int kNoMounts = 2;
    const int exitStatus = ExitStatusOfChild([&] {
        if (!InMountNamespaceOfItsOwn() ||
            mount("/proc/version", tree.Path("version.zip").c_str(), nullptr, MS_BIND, nullptr) !=
                0 ||
            mount("/proc", tree.Path("proc").c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return kNoMounts;
        }
        const plat::dos::detail::HostFd root(
            open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const bool opened = dos_fopen("C:\\VERSION.ZIP", "rb") != nullptr ||
                            dos_fopen("C:\\PROC\\VERSION", "rb") != nullptr ||
                            FindAll("C:\\PROC\\*.*", _A_SUBDIR).size() != 2 || // "." and ".."
                            // nor does a read-ahead worker open it to bring it in
                            plat::dos::detail::AdviseFile(root.Get(), tree.Root(),
                                                          tree.Path("version.zip"), false, {});
        return opened ? kOpened : kPassed;
    });
    ASSERT_GE(exitStatus, 0) << "the child ended by a signal";
    if (exitStatus == kNoMounts) {
        GTEST_SKIP() << "no mounts of its own here";
    }
    EXPECT_EQ(exitStatus, kPassed) << "a pseudo file was opened or listed";
}

// Without /proc (a minimal container), a file is still read only when it is the regular file
// that was looked at, and a device put in its place by a link is never opened.
TEST(PseudoFiles, WithoutProcOnlyTheRegularFileIsOpened) {
    HostTree tree;
    tree.Folder("drive");
    tree.File("drive/x.zip", "REGULAR");
    ASSERT_EQ(mkfifo(tree.Path("fifo").c_str(), 0644), 0);
    tree.Link("drive/swap", tree.Path("fifo"));
    plat::dos::SetDriveTable({{'C', tree.Path("drive")}});
    constexpr int kPassed = 0;
    constexpr int kFailed = 1;
    constexpr int kNoMounts = 2;
    const int exitStatus = ExitStatusOfChild([&] {
        if (!InMountNamespaceOfItsOwn() || umount2("/proc", MNT_DETACH) != 0) {
            return kNoMounts;
        }
        OpenWatch watch(tree.Path("fifo"));
        const bool regularRead = ReadThrough("C:\\X.ZIP", "REGULAR");
        find_t record{};
        const bool listed = _dos_findfirst("C:\\*.*", 0, &record) == 0;
        rename(tree.Path("drive/swap").c_str(), tree.Path("drive/x.zip").c_str());
        const bool refused = dos_fopen("C:\\X.ZIP", "rb") == nullptr;
        while (_dos_findnext(&record) == 0) {
        }
        return regularRead && listed && refused && watch.Opens() == 0 ? kPassed : kFailed;
    });
    ASSERT_GE(exitStatus, 0) << "the child ended by a signal";
    if (exitStatus == kNoMounts) {
        GTEST_SKIP() << "no mounts of its own here";
    }
    EXPECT_EQ(exitStatus, kPassed);
}

// A device number is handed out again once its file system is unmounted, and so is the mount
// id of a host older than Linux 6.8: a proc mounted where a tmpfs was, under the tmpfs's old
// number, is still known for what it is, whichever mount ids the host gives.
TEST(PseudoFiles, APseudoFileSystemUnderTheNumberOfAnEarlierOneIsStillKnown) {
    using plat::dos::detail::MountIdsAsked;
    const struct {
        const char* host;
        MountIdsAsked asked;
    } kHosts[] = {
        {"mount ids never given again", MountIdsAsked::Best},
        {"mount ids given again", MountIdsAsked::ReusableOnly},
        {"no mount ids", MountIdsAsked::None},
    };
    constexpr int kNeverOpened = 0;
    constexpr int kOpened = 1;
    constexpr int kNoMounts = 2;
    constexpr int kNumberNotReused = 3;
    for (const auto& host : kHosts) {
        SCOPED_TRACE(host.host);
        HostTree tree;
        tree.Folder("m");
        tree.Link("linked", tree.Path("m/version")); // a file on another mount than its folder
        plat::dos::SetDriveTable({{'C', tree.Root()}});
        const int exitStatus = ExitStatusOfChild([&] {
            plat::dos::detail::SetMountIdsAsked(host.asked);
            const std::string m = tree.Path("m");
            struct stat before {};
            if (!InMountNamespaceOfItsOwn() ||
                mount("tmpfs", m.c_str(), "tmpfs", 0, nullptr) != 0) {
                return kNoMounts;
            }
            tree.File("m/version", "user file");
            const bool userFileRead = ReadThrough("C:\\M\\VERSION", "user file") &&
                                      ReadThrough("C:\\LINKED", "user file");
            stat(m.c_str(), &before);
            struct stat after {};
            if (!userFileRead || umount2(m.c_str(), 0) != 0 ||
                mount("proc", m.c_str(), "proc", 0, nullptr) != 0 || stat(m.c_str(), &after) != 0) {
                return kNoMounts;
            }
            if (after.st_dev != before.st_dev) {
                return kNumberNotReused;
            }
            const bool opened = dos_fopen("C:\\M\\VERSION", "rb") != nullptr ||
                                dos_fopen("C:\\LINKED", "rb") != nullptr ||
                                FindAll("C:\\M\\*.*", _A_SUBDIR).size() != 2 || // "." and ".."
                                NamesOf(FindAll("C:\\*.*", 0)) != std::vector<std::string>{};
            return opened ? kOpened : kNeverOpened;
        });
        ASSERT_GE(exitStatus, 0) << "the child ended by a signal";
        if (exitStatus == kNoMounts || exitStatus == kNumberNotReused) {
            GTEST_SKIP() << "no mounts of its own here, or the device number was not used again";
        }
        EXPECT_EQ(exitStatus, kNeverOpened) << "proc was taken for user files";
    }
}

// Without /proc an archive reached through a link, which the listing shows as the file it
// leads to, is still read: the link is followed one name at a time, and what it leads to is
// read only when it is the file that was looked at.
TEST(PseudoFiles, WithoutProcAnArchiveReachedThroughALinkIsStillRead) {
    HostTree tree;
    tree.Folder("drive");
    tree.File("target.zip", "REGULAR");
    tree.Link("drive/linked.zip", tree.Path("target.zip"));
    // Two links, each relative to its own folder.
    tree.Link("hop.zip", "target.zip");
    tree.Link("drive/relative.zip", "../hop.zip");
    plat::dos::SetDriveTable({{'C', tree.Path("drive")}});
    ASSERT_TRUE(ReadThrough("C:\\LINKED.ZIP", "REGULAR")) << "not even with /proc";
    ASSERT_TRUE(ReadThrough("C:\\RELATIVE.ZIP", "REGULAR")) << "not even with /proc";
    constexpr int kRead = 0;
    constexpr int kNotRead = 1;
    constexpr int kNoMounts = 2;
    const int exitStatus = ExitStatusOfChild([&] {
        if (!InMountNamespaceOfItsOwn() || umount2("/proc", MNT_DETACH) != 0) {
            return kNoMounts;
        }
        const bool bothRead =
            ReadThrough("C:\\LINKED.ZIP", "REGULAR") && ReadThrough("C:\\RELATIVE.ZIP", "REGULAR");
        return bothRead ? kRead : kNotRead;
    });
    ASSERT_GE(exitStatus, 0) << "the child ended by a signal";
    if (exitStatus == kNoMounts) {
        GTEST_SKIP() << "no mounts of its own here";
    }
    EXPECT_EQ(exitStatus, kRead) << "the linked archive was not read without /proc";
}

// Listing a folder would move its access time (on a relatime mount, whenever it lies before
// the last change): folders are opened so that it stays as it was, and a walk leaves the
// access time of every folder of the drive unchanged.
TEST(AccessTimes, WalkingAFolderLeavesItsAccessTimeAsItWas) {
    HostTree tree;
    tree.Folder("sub");
    tree.File("sub/old.zip", "PK");
    const timespec times[2] = {{978307200, 0}, {1009843200, 0}}; // 2001, 2002
    for (const char* folder : {"", "sub"}) {
        ASSERT_EQ(utimensat(AT_FDCWD, tree.Path(folder).c_str(), times, 0), 0) << folder;
    }
    plat::dos::SetDriveTable({{'C', tree.Root()}});
    std::vector<std::string> names;
    WalkNames("C:", names);
    ASSERT_EQ(names, (std::vector<std::string>{"C:\\SUB", "C:\\SUB\\OLD.ZIP"}));
    for (const char* folder : {"", "sub"}) {
        EXPECT_EQ(AccessTimeOf(tree.Path(folder)).tv_sec, times[0].tv_sec) << "/" << folder;
    }
    EXPECT_EQ(plat::dos::OpenSearches(), 0);
}

// ---- Busy folders ------------------------------------------------------------------------

// A folder that changes while it is walked (a download folder): the walk opens every file it
// was handed without listing the folder again, each name still leads to the entry it was
// handed out for, and a later search sees the changes.
TEST(BusyFolders, AFolderChangingWhileItIsWalkedIsListedOnceAndChangesAreSeenLater) {
    HostTree tree;
    tree.Folder("busy");
    constexpr int kArchives = 40;
    for (int i = 0; i < kArchives; ++i) {
        tree.File("busy/archive number " + std::to_string(100 + i) + ".zip", "PK");
    }
    plat::dos::SetDriveTable({{'C', tree.Root()}});
    OpenWatch watch(tree.Path("busy"));
    std::vector<std::string> handedOut;
    find_t record{};
    for (unsigned answer = _dos_findfirst("C:\\BUSY\\*.*", 0, &record); answer == 0;
         answer = _dos_findnext(&record)) {
        // A new file sorts before every other: the aliases of the folder as it is now move on.
        tree.File("busy/archive number 0" + std::to_string(handedOut.size()) + ".zip", "XX");
        handedOut.emplace_back(record.name);
        const std::string path = "C:\\BUSY\\" + handedOut.back();
        EXPECT_TRUE(ReadThrough(path.c_str(), "PK")) << path;
    }
    EXPECT_EQ(handedOut.size(), static_cast<std::size_t>(kArchives));
    EXPECT_LE(watch.Opens(), 2) << "the folder was listed again for its files";

    // Searched again, the folder is seen as it is now.
    EXPECT_EQ(FindAll("C:\\BUSY\\*.*", 0).size(), static_cast<std::size_t>(2 * kArchives));
    EXPECT_EQ(plat::dos::OpenSearches(), 0);
}

// When two open searches hold the same folder (an older one abandoned by a cancelled walk, and
// the walk now going through it), a name is resolved against the listing of the search used
// last, the one that handed it out: a file added since the abandoned one listed the folder
// moves the aliases on, and a name must still lead to the file it named.
TEST(BusyFolders, ANameLeadsToTheFileOfTheSearchThatHandedItOutNotOfAnAbandonedOne) {
    HostTree tree;
    tree.Folder("busy");
    constexpr int kArchives = 10;
    std::set<std::string> contents;
    auto add = [&](const std::string& number) {
        tree.File("busy/archive number " + number + ".zip", number);
        contents.insert(number);
    };
    for (int i = 0; i < kArchives; ++i) {
        add(std::to_string(100 + i));
    }
    plat::dos::SetDriveTable({{'C', tree.Root()}});
    find_t abandoned{};
    ASSERT_EQ(_dos_findfirst("C:\\BUSY\\*.*", 0, &abandoned), 0U);
    add("0"); // sorts first: every alias of the folder as it is now moves on by one

    std::set<std::string> read;
    find_t record{};
    for (unsigned answer = _dos_findfirst("C:\\BUSY\\*.*", 0, &record); answer == 0;
         answer = _dos_findnext(&record)) {
        const std::string path = std::string("C:\\BUSY\\") + record.name;
        DOSFILE* f = dos_fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr) << path;
        char bytes[8] = {};
        dos_fread(bytes, 1, sizeof bytes - 1, f);
        dos_fclose(f);
        EXPECT_TRUE(read.insert(bytes).second) << path << " led to the file of another name";
    }
    EXPECT_EQ(read, contents);
    while (_dos_findnext(&abandoned) == 0) {
    }
    EXPECT_EQ(plat::dos::OpenSearches(), 0);
}

} // namespace
