// tqwfind-cli end to end: the found lines of real runs over a declared tree with archives
// made by zip, arc, arj and `jlha a0`.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/harness.h"

namespace clitest {
namespace {

// Drive C of most tests. Host names are lower or mixed case; the DOS names are upper case,
// "Annual Report.txt" shows as ANNUAL~1.TXT, dot entries are hidden, the link to a folder
// is not followed, and a folder is walked where it comes among its siblings.
void MakeDriveC(const std::string& root) {
    // The third field makes an entry a link, here to docs; if it were followed, guide.txt and
    // a.txt would be found a second time under LINKED. Both dot entries end in .txt, so a walk
    // that showed hidden names would add lines to every *.TXT expectation.
    MakeTree(root, {{"readme.txt", "r", ""},
                    {"Notes.TXT", "n", ""},
                    {"Annual Report.txt", "a", ""},
                    {".dotfile.txt", "hidden", ""},
                    {".hidden/secret.txt", "hidden", ""},
                    {"docs/guide.txt", "g", ""},
                    {"docs/old.dir/a.txt", "a", ""},
                    {"docs/empty/", "", ""},
                    {"linked", "", "docs"}});
    MakeArchive(root + "/tools/pack.zip", "zip",
                {{"READ.ME", "read me"},
                 {"SRC/MAIN.C", "int main;"},
                 {"DOC/GUIDE.TXT", "guide"},
                 {"lower.txt", "lower case"}});
    MakeArchive(root + "/tools/old.arc", "arc", {{"OLDREAD.TXT", "old"}, {"OLD.EXE", "MZ"}});
    MakeArchive(root + "/tools/base.lzh", "jlha", {{"LZHNOTE.TXT", "lzh note"}});
    MakeArchive(root + "/tools/kit.arj", "arj", {{"ARJNOTE.TXT", "arj note"}});
}

// GoogleTest builds a new fixture for each test, so files a test adds, or settings it changes in
// env_, do not reach the next one.
class CliSearch : public ::testing::Test {
  protected:
    void SetUp() override {
        MakeDriveC(drive_);
        env_.home = home_.Path();
    }
    CliRun search(std::vector<std::string> args) {
        // The drive goes in front, so callers pass only their own options followed by the SPEC. A
        // test that needs another drive order or no --drive at all calls RunCli itself.
        args.insert(args.begin(), {"--drive", "C=" + drive_});
        return RunCli(args, env_);
    }
    TempDir home_;
    TempDir tree_;
    // Must stay declared after tree_, since members are initialised in declaration order and this
    // one reads it.
    std::string drive_ = tree_ / "c";
    Env env_;
};

// Ordered by DOS name with folders sorted among the files: the DOCS lines stand between
// ANNUAL~1.TXT and NOTES.TXT, and within DOCS, GUIDE.TXT comes before the content of OLD.DIR.
const std::vector<std::string> kPlainTxt{"C:\\ANNUAL~1.TXT", "C:\\DOCS\\GUIDE.TXT",
                                         "C:\\DOCS\\OLD.DIR\\A.TXT", "C:\\NOTES.TXT",
                                         "C:\\README.TXT"};

// Takes the first list by value, so kPlainTxt itself stays unchanged. Appending is enough because
// TOOLS, which holds every archive, sorts after README.TXT.
std::vector<std::string> Plus(std::vector<std::string> lines,
                              const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

struct SearchCase {
    const char* what;
    std::string spec;
    // Passed as it stands to --archives: none, all, or kinds joined by commas in either case.
    std::string archives;
    std::vector<std::string> lines;
};

TEST_F(CliSearch, FoundLinesInWalkOrder) {
    const std::vector<SearchCase> cases{
        {"plain files only", "*.TXT", "none", kPlainTxt},
        {"lower-case spec searches like upper case", "*.zip", "none", {"C:\\TOOLS\\PACK.ZIP"}},
        {"ZIP members after the plain files, whatever their case", "*.TXT", "zip",
         Plus(kPlainTxt, {"DOC/GUIDE.TXT found in C:\\TOOLS\\PACK.ZIP",
                          "lower.txt found in C:\\TOOLS\\PACK.ZIP"})},
        {"ticked kinds only", "*.TXT", "arc,LZH",
         Plus(kPlainTxt, {"LZHNOTE.TXT found in C:\\TOOLS\\BASE.LZH",
                          "OLDREAD.TXT found in C:\\TOOLS\\OLD.ARC"})},
        {"every kind", "*.TXT", "all",
         Plus(kPlainTxt,
              {"LZHNOTE.TXT found in C:\\TOOLS\\BASE.LZH",
               "ARJNOTE.TXT found in C:\\TOOLS\\KIT.ARJ", "OLDREAD.TXT found in C:\\TOOLS\\OLD.ARC",
               "DOC/GUIDE.TXT found in C:\\TOOLS\\PACK.ZIP",
               "lower.txt found in C:\\TOOLS\\PACK.ZIP"})},
        {"member without extension", "READ.ME", "zip", {"READ.ME found in C:\\TOOLS\\PACK.ZIP"}},
        {"an archive's own name, then its members",
         "?????.???",
         "zip",
         {"C:\\DOCS\\GUIDE.TXT", "C:\\DOCS\\OLD.DIR\\A.TXT", "C:\\NOTES.TXT", "C:\\TOOLS\\BASE.LZH",
          "C:\\TOOLS\\KIT.ARJ", "C:\\TOOLS\\OLD.ARC", "C:\\TOOLS\\PACK.ZIP",
          "READ.ME found in C:\\TOOLS\\PACK.ZIP", "SRC/MAIN.C found in C:\\TOOLS\\PACK.ZIP",
          "DOC/GUIDE.TXT found in C:\\TOOLS\\PACK.ZIP", "lower.txt found in C:\\TOOLS\\PACK.ZIP"}},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.what);
        const CliRun run = search({"--archives", c.archives, c.spec});
        // Compares the whole list, so a missing, extra, repeated or misplaced line fails the case.
        EXPECT_EQ(Lines(run.out), c.lines) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
    }
}

TEST_F(CliSearch, Print0EndsEachLineWithNul) {
    const CliRun run = search({"--print0", "--archives", "zip", "*.TXT"});
    EXPECT_EQ(Lines(run.out, '\0'), Plus(kPlainTxt, {"DOC/GUIDE.TXT found in C:\\TOOLS\\PACK.ZIP",
                                                     "lower.txt found in C:\\TOOLS\\PACK.ZIP"}));
    // NUL replaces the newline rather than being added to it.
    EXPECT_EQ(run.out.find('\n'), std::string::npos);
    EXPECT_EQ(run.status, 0);
}

TEST_F(CliSearch, DrivesAreSearchedInDriveListOrder) {
    MakeTree(tree_ / "d", {{"d.txt", "d", ""}, {"sub/deep.txt", "d", ""}});
    // D is named first and C in lower case, yet the C lines must come first. The folder for D lies
    // beside that of C, not inside it, so neither walk meets the other's files.
    const CliRun run = RunCli(
        {"--drive", "D=" + tree_ / "d", "--drive", "c=" + drive_, "--archives", "none", "*.TXT"},
        env_);
    EXPECT_EQ(Lines(run.out), Plus(kPlainTxt, {"D:\\D.TXT", "D:\\SUB\\DEEP.TXT"})) << run.err;
    EXPECT_EQ(run.status, 0);
}

// Without --drive and --archives the drive table of WIN.INI and the saved preferences hold.
TEST_F(CliSearch, SavedDrivesAndSwitchesWithoutOptions) {
    MakeTree(tree_ / "d", {{"d.txt", "d", ""}});
    const std::string windows = WindowsDir(env_);
    WriteFile(windows + "/WIN.INI", "[Drives]\nC=" + drive_ + "\nD=" + tree_ / "d" + "\n");
    // D is in the drive table but not in DriveList, so D.TXT must not appear; of the archive kinds
    // only LZH is on.
    WriteFile(windows + "/RIDEZUW.INI",
              "[ZO'd Aroz Adizor]\nSearchZIP=FALSE\nSearchARC=FALSE\nSearchARJ=FALSE\n"
              "SearchLZH=TRUE\nDriveList=C\n");

    CliRun run = RunCli({"*.TXT"}, env_);
    EXPECT_EQ(Lines(run.out), Plus(kPlainTxt, {"LZHNOTE.TXT found in C:\\TOOLS\\BASE.LZH"}))
        << run.err;
    EXPECT_EQ(run.status, 0);

    // --archives overrides the saved switches, and the saved drive list still holds.
    run = RunCli({"--archives", "zip", "*.TXT"}, env_);
    // The LZH line is gone although its saved switch is still TRUE: the option replaces the saved
    // set instead of adding to it.
    EXPECT_EQ(Lines(run.out), Plus(kPlainTxt, {"DOC/GUIDE.TXT found in C:\\TOOLS\\PACK.ZIP",
                                               "lower.txt found in C:\\TOOLS\\PACK.ZIP"}))
        << run.err;

    // No archive switches are saved this time; drive D holds no archive, so their defaults cannot
    // affect the result.
    WriteFile(windows + "/RIDEZUW.INI", "[ZO'd Aroz Adizor]\nDriveList=D\n");
    run = RunCli({"*.TXT"}, env_);
    EXPECT_EQ(Lines(run.out), std::vector<std::string>{"D:\\D.TXT"}) << run.err;
}

// The Found list of the front end keeps nothing, so it has no 32767-line limit.
// The read-ahead workers change nothing that is found: the same lines in the same order, and
// the same status, with every archive kind ticked or none.
TEST_F(CliSearch, TheSameLinesWithReadAheadOnAndOff) {
    for (const char* kinds : {"all", "none", "zip,lzh"}) {
        // Filled in the order of the settings, so runs[0], with read-ahead off, is what the others
        // are compared with.
        std::vector<CliRun> runs;
        for (const char* setting : {"off", "on", "one"}) {
            env_.extra = {std::string("TQWFIND_READAHEAD=") + setting};
            runs.push_back(search({"--archives", kinds, "*.*"}));
        }
        ASSERT_FALSE(runs[0].timedOut);
        // Keeps the comparison from passing on empty output. With "none" there are nine lines,
        // five plain files and four archive names, so the bound is just below the smallest result.
        EXPECT_GT(Lines(runs[0].out).size(), 8u) << kinds;
        for (std::size_t i = 1; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].out, runs[0].out) << kinds << ", run " << i;
            EXPECT_EQ(runs[i].err, runs[0].err) << kinds << ", run " << i;
            EXPECT_EQ(runs[i].status, runs[0].status) << kinds << ", run " << i;
        }
    }
    env_.extra.clear();
}

TEST(CliLimits, MoreLinesThanTheFoundListHolds) {
    // 33 more than 32767, enough to cross the limit without making the tree much larger.
    constexpr int kFiles = 32800;
    const TempDir tree;
    const TempDir home;
    std::vector<Entry> entries;
    for (int i = 0; i < kFiles; ++i) {
        // The longest base name, f32799, has six characters, so every name fits the 8.3 form as it
        // is.
        entries.push_back({"many/f" + std::to_string(i) + ".txt", "", ""});
    }
    MakeTree(tree.Path(), entries);
    const CliRun run = RunCli({"--drive", "C=" + tree.Path(), "--archives", "none", "*.TXT"},
                              {home.Path(), {}, {}, Terminal::None});
    // Only the number of lines is checked here, not their text or order.
    EXPECT_EQ(Lines(run.out).size(), static_cast<size_t>(kFiles));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

} // namespace
} // namespace clitest
