// `make install`'s rules, into a staging folder: the program, a manual page that man renders
// and groff finds no fault in, and bash and zsh completions that work.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/cli/harness.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

std::string FirstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

TEST(CliInstall, ProgramManualAndCompletionsInPlace) {
    const TempDir stage;
    const ToolRun install = RunTool({"env", "DESTDIR=" + stage.path(), "cmake", "--install",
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

    const std::string zsh = prefix + "/share/zsh/site-functions/_tqwfind-cli";
    EXPECT_EQ(FirstLine(zsh), "#compdef tqwfind-cli");
    if (access("/usr/bin/zsh", X_OK) == 0 || access("/bin/zsh", X_OK) == 0) {
        EXPECT_EQ(RunTool({"zsh", "-n", zsh}).status, 0);
    }
}

} // namespace
} // namespace clitest
