// tqwfind-cli end to end: folders after SPEC, --drive with a letter alone, every drive,
// many drives, and the line that says where the drives lead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/harness.h"

namespace clitest {
namespace {

class CliDrives : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"a", "b", "c"}) {
            MakeTree(tree_ / name, {{std::string(name) + ".txt", name, ""}});
        }
        env_.home = home_.Path();
    }
    void writeDriveTable() {
        WriteFile(WindowsDir(env_) + "/WIN.INI", "[Drives]\nC=" + tree_ / "a" + "\nD=" +
                                                     tree_ / "b" + "\nE=" + tree_ / "c" + "\n");
    }
    std::vector<std::string> found(std::vector<std::string> args) {
        args.insert(args.begin(), {"--archives", "none"});
        const CliRun run = RunCli(args, env_);
        EXPECT_EQ(run.err, "");
        return Lines(run.out);
    }
    TempDir home_;
    TempDir tree_;
    Env env_;
};

using Found = std::vector<std::string>;

TEST_F(CliDrives, FoldersAfterSpecTakeTheNextFreeLetters) {
    EXPECT_EQ(found({"*.TXT", tree_ / "a", tree_ / "b"}), (Found{"C:\\A.TXT", "D:\\B.TXT"}));
    EXPECT_EQ(found({"--drive", "C=" + tree_ / "c", "*.TXT", tree_ / "a", tree_ / "b"}),
              (Found{"C:\\C.TXT", "D:\\A.TXT", "E:\\B.TXT"}));
    // A folder is taken as the path resolves.
    EXPECT_EQ(found({"-d", "E=" + tree_ / "c", "*.TXT", tree_ / "a/../b"}),
              (Found{"C:\\B.TXT", "E:\\C.TXT"}));
    // With the drive table loaded (--drive L), a folder goes to the first letter it leaves.
    writeDriveTable();
    EXPECT_EQ(found({"--drive", "D", "*.TXT", tree_ / "c"}), (Found{"D:\\B.TXT", "F:\\C.TXT"}));
}

TEST_F(CliDrives, ALetterAloneAndEveryDriveComeFromTheDriveTable) {
    writeDriveTable();
    EXPECT_EQ(found({"--drive", "e", "*.TXT"}), (Found{"E:\\C.TXT"}));
    EXPECT_EQ(found({"-d", "C:", "-d", "E", "*.TXT"}), (Found{"C:\\A.TXT", "E:\\C.TXT"}));
    EXPECT_EQ(found({"--all-drives", "*.TXT"}), (Found{"C:\\A.TXT", "D:\\B.TXT", "E:\\C.TXT"}));
    // --drive L=DIR replaces the table's L for this run.
    EXPECT_EQ(found({"--all-drives", "--drive", "D=" + tree_ / "a", "*.TXT"}),
              (Found{"C:\\A.TXT", "D:\\A.TXT", "E:\\C.TXT"}));

    const CliRun run = RunCli({"--drive", "F", "*.TXT"}, env_);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("drive F: is not in the drive table"), std::string::npos) << run.err;
}

// The Drive list shows only a few entries at a time: every letter is still selected, from
// A: to Z:, and a folder beyond the last free letter is a usage error.
TEST_F(CliDrives, EveryLetterOfTwentySixDrives) {
    std::vector<std::string> args{"--archives", "none", "*.TXT"};
    Found expected;
    for (int i = 0; i < 26; ++i) {
        const std::string folder = tree_ / ("many/" + std::to_string(i));
        MakeTree(folder, {{"f" + std::to_string(i) + ".txt", "", ""}});
        args.push_back(folder);
    }
    // Folders take C: to Z:, then A: and B:; drives are searched in letter order.
    expected.push_back("A:\\F24.TXT");
    expected.push_back("B:\\F25.TXT");
    for (int i = 0; i < 24; ++i) {
        expected.push_back(std::string{static_cast<char>('C' + i)} + ":\\F" + std::to_string(i) +
                           ".TXT");
    }
    CliRun run = RunCli(args, env_);
    EXPECT_EQ(Lines(run.out), expected) << run.err;
    EXPECT_EQ(run.status, 0);

    args.push_back(tree_ / "a");
    run = RunCli(args, env_);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("too many folders"), std::string::npos) << run.err;
}

TEST_F(CliDrives, NineDrivesByLetter) {
    std::vector<std::string> args{"--archives", "none"};
    Found expected;
    for (const char letter : std::string("DFHJLNPRTVX")) {
        const std::string folder = tree_ / ("by/" + std::string{letter});
        MakeTree(folder, {{std::string{letter} + ".txt", "", ""}});
        args.insert(args.end(), {"--drive", std::string{letter} + "=" + folder});
        expected.push_back(std::string{letter} + ":\\" + std::string{letter} + ".TXT");
    }
    args.push_back("*.TXT");
    const CliRun run = RunCli(args, env_);
    EXPECT_EQ(Lines(run.out), expected) << run.err;
    EXPECT_EQ(run.status, 0);
}

// On a terminal the first line of standard error says where each searched drive leads, so
// a search of an empty folder does not end with nothing said.
TEST_F(CliDrives, TheFirstLineOnATerminalSaysWhereTheDrivesLead) {
    env_.terminal = Terminal::Stderr;
    CliRun run = RunCli({"-a", "none", "*.TXT", tree_ / "a", tree_ / "b"}, env_);
    EXPECT_EQ(Lines(run.err).front(),
              "tqwfind-cli: searching C: (" + tree_ / "a" + "), D: (" + tree_ / "b" + ")");
    EXPECT_EQ(Lines(run.out), (Found{"C:\\A.TXT", "D:\\B.TXT"}));

    // No drive given and no drive table: C: is the (empty) home folder.
    const TempDir emptyHome;
    Env empty{emptyHome.Path(), {}, {}, Terminal::Stderr};
    run = RunCli({"*.TXT"}, empty);
    const std::vector<std::string> said = Lines(run.err);
    ASSERT_GE(said.size(), 2U) << run.err;
    EXPECT_EQ(said.front(), "tqwfind-cli: searching C: (" + emptyHome.Path() + ")");
    EXPECT_NE(said.back().find("0 files and 0 archive members found"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.status, 1);
}

} // namespace
} // namespace clitest
