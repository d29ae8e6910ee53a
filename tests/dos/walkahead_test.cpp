// Read-ahead under a walk that searches as the system's does: find first and find next, the
// folders walked depth first, archives of the opened kinds read through the streams. With
// read-ahead on and off the answers are the same, on a tree that changes under the walk, on
// folders that cannot be read, with a FIFO named like an archive, and when the walk stops in
// the middle; and no worker is left when it ends.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "host_tree.h"
#include "platform/dos/readahead.h"
#include "platform/kernel/kernel.h"
#include "workers.h"

namespace {

using dostest::HostTree;
using dostest::SettledThreadCount;
using dostest::ThreadCount;

constexpr const char* kSetting = "TQWFIND_READAHEAD";
constexpr std::time_t kLongAgo = 1500000000; // 2017: every folder long settled

// Called after every entry the walk meets (a folder once it was walked), with its number and
// its line; answers false to stop the walk.
using Step = std::function<bool(int, const std::string&)>;

// A walk over DOS paths as the system's: "\DIR\*.*" with folders wanted, depth first, every
// file a line; a file whose extension is one of `opened` is read through a stream as a reader
// would (its head, its middle, its end, seeks from every origin) and through a handle, and
// every answer goes into its line.
class DosWalk {
  public:
    DosWalk(std::set<std::string> opened, Step step)
        : opened_(std::move(opened)), step_(std::move(step)) {}
    std::vector<std::string> Run() {
        lines_.clear();
        count_ = 0;
        stopped_ = false;
        Walk("");
        return lines_;
    }

  private:
    void Walk(const std::string& folder) {
        const std::string pattern = folder + "\\*.*";
        find_t record{};
        unsigned answer = _dos_findfirst(pattern.c_str(), _A_SUBDIR, &record);
        for (; answer == 0 && !stopped_; answer = _dos_findnext(&record)) {
            const std::string name = record.name;
            if (name == "." || name == "..") {
                continue;
            }
            const std::string path = folder + "\\" + name;
            const std::size_t line = lines_.size();
            if ((record.attrib & _A_SUBDIR) != 0) {
                lines_.push_back(path + "\\");
                Walk(path);
            } else {
                lines_.push_back(path + Read(path));
            }
            stopped_ = stopped_ || !step_(++count_, lines_[line]);
        }
        // A stopped walk ends the searches it leaves, so that no later test meets them open.
        while (answer == 0) {
            answer = _dos_findnext(&record);
        }
        if (folder.empty() && stopped_) {
            lines_.emplace_back("(stopped)");
        }
    }
    std::string Read(const std::string& path) const {
        const std::size_t dot = path.rfind('.');
        if (dot == std::string::npos || opened_.count(path.substr(dot + 1)) == 0) {
            return "";
        }
        return " " + ReadStream(path) + " " + ReadHandle(path);
    }
    // As the readers read: the head, a word, the middle, a step back, the end, past the end
    // and before the start; every answer goes into the text.
    static std::string ReadStream(const std::string& path) {
        DOSFILE* f = dos_fopen(path.c_str(), "rb");
        if (f == nullptr) {
            return "(not opened)";
        }
        std::string text;
        auto read = [&](std::size_t count) {
            char bytes[8] = {};
            const size_t got = dos_fread(bytes, 1, std::min(count, sizeof bytes), f);
            text += "[" + std::string(bytes, got) + "]";
        };
        auto note = [&](const char* what, int64_t answer) {
            text += std::string(what) + std::to_string(answer);
        };
        read(4);
        note(" word ", dos_getw(f));
        note(" end ", dos_fseeki64(f, 0, DOS_SEEK_END));
        const int64_t length = dos_ftelli64(f);
        note(" at ", length);
        note(" middle ", dos_fseeki64(f, length / 2, DOS_SEEK_SET));
        read(4);
        note(" back ", dos_fseek(f, -2, DOS_SEEK_CUR));
        note(" at ", dos_ftell(f));
        read(2);
        note(" near end ", dos_fseek(f, -3, DOS_SEEK_END));
        read(8);
        note(" eof ", dos_feof(f));
        note(" next ", dos_fgetc(f));
        note(" before start ", dos_fseek(f, -1, DOS_SEEK_SET));
        note(" at ", dos_ftell(f));
        note(" error ", dos_ferror(f));
        dos_fclose(f);
        return text;
    }
    // As the Archive Stamp reads: the file's handle and its length.
    static std::string ReadHandle(const std::string& path) {
        const HFILE file = _lopen(path.c_str(), OF_READ);
        if (file == HFILE_ERROR) {
            return "(no handle)";
        }
        const std::string text = "length " + std::to_string(filelength(file));
        _lclose(file);
        return text;
    }

    std::set<std::string> opened_;
    Step step_;
    std::vector<std::string> lines_;
    int count_ = 0;
    bool stopped_ = false;
};

// A tree of folders three deep with archives and plain files, every stamp long ago. The walk
// opens an archive first of all (the kinds it opens are learned from what it opens).
void BuildTree(const HostTree& tree) {
    tree.File("a.zip", "PKfirst");
    for (int a = 0; a < 6; ++a) {
        const std::string top = "top" + std::to_string(a);
        tree.Folder(top);
        tree.File(top + "/pack" + std::to_string(a) + ".zip", "PK" + std::to_string(a));
        tree.File(top + "/old.dwc", "dwc-" + std::to_string(a));
        tree.File(top + "/note.arc", "arc");
        for (int b = 0; b < 4; ++b) {
            const std::string mid = top + "/mid" + std::to_string(b);
            tree.Folder(mid);
            tree.File(mid + "/a Long Name " + std::to_string(b) + ".zip",
                      "PKmid" + std::to_string(b));
            tree.File(mid + "/plain.txt");
            tree.Folder(mid + "/leaf");
            tree.File(mid + "/leaf/deep.zip", "PKdeep");
        }
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.Root())) {
        tree.Stamp(entry.path().string().substr(tree.Root().size() + 1), kLongAgo);
    }
    tree.Stamp("", kLongAgo);
}

// Waits until every change made to the host so far lies far enough back for the layer to
// trust a listing made now: a folder changed in the last two seconds (by its change time, which
// no stamp put back can move back) may change again without its stamps moving, and the
// workers' listings of it are not taken. A bounded wait; nothing is asserted of the time.
void WaitUntilSettled() {
    constexpr std::time_t kSettleSeconds = 3;
    const std::time_t changedBy = std::time(nullptr);
    for (int looks = 0; looks < 100 && std::time(nullptr) < changedBy + kSettleSeconds; ++looks) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// A change made to the tree after the walk met an entry (its number, its line).
using Change = std::function<void(const HostTree&, int, const std::string&)>;

class WalkAhead : public ::testing::Test {
  protected:
    void SetUp() override { plat::dos::SetFindDetail(plat::dos::FindDetail::NamesOnly); }
    void TearDown() override {
        plat::dos::EndReadAhead();
        unsetenv(kSetting);
        plat::dos::SetFindDetail(plat::dos::FindDetail::Full);
    }
    // The walk's lines on a fresh tree (made by BuildTree, walked by no one yet), with the
    // setting given, changes made by `change` after the entries it names.
    std::vector<std::string> WalkFresh(const HostTree& tree, const char* setting,
                                       const Change& change, long* foldersTaken = nullptr) {
        plat::dos::SetDriveTable({{'C', tree.Root()}});
        setenv(kSetting, setting, 1);
        const long takenBefore = plat::dos::CurrentReadAheadCounts().foldersTaken;
        DosWalk walk({"ZIP", "DWC"}, [&](int step, const std::string& line) {
            change(tree, step, line);
            // The walk dawdles, so that the workers get ahead of it even on a busy machine.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            return true;
        });
        std::vector<std::string> lines = walk.Run();
        if (foldersTaken != nullptr) {
            *foldersTaken = plat::dos::CurrentReadAheadCounts().foldersTaken - takenBefore;
        }
        plat::dos::EndReadAhead();
        return lines;
    }
};

TEST_F(WalkAhead, TheSameAnswersOnAndOffOnATreeThatChangesUnderTheWalk) {
    // Between steps: a folder not yet walked removed, one renamed, one added with a file,
    // files added in a folder the workers may have listed already, an archive replaced, and
    // two folders that swap places (each keeps its name's place in the listing but holds the
    // other's entries), once before their parent is walked and once while it is.
    auto change = [](const HostTree& tree, int step, const std::string& line) {
        namespace fs = std::filesystem;
        auto swap = [&](const char* a, const char* b) {
            ASSERT_EQ(renameat2(AT_FDCWD, tree.Path(a).c_str(), AT_FDCWD, tree.Path(b).c_str(),
                                RENAME_EXCHANGE),
                      0)
                << a << " and " << b;
        };
        if (line == "\\TOP5\\MID0\\") {
            swap("top5/mid1", "top5/mid3");
        }
        switch (step) {
        case 3:
            fs::remove_all(tree.Path("top2/mid1"));
            fs::rename(tree.Path("top3/mid0"), tree.Path("top3/moved"));
            break;
        case 20:
            swap("top1/mid1", "top1/mid2");
            tree.Folder("top4/new");
            tree.File("top4/new/fresh.zip", "PKnew");
            tree.File("top5/mid2/late.zip", "PKlate");
            break;
        case 40:
            fs::remove_all(tree.Path("top4/mid3/leaf"));
            tree.File("top5/pack5.zip", "PKchanged");
            break;
        default:
            break;
        }
    };
    // Every tree is made first, so that one wait lets them all settle.
    std::array<HostTree, 5> trees;
    for (const HostTree& tree : trees) {
        BuildTree(tree);
    }
    WaitUntilSettled();
    const std::vector<std::string> off = WalkFresh(trees[0], "off", change);
    ASSERT_GT(off.size(), 100u);
    auto lineOf = [&](const std::string& start) {
        const auto at = std::find_if(off.begin(), off.end(), [&](const std::string& line) {
            return line.starts_with(start);
        });
        return at != off.end() ? *at : std::string("(none)");
    };
    EXPECT_NE(lineOf("\\TOP1\\MID1\\ALONGN~1.ZIP").find("[id2]"), std::string::npos)
        << "top1's mid1 holds mid2's entries";
    EXPECT_NE(lineOf("\\TOP5\\MID1\\ALONGN~1.ZIP").find("[id3]"), std::string::npos)
        << "top5's mid1 holds mid3's entries";
    std::size_t next = 1;
    for (const char* setting : {"on", "one"}) {
        long taken = 0;
        EXPECT_EQ(WalkFresh(trees[next++], setting, change, &taken), off) << setting;
        EXPECT_GT(taken, 0) << setting << ": the workers' listings served";
    }
    EXPECT_EQ(WalkFresh(trees[3], "on", [](const HostTree&, int, const std::string&) {}),
              WalkFresh(trees[4], "off", [](const HostTree&, int, const std::string&) {}));
}

// A folder the workers listed is handed over open with its listing. Once the walk is inside
// its parent (whose listing shows it as a folder), one such folder is swapped for a link that
// leads out of the drive and another is moved out of the drive: neither is entered through
// the descriptor the worker had, and the lines are those of a walk without workers.
TEST_F(WalkAhead, AFolderHandedOverOpenIsNotEnteredOnceSwappedForALinkOrMovedOut) {
    std::array<HostTree, 2> trees;
    std::array<HostTree, 2> outside;
    for (std::size_t i = 0; i < trees.size(); ++i) {
        BuildTree(trees[i]);
        outside[i].Folder("moved");
        outside[i].Folder("target");
        outside[i].File("target/secret.zip", "PKsecret");
        trees[i].Link("top4/away", outside[i].Path("target")); // a link: no entry at all
    }
    WaitUntilSettled();
    auto change = [&](const HostTree& tree, int, const std::string& line) {
        const HostTree& out = &tree == trees.data() ? outside[0] : outside[1];
        if (line == "\\TOP4\\MID1\\") {
            ASSERT_EQ(renameat2(AT_FDCWD, tree.Path("top4/mid2").c_str(), AT_FDCWD,
                                tree.Path("top4/away").c_str(), RENAME_EXCHANGE),
                      0);
            std::filesystem::rename(tree.Path("top4/mid3"), out.Path("moved/mid3"));
        }
    };
    const std::vector<std::string> off = WalkFresh(trees[0], "off", change);
    long taken = 0;
    const std::vector<std::string> on = WalkFresh(trees[1], "on", change, &taken);
    EXPECT_EQ(on, off);
    EXPECT_GT(taken, 0) << "the workers' listings served";
    auto below = [](const std::string& line, const std::string& folder) {
        return line.size() > folder.size() && line.starts_with(folder);
    };
    for (const std::string& line : on) {
        EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
        EXPECT_FALSE(below(line, "\\TOP4\\MID2\\") || below(line, "\\TOP4\\MID3\\"))
            << "entered: " << line;
    }
}

// Bytes that tell their own offset apart: a read at a wrong place shows.
std::string Patterned(std::size_t size, int seed) {
    std::string bytes(size, ' ');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 26 + static_cast<std::size_t>(seed)) % 26);
    }
    return bytes;
}

// The streams and handles answer alike with read-ahead on and off on archives the workers
// bring in whole, or only their head (and a DWC's tail) when large; and on archives that
// change after their folder was listed, when the workers may have brought them in already:
// cut short, rewritten, removed, and put back as a FIFO under the listed name.
TEST_F(WalkAhead, StreamsAnswerAlikeOnLargeArchivesAndOnesChangedAfterTheListing) {
    constexpr std::size_t kLarge = (3u << 20) + 5; // beyond what is brought in whole
    auto build = [&](const HostTree& tree) {
        BuildTree(tree);
        tree.File("top1/big.zip", Patterned(kLarge, 1));
        tree.File("top3/huge.dwc", Patterned(kLarge, 2));
        tree.File("top3/pack3.zip", Patterned(2u << 20, 3));
        tree.File("top3/old.dwc", Patterned(kLarge, 4));
        tree.File("top3/swap.zip", "PKswap");
        tree.File("top3/tail.zip", "PKtail");
        for (const char* path : {"top1", "top1/big.zip", "top3", "top3/huge.dwc", "top3/pack3.zip",
                                 "top3/old.dwc", "top3/swap.zip", "top3/tail.zip"}) {
            tree.Stamp(path, kLongAgo);
        }
    };
    // Once the walk is inside top3 (listed, every later file of it still to come).
    auto change = [](const HostTree& tree, int, const std::string& line) {
        namespace fs = std::filesystem;
        if (line != "\\TOP3\\NOTE.ARC") {
            return;
        }
        fs::resize_file(tree.Path("top3/pack3.zip"), 1000);
        tree.File("top3/old.dwc", Patterned(kLarge - 1000, 9));
        fs::remove(tree.Path("top3/swap.zip"));
        tree.Fifo("top3/swap.zip");
        fs::remove(tree.Path("top3/tail.zip"));
    };
    std::array<HostTree, 3> trees;
    for (const HostTree& tree : trees) {
        build(tree);
    }
    WaitUntilSettled();
    const std::vector<std::string> off = WalkFresh(trees[0], "off", change);
    ASSERT_NE(std::find(off.begin(), off.end(), "\\TOP3\\NOTE.ARC"), off.end());
    EXPECT_NE(std::find_if(off.begin(), off.end(),
                           [](const std::string& line) {
                               return line.starts_with("\\TOP3\\SWAP.ZIP (not opened)");
                           }),
              off.end())
        << "the FIFO under the listed name is refused";
    std::size_t next = 1;
    for (const char* setting : {"on", "one"}) {
        const long advisedBefore = plat::dos::CurrentReadAheadCounts().filesAdvised;
        EXPECT_EQ(WalkFresh(trees[next++], setting, change), off) << setting;
        EXPECT_GT(plat::dos::CurrentReadAheadCounts().filesAdvised, advisedBefore)
            << setting << ": the workers brought archives in";
    }
}

// A walk stopped in the middle leaves no worker once the program waits for input again, and
// what it found is the start of what the whole walk finds without read-ahead. (How soon the
// workers are gone is a goal shown by `make bench`.)
TEST_F(WalkAhead, AWalkStoppedInTheMiddleLeavesNoThreadAndAPrefixOfTheLines) {
    HostTree tree;
    BuildTree(tree);
    plat::dos::SetDriveTable({{'C', tree.Root()}});
    plat::dos::EndReadAhead();
    const int before = SettledThreadCount(0);
    setenv(kSetting, "off", 1);
    const std::vector<std::string> whole =
        DosWalk({"ZIP"}, [](int, const std::string&) { return true; }).Run();
    for (const char* setting : {"on", "one"}) {
        for (const int stopAt : {5, 30, 100}) {
            SCOPED_TRACE(std::string(setting) + ", stopped after " + std::to_string(stopAt));
            setenv(kSetting, setting, 1);
            std::vector<std::string> part =
                DosWalk({"ZIP"}, [&](int step, const std::string&) { return step < stopAt; }).Run();
            EXPECT_GT(plat::dos::CurrentReadAheadCounts().workersAlive, 0) << "they were busy";
            plat::dos::EndReadAhead();
            EXPECT_EQ(plat::dos::CurrentReadAheadCounts().workersAlive, 0);
            EXPECT_EQ(SettledThreadCount(before), before) << "no thread left";
            ASSERT_EQ(part.back(), "(stopped)");
            part.pop_back();
            ASSERT_LT(part.size(), whole.size());
            EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin()));
        }
    }
}

// Workers open no file the walk does not open: no FIFO or link named like an archive, and no
// archive of a kind the walk does not open (inotify reports every open for reading); and the
// walk's answers are those it gives without read-ahead.
TEST_F(WalkAhead, NoWorkerOpensAFileTheWalkDoesNotOpen) {
    HostTree tree;
    BuildTree(tree);
    tree.Fifo("top0/pipe.zip");
    tree.Fifo("top5/mid3/pipe.zip");
    tree.Link("top5/mid3/link.zip", tree.Path("top5/mid3/pipe.zip"));
    tree.Stamp("top0", kLongAgo);
    tree.Stamp("top5/mid3", kLongAgo);
    WaitUntilSettled();
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.Root())) {
        if (entry.is_directory()) {
            inotify_add_watch(watch, entry.path().c_str(), IN_OPEN);
        }
    }
    plat::dos::SetDriveTable({{'C', tree.Root()}});
    setenv(kSetting, "on", 1);
    // The walk dawdles, so that the workers get ahead of it; on a machine so busy that they
    // brought nothing in, it walks again.
    long advised = 0;
    std::vector<std::string> lines;
    for (int attempt = 0; attempt < 3 && advised == 0; ++attempt) {
        const long advisedBefore = plat::dos::CurrentReadAheadCounts().filesAdvised;
        lines = DosWalk({"ZIP"}, [](int, const std::string&) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    return true;
                }).Run();
        advised = plat::dos::CurrentReadAheadCounts().filesAdvised - advisedBefore;
        plat::dos::EndReadAhead();
    }
    std::set<std::string> opened;
    alignas(inotify_event) char buffer[65536];
    for (ssize_t got = 0; (got = read(watch, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && (event->mask & IN_ISDIR) == 0) {
                opened.insert(event->name);
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    close(watch);
    EXPECT_GT(advised, 0) << "the workers brought archives in";
    for (const std::string& name : opened) {
        EXPECT_TRUE(name.ends_with(".zip")) << name << " was opened";
        EXPECT_NE(name, "pipe.zip");
        EXPECT_NE(name, "link.zip");
    }
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "\\TOP0\\PIPE.ZIP"), 0);
    setenv(kSetting, "off", 1);
    EXPECT_EQ(DosWalk({"ZIP"}, [](int, const std::string&) { return true; }).Run(), lines)
        << "the same answers without read-ahead";
}

// As a user without rights (a child process, so that the tests' own rights stay): folders
// that cannot be opened or listed, from the start or from the middle of the walk on, are left
// out alike with read-ahead on and off.
TEST_F(WalkAhead, UnreadableFoldersAreLeftOutAlike) {
    HostTree tree;
    BuildTree(tree);
    chmod(tree.Root().c_str(), 0755);
    chmod(tree.Path("top1").c_str(), 0);         // cannot be entered or listed
    chmod(tree.Path("top2/mid0").c_str(), 0311); // can be entered, not listed
    chmod(tree.Path("top3/mid2/leaf").c_str(), 0);
    for (const char* folder : {"top1", "top2/mid0", "top3/mid2/leaf"}) {
        tree.Stamp(folder, kLongAgo);
    }
    // Two folders the child may change: they lose their rights once the walk has passed TOP2,
    // when the workers may have listed them already.
    constexpr uid_t kNobody = 65534;
    for (const char* folder : {"top4/mid1", "top4/mid2"}) {
        ASSERT_EQ(chown(tree.Path(folder).c_str(), kNobody, kNobody), 0) << folder;
    }
    auto loseRights = [&](int, const std::string& line) {
        if (line == "\\TOP2\\") {
            chmod(tree.Path("top4/mid1").c_str(), 0);
            chmod(tree.Path("top4/mid2").c_str(), 0311);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200)); // the workers get ahead
        return true;
    };
    WaitUntilSettled();
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    plat::dos::EndReadAhead(); // the child is to have the one thread there is then
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        alarm(30); // watchdog: a hang fails the test instead of holding it
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) {
            _exit(3);
        }
        plat::dos::SetDriveTable({{'C', tree.Root()}});
        std::string report;
        for (const char* setting : {"off", "on", "one"}) {
            setenv(kSetting, setting, 1);
            chmod(tree.Path("top4/mid1").c_str(), 0755);
            chmod(tree.Path("top4/mid2").c_str(), 0755);
            for (const std::string& line : DosWalk({"ZIP"}, loseRights).Run()) {
                report += line + "\n";
            }
            plat::dos::EndReadAhead();
            report += "--\n";
        }
        const bool written =
            write(pipeFds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
        _exit(written ? 0 : 4);
    }
    close(pipeFds[1]);
    std::string report;
    char chunk[4096];
    for (ssize_t got = 0; (got = read(pipeFds[0], chunk, sizeof chunk)) > 0;) {
        report.append(chunk, static_cast<std::size_t>(got));
    }
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::vector<std::string> runs;
    for (std::size_t at = 0, end = 0; (end = report.find("--\n", at)) != std::string::npos;
         at = end + 3) {
        runs.push_back(report.substr(at, end - at));
    }
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1], runs[0]);
    EXPECT_EQ(runs[2], runs[0]);
    EXPECT_NE(runs[0].find("\\TOP1\\\n"), std::string::npos) << "listed in its folder";
    EXPECT_EQ(runs[0].find("\\TOP1\\PACK1.ZIP"), std::string::npos) << "but not walked";
    EXPECT_EQ(runs[0].find("\\TOP2\\MID0\\PLAIN.TXT"), std::string::npos);
    EXPECT_NE(runs[0].find("\\TOP2\\MID1\\PLAIN.TXT"), std::string::npos);
    EXPECT_NE(runs[0].find("\\TOP4\\MID1\\\n"), std::string::npos) << "listed before";
    EXPECT_EQ(runs[0].find("\\TOP4\\MID1\\PLAIN.TXT"), std::string::npos) << "then refused";
    EXPECT_EQ(runs[0].find("\\TOP4\\MID2\\PLAIN.TXT"), std::string::npos);
    EXPECT_NE(runs[0].find("\\TOP4\\MID3\\PLAIN.TXT"), std::string::npos);
    chmod(tree.Path("top1").c_str(), 0755);
    chmod(tree.Path("top2/mid0").c_str(), 0755);
    chmod(tree.Path("top3/mid2/leaf").c_str(), 0755);
    chmod(tree.Path("top4/mid1").c_str(), 0755);
    chmod(tree.Path("top4/mid2").c_str(), 0755);
}

// The descriptors this process has open now.
int OpenDescriptorCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// A search holds a folder as a worker handed it over while a walk in another mode lets that
// worker's pool go: the search still ends cleanly (its folder closed, nothing of the pool
// touched once it is gone), and every descriptor the walks held is closed in the end.
TEST_F(WalkAhead, AFolderHandedOverOutlivesItsPoolAndIsClosedWithItsSearch) {
    HostTree tree;
    BuildTree(tree);
    WaitUntilSettled();
    plat::dos::SetDriveTable({{'C', tree.Root()}});
    plat::dos::EndReadAhead();
    const int before = OpenDescriptorCount();
    setenv(kSetting, "on", 1);
    find_t root{};
    ASSERT_EQ(_dos_findfirst("C:\\*.*", _A_SUBDIR, &root), 0u);
    const long takenBefore = plat::dos::CurrentReadAheadCounts().foldersTaken;
    find_t inner{};
    unsigned answer = 1;
    for (int tries = 0; tries < 100; ++tries) { // the workers list TOP0 soon after the root
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        answer = _dos_findfirst("C:\\TOP0\\*.*", _A_SUBDIR, &inner);
        if (answer != 0 || plat::dos::CurrentReadAheadCounts().foldersTaken > takenBefore) {
            break;
        }
        while (_dos_findnext(&inner) == 0) {
        }
    }
    ASSERT_EQ(answer, 0u);
    ASSERT_GT(plat::dos::CurrentReadAheadCounts().foldersTaken, takenBefore) << "handed over";
    setenv(kSetting, "off", 1);
    find_t other{};
    ASSERT_EQ(_dos_findfirst("C:\\*.*", _A_SUBDIR, &other), 0u) << "the pool goes";
    std::vector<std::string> names;
    do {
        names.emplace_back(inner.name);
    } while (_dos_findnext(&inner) == 0);
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "MID0", "MID1", "MID2", "MID3",
                                               "NOTE.ARC", "OLD.DWC", "PACK0.ZIP"}));
    while (_dos_findnext(&root) == 0) {
    }
    while (_dos_findnext(&other) == 0) {
    }
    plat::dos::EndReadAhead();
    EXPECT_EQ(plat::dos::OpenSearches(), 0);
    EXPECT_EQ(OpenDescriptorCount(), before) << "every folder closed";
}

} // namespace
