// DOS paths to host paths and back.
#include "host_tree.h"

namespace {

using dostest::HostTree;

// Each test starts from a fresh tree with two drives, where the D: folder lies inside that of C:,
// so the files under music can be reached through either letter.
class Paths : public ::testing::Test {
  protected:
    void SetUp() override {
        tree.Folder("Docs");
        tree.Folder("Docs/Old Letters");
        tree.File("Docs/Old Letters/to ann.txt");
        tree.File("Docs/readme.txt");
        tree.Folder("music");
        tree.File("music/song.mp3");
        // A link to a folder inside the tree. The cases below expect neither a DOS name for it nor
        // a DOS path for what is reached through it.
        tree.Link("docs-link", tree.Path("Docs"));
        plat::dos::SetDriveTable({{'C', tree.Root()}, {'D', tree.Path("music")}});
    }
    HostTree tree;
};

struct DosCase {
    const char* dos;
    const char* host; // relative to the tree; nullptr when the path does not resolve
};

TEST_F(Paths, DosPathsResolveComponentByComponent) {
    // A ".." goes back one folder, so C:\DOCS\.. is the root, but one step above the root fails
    // instead of stopping there. The expected short names, such as OLDLET~1, are the first six
    // characters without spaces, then ~1.
    const DosCase cases[] = {
        {"C:\\DOCS\\README.TXT", "Docs/readme.txt"},
        {"c:\\docs\\readme.txt", "Docs/readme.txt"},
        {"\\DOCS\\OLDLET~1\\TOANN~1.TXT", "Docs/Old Letters/to ann.txt"},
        {"C:/DOCS/README.TXT", "Docs/readme.txt"},
        {"C:\\DOCS\\.\\OLDLET~1\\..\\README.TXT", "Docs/readme.txt"},
        {"C:\\DOCS\\..", ""},
        {"C:\\", ""},
        {"C:", ""},
        {"D:\\SONG.MP3", "music/song.mp3"},
        {"C:\\..", nullptr},
        {"C:\\DOCS\\..\\..\\MUSIC", nullptr},
        {"C:\\DOCS\\Old Letters", nullptr}, // host names are no DOS names
        {"C:\\DOCS\\README.TXT\\X", nullptr},
        {"C:\\DOCS-L~1", nullptr}, // a link to a folder is left out
        {"C:\\DOCS\\*.TXT", nullptr},
        {"C:\\DOCS\\README.TXTX", nullptr},
        {"Q:\\DOCS", nullptr},
        {"1:\\DOCS", nullptr},
    };
    for (const DosCase& c : cases) {
        std::string host;
        const bool resolved = plat::dos::DosToHost(c.dos, host);
        EXPECT_EQ(resolved, c.host != nullptr) << c.dos;
        // An unexpected success has a null c.host, which must not reach tree.Path; the check
        // before this has already reported it.
        if (resolved && c.host != nullptr) {
            EXPECT_EQ(host, tree.Path(c.host)) << c.dos;
        }
    }
}

TEST_F(Paths, APathWithoutDriveIsOnTheCurrentDrive) {
    unsigned drives = 0;
    // Drives count from 1 for A:, so 4 selects D:.
    _dos_setdrive(4, &drives); // D:
    std::string host;
    ASSERT_TRUE(plat::dos::DosToHost("\\SONG.MP3", host));
    EXPECT_EQ(host, tree.Path("music/song.mp3"));
    // Docs exists on C: alone, so this would resolve if the path were still taken from C:.
    EXPECT_FALSE(plat::dos::DosToHost("\\DOCS", host));
}

struct HostCase {
    std::string host;
    const char* dos; // nullptr when the host path has no DOS path
};

TEST_F(Paths, HostPathsGetTheDosPathOfTheLongestDriveFolder) {
    // music/song.mp3 is below both drive folders. The longer one wins, which gives D:\SONG.MP3 and
    // not C:\MUSIC\SONG.MP3. Doubled slashes, "." and ".." are folded before the match, and a
    // missing file gets no path.
    const HostCase cases[] = {
        {tree.Path("Docs/Old Letters/to ann.txt"), "C:\\DOCS\\OLDLET~1\\TOANN~1.TXT"},
        {tree.Path("Docs/") + "/./readme.txt", "C:\\DOCS\\README.TXT"},
        {tree.Path("Docs/Old Letters/../readme.txt"), "C:\\DOCS\\README.TXT"},
        {tree.Root(), "C:\\"},
        {tree.Path("music/song.mp3"), "D:\\SONG.MP3"},
        {tree.Path("music"), "D:\\"},
        {tree.Path("docs-link/readme.txt"), nullptr},
        {tree.Path("Docs/missing.txt"), nullptr},
        {"/", nullptr},
        {"relative/path", nullptr},
        {"", nullptr},
    };
    for (const HostCase& c : cases) {
        std::string dos;
        const bool named = plat::dos::HostToDos(c.host, dos);
        EXPECT_EQ(named, c.dos != nullptr) << c.host;
        if (named && c.dos != nullptr) {
            EXPECT_EQ(dos, c.dos) << c.host;
        }
    }
}

TEST_F(Paths, EveryFoundEntryLeadsBackToItsHostEntry) {
    // Walk the whole of C: and turn each path both ways (D: would claim C:\MUSIC).
    plat::dos::SetDriveTable({{'C', tree.Root()}});
    // A stack of folders still to be listed. "C:" has no closing backslash because one is added
    // with the pattern and with each name.
    std::vector<std::string> pending = {"C:"};
    int entries = 0;
    while (!pending.empty()) {
        const std::string folder = pending.back();
        pending.pop_back();
        for (const dostest::Found& f : dostest::FindAll((folder + "\\*.*").c_str(), _A_SUBDIR)) {
            // The entries "." and ".." would lead the walk back into folders it has already seen.
            if (f.name[0] == '.') {
                continue;
            }
            const std::string dos = folder + "\\" + f.name;
            std::string host;
            ASSERT_TRUE(plat::dos::DosToHost(dos, host)) << dos;
            std::string back;
            ASSERT_TRUE(plat::dos::HostToDos(host, back)) << host;
            EXPECT_EQ(back, dos);
            ++entries;
            if ((f.attrib & _A_SUBDIR) != 0) {
                pending.push_back(dos);
            }
        }
    }
    // DOCS, MUSIC, README.TXT, OLDLET~1, TOANN~1.TXT and SONG.MP3. The link is not among them, and
    // the count keeps a walk that finds nothing from passing.
    EXPECT_EQ(entries, 6);
}

} // namespace

namespace {

TEST(PathsWhileSearching, AFolderUnderAnOpenSearchIsSeenAsItIsNow) {
    HostTree tree;
    tree.Folder("sub");
    tree.File("sub/old.txt");
    plat::dos::SetDriveTable({{'C', tree.Root()}});
    find_t record{};
    ASSERT_EQ(_dos_findfirst("C:\\SUB\\*.*", 0, &record), 0U); // left open
    std::string host;
    ASSERT_TRUE(plat::dos::DosToHost("C:\\SUB\\OLD.TXT", host));
    EXPECT_EQ(host, tree.Path("sub/old.txt"));
    // Made after the search began, so a lookup answered from the names that search started with
    // would miss it.
    tree.File("sub/new.txt");
    ASSERT_TRUE(plat::dos::DosToHost("C:\\SUB\\NEW.TXT", host));
    EXPECT_EQ(host, tree.Path("sub/new.txt"));
    // Opening by name must see the new file as well, not just the path conversion.
    DOSFILE* f = dos_fopen("C:\\SUB\\NEW.TXT", "rb");
    EXPECT_NE(f, nullptr);
    dos_fclose(f);
    while (_dos_findnext(&record) == 0) { // ended, so that no later test meets it open
    }
}

TEST(PathsWhileSearching, ANewDriveTableIsNotAnsweredFromSearchesOfTheOldOne) {
    HostTree first;
    HostTree second;
    first.File("only.one");
    second.File("only.two");
    plat::dos::SetDriveTable({{'C', first.Root()}});
    find_t record{};
    ASSERT_EQ(_dos_findfirst("C:\\*.*", 0, &record), 0U); // left open
    // The search above still belongs to the first tree, while the same letter now means another
    // folder.
    plat::dos::SetDriveTable({{'C', second.Root()}});
    std::string host;
    // This name exists in the first tree alone, so finding it would mean an answer from the old
    // table.
    EXPECT_FALSE(plat::dos::DosToHost("C:\\ONLY.ONE", host));
    ASSERT_TRUE(plat::dos::DosToHost("C:\\ONLY.TWO", host));
    EXPECT_EQ(host, second.Path("only.two"));
    while (_dos_findnext(&record) == 0) { // ended, so that no later test meets it open
    }
}

} // namespace
