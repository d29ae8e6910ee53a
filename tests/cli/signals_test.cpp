// tqwfind-cli end to end: SIGTERM and SIGHUP write every whole line found so far before the
// process ends by the signal, whether the lines wait in the output buffer or are being
// written; a signal that the starting process left ignored stays ignored.
#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/harness.h"

namespace clitest {
namespace {

// The signals that end a run once the lines found so far are written.
constexpr std::array<int, 2> kEndingSignals = {SIGTERM, SIGHUP};

class CliTerminate : public ::testing::Test {
  protected:
    // Found lines come in bursts of a few, one burst per folder, between many names that do not
    // match: the walk takes long enough for a signal to come while found lines wait, and all
    // the lines together stay within one output buffer, so before the signal only the timed
    // flushes write (the first at once, the next a tenth of a second later).
    void SetUp() override {
        std::string deep;
        for (int level = 0; level < 12; ++level) {
            deep += "level" + std::to_string(level) + "/";
        }
        for (int folder = 0; folder < kFolders; ++folder) {
            const std::string dir = tree_.Path() + "/" + deep + "d" + std::to_string(folder);
            std::filesystem::create_directories(dir);
            for (int file = 0; file < kFoundPerFolder; ++file) {
                std::ofstream(dir + "/f" + std::to_string(file) + ".txt");
            }
            for (int file = 0; file < kOthersPerFolder; ++file) {
                std::ofstream(dir + "/g" + std::to_string(file) + ".dat");
            }
        }
        env_.home = home_.Path();
        all_ = Lines(RunCli(args_, env_).out);
        ASSERT_EQ(all_.size(), static_cast<size_t>(kFolders * kFoundPerFolder));
    }
    // The lines of an ended run: whole lines only, in order, the first ones of a full run.
    void expectWholePrefix(const CliRun& run, int signalNumber) {
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.status, 128 + signalNumber);
        ASSERT_FALSE(run.out.empty());
        EXPECT_EQ(run.out.back(), '\n') << "the last line was cut";
        const std::vector<std::string> got = Lines(run.out);
        ASSERT_LE(got.size(), all_.size());
        EXPECT_EQ(got, std::vector<std::string>(all_.begin(),
                                                all_.begin() + static_cast<long>(got.size())));
    }
    static constexpr int kFolders = 50;
    static constexpr int kFoundPerFolder = 10;
    static constexpr int kOthersPerFolder = 1500;
    TempDir tree_;
    TempDir home_;
    Env env_;
    std::vector<std::string> args_{"--drive", "C=" + tree_.Path(), "--archives", "none", "*.TXT"};
    std::vector<std::string> all_;
};

// The first line is written at once, the next ones wait in the buffer for a tenth of a
// second: SIGTERM a little after the first line shows (well within that tenth) must still
// bring the waiting ones. A try is inconclusive when the walk had found no second line yet
// (nothing waits) or had already ended; it is then tried again, waiting a little longer, so a
// loaded machine cannot make the test fail without the fault.
TEST_F(CliTerminate, LinesWaitingInTheBufferAreWritten) {
    constexpr int kTries = 8;
    constexpr std::array<int, 3> kWaitMs{10, 25, 50};
    for (const int signalNumber : kEndingSignals) {
        SCOPED_TRACE(strsignal(signalNumber));
        size_t mostAfterSignal = 0;
        for (int attempt = 0; attempt < kTries && mostAfterSignal == 0; ++attempt) {
            size_t seenBeforeSignal = 0;
            const int waitMs = kWaitMs[static_cast<size_t>(attempt) % kWaitMs.size()];
            const CliRun run = RunCli(args_, env_, [&](const std::string& outSoFar, int pid) {
                if (seenBeforeSignal == 0) {
                    seenBeforeSignal = outSoFar.size();
                    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
                    kill(pid, signalNumber);
                }
            });
            if (run.status == 0) {
                continue; // the whole walk ended before the signal came
            }
            expectWholePrefix(run, signalNumber);
            mostAfterSignal = std::max(mostAfterSignal, run.out.size() - seenBeforeSignal);
        }
        EXPECT_GT(mostAfterSignal, 0U) << "no line came after the signal";
    }
}

// A write blocked on a full pipe when the signal comes is finished, so no line is cut.
TEST_F(CliTerminate, AWriteUnderWayEndsWithAWholeLine) {
    constexpr size_t kSmallPipe = 4096;
    for (const int signalNumber : kEndingSignals) {
        SCOPED_TRACE(strsignal(signalNumber));
        bool sent = false;
        const CliRun run = RunCli(
            args_, env_,
            [&](const std::string&, int pid) {
                if (!sent) {
                    sent = true;
                    // Not reading for a while lets the program fill the pipe and block in a
                    // write.
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    kill(pid, signalNumber);
                }
            },
            kSmallPipe);
        expectWholePrefix(run, signalNumber);
        EXPECT_GT(Lines(run.out).size(), 1U);
    }
}

// Started with a signal ignored (a background job of a shell without job control, nohup),
// the run keeps it ignored: the signal, sent once the first line shows, changes nothing.
TEST_F(CliTerminate, ASignalIgnoredFromTheStartStaysIgnored) {
    for (const int signalNumber : {SIGINT, SIGHUP, SIGTERM}) {
        SCOPED_TRACE(strsignal(signalNumber));
        Env env = env_;
        const std::string name = sigabbrev_np(signalNumber);
        env.wrapper = {"/bin/sh", "-c", "trap '' " + name + "; exec \"$0\" \"$@\""};
        bool sent = false;
        const CliRun run = RunCli(args_, env, [&](const std::string&, int pid) {
            if (!sent) {
                sent = true;
                kill(pid, signalNumber);
            }
        });
        EXPECT_TRUE(sent);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(Lines(run.out), all_);
    }
}

} // namespace
} // namespace clitest
