// The date and time words of an open file's last write, and its length.
#include <unistd.h>

#include "host_tree.h"
#include "platform/kernel/kernel.h"

namespace {

using dostest::HostTree;
using dostest::LocalTime;

// Maps C: to a fresh tree for each test, so that files are made by host name and opened by DOS
// name.
class Stamps : public ::testing::Test {
  protected:
    void SetUp() override { plat::dos::SetDriveTable({{'C', tree.Root()}}); }
    // The caller owns the handle and closes it with _lclose. A failed open is reported here, but
    // the test goes on with HFILE_ERROR.
    HFILE OpenFile(const char* name) {
        const HFILE handle = _lopen((std::string("C:\\") + name).c_str(), OF_READ);
        EXPECT_NE(handle, HFILE_ERROR) << name;
        return handle;
    }
    HostTree tree;
};

TEST_F(Stamps, WriteDateAndTimeInDosWordsClampedToDosYears) {
    struct StampCase {
        std::time_t when;
        unsigned date;
        unsigned time;
    };
    // A date word holds the years since 1980 from bit 9, the month from bit 5 and the day below. A
    // time word holds hours from bit 11, minutes from bit 5 and seconds halved, so 9:05:59 ends in
    // 29. Earlier times become the first midnight of 1980, later ones 23:58:00 on the last day of
    // 2107.
    const StampCase cases[] = {
        {LocalTime(1980, 3, 3, 14, 5, 0), (0 << 9) | (3 << 5) | 3, (14 << 11) | (5 << 5)},
        {LocalTime(2024, 4, 9, 9, 5, 59), (44 << 9) | (4 << 5) | 9, (9 << 11) | (5 << 5) | 29},
        {LocalTime(2000, 1, 1, 0, 0, 0), (20 << 9) | (1 << 5) | 1, 0},
        {LocalTime(2107, 12, 31, 23, 59, 58), (127 << 9) | (12 << 5) | 31,
         (23 << 11) | (59 << 5) | 29},
        {LocalTime(1979, 12, 31, 23, 59, 59), (0 << 9) | (1 << 5) | 1, 0},
        {0, (0 << 9) | (1 << 5) | 1, 0},
        {-86400L * 365, (0 << 9) | (1 << 5) | 1, 0},
        {LocalTime(2108, 1, 1, 0, 0, 0), (127 << 9) | (12 << 5) | 31, (23 << 11) | (58 << 5)},
        {LocalTime(2300, 6, 1, 12, 0, 0), (127 << 9) | (12 << 5) | 31, (23 << 11) | (58 << 5)},
    };
    tree.File("stamped.txt", "x");
    for (const StampCase& c : cases) {
        tree.Stamp("stamped.txt", c.when);
        const HFILE handle = OpenFile("STAMPED.TXT");
        unsigned date = 0;
        unsigned time = 0;
        EXPECT_EQ(_dos_getftime(handle, &date, &time), 0U);
        EXPECT_EQ(date, c.date) << c.when;
        EXPECT_EQ(time, c.time) << c.when;
        _lclose(handle);
    }
}

TEST_F(Stamps, LengthLeavesThePositionWhereItWas) {
    struct LengthCase {
        const char* name;
        size_t bytes;
    };
    // 70000 is more than 16 bits can hold.
    const LengthCase cases[] = {{"EMPTY", 0}, {"ONE", 1}, {"SIZE.BIN", 12345}, {"BIG", 70000}};
    for (const LengthCase& c : cases) {
        tree.File(c.name, std::string(c.bytes, 'z'));
        const HFILE handle = OpenFile(c.name);
        const int fd = plat::HostFd(handle);
        ASSERT_GE(fd, 0);
        // Position 3 is neither the start nor the end of these files, and lies beyond the end of
        // the two shortest, which lseek allows.
        ASSERT_EQ(lseek(fd, 3, SEEK_SET), 3);
        EXPECT_EQ(filelength(handle), static_cast<int32_t>(c.bytes)) << c.name;
        EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 3) << c.name;
        _lclose(handle);
    }
}

TEST_F(Stamps, ALengthThat32BitsCannotHoldIsAFailure) {
    tree.File("huge.bin");
    // 3 GiB is 3221225472 bytes, above the INT32_MAX of 2147483647. The shift is done in off_t
    // because it would overflow an int.
    ASSERT_EQ(truncate(tree.Path("huge.bin").c_str(), off_t{3} << 30), 0); // sparse
    const HFILE handle = OpenFile("HUGE.BIN");
    EXPECT_EQ(filelength(handle), -1);
    _lclose(handle);
    find_t record{};
    ASSERT_EQ(_dos_findfirst("C:\\HUGE.BIN", 0, &record), 0U);
    const int32_t size = record.size;
    EXPECT_EQ(size, INT32_MAX); // the largest size the record holds
    while (_dos_findnext(&record) == 0) {
    }
}

TEST_F(Stamps, AHandleThatIsNotOpenFails) {
    tree.File("gone");
    const HFILE open = OpenFile("GONE");
    _lclose(open);
    unsigned date = 7;
    unsigned time = 7;
    // The error value, a number no open returned here, and a handle already closed. No file may be
    // opened after that close, or its number could be in use again.
    for (HFILE bad : {HFILE_ERROR, static_cast<HFILE>(0x7ABC), open}) {
        EXPECT_NE(_dos_getftime(bad, &date, &time), 0U) << bad;
        EXPECT_EQ(filelength(bad), -1) << bad;
    }
    // A failed call leaves the caller's words as they were.
    EXPECT_EQ(date, 7U);
    EXPECT_EQ(time, 7U);
}

} // namespace
