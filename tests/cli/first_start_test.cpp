// The first start: the desktop program writes the first WIN.INI into an empty Windows
// directory and leaves an existing one alone; tqwfind-cli never writes one.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/harness.h"

namespace clitest {
namespace {

constexpr auto kWatchdog = std::chrono::seconds(60);
constexpr auto kPollStep = std::chrono::milliseconds(10);

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the desktop program in env without a display (it says so and ends with status 1); its
// exit status, or -1 when the watchdog killed it.
int RunDesktop(const Env& env) {
    std::vector<std::string> envp{"WINDIR=" + WindowsDir(env), "XDG_RUNTIME_DIR=" + env.home,
                                  "HOME=" + env.home, "PATH=/usr/bin:/bin"};
    for (const char* inherited : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = getenv(inherited)) {
            envp.push_back(std::string(inherited) + "=" + value);
        }
    }
    std::string program = TQW_BINARY_DIR "/tqwfind";
    std::vector<char*> argv{program.data(), nullptr};
    std::vector<char*> envv;
    for (std::string& e : envp) {
        envv.push_back(e.data());
    }
    envv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envv.data()) != 0) {
        ADD_FAILURE() << "cannot run " << program;
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the desktop program did not end";
            return -1;
        }
        std::this_thread::sleep_for(kPollStep);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class FirstStart : public ::testing::Test {
  protected:
    void SetUp() override { env_.home = home_.Path(); }
    std::string winIni() const { return home_ / "windows/WIN.INI"; }

    TempDir home_;
    Env env_;
};

TEST_F(FirstStart, TheDesktopProgramWritesTheFirstWinIniOnce) {
    ASSERT_EQ(RunDesktop(env_), 1);
    const std::string first = ReadAll(winIni());
    EXPECT_NE(first.find("[Drives]\r\nC=" + home_.Path() + "\r\n"), std::string::npos) << first;
    EXPECT_NE(first.find("\r\nTXT=xdg-open ^.TXT\r\n"), std::string::npos) << first;

    WriteFile(winIni(), "[Drives]\r\nC=" + home_.Path() + "\r\n"); // the user's own edit
    ASSERT_EQ(RunDesktop(env_), 1);
    EXPECT_EQ(ReadAll(winIni()), "[Drives]\r\nC=" + home_.Path() + "\r\n");
}

TEST_F(FirstStart, TheCommandLineFrontEndWritesNone) {
    WriteFile(home_ / "c/NOTE.TXT", "n");
    const CliRun run = RunCli({"--drive", "C=" + home_ / "c", "NOTE.TXT"}, env_);
    EXPECT_EQ(run.status, 0);
    const CliRun saved = RunCli({"NOTE.TXT"}, env_); // C: the home folder, by default
    EXPECT_EQ(saved.out, "C:\\C\\NOTE.TXT\n");
    EXPECT_FALSE(std::filesystem::exists(winIni()));
}

} // namespace
} // namespace clitest
