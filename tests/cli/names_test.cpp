// tqwfind-cli end to end: member names leave as the archive stores them (UTF-8 where the
// archive flags it), in the code page chosen with --codepage, and as JSON objects with --json.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/harness.h"

namespace clitest {
namespace {

bool Holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Runs a shell command line (the real archivers in a folder of staged files).
void Shell(const std::string& command) {
    const ToolRun run = RunTool({"sh", "-c", command});
    ASSERT_EQ(run.status, 0) << command << "\n" << run.out;
}

// A ZIP written by Python's zipfile, which flags every name that is not ASCII as UTF-8.
void PythonZip(const std::string& archive, const std::vector<std::string>& names) {
    std::string script = "import sys, zipfile\n"
                         "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                         "    for name in sys.argv[2:]:\n"
                         "        z.writestr(name, 'x')\n";
    std::vector<std::string> argv{"python3", "-c", script, archive};
    argv.insert(argv.end(), names.begin(), names.end());
    ASSERT_EQ(RunTool(argv).status, 0);
}

class CliNames : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(drive_);
        env_.home = home_.path();
    }
    CliRun search(std::vector<std::string> args, std::vector<std::string> extraEnv = {}) {
        args.insert(args.begin(), {"--drive", "C=" + drive_, "--archives", "all"});
        Env env = env_;
        env.extra = std::move(extraEnv);
        return RunCli(args, env);
    }
    TempDir home_;
    TempDir tree_;
    std::string drive_ = tree_ / "c";
    Env env_;
};

const std::string kCafe = "CAF\xC3\x89.TXT";               // "CAFÉ.TXT"
const std::string kNihon = "\xE6\x97\xA5\xE6\x9C\xAC.TXT"; // two kanji, no place in 1252

// The found line shows a UTF-8 name in the code page ('?' where it has no character); the
// host form gives it as the archive stores it, and so does -0 into a pipe. A long name that
// gave up its front in the line is whole there.
TEST_F(CliNames, UnicodeNamesLeaveAsStored) {
    const std::string longName = std::string(240, 'D') + "/LONG.TXT";
    PythonZip(drive_ + "/u.zip", {kCafe, kNihon, longName});
    CliRun run = search({"--both", "*.TXT"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    const std::string archive = drive_ + "/u.zip//";
    EXPECT_TRUE(Holds(lines, "CAF\xC3\x89.TXT found in C:\\U.ZIP\t" + archive + kCafe)) << run.out;
    EXPECT_TRUE(Holds(lines, "??.TXT found in C:\\U.ZIP\t" + archive + kNihon)) << run.out;
    const auto cut = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("/LONG.TXT found in") != std::string::npos;
    });
    ASSERT_NE(cut, lines.end());
    EXPECT_EQ(cut->substr(cut->find('\t') + 1), archive + longName);
    EXPECT_LT(cut->find(" found in "), longName.size()); // the line holds its tail only

    run = search({"--host", "-0", "*.TXT"});
    const std::vector<std::string> records = Lines(run.out, '\0');
    EXPECT_TRUE(Holds(records, archive + kNihon)) << run.out;
    EXPECT_TRUE(Holds(records, archive + kCafe)) << run.out;
}

} // namespace
} // namespace clitest
