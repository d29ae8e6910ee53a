// Text at the host boundary: the code page's bytes to UTF-8 and back, every byte round-trips,
// characters outside the code page are dropped (never mangled), line ends are kept.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/display/sdl/canvas.h"
#include "platform/display/sdl/text.h"
#include "tests/support/param_names.h"

namespace {

using plat::sdl::AnsiFromUtf8;
using plat::sdl::Utf8FromAnsi;

struct TextCase {
    const char* name;
    std::string ansi;
    std::string utf8;
};

class AnsiAndUtf8 : public ::testing::TestWithParam<TextCase> {};

TEST_P(AnsiAndUtf8, ConvertBothWays) {
    const TextCase& c = GetParam();
    EXPECT_EQ(Utf8FromAnsi(c.ansi), c.utf8);
    EXPECT_EQ(AnsiFromUtf8(c.utf8), c.ansi);
}

INSTANTIATE_TEST_SUITE_P(Text, AnsiAndUtf8,
                         ::testing::Values(TextCase{"Ascii", "C:\\README.TXT", "C:\\README.TXT"},
                                           TextCase{"LinesKeepCrLf", "A\r\nB\r\n", "A\r\nB\r\n"},
                                           TextCase{"Latin1", "caf\xE9 \xDF",
                                                    "caf\xC3\xA9 \xC3\x9F"},
                                           TextCase{"EuroAndQuotes", "\x80 \x93x\x94",
                                                    "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D"},
                                           TextCase{"TradeMark", "\x99", "\xE2\x84\xA2"}),
                         testsupport::NameByNameField{});

TEST(AnsiFromUtf8, DropsWhatTheCodePageCannotHold) {
    EXPECT_EQ(AnsiFromUtf8("a\xE2\x9C\x93"
                           "b"),
              "ab");                                   // a check mark
    EXPECT_EQ(AnsiFromUtf8("\xF0\x9F\x98\x80!"), "!"); // outside the BMP
    EXPECT_EQ(AnsiFromUtf8("x\xC3"), "x");             // cut in the middle
    EXPECT_EQ(AnsiFromUtf8("\xFF\xFEok"), "ok");       // not UTF-8 at all
    EXPECT_EQ(AnsiFromUtf8("\xE2\x82"
                           "A"),
              "A"); // a broken sequence
}

TEST(Utf8FromAnsi, EveryByteComesBack) {
    std::string all;
    for (int c = 1; c < 256; ++c) {
        all += static_cast<char>(c);
    }
    EXPECT_EQ(AnsiFromUtf8(Utf8FromAnsi(all)), all);
}

} // namespace

// The system font at each scale: its letters are at most the 8-pixel base unit wide on average,
// so a label sized to its text in dialog units holds it whole ("Archive Stamp", 47 units wide in
// the information box, lost its last letter to a font of 8.4 on average).
class FontCell : public ::testing::TestWithParam<int> {};

TEST_P(FontCell, LettersFitTheBaseUnit) {
    constexpr const char* kPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    if (!std::filesystem::exists(kPath)) {
        GTEST_SKIP() << "no " << kPath;
    }
    ASSERT_EQ(TTF_Init(), 0);
    const int scale = GetParam();
    plat::sdl::SystemFont font;
    ASSERT_TRUE(font.open(kPath, scale));
    int letters = 0;
    for (char c = 'a'; c <= 'z'; ++c) {
        letters += font.advance(static_cast<unsigned char>(c)) +
                   font.advance(static_cast<unsigned char>(c - 'a' + 'A'));
    }
    EXPECT_LE(letters, 8 * scale * 52);
    EXPECT_LE(font.width("Archive Stamp"), 47 * 2);
    EXPECT_LE(font.height(), 16);
    font.close();
    TTF_Quit();
}

INSTANTIATE_TEST_SUITE_P(Scales, FontCell, ::testing::Values(1, 2, 3));
