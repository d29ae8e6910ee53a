// lstrcpy, lstrcat, lstrlen, lstrcmp, lstrcmpi.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/kernel/kernel.h"

namespace {

// Exercises the string calls on small local buffers and literals, checking both the returned value
// and the text left behind. The tests share no state; the comparisons run from a table that pairs
// the exact and the caseless result for the same two texts.
TEST(Text, CopyAndAppendReturnTheDestination) {
    char buffer[32];
    EXPECT_EQ(lstrcpy(buffer, "C:\\DOCS"), buffer);
    EXPECT_EQ(lstrcat(buffer, "\\README.TXT"), buffer);
    EXPECT_STREQ(buffer, "C:\\DOCS\\README.TXT");
    EXPECT_EQ(lstrlen(buffer), 18);
    lstrcat(buffer, "");
    EXPECT_STREQ(buffer, "C:\\DOCS\\README.TXT");
    lstrcpy(buffer, "");
    EXPECT_EQ(lstrlen(buffer), 0);
}

TEST(Text, NullPointersNeverFault) {
    char buffer[8] = "abc";
    EXPECT_EQ(lstrcpy(nullptr, "x"), nullptr);
    EXPECT_EQ(lstrcat(nullptr, "x"), nullptr);
    // The buffer still holds "abc" here, so leaving it untouched would fail the next check.
    EXPECT_EQ(lstrcpy(buffer, nullptr), buffer);
    EXPECT_STREQ(buffer, "") << "a null source copies the empty text";
    EXPECT_EQ(lstrlen(nullptr), 0);
    EXPECT_EQ(lstrcmp(nullptr, ""), 0);
    EXPECT_EQ(lstrcmpi("", nullptr), 0);
}

TEST(Text, LengthOfAVeryLongTextStaysPositive) {
    const std::string huge(70000, 'a');
    // 32767 is the largest signed 16-bit value; cutting 70000 to 16 bits would give 4464 instead.
    EXPECT_EQ(lstrlen(huge.c_str()), 32767);
}

struct CompareCase {
    const char* a;
    const char* b;
    // Compared for equality, so results must be exactly -1, 0 or 1, not just of the right sign.
    int exact;   // lstrcmp
    int anyCase; // lstrcmpi
};

TEST(Text, ComparesGiveTheSignOfTheFirstDifference) {
    const CompareCase cases[] = {
        {"abc", "abc", 0, 0},  {"abc", "abd", -1, -1},
        {"abd", "abc", 1, 1},  {"ab", "abc", -1, -1},
        {"abc", "ab", 1, 1},   {"ZO'd Aroz Adizor", "zo'D AROZ ADIZOR", -1, 0},
        {"EXE", "Exe", -1, 0}, {"a", "B", 1, -1}, // bytes: 'a' after 'B'; without case: A before B
        {"\xE9", "e", 1, 1},                      // 8-bit codes compare above ASCII, not below
        {"[", "a", -1, 1}, // '[' lies between the capitals and the small letters
        {"", "", 0, 0},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(lstrcmp(c.a, c.b), c.exact);
        EXPECT_EQ(lstrcmpi(c.a, c.b), c.anyCase);
    }
}

} // namespace
