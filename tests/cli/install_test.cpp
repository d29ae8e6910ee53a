// `make install`'s rules, into a staging folder: the program, a manual page that man renders
// and groff finds no fault in, and bash and zsh completions that work.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/harness.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

// A file that is missing or empty gives an empty string, so the comparison with the expected line
// fails.
std::string FirstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

TEST(CliInstall, ProgramManualAndCompletionsInPlace) {
    const TempDir stage;
    const ToolRun install = RunTool({"env", "DESTDIR=" + stage.Path(), "cmake", "--install",
                                     TQW_BINARY_DIR, "--prefix", "/usr/local"});
    ASSERT_EQ(install.status, 0) << install.out;
    const std::string prefix = stage / "usr/local";

    const std::string program = prefix + "/bin/tqwfind-cli";
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << program;
    EXPECT_EQ(RunTool({program, "--version"}).out.rfind("tqwfind-cli ", 0), 0U);

    const std::string manual = prefix + "/share/man/man1/tqwfind-cli.1";
    const ToolRun shown = RunTool({"man", "-l", manual});
    EXPECT_EQ(shown.status, 0);
    EXPECT_NE(shown.out.find("SYNOPSIS"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("--print0"), std::string::npos);
    // The examples keep their shell quoting when rendered.
    for (const char* quoted : {"\"$r\"", "\"${r%%//*}\"", "'README.*'", "\"member\")"}) {
        EXPECT_NE(shown.out.find(quoted), std::string::npos) << quoted << " lost:\n" << shown.out;
    }
    const ToolRun checked = RunTool({"sh", "-c", "groff -man -ww -z \"$0\" 2>&1", manual});
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.out, "") << "groff warns";

    const std::string bash = prefix + "/share/bash-completion/completions/tqwfind-cli";
    const auto complete = [&](const std::string& words) {
        return RunTool({"bash", "-c",
                        "source \"$0\"; COMP_WORDS=(" + words +
                            "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _tqwfind_cli; "
                            "echo \"${COMPREPLY[*]}\"",
                        bash})
            .out;
    };
    EXPECT_EQ(complete("tqwfind-cli --pri"), "--print0\n");
    EXPECT_EQ(complete("tqwfind-cli --archives zip,L"), "zip,LZH\n");
    EXPECT_EQ(complete("tqwfind-cli -a z"), "zip zoo\n");
    EXPECT_EQ(complete("tqwfind-cli --zip-n"), "--zip-names\n");
    EXPECT_EQ(complete("tqwfind-cli --zip-names jar,do"), "jar,docx\n");
    EXPECT_EQ(complete("tqwfind-cli --zip-names = co"), "common\n");
    // The value of --zip-names is no SPEC: the next word is SPEC, typed by the user.
    EXPECT_EQ(complete("tqwfind-cli --zip-names jar /tm"), "\n");
    EXPECT_EQ(complete("tqwfind-cli --zip-names jar X /tm"), "/tmp\n");
    // Bash splits the words at '=': "-d C=/us" comes as "-d", "C", "=" and "/us".
    EXPECT_EQ(complete("tqwfind-cli -d C = /us"), "/usr\n");
    EXPECT_EQ(complete("tqwfind-cli --drive = C = /us"), "/usr\n");
    EXPECT_EQ(complete("tqwfind-cli -d C=/us"), "C=/usr\n");
    EXPECT_EQ(complete("tqwfind-cli -d C = /usr \\*.TXT /us"), "/usr\n");
    EXPECT_EQ(complete("tqwfind-cli -d C = /usr /us"), "\n") << "SPEC comes first";

    const std::string zsh = prefix + "/share/zsh/site-functions/_tqwfind-cli";
    EXPECT_EQ(FirstLine(zsh), "#compdef tqwfind-cli");
    ASSERT_TRUE(access("/usr/bin/zsh", X_OK) == 0 || access("/bin/zsh", X_OK) == 0)
        << "zsh is one of the test packages";
    EXPECT_EQ(RunTool({"zsh", "-n", zsh}).status, 0);
    // Completed in a real interactive zsh: the matches it offers, each once, sorted.
    const auto zshOffers = [&](const std::string& line) {
        const ToolRun run = RunTool({"sh", "-c", "zsh \"$0\" \"$1\" \"$2\" | sort -u",
                                     std::string(TQW_SOURCE_DIR) + "/tests/cli/complete.zsh",
                                     prefix + "/share/zsh/site-functions", line});
        return Lines(run.out);
    };
    using Offers = std::vector<std::string>;
    EXPECT_EQ(zshOffers("tqwfind-cli --pri"), Offers{"--print0"});
    EXPECT_EQ(zshOffers("tqwfind-cli -a z"), (Offers{"zip", "zoo"}));
    EXPECT_EQ(zshOffers("tqwfind-cli -a zip,L"), Offers{"zip,LZH"});
    EXPECT_EQ(zshOffers("tqwfind-cli -d C=/us"), Offers{"C=/usr"});
    EXPECT_EQ(zshOffers("tqwfind-cli '*.TXT' /us"), Offers{"/usr"});
}

} // namespace
} // namespace clitest
