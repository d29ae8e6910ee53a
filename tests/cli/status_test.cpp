// tqwfind-cli end to end: exit status, messages on standard error, usage errors and Ctrl+C.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "tests/cli/harness.h"

namespace clitest {
namespace {

class CliStatus : public ::testing::Test {
  protected:
    void SetUp() override {
        MakeTree(drive_, {{"good.txt", "g", ""}, {"bad.dwc", "no directory, no trailer", ""}});
        env_.home = home_.Path();
    }
    TempDir home_;
    TempDir tree_;
    std::string drive_ = tree_ / "c";
    Env env_;
};

TEST_F(CliStatus, FoundAndNothingFound) {
    CliRun run = RunCli({"--drive", "C=" + drive_, "--archives", "none", "GOOD.TXT"}, env_);
    EXPECT_EQ(run.out, "C:\\GOOD.TXT\n");
    EXPECT_EQ(run.status, 0);

    run = RunCli({"--drive", "C=" + drive_, "--archives", "none", "NOSUCH.XYZ"}, env_);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 1);
}

TEST_F(CliStatus, UsageErrorsGiveTwoAndNoSearch) {
    const std::string drive = "C=" + drive_;
    const std::vector<std::vector<std::string>> cases{
        {},
        {"--drive", drive},
        {"--drive", drive, "*.TXT", "*.DOC"},
        {"--archives", "zip,tar", "--drive", drive, "*.TXT"},
        {"--archives", "", "--drive", drive, "*.TXT"},
        {"--archives"},
        {"--drive", "C:" + drive_, "*.TXT"},
        {"--drive", "C=" + drive_ + "/no-such-folder", "*.TXT"},
        {"--drive", drive, "--drive", "c=" + drive_, "*.TXT"},
        {"--drive", drive, "--drive", "c", "*.TXT"},
        {"--drive", "Q", "*.TXT"},
        {"--drive", "CD", "*.TXT"},
        {"*.TXT", drive_ + "/no-such-folder"},
        {"--frobnicate", "*.TXT"},
    };
    for (const std::vector<std::string>& args : cases) {
        std::string shown;
        for (const std::string& arg : args) {
            shown += "[" + arg + "] ";
        }
        SCOPED_TRACE(shown);
        const CliRun run = RunCli(args, env_);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("tqwfind-cli: ", 0), 0U) << run.err;
    }
}

TEST_F(CliStatus, HelpAndVersion) {
    for (const char* help : {"--help", "-h"}) {
        const CliRun run = RunCli({help}, env_);
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.out.find("Usage: tqwfind-cli"), std::string::npos);
        EXPECT_NE(run.out.find("single-instance lock"), std::string::npos);
    }
    for (const char* version : {"--version", "-V"}) {
        const CliRun run = RunCli({version}, env_);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.rfind("tqwfind-cli ", 0), 0U);
    }
}

// A folder that cannot be searched is named with what is wrong with it.
TEST_F(CliStatus, AFolderThatIsNoneSaysWhy) {
    const std::string file = drive_ + "/good.txt";
    const std::string noImage = ": not a folder, and not a disk or CD image (no ISO 9660 volume, "
                                "raw CD sectors, CUE sheet, FAT boot sector or partition table)";
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"*.TXT", drive_ + "/no-such-folder"}, drive_ + "/no-such-folder: no such folder"},
        {{"*.TXT", file}, file + noImage},
        {{"--drive", "D=" + file, "*.TXT"}, "--drive D=" + file + noImage},
        {{"*.TXT", file + "/below"}, file + "/below: Not a directory"},
    };
    for (const auto& [args, said] : cases) {
        SCOPED_TRACE(said);
        const CliRun run = RunCli(args, env_);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.rfind("tqwfind-cli: " + said + "\n", 0), 0U) << run.err;
    }
}

// The search field holds 32766 characters: a longer SPEC is refused, saying why.
TEST_F(CliStatus, OverlongSpecIsRefusedWithItsReason) {
    constexpr size_t kFieldHolds = 32766;
    CliRun run =
        RunCli({"--drive", "C=" + drive_, "-a", "none", std::string(kFieldHolds, 'Q')}, env_);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    for (const size_t length : {kFieldHolds + 1, size_t{100000}}) {
        run = RunCli({"--drive", "C=" + drive_, std::string(length, 'Q')}, env_);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("SPEC is " + std::to_string(length) +
                               " characters long; the search field holds at most 32766"),
                  std::string::npos)
            << run.err;
    }
}

// A refused start is the program's own message and status 2.
TEST_F(CliStatus, RefusedStartsGiveTheirMessageAndTwo) {
    CliRun run = RunCli({"--drive", "C=" + drive_, ""}, env_);
    EXPECT_EQ(run.err, "tqwfind-cli: Please supply a filename to search for.\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 2);

    const std::string windows = WindowsDir(env_);
    WriteFile(windows + "/WIN.INI", "[Drives]\nC=" + drive_ + "\n");
    WriteFile(windows + "/RIDEZUW.INI", "[ZO'd Aroz Adizor]\nDriveList=\n");
    run = RunCli({"*.TXT"}, env_);
    EXPECT_EQ(run.err, "tqwfind-cli: Please select at least one drive to search on.\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 2);
}

// A message during the walk goes to standard error with its path's drive letter, the run
// goes on, and the status says an error happened although lines were found.
TEST_F(CliStatus, MessageDuringTheWalkAndTheRunGoesOn) {
    const CliRun run = RunCli({"--drive", "C=" + drive_, "--archives", "dwc", "*.*"}, env_);
    EXPECT_EQ(Lines(run.out), (std::vector<std::string>{"C:\\BAD.DWC", "C:\\GOOD.TXT"}));
    EXPECT_EQ(run.err, "tqwfind-cli: Error in DWC file C:\\BAD.DWC\n");
    EXPECT_EQ(run.status, 2);
}

// Ctrl+C is Cancel: the lines found so far stay printed, in order, and the status is 130, with
// read-ahead off and on.
// The standard output pipe is kept small and is not read between the first line and the
// interrupt, so the walk cannot have ended before the interrupt comes.
TEST(CliInterrupt, CtrlCCancelsWithTheLinesSoFar) {
    constexpr int kFolders = 12;
    constexpr int kFilesEach = 250;
    constexpr int kDepth = 18;
    constexpr size_t kSmallPipe = 4096;
    const TempDir tree;
    const TempDir home;
    std::string deep;
    for (int level = 0; level < kDepth; ++level) {
        deep += "level" + std::to_string(level) + "/";
    }
    std::vector<Entry> entries;
    for (int folder = 0; folder < kFolders; ++folder) {
        for (int file = 0; file < kFilesEach; ++file) {
            entries.push_back(
                {deep + "dir" + std::to_string(folder) + "/f" + std::to_string(file) + ".txt", "",
                 ""});
        }
    }
    MakeTree(tree.Path(), entries);
    const std::vector<std::string> args{"--drive", "C=" + tree.Path(), "--archives", "none",
                                        "*.TXT"};
    Env env{home.Path(), {"TQWFIND_READAHEAD=off"}, {}, Terminal::None};
    const std::vector<std::string> all = Lines(RunCli(args, env).out);
    ASSERT_EQ(all.size(), static_cast<size_t>(kFolders * kFilesEach));

    // With the read-ahead workers busy too: they stop with the walk, and the process ends as
    // it does without them.
    for (const char* setting : {"off", "on", "one"}) {
        SCOPED_TRACE(std::string("read-ahead ") + setting);
        env.extra = {std::string("TQWFIND_READAHEAD=") + setting};
        bool interrupted = false;
        const CliRun run = RunCli(
            args, env,
            [&](const std::string& outSoFar, int pid) {
                if (!interrupted && outSoFar.find('\n') != std::string::npos) {
                    interrupted = true;
                    kill(pid, SIGINT);
                }
            },
            kSmallPipe);
        ASSERT_TRUE(interrupted);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.status, 130);
        EXPECT_EQ(run.err, "");
        const std::vector<std::string> got = Lines(run.out);
        ASSERT_GE(got.size(), 1U);
        ASSERT_LT(got.size(), all.size());
        EXPECT_EQ(got, std::vector<std::string>(all.begin(),
                                                all.begin() + static_cast<long>(got.size())));
    }
}

} // namespace
} // namespace clitest
