// Find first and find next: the order of entries, the attribute mask, the name pattern, the
// answers, nested and copied searches, the bound on open searches, and the stamp details.
#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host_tree.h"
#include "platform/dos/internal.h"

namespace {

using dostest::FindAll;
using dostest::Found;
using dostest::HostTree;
using dostest::NamesOf;

// The tests lay out a small tree on the host through HostTree, map drive letters onto it with
// SetDriveTable, and search it either to the end through FindAll or step by step with
// _dos_findfirst and _dos_findnext. Expected lists stand in the order of the DOS names, whatever
// order the files were made in. The drive table, the open searches, the find detail, the left-out
// observer and the alias bound outlive a single test, so a test sets its own drive table before
// searching and puts back the detail, observer or bound it changed.
constexpr unsigned kDir = _A_SUBDIR;
constexpr unsigned kArch = _A_ARCH;
constexpr unsigned kHidden = _A_HIDDEN;
constexpr unsigned kSystem = _A_SYSTEM;

// A folder with one entry of every kind the host has.
class FindKinds : public ::testing::Test {
  protected:
    // The two links that lead to a folder and to nothing are there to be absent: no expected list
    // holds them. The link to a file is listed like an ordinary file.
    void SetUp() override {
        tree.File("plain.txt", "12345");
        tree.Folder("dir");
        tree.File(".hid");
        tree.Folder(".hdir");
        tree.Fifo("pipe");
        tree.Link("linkdir", tree.Path("dir"));
        tree.Link("linkfile", tree.Path("plain.txt"));
        tree.Link("dangle", tree.Path("nothing"));
        // Some tests add entries after this call, so a search has to show the folder as it is when
        // searched, not as it was when the drive was mapped.
        plat::dos::SetDriveTable({{'C', tree.Root()}});
    }
    HostTree tree;
};

struct MaskCase {
    unsigned mask;
    std::vector<Found> expected; // in DOS name order
};

// An entry needs the mask bit for each of its hidden, system and folder attributes. HDIR~1 is both
// a folder and hidden, so kHidden alone gives HID~1 but not HDIR~1, and only kDir | kHidden gives
// both. Ordinary files come with every mask, and the archive, read-only and volume bits neither
// add to nor narrow the answer.
TEST_F(FindKinds, TheMaskAdmitsHiddenSystemAndFolderEntriesOnlyByTheirBits) {
    const Found dir{"DIR", kDir};
    // A leading dot on the host makes the entry hidden. DOS names cannot begin with it, so the
    // alias drops the dot and takes a numbered tail.
    const Found hdir{"HDIR~1", kDir | kHidden};
    const Found hid{"HID~1", kArch | kHidden};
    const Found linkfile{"LINKFILE", kArch};
    // A fifo is neither file nor folder to DOS and is shown with the system bit alone, which keeps
    // it out of ordinary searches.
    const Found pipe{"PIPE", kSystem};
    const Found plain{"PLAIN.TXT", kArch};
    const MaskCase cases[] = {
        {0, {linkfile, plain}},
        {_A_ARCH | _A_RDONLY, {linkfile, plain}},
        {kDir, {dir, linkfile, plain}},
        {kHidden, {hid, linkfile, plain}},
        {kDir | kHidden, {dir, hdir, hid, linkfile, plain}},
        {kSystem, {linkfile, pipe, plain}},
        {_A_VOLID, {linkfile, plain}},
        {kDir | kHidden | kSystem, {dir, hdir, hid, linkfile, pipe, plain}},
    };
    for (const MaskCase& c : cases) {
        // Whole lists are compared, so a wrong attribute or a wrong order fails as well as a
        // missing name.
        EXPECT_EQ(FindAll("\\*.*", c.mask), c.expected) << "mask 0x" << std::hex << c.mask;
    }
}

// The dot entries carry the folder attribute, so a search with mask 0 passes over them and begins
// with A.TXT. The files are made b before a to show that the listing is sorted.
TEST_F(FindKinds, SubdirectoriesListDotEntriesFirstAndTheRootDoesNot) {
    tree.File("dir/b.txt");
    tree.File("dir/a.txt");
    tree.Folder("dir/c");
    const std::vector<Found> expected = {
        {".", kDir}, {"..", kDir}, {"A.TXT", kArch}, {"B.TXT", kArch}, {"C", kDir}};
    EXPECT_EQ(FindAll("C:\\DIR\\*.*", kDir), expected);
    EXPECT_EQ(NamesOf(FindAll("\\dir\\*.*", 0)), (std::vector<std::string>{"A.TXT", "B.TXT"}));
    // A dot entry would come before DIR, so this first name shows that the root has none.
    EXPECT_EQ(FindAll("\\*.*", kDir).front().name, "DIR");
}

TEST_F(FindKinds, PseudoFileSystemMountsAreSystemFolders) {
    struct stat st {};
    // /proc/self exists only while the proc file system is mounted; a bare /proc folder would be
    // an ordinary folder and prove nothing.
    if (stat("/proc/self", &st) != 0) {
        GTEST_SKIP() << "no /proc here";
    }
    plat::dos::SetDriveTable({{'C', "/"}});
    const std::vector<std::string> walked = NamesOf(FindAll("C:\\*.*", kDir));
    EXPECT_EQ(std::count(walked.begin(), walked.end(), "PROC"), 0);
    const std::vector<Found> all = FindAll("C:\\*.*", kDir | kSystem);
    // The rest of the root differs from machine to machine, so one entry is looked for instead of
    // comparing the whole list.
    EXPECT_NE(std::find(all.begin(), all.end(), Found{"PROC", kDir | kSystem}), all.end());
}

struct AnswerCase {
    const char* pattern;
    unsigned mask;
    unsigned firstAnswer;
};

// "File not found" means the folder exists but nothing in it matches both pattern and mask; "path
// not found" means the part before the name cannot be used, or there is no name at all. A file, a
// link to a folder, a wildcard or ".." in the folder part all count as no path. EMPTY gives both
// kinds of result: mask 0 finds nothing, while kDir finds its dot entries.
TEST_F(FindKinds, AnswersName_NoEntry_NoPath_NoMore) {
    tree.Folder("empty");
    const AnswerCase cases[] = {
        {"\\*.*", 0, 0},
        {"\\*.XYZ", 0, DOSERR_FILE_NOT_FOUND},
        {"\\EMPTY\\*.*", 0, DOSERR_FILE_NOT_FOUND},
        {"\\EMPTY\\*.*", kDir, 0}, // "." and ".."
        {"\\NOPE\\*.*", kDir, DOSERR_PATH_NOT_FOUND},
        {"\\PLAIN.TXT\\*.*", kDir, DOSERR_PATH_NOT_FOUND},
        {"\\LINKDIR\\*.*", kDir, DOSERR_PATH_NOT_FOUND},
        {"\\D?R\\*.*", kDir, DOSERR_PATH_NOT_FOUND},
        {"Q:\\*.*", kDir, DOSERR_PATH_NOT_FOUND},
        {"\\DIR\\", kDir, DOSERR_PATH_NOT_FOUND},
        {"", kDir, DOSERR_PATH_NOT_FOUND},
        {"\\..\\*.*", kDir, DOSERR_PATH_NOT_FOUND},
    };
    for (const AnswerCase& c : cases) {
        find_t record{};
        EXPECT_EQ(_dos_findfirst(c.pattern, c.mask, &record), c.firstAnswer) << c.pattern;
    }
    unsigned last = 0;
    // The search gives its two dot entries, and the answer that ended it is then "no more files",
    // not the "file not found" of a first call without a match.
    EXPECT_EQ(FindAll("\\EMPTY\\*.*", kDir, &last).size(), 2U);
    EXPECT_EQ(last, DOSERR_NO_MORE_FILES);
    find_t record{};
    // Null pointers get an ordinary DOS answer from each call.
    EXPECT_EQ(_dos_findfirst(nullptr, 0, &record), DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(_dos_findfirst("\\*.*", 0, nullptr), DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(_dos_findnext(nullptr), DOSERR_NO_MORE_FILES);
}

// A letter present in the table still answers "path not found" when its folder is missing,
// relative or empty. F: stands in the same table to show that the bad entries do not spoil a good
// one.
TEST(FindDrives, AFolderThatIsGoneOrRelativeFindsNothing) {
    HostTree tree;
    tree.File("a.txt");
    plat::dos::SetDriveTable(
        {{'C', tree.Path("gone")}, {'D', "relative/dir"}, {'E', ""}, {'F', tree.Root()}});
    find_t record{};
    for (const char* pattern : {"C:\\*.*", "D:\\*.*", "E:\\*.*"}) {
        EXPECT_EQ(_dos_findfirst(pattern, kDir, &record), DOSERR_PATH_NOT_FOUND) << pattern;
    }
    EXPECT_EQ(NamesOf(FindAll("F:\\*.*", 0)), std::vector<std::string>{"A.TXT"});
}

struct NamePatternCase {
    const char* pattern;
    std::vector<std::string> expected;
};

TEST(FindPatterns, NamePatternsMatchAsDosMatchesThem) {
    HostTree tree;
    for (const char* name :
         {"a1.txt", "ab.txt", "abc.txt", "a.txt", "b.zip", "noext", "abcdefgh.txt", "ab.t", "a1"}) {
        tree.File(name);
    }
    plat::dos::SetDriveTable({{'C', tree.Root()}});
    const NamePatternCase cases[] = {
        {"*.*",
         {"A.TXT", "A1", "A1.TXT", "AB.T", "AB.TXT", "ABC.TXT", "ABCDEFGH.TXT", "B.ZIP", "NOEXT"}},
        {"*.zip", {"B.ZIP"}},
        {"A?.TXT", {"A.TXT", "A1.TXT", "AB.TXT"}},
        {"A*B.TXT", {"A.TXT", "A1.TXT", "AB.TXT", "ABC.TXT", "ABCDEFGH.TXT"}},
        {"*", {"A1", "NOEXT"}},
        {"*.", {"A1", "NOEXT"}},
        {"*.T*", {"A.TXT", "A1.TXT", "AB.T", "AB.TXT", "ABC.TXT", "ABCDEFGH.TXT"}},
        {"*.T", {"AB.T"}},
        {"AB.T??", {"AB.T", "AB.TXT"}},
        {"ABCDEFGHIJ.TXTX", {"ABCDEFGH.TXT"}},
        {"????????.???",
         {"A.TXT", "A1", "A1.TXT", "AB.T", "AB.TXT", "ABC.TXT", "ABCDEFGH.TXT", "B.ZIP", "NOEXT"}},
    };
    for (const NamePatternCase& c : cases) {
        EXPECT_EQ(NamesOf(FindAll((std::string("C:\\") + c.pattern).c_str(), 0)), c.expected)
            << c.pattern;
    }
}

// The walk of the system: one record per level, every find call going through one shared
// record that the caller's own is copied into and out of, and each subdirectory walked before
// the next entry of its parent is asked for.
class SharedRecordWalk {
  public:
    std::vector<std::string> Walk(const std::string& folder) {
        std::vector<std::string> paths;
        WalkLevel(folder, paths);
        return paths;
    }

  private:
    unsigned First(const std::string& pattern, find_t& mine) {
        // Searches of different levels all pass through the same address, so what tells them apart
        // has to travel in the record's bytes. A search tied to the address of its record would be
        // lost at the first nested call.
        std::memcpy(&shared_, &mine, sizeof(find_t));
        const unsigned answer = _dos_findfirst(pattern.c_str(), _A_SUBDIR, &shared_);
        std::memcpy(&mine, &shared_, sizeof(find_t));
        return answer;
    }
    unsigned Next(find_t& mine) {
        std::memcpy(&shared_, &mine, sizeof(find_t));
        const unsigned answer = _dos_findnext(&shared_);
        std::memcpy(&mine, &shared_, sizeof(find_t));
        return answer;
    }
    // Each level keeps its own record on the stack, and the recursion runs between two calls of
    // Next on it. Any answer but 0 ends the level, so a folder that cannot be searched simply adds
    // no paths.
    void WalkLevel(const std::string& folder, std::vector<std::string>& paths) {
        find_t mine{};
        for (unsigned answer = First(folder + "\\*.*", mine); answer == 0; answer = Next(mine)) {
            // Going into "." would list the same folder again, and ".." its parent.
            if (mine.name[0] == '.') {
                continue;
            }
            const std::string path = folder + "\\" + mine.name;
            paths.push_back(path);
            if ((static_cast<unsigned char>(mine.attrib) & _A_SUBDIR) != 0) {
                WalkLevel(path, paths);
            }
        }
    }
    find_t shared_{};
};

TEST(FindNesting, SearchesInsideSearchesGoOnWhereTheyStopped) {
    HostTree tree;
    tree.Folder("a");
    tree.Folder("a/b");
    tree.File("a/b/deep.txt");
    tree.File("a/x.txt");
    tree.Folder("c");
    tree.File("c/y.txt");
    tree.File("z.txt");
    plat::dos::SetDriveTable({{'C', tree.Root()}});
    // Tests run earlier in the same process may have left searches open, so the count is compared
    // with its value here and not with zero.
    const int before = plat::dos::OpenSearches();
    SharedRecordWalk walk;
    // A folder comes before what it holds, and all it holds before its next neighbour:
    // A\B\DEEP.TXT stands ahead of A\X.TXT.
    const std::vector<std::string> expected = {"C:\\A",        "C:\\A\\B", "C:\\A\\B\\DEEP.TXT",
                                               "C:\\A\\X.TXT", "C:\\C",    "C:\\C\\Y.TXT",
                                               "C:\\Z.TXT"};
    EXPECT_EQ(walk.Walk("C:"), expected);
    EXPECT_EQ(plat::dos::OpenSearches(), before); // every finished search is freed
}

TEST(FindNesting, AnOpenSearchKeepsItsFolderWhileManyOthersAreListed) {
    HostTree tree;
    tree.Folder("keep");
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
        tree.File(std::string("keep/") + name);
    }
    constexpr int kOtherFolders = 100; // more folders than the layer keeps listings of
    for (int i = 0; i < kOtherFolders; ++i) {
        const std::string folder = "f" + std::to_string(i);
        tree.Folder(folder);
        tree.File(folder + "/x" + std::to_string(i) + ".dat");
        tree.File(folder + "/y.dat");
    }
    plat::dos::SetDriveTable({{'C', tree.Root()}});
    find_t record{};
    // This search stays open, with three names to come, while the loop below lists a hundred other
    // folders. Those names must still follow from where it stopped, even if its listing is no
    // longer among those kept for reuse.
    ASSERT_EQ(_dos_findfirst("C:\\KEEP\\*.*", 0, &record), 0U);
    EXPECT_STREQ(record.name, "A.TXT");
    for (int i = 0; i < kOtherFolders; ++i) {
        const std::string number = std::to_string(i);
        EXPECT_EQ(NamesOf(FindAll(("C:\\F" + number + "\\*.*").c_str(), 0)),
                  (std::vector<std::string>{"X" + number + ".DAT", "Y.DAT"}));
    }
    std::vector<std::string> rest;
    while (_dos_findnext(&record) == 0) {
        rest.push_back(record.name);
    }
    EXPECT_EQ(rest, (std::vector<std::string>{"B.TXT", "C.TXT", "D.TXT"}));
}

TEST(FindNesting, ACopiedRecordGoesOnIndependently) {
    HostTree tree;
    for (const char* name : {"a", "b", "c", "d"}) {
        tree.File(name);
    }
    plat::dos::SetDriveTable({{'C', tree.Root()}});
    find_t record{};
    ASSERT_EQ(_dos_findfirst("\\*.*", 0, &record), 0U);
    ASSERT_EQ(_dos_findnext(&record), 0U);
    EXPECT_STREQ(record.name, "B");
    // The position is part of the record: both records stand at B here, and reading C and D
    // through the copy does not move the original.
    find_t copy = record;
    std::vector<std::string> fromCopy;
    while (_dos_findnext(&copy) == 0) {
        fromCopy.push_back(copy.name);
        if (fromCopy.size() == 2) {
            break; // the copy stops before the end, so the search stays open
        }
    }
    EXPECT_EQ(fromCopy, (std::vector<std::string>{"C", "D"}));
    std::vector<std::string> fromOriginal;
    unsigned answer = 0;
    while ((answer = _dos_findnext(&record)) == 0) {
        fromOriginal.push_back(record.name);
    }
    EXPECT_EQ(fromOriginal, (std::vector<std::string>{"C", "D"}));
    EXPECT_EQ(answer, DOSERR_NO_MORE_FILES);
    // The original ran to its end, which closed the search for every copy of its record.
    EXPECT_EQ(_dos_findnext(&copy), DOSERR_NO_MORE_FILES); // the search is over
}

// Two files leave each search with B still to give after its first answer, so none of the thousand
// finishes by itself. The newest must go on normally, while the oldest answers as if it had ended.
TEST(FindBound, AbandonedSearchesAreBoundedAndTheOldestIsDropped) {
    HostTree tree;
    tree.File("a");
    tree.File("b");
    plat::dos::SetDriveTable({{'C', tree.Root()}});
    constexpr int kAbandoned = 1000;
    std::vector<find_t> records(kAbandoned);
    for (find_t& r : records) {
        ASSERT_EQ(_dos_findfirst("\\*.*", 0, &r), 0U);
    }
    EXPECT_LE(plat::dos::OpenSearches(), 256);
    EXPECT_GE(plat::dos::OpenSearches(), 1);
    EXPECT_EQ(_dos_findnext(&records.front()), DOSERR_NO_MORE_FILES);
    ASSERT_EQ(_dos_findnext(&records.back()), 0U);
    EXPECT_STREQ(records.back().name, "B");
    EXPECT_EQ(_dos_findnext(&records.back()), DOSERR_NO_MORE_FILES);

    // A record that no first call filled must match no open search and be answered like a finished
    // one.
    find_t garbage;
    std::memset(&garbage, 0xA5, sizeof(garbage));
    EXPECT_EQ(_dos_findnext(&garbage), DOSERR_NO_MORE_FILES);

    // Records of dropped searches answer at once, the others give B and then end. Zero can be
    // expected afterwards because a thousand newer searches have also pushed out whatever earlier
    // tests left open.
    for (find_t& r : records) {
        while (_dos_findnext(&r) == 0) {
        }
    }
    EXPECT_EQ(plat::dos::OpenSearches(), 0); // a search that answered 18 is freed
}

TEST(FindLengths, EntriesWhoseDosPathWithTheDriveWouldNotFitALineAreLeftOut) {
    HostTree tree;
    // 27 folders of 8 characters: "C:" and 27 times "\DDDDDDDD" make 245 characters, so a
    // name of up to 9 characters behind the backslash still fits a 255-character line.
    std::string relative;
    std::string dos = "C:";
    for (int i = 0; i < 27; ++i) {
        relative += (relative.empty() ? "" : "/") + std::string("dddddddd");
        dos += "\\DDDDDDDD";
        tree.Folder(relative);
    }
    // With the backslash these make 255, 256, 257 and 251 characters, so ABCDEFG.T is the longest
    // that is kept and ABCDEFGH.T is left out by one character.
    for (const char* name : {"abcdefg.t", "abcdefgh.t", "abcdefgh.tx", "a.txt"}) {
        tree.File(relative + "/" + name);
    }
    tree.Folder(relative + "/d");          // its pattern, 251 characters, fits
    tree.Folder(relative + "/dddddddd.d"); // 256 characters: no line could name what is in it
    plat::dos::SetDriveTable({{'C', tree.Root()}});
    EXPECT_EQ(NamesOf(FindAll((dos + "\\*.*").c_str(), _A_SUBDIR)),
              (std::vector<std::string>{".", "..", "A.TXT", "ABCDEFG.T", "D"}));
    std::string back;
    // The way back from host to DOS accepts the same limit: exactly 255 characters still convert.
    EXPECT_TRUE(plat::dos::HostToDos(tree.Path(relative + "/abcdefg.t"), back));
    EXPECT_EQ(back.size(), 255U);
}

TEST(FindDetails, FullGivesSizeAndStampNamesOnlyLeavesThemZero) {
    HostTree tree;
    tree.File("data.bin", std::string(12345, 'x'));
    tree.Folder("sub");
    tree.Stamp("data.bin", dostest::LocalTime(2001, 2, 3, 4, 5, 6));
    tree.Stamp("sub", dostest::LocalTime(1999, 12, 31, 23, 59, 58));
    plat::dos::SetDriveTable({{'C', tree.Root()}});
    struct Expected {
        const char* name;
        int32_t size;
        uint16_t date;
        uint16_t time;
    };
    // A date holds the years since 1980, the month and the day; a time holds hours, minutes and
    // half the seconds. So 2001 is stored as 21, and 6 and 58 seconds as 3 and 29, which is why
    // the stamps use even seconds. A folder's size is 0.
    const Expected full[] = {
        {"DATA.BIN", 12345, (21 << 9) | (2 << 5) | 3, (4 << 11) | (5 << 5) | 3},
        {"SUB", 0, (19 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
    };
    find_t record{};
    ASSERT_EQ(_dos_findfirst("\\*.*", _A_SUBDIR, &record), 0U);
    for (const Expected& e : full) {
        EXPECT_STREQ(record.name, e.name);
        // Copies: the packed record's fields cannot be bound to references.
        const int32_t size = record.size;
        const uint16_t date = record.wr_date;
        const uint16_t time = record.wr_time;
        EXPECT_EQ(size, e.size) << e.name;
        EXPECT_EQ(date, e.date) << e.name;
        EXPECT_EQ(time, e.time) << e.name;
        // The answer after SUB is the end of the search and is not looked at; it also closes the
        // search.
        _dos_findnext(&record);
    }

    plat::dos::SetFindDetail(plat::dos::FindDetail::NamesOnly);
    ASSERT_EQ(_dos_findfirst("\\*.*", _A_SUBDIR, &record), 0U);
    // The detail holds for later searches too, so it is set back right after the one call whose
    // record is checked.
    plat::dos::SetFindDetail(plat::dos::FindDetail::Full);
    EXPECT_STREQ(record.name, "DATA.BIN");
    const int32_t size = record.size;
    const uint16_t date = record.wr_date;
    const uint16_t time = record.wr_time;
    EXPECT_EQ(size, 0);
    EXPECT_EQ(date, 0);
    EXPECT_EQ(time, 0);
    // Runs the search to its end so that it does not stay open.
    while (_dos_findnext(&record) == 0) {
    }
}

// What the left-out observer was told, in order.
std::vector<std::pair<plat::dos::LeftOut, std::string>> gLeftOut;

void NoteLeftOut(plat::dos::LeftOut why, const char* hostFolder) {
    // The folder's name is copied into a string here, so the list does not depend on the pointer
    // after the call.
    gLeftOut.emplace_back(why, hostFolder);
}

// A folder whose entries the search leaves out is told, with its host path and the reason:
// entries it would answer but whose path would not fit a line, and names for which no alias
// is left. A folder where nothing the search wants is left out is not. NOTE: every base has
// 999999 aliases, so the names run out here under a test hook that lowers the largest tail.
TEST(FindLeftOut, AFolderIsToldWhenEntriesItHoldsAreLeftOut) {
    using plat::dos::LeftOut;
    HostTree tree;
    std::string relative;
    std::string dos = "C:";
    for (int i = 0; i < 27; ++i) { // "C:" and 27 times "\DDDDDDDD": 245 characters
        relative += (relative.empty() ? "" : "/") + std::string("dddddddd");
        dos += "\\DDDDDDDD";
        tree.Folder(relative);
    }
    tree.File(relative + "/a.txt");
    tree.File(relative + "/abcdefgh.tx");  // 257 characters
    tree.File(relative + "/.abcdefgh.tx"); // hidden: no search here asks for it
    tree.Folder("many");
    // All five shorten to LONGNA, so they need the tails 1 to 5. With tails up to 3, two of them
    // get no alias and are left out.
    for (const char* name : {"longname a.txt", "longname b.txt", "longname c.txt", "longname d.txt",
                             "longname e.txt"}) {
        tree.File(std::string("many/") + name);
    }
    plat::dos::SetDriveTable({{'C', tree.Root()}});
    const std::string deep = tree.Path(relative);
    const std::string many = tree.Path("many");
    struct Case {
        std::string pattern;
        std::uint32_t mostTail; // 0: as the layer has it
        std::vector<std::string> found;
        std::vector<std::pair<LeftOut, std::string>> told;
    };
    // Only what the pattern and mask ask for counts as left out: "A.TXT" in the deep folder tells
    // nothing, although its long neighbour still does not fit. A folder is told once, even when
    // two names lack an alias, and listing the root tells nothing about what MANY holds.
    const Case cases[] = {
        {dos + "\\*.*", 0, {".", "..", "A.TXT"}, {{LeftOut::PathTooLong, deep}}},
        {dos + "\\ABCDEFGH.TX", 0, {}, {{LeftOut::PathTooLong, deep}}},
        {dos + "\\A.TXT", 0, {"A.TXT"}, {}},
        {"C:\\MANY\\*.*",
         0,
         {".", "..", "LONGNA~1.TXT", "LONGNA~2.TXT", "LONGNA~3.TXT", "LONGNA~4.TXT",
          "LONGNA~5.TXT"},
         {}},
        {"C:\\MANY\\*.*",
         3,
         {".", "..", "LONGNA~1.TXT", "LONGNA~2.TXT", "LONGNA~3.TXT"},
         {{LeftOut::NoAlias, many}}},
        {"C:\\*.*", 3, {"DDDDDDDD", "MANY"}, {}},
    };
    plat::dos::ObserveLeftOut(NoteLeftOut);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern + " with tails up to " + std::to_string(c.mostTail));
        // The bound has to be set before the folder is touched, since the listing made afterwards
        // gives out the aliases.
        plat::dos::detail::SetMostAliasTailForTests(c.mostTail);
        gLeftOut.clear();
        // A file of the folder touched, so that its listing is made again with this bound.
        tree.File("many/touch " + std::to_string(c.mostTail) + ".x");
        // Making and removing the file changes the folder's stamp, and since it is gone before the
        // search it takes no alias and appears in no result.
        std::remove(tree.Path("many/touch " + std::to_string(c.mostTail) + ".x").c_str());
        EXPECT_EQ(NamesOf(FindAll(c.pattern.c_str(), _A_SUBDIR)), c.found);
        EXPECT_EQ(gLeftOut, c.told);
    }
    // Bound and observer are shared by the whole process and would otherwise act on tests that run
    // later.
    plat::dos::detail::SetMostAliasTailForTests(0);
    plat::dos::ObserveLeftOut(nullptr);
}

} // namespace
