// _lopen and _lclose on DOS paths of a mapped drive; HostFd.
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos/dos.h"
#include "platform/kernel/kernel.h"
#include "tests/kernel/support.h"

namespace {

using kerneltest::ReadWhole;
using kerneltest::TempFolder;
using kerneltest::WriteWhole;

// Drive C: is a temporary folder with one file and one subfolder.
class LOpen : public ::testing::Test {
  protected:
    void SetUp() override {
        // The file's length is part of the test data: these 12 bytes are what the read through the
        // host descriptor must return.
        WriteWhole(drive_ / "README.TXT", "twelve bytes");
        std::filesystem::create_directories(drive_ / "DOCS");
        plat::dos::SetDriveTable({{'C', drive_.Path()}});
    }
    TempFolder drive_;
};

TEST_F(LOpen, OpensReadOnlyAndClosesOnce) {
    const HFILE h = _lopen("C:\\README.TXT", OF_READ);
    ASSERT_NE(h, HFILE_ERROR);
    EXPECT_GT(h, 0);
    const int fd = plat::HostFd(h);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "a started program would inherit it";
    // Sixteen zeroed bytes take the 12 that are read and keep at least one zero behind them, so
    // the text compares as a C string.
    char text[16] = {};
    EXPECT_EQ(::read(fd, text, sizeof text), 12);
    EXPECT_STREQ(text, "twelve bytes");

    EXPECT_EQ(_lclose(h), 0);
    // Once closed, the handle must lead to no descriptor, or a late user could reach a file opened
    // since under the same number.
    EXPECT_EQ(plat::HostFd(h), -1);
    EXPECT_EQ(_lclose(h), HFILE_ERROR);
}

TEST_F(LOpen, RefusesWritesAndWhatIsNoFile) {
    struct Case {
        const char* path;
        int16_t mode;
    };
    const Case cases[] = {
        {"C:\\README.TXT", 1},      // OF_WRITE
        {"C:\\README.TXT", 2},      // OF_READWRITE
        {"C:\\README.TXT", 0x12},   // OF_READWRITE with a sharing mode
        {"C:\\README.TXT", 0x1000}, // OF_CREATE
        {"C:\\MISSING.TXT", OF_READ},
        {"C:\\DOCS", OF_READ},       // a folder
        {"Q:\\README.TXT", OF_READ}, // a drive that is not mapped
        {"", OF_READ},
        {nullptr, OF_READ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path ? c.path : "(null)") + " mode " + std::to_string(c.mode));
        EXPECT_EQ(_lopen(c.path, c.mode), HFILE_ERROR);
    }
    // Checked after the loop, since a create or write mode that got through could have emptied or
    // changed the file.
    EXPECT_EQ(ReadWhole(drive_ / "README.TXT"), "twelve bytes");
}

TEST_F(LOpen, HandlesAreSmallAndTheLowestFreeOneIsReused) {
    std::vector<HFILE> handles;
    for (int i = 0; i < 3; ++i) {
        handles.push_back(_lopen("C:\\README.TXT", OF_READ | 0x40)); // sharing: deny none
        ASSERT_NE(handles.back(), HFILE_ERROR);
        EXPECT_GT(handles.back(), 0);
        EXPECT_LT(handles.back(), 256);
    }
    EXPECT_NE(handles[0], handles[1]);
    // Closing the middle one of three leaves a gap between two open handles, which the next open
    // must fill. The reopened handle equals handles[1], so the loop below still closes three open
    // handles.
    ASSERT_EQ(_lclose(handles[1]), 0);
    EXPECT_EQ(_lopen("C:\\README.TXT", OF_READ), handles[1]);
    for (const HFILE h : handles) {
        EXPECT_EQ(_lclose(h), 0);
    }
}

TEST(LClose, UnknownHandlesFail) {
    // 0 and 1 are normally open host descriptors; a handle mistaken for a descriptor would close
    // the test's own input or output.
    for (const HFILE h : {HFILE{-1}, HFILE{0}, HFILE{1}, HFILE{4}, HFILE{200}, HFILE{32767}}) {
        EXPECT_EQ(_lclose(h), HFILE_ERROR) << h;
        EXPECT_EQ(plat::HostFd(h), -1) << h;
    }
}

} // namespace
