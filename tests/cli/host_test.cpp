// tqwfind-cli end to end: found lines as host paths that Linux tools open, and members split
// back into archive and name that the real unzip extracts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/cli/harness.h"

namespace clitest {
namespace {

// Host names that the DOS services show through aliases: case clashes, long names with
// blanks, several dots, non-ASCII names, a long folder name.
const std::map<std::string, std::string> kAliasedFiles{
    {"readme.txt", "lower"},
    {"README.TXT", "upper"},
    {"ReadMe.txt", "mixed"},
    {"Annual Report 2024.txt", "long"},
    {"archive.tar.txt", "dots"},
    {"R\xC3\xA9sum\xC3\xA9.txt", "accent"},
    {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "cjk"},
    {"Long Folder Name/inner file.txt", "deep"},
};

std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

class CliHost : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<Entry> entries;
        for (const auto& [path, contents] : kAliasedFiles) {
            entries.push_back({path, contents, ""});
        }
        MakeTree(drive_, entries);
        env_.home = home_.Path();
    }
    CliRun search(std::vector<std::string> args) {
        args.insert(args.begin(), {"--drive", "C=" + drive_});
        return RunCli(args, env_);
    }
    std::string host(const std::string& relative) const { return drive_ + "/" + relative; }
    TempDir home_;
    TempDir tree_;
    std::string drive_ = tree_ / "c";
    Env env_;
};

TEST_F(CliHost, HostPathsOfAliasedNamesOpenWithStatAndCat) {
    std::vector<std::string> expected;
    for (const auto& entry : kAliasedFiles) {
        expected.push_back(host(entry.first));
    }
    for (const bool print0 : {false, true}) {
        SCOPED_TRACE(print0 ? "--print0" : "newline");
        std::vector<std::string> args{"--host", "--archives", "none", "*.TXT"};
        if (print0) {
            args.insert(args.begin(), "-0");
        }
        const CliRun run = search(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> records = Lines(run.out, print0 ? '\0' : '\n');
        EXPECT_EQ(Sorted(records), Sorted(expected));
        for (const std::string& path : records) {
            EXPECT_EQ(RunTool({"stat", "-c", "%F", path}).out, "regular file\n") << path;
            const std::string relative = path.substr(drive_.size() + 1);
            EXPECT_EQ(RunTool({"cat", path}).out, kAliasedFiles.at(relative)) << path;
        }
    }
}

// With --both each line is the DOS line, a tab and the host path: the DOS part is what a
// plain run prints, the host part what --host prints.
TEST_F(CliHost, BothFormsOnOneLine) {
    const std::vector<std::string> dos = Lines(search({"-a", "none", "*.TXT"}).out);
    const std::vector<std::string> hostForm = Lines(search({"--host", "-a", "none", "*.TXT"}).out);
    const CliRun both = search({"--both", "-a", "none", "*.TXT"});
    ASSERT_EQ(dos.size(), kAliasedFiles.size());
    std::vector<std::string> expected;
    for (size_t i = 0; i < dos.size(); ++i) {
        expected.push_back(dos[i] + "\t" + hostForm[i]);
    }
    EXPECT_EQ(Lines(both.out), expected);
    EXPECT_NE(std::find(dos.begin(), dos.end(), "C:\\ANNUAL~1.TXT"), dos.end());

    // With -0 the two forms are two NUL-ended fields.
    const std::vector<std::string> fields =
        Lines(search({"--both", "-0", "-a", "none", "*.TXT"}).out, '\0');
    ASSERT_EQ(fields.size(), 2 * dos.size());
    for (size_t i = 0; i < dos.size(); ++i) {
        EXPECT_EQ(fields[2 * i], dos[i]);
        EXPECT_EQ(fields[2 * i + 1], hostForm[i]);
    }
}

// A member record is the archive's host path, "//" and the member name: split at the first
// "//" the two go to unzip, which extracts the member.
TEST_F(CliHost, MembersSplitIntoArchiveAndNameThatUnzipExtracts) {
    const std::map<std::string, std::string> members{
        {"READ.ME", "read me"}, {"SRC/MAIN.C", "int main;"}, {"DOC/GUIDE.TXT", "guide"}};
    std::vector<Member> staged;
    for (const auto& [name, contents] : members) {
        staged.push_back({name, contents});
    }
    MakeArchive(host("Old Archives/Backup Set 1.zip"), "zip", staged);
    MakeArchive(host("tools/pack.zip"), "zip", staged);

    for (const bool print0 : {false, true}) {
        SCOPED_TRACE(print0 ? "--print0" : "newline");
        std::vector<std::string> args{"--host", "--archives", "zip", "*.*"};
        if (print0) {
            args.insert(args.begin(), "--print0");
        }
        const CliRun run = search(args);
        ASSERT_EQ(run.status, 0) << run.err;
        int extracted = 0;
        for (const std::string& record : Lines(run.out, print0 ? '\0' : '\n')) {
            const size_t split = record.find("//");
            if (split == std::string::npos) {
                continue;
            }
            const std::string archive = record.substr(0, split);
            const std::string member = record.substr(split + 2);
            EXPECT_TRUE(archive == host("Old Archives/Backup Set 1.zip") ||
                        archive == host("tools/pack.zip"))
                << archive;
            const ToolRun unzip = RunTool({"unzip", "-p", archive, member});
            EXPECT_EQ(unzip.status, 0) << record;
            EXPECT_EQ(unzip.out, members.at(member)) << record;
            ++extracted;
        }
        EXPECT_EQ(extracted, 6);
    }
}

// The extraction of README's recipe, with member names that the tools would take as options
// ("-x" is unzip's exclusion list, "-htout" arj's target folder) or as patterns: each command
// extracts that member alone, where it was asked to.
TEST_F(CliHost, TheRecipeExtractsMembersNamedLikeOptions) {
    MakeArchive(host("pack.zip"), "zip", {{"-x", "dash"}, {"[1].TXT", "bracket"}, {"N", "other"}});
    MakeArchive(host("pack.arj"), "arj", {{"-htout", "switch"}, {"N", "other"}});
    const std::string recipe =
        "cd \"$1\" && archive=$2 member=$3\n"
        "case $archive in\n"
        "*.[zZ][iI][pP])\n"
        "    pattern=$(printf '%s' \"$member\" | sed 's/[][*?\\\\]/\\\\&/g; s/^-/\\\\-/')\n"
        "    unzip -p \"$archive\" \"$pattern\" ;;\n"
        "*.[aA][rR][jJ]) arj e -y \"$archive\" -- \"$member\" >/dev/null ;;\n"
        "esac\n";
    const struct {
        std::string archive, member, contents;
    } cases[] = {
        {host("pack.zip"), "-x", "dash"},
        {host("pack.zip"), "[1].TXT", "bracket"},
        {host("pack.arj"), "-htout", "switch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        const TempDir into;
        const ToolRun run = RunTool({"bash", "-c", recipe, "-", into.Path(), c.archive, c.member});
        EXPECT_EQ(run.status, 0);
        if (c.archive.ends_with(".zip")) {
            EXPECT_EQ(run.out, c.contents);
        } else {
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(into.Path())) {
                names.push_back(entry.path().filename().string());
            }
            EXPECT_EQ(names, std::vector<std::string>{c.member});
            std::ifstream in(into / c.member, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.contents);
        }
    }
}

} // namespace
} // namespace clitest
