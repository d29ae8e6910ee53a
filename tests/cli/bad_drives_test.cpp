// tqwfind-cli with the drive table of WIN.INI: each entry that cannot serve is said once on
// standard error, naming it, and the run goes on with the others.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/harness.h"

namespace clitest {
namespace {

// Builds a drive table with one usable letter and four that each fail in a different way, runs one
// search, then compares output, messages and exit status exactly.
TEST(CliDriveTable, BadEntriesOfTheDriveTableAreSaidOnceEach) {
    const TempDir tree;
    const TempDir home;
    MakeTree(tree / "c", {{"good.txt", "g", ""}});
    MakeTree(tree.Path(), {{"plain", "a file", ""}});
    Env env;
    env.home = home.Path();
    const std::string windows = WindowsDir(env);
    // C is a real folder, D a path never created, E a relative path, F an empty value and G a
    // regular file, so each bad entry takes its own message.
    WriteFile(windows + "/WIN.INI", "[Drives]\nC=" + tree / "c" + "\nD=" + tree / "gone" +
                                        "\nE=relative/folder\nF=\nG=" + tree / "plain" + "\n");
    // The command line names no drive; this list holds all five letters of the table.
    WriteFile(windows + "/RIDEZUW.INI", "[ZO'd Aroz Adizor]\nDriveList=CDEFG\n");

    const CliRun run = RunCli({"--archives", "none", "*.TXT"}, env);
    EXPECT_EQ(Lines(run.out), std::vector<std::string>{"C:\\GOOD.TXT"}) << run.err;
    const std::string prefix = "tqwfind-cli: [Drives] of WIN.INI: ";
    // Whole-vector equality also fails on a repeated, extra or reordered message.
    EXPECT_EQ(Lines(run.err), (std::vector<std::string>{
                                  prefix + "D=" + tree / "gone" + " names no folder that exists",
                                  prefix + "E=relative/folder is no absolute folder path",
                                  prefix + "F= names no folder",
                                  prefix + "G=" + tree / "plain" +
                                      " names no folder, and not a disk or CD image (no ISO "
                                      "9660 volume, raw CD sectors, CUE sheet, FAT boot sector "
                                      "or partition table)",
                              }));
    // Four rejected entries still leave status 0.
    EXPECT_EQ(run.status, 0);
}

} // namespace
} // namespace clitest
