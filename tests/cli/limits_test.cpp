// tqwfind-cli under the host's ordinary limits on threads, memory and open files: the
// read-ahead workers take what the host gives and never change what is found.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/harness.h"

namespace clitest {
namespace {

// A sanitized program reserves far more address space than any cap here allows;
// ThreadSanitizer starts a thread of its own, and AddressSanitizer's leak check one at exit.
#if defined(__has_feature)
#define TQW_HAS_FEATURE(x) __has_feature(x)
#else
#define TQW_HAS_FEATURE(x) 0
#endif
#if defined(__SANITIZE_THREAD__) || TQW_HAS_FEATURE(thread_sanitizer)
constexpr bool kThreadSanitized = true;
#else
constexpr bool kThreadSanitized = false;
#endif
#if defined(__SANITIZE_ADDRESS__) || TQW_HAS_FEATURE(address_sanitizer)
constexpr bool kAddressSanitized = true;
#else
constexpr bool kAddressSanitized = false;
#endif
constexpr bool kSanitized = kThreadSanitized || kAddressSanitized;

constexpr const char* kPrlimit = "/usr/bin/prlimit";
constexpr const char* kSetpriv = "/usr/bin/setpriv";

// The read-ahead settings that start workers (auto is the default).
const std::vector<std::string> kWorkerSettings{"TQWFIND_READAHEAD=on", "TQWFIND_READAHEAD=one",
                                               "TQWFIND_READAHEAD=auto"};

class CliUnderLimits : public ::testing::Test {
  protected:
    void SetUp() override {
        if (access(kPrlimit, X_OK) != 0) {
            GTEST_SKIP() << "needs prlimit";
        }
        OpenToAll(tree_.Path());
        OpenToAll(home_.Path());
    }
    // Folders side by side, each with files, a folder below it and an archive.
    void MakeWideTree(int folders) {
        std::vector<Entry> entries;
        for (int i = 0; i < folders; ++i) {
            const std::string folder = "w" + std::to_string(i) + "/";
            entries.push_back({folder + "a.txt", "a", ""});
            entries.push_back({folder + "below/b.txt", "b", ""});
        }
        MakeTree(drive(), entries);
        for (int i = 0; i < folders; ++i) {
            PutArchive("w" + std::to_string(i) + "/pack.zip");
        }
    }
    static std::size_t WideLines(int folders) { return static_cast<std::size_t>(folders) * 4; }
    // A chain of folders `levels` deep, with files and an archive on each level.
    void MakeDeepTree(int levels) {
        std::vector<Entry> entries;
        std::string folder;
        for (int level = 0; level < levels; ++level) {
            folder += "d" + std::to_string(level) + "/";
            for (int file = 0; file < kDeepFilesEach; ++file) {
                entries.push_back({folder + "f" + std::to_string(file) + ".txt", "", ""});
            }
        }
        MakeTree(drive(), entries);
        folder.clear();
        for (int level = 0; level < levels; ++level) {
            folder += "d" + std::to_string(level) + "/";
            PutArchive(folder + "pack.zip");
        }
    }
    static std::size_t DeepLines(int levels) {
        return static_cast<std::size_t>(levels) * (kDeepFilesEach + 2);
    }
    // One archive of two members, made by zip once and copied where it is wanted.
    void PutArchive(const std::string& relative) {
        const std::string made = home_ / "pack.zip";
        if (!std::filesystem::exists(made)) {
            MakeArchive(made, "zip", {{"IN.TXT", "in"}, {"TWO.TXT", "two"}});
        }
        std::filesystem::copy_file(made, drive() + "/" + relative);
    }
    static constexpr int kDeepFilesEach = 6;
    std::string drive() const { return tree_ / "c"; }
    CliRun Search(const std::vector<std::string>& wrapper, const std::string& setting) const {
        Env env{home_.Path(), {setting}, wrapper, Terminal::None};
        if (kAddressSanitized && !wrapper.empty()) {
            // The leak check at exit needs a thread of its own, which a limit may refuse.
            const char* inherited = std::getenv("ASAN_OPTIONS");
            env.extra.push_back(std::string("ASAN_OPTIONS=") +
                                (inherited != nullptr ? std::string(inherited) + ":" : "") +
                                "detect_leaks=0");
        }
        return RunCli({"--drive", "C=" + drive(), "--archives", "zip", "*.TXT"}, env);
    }
    // The least of a limit, between low (too little) and high, under which the walk alone
    // finds every line (0: not even high); limited(value) is the wrapper that sets it.
    template <typename Limited>
    int LeastAlone(Limited limited, int low, int high, std::size_t lines) const {
        auto enough = [&](int value) {
            const CliRun run = Search(limited(value), "TQWFIND_READAHEAD=off");
            return Lines(run.out).size() == lines && run.status == 0;
        };
        if (!enough(high)) {
            return 0;
        }
        while (high - low > 1) {
            const int middle = (low + high) / 2;
            (enough(middle) ? high : low) = middle;
        }
        return high;
    }
    static std::vector<std::string> OpenFilesAtMost(int files) {
        return {kPrlimit, "--nofile=" + std::to_string(files), "--"};
    }
    static std::vector<std::string> MebibytesAtMost(int mebibytes) {
        return {kPrlimit, "--as=" + std::to_string(std::int64_t{mebibytes} << 20), "--"};
    }
    // Every worker setting under the wrapper answers as read-ahead off without it.
    void ExpectAsReadAheadOff(const std::vector<std::string>& wrapper, std::size_t lines) const {
        const CliRun alone = Search({}, "TQWFIND_READAHEAD=off");
        ASSERT_EQ(Lines(alone.out).size(), lines) << alone.err;
        ASSERT_EQ(alone.status, 0) << alone.err;
        const CliRun limitedAlone = Search(wrapper, "TQWFIND_READAHEAD=off");
        ASSERT_TRUE(limitedAlone.out == alone.out)
            << "the limit leaves the walk alone what it needs";
        for (const std::string& setting : kWorkerSettings) {
            SCOPED_TRACE(setting);
            const CliRun run = Search(wrapper, setting);
            EXPECT_FALSE(run.timedOut);
            EXPECT_EQ(Lines(run.out).size(), lines);
            EXPECT_TRUE(run.out == alone.out) << "the lines of read-ahead off, in their order";
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.status, 0);
        }
    }
    TempDir home_;
    TempDir tree_;
};

// A user who may run only this many threads at once: the program's own thread and no worker,
// or two workers of the eight it would start. The user is one of its own (no other process
// of it counts against the limit), as root may start threads beyond any limit.
TEST_F(CliUnderLimits, AThreadLimitGivesTheLinesOfReadAheadOff) {
    if (geteuid() != 0 || access(kSetpriv, X_OK) != 0) {
        GTEST_SKIP() << "needs root and setpriv to run as a user with a thread limit";
    }
    if (kThreadSanitized) {
        GTEST_SKIP() << "ThreadSanitizer's own thread counts against the limit";
    }
    MakeWideTree(120);
    const std::string user = std::to_string(40000 + getpid() % 20000);
    for (const char* threads : {"1", "3"}) {
        SCOPED_TRACE(std::string("threads at most: ") + threads);
        ExpectAsReadAheadOff({kPrlimit, std::string("--nproc=") + threads, "--", kSetpriv,
                              "--reuid=" + user, "--regid=" + user, "--clear-groups"},
                             WideLines(120));
    }
}

// An address space too small for the workers' stacks and memory: they start fewer or none,
// and one whose memory runs out drops its job. (The sanitizers' shadow memory needs more.)
TEST_F(CliUnderLimits, AnAddressSpaceCapGivesTheLinesOfReadAheadOff) {
    if (kSanitized) {
        GTEST_SKIP() << "a sanitized program cannot run in a capped address space";
    }
    MakeWideTree(3000);
    // From the least the walk alone needs, where no worker's stack fits, up through the caps
    // where some fit and their memory runs out.
    const int least = LeastAlone(MebibytesAtMost, 1, 1024, WideLines(3000));
    ASSERT_GT(least, 0);
    for (const int mebibytes : {least, least + 8, least + 16, least + 32, least + 48, 400}) {
        SCOPED_TRACE("address space in MiB: " + std::to_string(mebibytes));
        ExpectAsReadAheadOff(MebibytesAtMost(mebibytes), WideLines(3000));
    }
}

// Few files open at once: the read-ahead keeps to what the walk leaves (a walk deep in a
// tree holds a folder open on every level), and the lines are those of read-ahead off, at the
// smallest limit under which the walk alone finds them all and above it.
TEST_F(CliUnderLimits, AnOpenFileLimitGivesTheLinesOfReadAheadOff) {
    for (const bool deep : {true, false}) {
        SCOPED_TRACE(deep ? "a tree 30 folders deep" : "a tree of 6000 folders");
        std::filesystem::remove_all(drive());
        if (deep) {
            MakeDeepTree(30);
        } else {
            MakeWideTree(3000);
        }
        const std::size_t lines = deep ? DeepLines(30) : WideLines(3000);
        const int least = LeastAlone(OpenFilesAtMost, 4, 128, lines);
        ASSERT_GT(least, 0);
        for (const int files : {least, least + 2, deep ? 180 : 56}) {
            SCOPED_TRACE("open files at most: " + std::to_string(files));
            ExpectAsReadAheadOff(OpenFilesAtMost(files), lines);
        }
    }
}

} // namespace
} // namespace clitest
