// The stamp and size texts of real files whose modification times the test sets, and the
// texts of damaged date words.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "infobox/infobox.h"
#include "platform/win.h"
#include "tests/infobox/stamps.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kInfoTextSize = 132;
constexpr char kUnavailable[] = "<<Unavailable>>";
constexpr auto kChildWatchdog = std::chrono::seconds(120);
constexpr auto kChildPoll = std::chrono::milliseconds(10);

struct LocalTime {
    int year, month, day, hour, minute, second;
};

void SetModificationTime(const std::string& path, const LocalTime& when) {
    infoboxtest::SetStamp(path, when.year, when.month, when.day, when.hour, when.minute,
                          when.second);
}

// A drive C: on a fresh folder of the test's own.
class StampText : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = folder_.Path();
        ASSERT_FALSE(root_.empty()) << "no temporary folder";
        plat::dos::SetDriveTable({{'C', root_}});
    }
    std::string makeFile(const std::string& name, const std::string& content,
                         std::optional<LocalTime> when = std::nullopt) {
        const std::string path = root_ + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        if (when) {
            SetModificationTime(path, *when);
        }
        return path;
    }

    testsupport::TempFolder folder_{"tqw-stamp"};
    std::string root_;
};

struct Texts {
    std::string stamp;
    std::string size;
};

Texts InfoOf(const char* dosPath) {
    char szInfo[kInfoTextSize];
    char szLen[kInfoTextSize];
    std::fill(std::begin(szInfo), std::end(szInfo), '#');
    std::fill(std::begin(szLen), std::end(szLen), '#');
    vGetFileInfo(szInfo, szLen, dosPath);
    return {szInfo, szLen};
}

struct FileCase {
    const char* name; // the host name, its DOS name the same in upper case
    std::string content;
    std::optional<LocalTime> when;
    const char* stamp;
    const char* size;
};

TEST_F(StampText, RealFilesGiveTheirStampAndSize) {
    const FileCase cases[] = {
        {"APRIL.TXT", "april", LocalTime{1994, 4, 7, 16, 30, 0}, "07 Apri 1994 16:30", "5 bytes"},
        {"MARCH.TXT", "m", LocalTime{1980, 3, 3, 14, 5, 0}, "03 March 1980 14:05", "1 bytes"},
        {"ZEROS.TXT", "z", LocalTime{2001, 9, 3, 9, 5, 0}, "03 September 2001 09:05", "1 bytes"},
        {"MIDNIGHT.TXT", "m", LocalTime{1999, 12, 31, 0, 0, 0}, "31 December 1999 00:00",
         "1 bytes"},
        {"FIRST.TXT", "f", LocalTime{1980, 1, 1, 0, 0, 0}, "01 January 1980 00:00", "1 bytes"},
        {"SECONDS.TXT", "s", LocalTime{2010, 10, 20, 23, 59, 59}, "20 October 2010 23:59",
         "1 bytes"},
        {"LASTYEAR.TXT", "l", LocalTime{2107, 12, 31, 23, 58, 0}, "31 December 2107 23:58",
         "1 bytes"},
        {"EMPTY.TXT", "", LocalTime{2020, 2, 29, 12, 0, 0}, "29 February 2020 12:00", "0 bytes"},
        {"BIG.DAT", std::string(12345, 'x'), LocalTime{1995, 6, 15, 8, 0, 0}, "15 June 1995 08:00",
         "12345 bytes"},
    };
    for (const FileCase& c : cases) {
        makeFile(c.name, c.content, c.when);
    }
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dosPath = std::string("C:\\") + c.name;
        const Texts texts = InfoOf(dosPath.c_str());
        EXPECT_EQ(texts.stamp, c.stamp);
        EXPECT_EQ(texts.size, c.size);
    }
}

TEST_F(StampText, WhatCannotBeOpenedIsUnavailable) {
    makeFile("HERE.TXT", "here");
    fs::create_directories(root_ + "/SUB");
    for (const char* dosPath :
         {"C:\\NOSUCH.TXT", "C:\\SUB", "C:\\SUB\\GONE.TXT", "Q:\\HERE.TXT", "C:\\HERE.TXT\\X"}) {
        SCOPED_TRACE(dosPath);
        const Texts texts = InfoOf(dosPath);
        EXPECT_EQ(texts.stamp, kUnavailable);
        EXPECT_EQ(texts.size, kUnavailable);
    }
    // A file deleted after it was found.
    EXPECT_EQ(InfoOf("C:\\HERE.TXT").size, "4 bytes");
    fs::remove(root_ + "/HERE.TXT");
    EXPECT_EQ(InfoOf("C:\\HERE.TXT").stamp, kUnavailable);
}

// A length that 32 bits cannot hold cannot be read: the size alone is unavailable.
TEST_F(StampText, ALengthPastThirtyTwoBitsIsUnavailable) {
    const std::string path = makeFile("HUGE.DAT", "");
    ASSERT_EQ(::truncate(path.c_str(), 3LL << 30), 0); // sparse: no disk space taken
    SetModificationTime(path, {2003, 5, 9, 10, 11, 0});
    const Texts texts = InfoOf("C:\\HUGE.DAT");
    EXPECT_EQ(texts.stamp, "09 May 2003 10:11");
    EXPECT_EQ(texts.size, kUnavailable);
}

// Runs this test binary again as a user without rights (root reads any file), with only the
// named test; its exit status.
int RunAsUserWithoutRights(const char* testName) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // The binary may sit in a folder that user cannot enter: a copy in /tmp serves.
    const testsupport::TempFolder temp("tqw-nobody", testsupport::Access::OpenToAll);
    const std::string& folder = temp.Path();
    if (folder.empty()) {
        return -1;
    }
    const std::string copy = folder + "/infobox_tests";
    fs::copy_file(self, copy);
    std::string filter = std::string("--gtest_filter=") + testName;
    std::vector<std::string> args = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                     copy,      filter};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawnp(&pid, "setpriv", nullptr, nullptr, argv.data(), environ) == 0) {
        // A hang guard for the child's short run of one case, not a speed check.
        const auto deadline = std::chrono::steady_clock::now() + kChildWatchdog;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                ADD_FAILURE() << "the run as a user without rights did not end";
                break;
            }
            std::this_thread::sleep_for(kChildPoll);
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file made unreadable after it was found: both texts unavailable.
TEST_F(StampText, AFileMadeUnreadableIsUnavailable) {
    if (::geteuid() == 0) {
        EXPECT_EQ(RunAsUserWithoutRights("StampText.AFileMadeUnreadableIsUnavailable"), 0);
        return;
    }
    const std::string path = makeFile("LOCKED.TXT", "locked");
    ASSERT_EQ(InfoOf("C:\\LOCKED.TXT").size, "6 bytes");
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    const Texts texts = InfoOf("C:\\LOCKED.TXT");
    EXPECT_EQ(texts.stamp, kUnavailable);
    EXPECT_EQ(texts.size, kUnavailable);
}

struct WordCase {
    WORD uDate;
    WORD uTime;
    const char* stamp;
};

// Date words no file system hands out: a month field of 0 or above 12 is unavailable.
TEST(StampWords, AMonthOutsideTheYearIsUnavailable) {
    constexpr auto Date = [](int year, int month, int day) {
        return static_cast<WORD>(((year - 1980) << 9) | (month << 5) | day);
    };
    const WordCase cases[] = {
        {Date(1990, 0, 5), 0, kUnavailable},
        {Date(1990, 13, 5), 0, kUnavailable},
        {Date(1990, 15, 5), 0, kUnavailable},
        {Date(1990, 12, 5), 0, "05 December 1990 00:00"},
        {Date(1990, 1, 0), (23 << 11) | (59 << 5) | 29, "00 January 1990 23:59"},
        {0xFFFF, 0xFFFF, kUnavailable}, // month 15
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(c.uDate);
        char szInfo[kInfoTextSize];
        vMakeStampText(szInfo, c.uDate, c.uTime);
        EXPECT_STREQ(szInfo, c.stamp);
    }
}

} // namespace
