// wsprintf: the system's formats, the usual conversions, and the 1024-byte bound.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/kernel/kernel.h"

namespace {

// Runs wsprintf through tables of small functions and compares both the text written and the count
// returned. The first table checks exact output, the second checks clipping at kLimit, and the
// last test passes null pointers. The table tests fill a buffer larger than kLimit with '#' before
// each call, so a missing terminator or a write beyond the limit shows up as a changed or leftover
// '#'.
constexpr size_t kLimit = 1024; // bytes wsprintf may write, the terminator included

// Each row carries its own call, because argument lists of different types and lengths cannot be
// stored in one table. A lambda without captures converts to this plain function pointer.
struct FormatCase {
    const char* expected;
    int16_t (*format)(char* out);
};

// The variable part holds the format and its arguments, so a row without arguments, such as
// "end%", needs no special form.
#define ROW(expected, ...)                                                                         \
    {                                                                                              \
        expected, [](char* out) { return wsprintf(out, __VA_ARGS__); }                             \
    }

const FormatCase kCases[] = {
    // The system's own formats.
    ROW("42", "%d", 42),
    ROW("-7", "%d", -7),
    ROW("70000", "%ld", LONG{70000}),
    ROW("-2147483648", "%ld", LONG{-2147483647 - 1}),
    ROW("Apri", "%s", "Apri"),
    ROW("03", "%2.2d", 3),
    ROW("123", "%2.2d", 123),
    ROW("3 of 5", "%d of %d", 3, 5),
    ROW("12345 bytes", "%ld bytes", LONG{12345}),
    ROW("0 bytes", "%ld bytes", LONG{0}),
    ROW("03 March 1980 14:05", "%2.2d %s %d %2.2d:%2.2d", 3, "March", 1980, 14, 5),
    ROW("09 September 2107 00:00", "%2.2d %s %d %2.2d:%2.2d", 9, "September", 2107, 0, 0),
    // Without 'l' a number is 16 bits wide, whatever the int holds.
    ROW("-1", "%d", 0xFFFF),
    ROW("4464", "%d", 70000),
    ROW("65535", "%u", -1),
    ROW("ffff", "%x", -1),
    ROW("4294967295", "%lu", DWORD{0xFFFFFFFFU}),
    ROW("-3", "%i", -3),
    ROW("-70000", "%li", LONG{-70000}),
    // Hexadecimal, flags, width and precision.
    ROW("ff", "%x", 255),
    ROW("BEEF", "%X", 0xBEEF),
    ROW("deadbeef", "%lx", DWORD{0xDEADBEEFU}),
    ROW("C0FFEE", "%lX", DWORD{0xC0FFEEU}),
    ROW("0xff", "%#x", 255),
    ROW("0XFF", "%#X", 255),
    ROW("0", "%#x", 0),
    ROW("000A", "%04X", 10),
    ROW("   42", "%5d", 42),
    ROW("42   |", "%-5d|", 42),
    ROW("-0042", "%05d", -42),
    ROW("  007", "%5.3d", 7), // a precision turns zero padding off
    ROW("42", "%1d", 42),
    // Zero as the digits, the precision's zeros beside widths, signs and prefixes.
    ROW("0", "%d", 0),
    ROW("", "%.0d", 0),
    ROW("00000", "%05d", 0),
    ROW("00000", "%.5d", 0),
    ROW("0    |", "%-05d|", 0),
    ROW("   -0042", "%8.4d", -42),
    ROW("-0042   |", "%-8.4ld|", LONG{-42}),
    ROW("0x000000ff", "%#010x", 255),
    ROW("  0x00ff", "%#8.4x", 255),
    ROW("-32768", "%d", -32768),
    ROW("32767", "%d", 32767),
    ROW("65535", "%u", 65535),
    ROW("2147483647", "%ld", LONG{2147483647}),
    ROW("FFFFFFFF", "%lX", DWORD{0xFFFFFFFFU}),
    ROW("004294967295", "%.12lu", DWORD{0xFFFFFFFFU}),
    ROW(" 4294967295", "%11lu", DWORD{0xFFFFFFFFU}),
    ROW("-2147483648", "%5ld", LONG{-2147483647 - 1}),
    ROW("files: 7 of 12.", "files: %d of %ld.", 7, LONG{12}),
    // A lone number, as the counters format theirs, and formats that only begin like one.
    ROW("0", "%ld", LONG{0}),
    ROW("0", "%u", 0),
    ROW("1234567", "%lu", DWORD{1234567}),
    ROW("-99", "%i", -99),
    ROW("7x", "%dx", 7),
    ROW("", "%l"),
    ROW("l", "%ll", LONG{5}),
    // Characters and texts.
    ROW("x", "%c", 'x'),
    ROW("  x", "%3c", 'x'),
    ROW("(null)", "%s", static_cast<const char*>(nullptr)),
    ROW("ab", "%.2s", "abc"),
    ROW("   ab", "%5s", "ab"),
    ROW("ab   |", "%-5s|", "ab"),
    ROW("", "%s", ""),
    // Anything else after '%' stands for itself; a '%' at the end prints nothing.
    ROW("100%", "100%%"),
    ROW("y", "%y"),
    ROW("end", "end%"),
    ROW("plain text", "plain text"),
};

#undef ROW

TEST(Wsprintf, FormatsAsWindowsDoesAndReturnsTheLength) {
    for (const FormatCase& c : kCases) {
        SCOPED_TRACE(c.expected);
        char out[kLimit + 16];
        std::memset(out, '#', sizeof out);
        const int16_t n = c.format(out);
        EXPECT_STREQ(out, c.expected);
        // The returned count leaves out the terminator, just as strlen does.
        EXPECT_EQ(n, static_cast<int16_t>(std::strlen(c.expected)));
    }
}

// However long the result would be, 1023 characters and the terminator are all that is
// written.
TEST(Wsprintf, NeverWritesMoreThan1024Bytes) {
    // Both lengths exceed the limit. The long format has no '%', so plain copying is bounded too,
    // not just conversions.
    const std::string longText(3000, 's');
    const std::string longFormat(2000, 'f');
    struct Case {
        const char* what;
        int16_t (*format)(char* out, const char* text, const char* fmt);
    };
    // Each row reaches the limit in another way: copied text, literal format, padding on either
    // side, or zeros from a precision. In the last row "%s" has already used up the room, so the
    // number and "tail" must add nothing.
    const Case cases[] = {
        {"a long text", [](char* o, const char* t, const char*) { return wsprintf(o, "%s", t); }},
        {"a long format", [](char* o, const char*, const char* f) { return wsprintf(o, f); }},
        {"a huge width",
         [](char* o, const char*, const char*) { return wsprintf(o, "%99999d", 1); }},
        {"a huge precision",
         [](char* o, const char*, const char*) { return wsprintf(o, "%.99999ld", LONG{1}); }},
        {"a wide left-justified text",
         [](char* o, const char*, const char*) { return wsprintf(o, "%-5000s|", "x"); }},
        {"text after the limit",
         [](char* o, const char* t, const char*) { return wsprintf(o, "%s%d%s", t, 5, "tail"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char out[kLimit + 64];
        std::memset(out, '#', sizeof out);
        // The count is what was written, 1023, not the length the full result would have had.
        EXPECT_EQ(c.format(out, longText.c_str(), longFormat.c_str()), kLimit - 1);
        EXPECT_EQ(std::strlen(out), kLimit - 1);
        // Index 1024 is the first byte past the limit and must still hold its fill.
        EXPECT_EQ(out[kLimit], '#') << "wrote past 1024 bytes";
    }
}

// A text of count 's' characters that lives as long as the program.
const char* LongText(size_t count) {
    static const std::string text(kLimit * 2, 's');
    return text.c_str() + text.size() - count;
}

// A precision that fills the output to its limit or past it: the zeros come first, and what
// passes the limit is dropped; a bare number near the limit keeps what fits of it.
TEST(Wsprintf, NumbersReachTheLimit) {
    struct Case {
        const char* what;
        std::string expected;
        int16_t (*format)(char* out);
    };
    const Case cases[] = {
        {"fills it exactly", std::string(kLimit - 2, '0') + "1",
         [](char* o) { return wsprintf(o, "%.1023ld", LONG{1}); }},
        {"passes it", std::string(kLimit - 1, '0'),
         [](char* o) { return wsprintf(o, "%.2000d", 7); }},
        {"with a sign", "-" + std::string(kLimit - 3, '0') + "9",
         [](char* o) { return wsprintf(o, "%.1022d", -9); }},
        {"after text", "ab" + std::string(kLimit - 3, '0'),
         [](char* o) { return wsprintf(o, "ab%.1500lx", DWORD{0xABCU}); }},
        // A number with neither width nor precision, whole up to the limit and cut at it.
        {"a bare number that fits", std::string(kLimit - 8, 's') + "-123456",
         [](char* o) { return wsprintf(o, "%s%ld", LongText(kLimit - 8), LONG{-123456}); }},
        {"a bare number cut", std::string(kLimit - 4, 's') + "-12",
         [](char* o) { return wsprintf(o, "%s%ld", LongText(kLimit - 4), LONG{-123456}); }},
        {"a bare zero cut", std::string(kLimit - 1, 's'),
         [](char* o) { return wsprintf(o, "%s%u", LongText(kLimit - 1), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char out[kLimit + 64];
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(c.format(out), static_cast<int16_t>(c.expected.size()));
        EXPECT_EQ(std::string(out), c.expected);
        EXPECT_EQ(out[kLimit], '#') << "wrote past 1024 bytes";
    }
}

TEST(Wsprintf, NullOutputOrFormatWritesNothingHarmful) {
    EXPECT_EQ(wsprintf(nullptr, "%d", 1), 0);
    // The buffer starts with text, so the empty string expected below proves that a terminator was
    // written despite the null format.
    char out[4] = "abc";
    EXPECT_EQ(wsprintf(out, nullptr), 0);
    EXPECT_STREQ(out, "");
}

} // namespace
