// The folder table: every folder the layer lists, by the drive's folder and the folder's
// canonical DOS path. What it keeps never leads a path anywhere the folders as they are now
// would not: not to a drive's old folder, not into a folder moved away.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <thread>

#include "host_tree.h"
#include "platform/dos/internal.h"
#include "platform/kernel/kernel.h"

namespace {

using dostest::FindAll;
using dostest::HostTree;
using dostest::NamesOf;

// Ends every search still open on a record.
void EndSearch(find_t& record) {
    while (_dos_findnext(&record) == 0) {
    }
}

// The DOS path of every entry below a folder, by find first and find next; the folders among
// them go to *folders too.
std::vector<std::string> EveryPathBelow(const std::string& folder,
                                        std::vector<std::string>* folders = nullptr) {
    std::vector<std::string> paths;
    std::vector<std::string> pending = {folder};
    while (!pending.empty()) {
        const std::string at = pending.back();
        pending.pop_back();
        for (const dostest::Found& f : FindAll((at + "\\*.*").c_str(), _A_SUBDIR)) {
            if (f.name[0] == '.') {
                continue;
            }
            paths.push_back(at + "\\" + f.name);
            if ((f.attrib & _A_SUBDIR) != 0) {
                pending.push_back(paths.back());
                if (folders != nullptr) {
                    folders->push_back(paths.back());
                }
            }
        }
    }
    return paths;
}

std::map<std::string, std::string> HostPathsOf(const std::vector<std::string>& dosPaths) {
    std::map<std::string, std::string> hosts;
    for (const std::string& dos : dosPaths) {
        std::string host;
        EXPECT_TRUE(plat::dos::DosToHost(dos, host)) << dos;
        hosts[dos] = host;
    }
    return hosts;
}

// ---- Drives mapped anew -------------------------------------------------------------------

// Two drive folders with the same folder names and other files; C: is mapped to the first,
// and a search on C:\SUB\DEEP is left open (a cancelled walk) when C: is mapped to the second.
class DriveMappedAnew : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const HostTree* tree : {&first, &second}) {
            tree->Folder("sub");
            tree->Folder("sub/deep");
        }
        first.File("sub/deep/old.txt", "first");
        first.File("sub/old.txt", "first");
        second.File("sub/deep/new.txt", "second");
        second.File("sub/new.txt", "second");
        plat::dos::SetDriveTable({{'C', first.Root()}});
    }
    void TearDown() override {
        plat::dos::ResetDos(); // ends the searches the tests leave open
        EXPECT_EQ(plat::dos::OpenSearches(), 0);
    }
    HostTree first;
    HostTree second;
    find_t abandoned{};
};

TEST_F(DriveMappedAnew, NoSearchOfTheOldFolderHandsOutItsNames) {
    ASSERT_EQ(_dos_findfirst("C:\\SUB\\DEEP\\*.*", 0, &abandoned), 0U);
    find_t root{};
    ASSERT_EQ(_dos_findfirst("C:\\*.*", _A_SUBDIR, &root), 0U); // also left open
    plat::dos::SetDriveTable({{'C', second.Root()}});

    EXPECT_EQ(NamesOf(FindAll("C:\\SUB\\DEEP\\*.*", 0)), std::vector<std::string>{"NEW.TXT"});
    EXPECT_EQ(NamesOf(FindAll("C:\\SUB\\*.*", 0)), std::vector<std::string>{"NEW.TXT"});
    std::string host;
    for (const char* old : {"C:\\SUB\\DEEP\\OLD.TXT", "C:\\SUB\\OLD.TXT"}) {
        EXPECT_FALSE(plat::dos::DosToHost(old, host)) << old << " led to " << host;
        EXPECT_EQ(dos_fopen(old, "rb"), nullptr) << old;
    }
    ASSERT_TRUE(plat::dos::DosToHost("C:\\SUB\\DEEP\\NEW.TXT", host));
    EXPECT_EQ(host, second.Path("sub/deep/new.txt"));
    std::string dos;
    EXPECT_FALSE(plat::dos::HostToDos(first.Path("sub/deep/old.txt"), dos)) << dos;
}

TEST_F(DriveMappedAnew, ThroughALinkToTheSameFolderPathsLeadBelowTheNewFolder) {
    // The same host folders, reached by another name: paths lead below the folder the drive
    // names now, never below the one it named when the folders were listed.
    HostTree links;
    links.Link("again", first.Root());
    ASSERT_EQ(_dos_findfirst("C:\\SUB\\DEEP\\*.*", 0, &abandoned), 0U);
    EXPECT_EQ(EveryPathBelow("C:").size(), 4U);
    plat::dos::SetDriveTable({{'C', links.Path("again")}});
    std::string host;
    ASSERT_TRUE(plat::dos::DosToHost("C:\\SUB\\DEEP\\OLD.TXT", host));
    EXPECT_EQ(host, links.Path("again/sub/deep/old.txt"));
    ASSERT_TRUE(plat::dos::DosToHost("C:\\SUB\\OLD.TXT", host));
    EXPECT_EQ(host, links.Path("again/sub/old.txt"));
}

// ---- Folders moved while no search holds them ---------------------------------------------

// C:\A\B holds FILE.TXT; outside the drive lies a folder the test moves B to. The folders
// are settled (unchanged for longer than the layer's trust in a listing takes), so the
// layer keeps their listings and would answer from them were it not to check them.
class MovedAway : public ::testing::Test {
  protected:
    void SetUp() override {
        tree.Folder("drive");
        tree.Folder("drive/a");
        tree.Folder("drive/a/b");
        tree.File("drive/a/b/file.txt", "moved");
        tree.Folder("outside");
        plat::dos::SetDriveTable({{'C', tree.Path("drive")}});
        std::this_thread::sleep_for(std::chrono::milliseconds(3100));
    }
    void MoveBAway() const {
        ASSERT_EQ(rename(tree.Path("drive/a/b").c_str(), tree.Path("outside/b").c_str()), 0);
    }
    HostTree tree;
};

TEST_F(MovedAway, AFolderMovedAwayIsNotReachedThroughWhatWasKeptOfIt) {
    ASSERT_EQ(NamesOf(FindAll("C:\\A\\B\\*.*", 0)), std::vector<std::string>{"FILE.TXT"});
    std::string host;
    ASSERT_TRUE(plat::dos::DosToHost("C:\\A\\B\\FILE.TXT", host));
    ASSERT_EQ(plat::dos::OpenSearches(), 0);
    MoveBAway();

    unsigned last = 0;
    EXPECT_TRUE(FindAll("C:\\A\\B\\*.*", 0, &last).empty());
    EXPECT_EQ(last, static_cast<unsigned>(DOSERR_PATH_NOT_FOUND));
    EXPECT_FALSE(plat::dos::DosToHost("C:\\A\\B\\FILE.TXT", host)) << host;
    EXPECT_EQ(dos_fopen("C:\\A\\B\\FILE.TXT", "rb"), nullptr);
    EXPECT_EQ(_lopen("C:\\A\\B\\FILE.TXT", OF_READ), HFILE_ERROR);

    // A new folder of that name is seen as it is.
    tree.Folder("drive/a/b");
    tree.File("drive/a/b/other.txt");
    EXPECT_EQ(NamesOf(FindAll("C:\\A\\B\\*.*", 0)), std::vector<std::string>{"OTHER.TXT"});
}

TEST_F(MovedAway, UnderAnOpenSearchOfItsParentAMovedFolderIsLookedForInTheParentAsItIsNow) {
    find_t parent{};
    ASSERT_EQ(_dos_findfirst("C:\\A\\*.*", _A_SUBDIR, &parent), 0U); // left open
    ASSERT_EQ(NamesOf(FindAll("C:\\A\\B\\*.*", 0)), std::vector<std::string>{"FILE.TXT"});
    MoveBAway();
    std::string host;
    EXPECT_FALSE(plat::dos::DosToHost("C:\\A\\B\\FILE.TXT", host)) << host;
    EXPECT_EQ(dos_fopen("C:\\A\\B\\FILE.TXT", "rb"), nullptr);
    EXPECT_TRUE(FindAll("C:\\A\\B\\*.*", 0).empty());
    EndSearch(parent);
    EXPECT_EQ(plat::dos::OpenSearches(), 0);
}

// ---- The reset ---------------------------------------------------------------------------

// The descriptors the process holds open.
int OpenDescriptors() {
    int count = 0;
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr) {
        return -1;
    }
    while (readdir(fds) != nullptr) {
        ++count;
    }
    closedir(fds);
    return count;
}

TEST(DosReset, EndsEverySearchClosesItsFoldersAndForgetsTheDrives) {
    HostTree tree;
    tree.Folder("a");
    tree.File("a/file.txt");
    plat::dos::SetDriveTable({{'C', tree.Root()}});
    const int before = OpenDescriptors();
    find_t root{};
    find_t inside{};
    ASSERT_EQ(_dos_findfirst("C:\\*.*", _A_SUBDIR, &root), 0U);
    ASSERT_EQ(_dos_findfirst("C:\\A\\*.*", 0, &inside), 0U);
    ASSERT_EQ(plat::dos::OpenSearches(), 2);
    ASSERT_GT(OpenDescriptors(), before);

    plat::dos::ResetDos();
    EXPECT_EQ(plat::dos::OpenSearches(), 0);
    EXPECT_EQ(plat::dos::detail::KeptFolderCount(), 0U);
    EXPECT_LE(OpenDescriptors(), before);
    // The records of the searches ended answer "no more files".
    EXPECT_NE(_dos_findnext(&root), 0U);
    EXPECT_NE(_dos_findnext(&inside), 0U);
    // The drive given before is forgotten: the table is read afresh when next asked for.
    std::string host;
    EXPECT_FALSE(plat::dos::DosToHost("C:\\A\\FILE.TXT", host) && host == tree.Path("a/file.txt"));
    plat::dos::SetDriveTable({{'C', tree.Root()}});
    EXPECT_EQ(NamesOf(FindAll("C:\\A\\*.*", 0)), std::vector<std::string>{"FILE.TXT"});
}

// ---- Deep paths ---------------------------------------------------------------------------

TEST(FolderTable, DeepPathsLeadToTheSameHostEntriesWithAndWithoutOpenSearches) {
    HostTree tree;
    std::string folder;
    for (const char* name : {"One Long Name", "two", "Three.dots.here", "4", "five five"}) {
        folder += folder.empty() ? name : std::string("/") + name;
        tree.Folder(folder);
        tree.File(folder + "/a file.txt", folder);
        tree.File(folder + "/PLAIN.DOC");
    }
    plat::dos::SetDriveTable({{'C', tree.Root()}});
    std::vector<std::string> folders = {"C:"};
    const std::vector<std::string> paths = EveryPathBelow("C:", &folders);
    ASSERT_EQ(paths.size(), 15U);
    ASSERT_EQ(folders.size(), 6U);
    const std::map<std::string, std::string> alone = HostPathsOf(paths);

    // A search left open on every folder of the path, as a walk deep down holds them.
    std::vector<find_t> open(folders.size());
    for (std::size_t i = 0; i < folders.size(); ++i) {
        ASSERT_EQ(_dos_findfirst((folders[i] + "\\*.*").c_str(), _A_SUBDIR, &open[i]), 0U)
            << folders[i];
    }
    EXPECT_EQ(HostPathsOf(paths), alone);
    for (const auto& [dos, host] : alone) {
        std::string back;
        EXPECT_TRUE(plat::dos::HostToDos(host, back)) << host;
        EXPECT_EQ(back, dos);
    }
    for (find_t& record : open) {
        EndSearch(record);
    }
    EXPECT_EQ(plat::dos::OpenSearches(), 0);
    EXPECT_EQ(HostPathsOf(paths), alone);
}

// ---- Bounds -------------------------------------------------------------------------------

TEST(FolderTable, FoldersNoSearchHoldsAreKeptOnlyUpToAFew) {
    HostTree tree;
    constexpr int kFolders = 300;
    for (int i = 0; i < kFolders; ++i) {
        tree.Folder("f" + std::to_string(i));
        tree.File("f" + std::to_string(i) + "/x.txt");
    }
    plat::dos::SetDriveTable({{'C', tree.Root()}});
    find_t root{};
    ASSERT_EQ(_dos_findfirst("C:\\*.*", _A_SUBDIR, &root), 0U);
    int walked = 0;
    do {
        FindAll((std::string("C:\\") + root.name + "\\*.*").c_str(), 0);
        ++walked;
        // The root, held by its search, and the few others.
        EXPECT_LE(plat::dos::detail::KeptFolderCount(), plat::dos::detail::kIdleFoldersKept + 1);
    } while (_dos_findnext(&root) == 0);
    EXPECT_EQ(walked, kFolders);
    EXPECT_EQ(plat::dos::OpenSearches(), 0);
}

} // namespace
