// tqwfind-cli end to end: SIGTERM writes every whole line found so far before the process
// ends by the signal, whether the lines wait in the output buffer or are being written.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/harness.h"

namespace clitest {
namespace {

constexpr int kKilledByTerm = 128 + SIGTERM;

class CliTerminate : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string deep;
        for (int level = 0; level < 12; ++level) {
            deep += "level" + std::to_string(level) + "/";
        }
        std::vector<Entry> entries;
        for (int file = 0; file < kFiles; ++file) {
            entries.push_back({deep + "f" + std::to_string(file) + ".txt", "", ""});
        }
        MakeTree(tree_.path(), entries);
        env_.home = home_.path();
        all_ = Lines(RunCli(args_, env_).out);
        ASSERT_EQ(all_.size(), static_cast<size_t>(kFiles));
    }
    // The lines of an ended run: whole lines only, in order, the first ones of a full run.
    void expectWholePrefix(const CliRun& run) {
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.status, kKilledByTerm);
        ASSERT_FALSE(run.out.empty());
        EXPECT_EQ(run.out.back(), '\n') << "the last line was cut";
        const std::vector<std::string> got = Lines(run.out);
        ASSERT_LE(got.size(), all_.size());
        EXPECT_EQ(got, std::vector<std::string>(all_.begin(),
                                                all_.begin() + static_cast<long>(got.size())));
    }
    static constexpr int kFiles = 4000;
    TempDir tree_;
    TempDir home_;
    Env env_;
    std::vector<std::string> args_{"--drive", "C=" + tree_.path(), "--archives", "none", "*.TXT"};
    std::vector<std::string> all_;
};

// The first line is written at once, the next ones wait in the buffer for a tenth of a
// second: SIGTERM as soon as the first line shows must still bring the waiting ones. Should
// the signal ever come before the walk has found a second line, the run is tried again.
TEST_F(CliTerminate, LinesWaitingInTheBufferAreWritten) {
    constexpr int kTries = 3;
    size_t mostAfterSignal = 0;
    for (int attempt = 0; attempt < kTries && mostAfterSignal == 0; ++attempt) {
        size_t seenBeforeSignal = 0;
        const CliRun run = RunCli(args_, env_, [&](const std::string& outSoFar, int pid) {
            if (seenBeforeSignal == 0) {
                seenBeforeSignal = outSoFar.size();
                kill(pid, SIGTERM);
            }
        });
        expectWholePrefix(run);
        mostAfterSignal = std::max(mostAfterSignal, run.out.size() - seenBeforeSignal);
    }
    EXPECT_GT(mostAfterSignal, 0U) << "no line came after SIGTERM";
}

// A write blocked on a full pipe when SIGTERM comes is finished, so no line is cut.
TEST_F(CliTerminate, AWriteUnderWayEndsWithAWholeLine) {
    constexpr size_t kSmallPipe = 4096;
    bool sent = false;
    const CliRun run = RunCli(
        args_, env_,
        [&](const std::string&, int pid) {
            if (!sent) {
                sent = true;
                // Not reading for a while lets the program fill the pipe and block in a write.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                kill(pid, SIGTERM);
            }
        },
        kSmallPipe);
    expectWholePrefix(run);
    EXPECT_GT(Lines(run.out).size(), 1U);
}

} // namespace
} // namespace clitest
