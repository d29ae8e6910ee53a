// The front end's text of found lines: plain runs go out whole, eight bytes at a time, and
// must give exactly what the bytes give one by one; the split of a member line finds the
// system's own " found in " however the member name reads.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "app/cli/records.h"
#include "app/cli/text.h"

namespace cli {
namespace {

constexpr std::array<Controls, 3> kEveryControls = {Controls::Escape, Controls::Keep,
                                                    Controls::Json};

// The text byte by byte: each call sees a single byte, so none takes the path of whole runs.
std::string ByteByByte(std::string_view text, Controls controls) {
    std::string out;
    for (const char c : text) {
        AppendShown(out, std::string_view(&c, 1), Source::Ansi, controls);
    }
    return out;
}

// A byte that needs more than a copy, or the last one that needs none, at every place of
// lines as long as a word and around it; the plain filler is a DOS path's characters.
TEST(CliLines, RunsAppendedWholeEqualTheBytesOneByOne) {
    constexpr std::array<unsigned char, 15> kOddBytes = {
        0x00, 0x01, 0x09, 0x0A, 0x1B, 0x1F, 0x20, 0x7E, 0x7F, 0x80, 0x81, 0x9F, 0xA0, 0xE9, 0xFF};
    constexpr std::array<size_t, 9> kLengths = {1, 2, 7, 8, 9, 15, 16, 17, 41};
    const std::string filler = "C:\\TOOLS\\PACK.ZIP~1_AB.TXT$%&'()-@^_`{}!#";
    for (const Controls controls : kEveryControls) {
        for (const size_t length : kLengths) {
            for (const unsigned char odd : kOddBytes) {
                for (size_t at = 0; at < length; ++at) {
                    std::string text = filler.substr(0, length);
                    text[at] = static_cast<char>(odd);
                    SCOPED_TRACE(testing::Message()
                                 << "controls " << static_cast<int>(controls) << ", byte "
                                 << static_cast<int>(odd) << " at " << at << " of " << length);
                    EXPECT_EQ(Shown(text, Source::Ansi, controls), ByteByByte(text, controls));
                }
            }
        }
    }
}

// What the bytes become, beside plain runs on both sides, in each way of showing them.
TEST(CliLines, BytesBesidePlainRunsShowAsTheyAlwaysDid) {
    struct Case {
        std::string_view text;
        std::string_view escaped;
        std::string_view kept; // Keep and Json alike: a code page line has no invalid byte
    };
    const Case cases[] = {
        {"C:\\DIR\\FILE.TXT", "C:\\DIR\\FILE.TXT", "C:\\DIR\\FILE.TXT"},
        {"C:\\LONGER\\PATHNAME\\\x7FNAME.TXT", "C:\\LONGER\\PATHNAME\\\\x7FNAME.TXT",
         "C:\\LONGER\\PATHNAME\\\x7FNAME.TXT"},
        {"caf\xE9 au lait.txt found in C:\\A.ZIP", "caf\xC3\xA9 au lait.txt found in C:\\A.ZIP",
         "caf\xC3\xA9 au lait.txt found in C:\\A.ZIP"},
        {"tab\there and\nnewline found in C:\\B.ZIP", "tab\\there and\\nnewline found in C:\\B.ZIP",
         "tab\there and\nnewline found in C:\\B.ZIP"},
        {"\x80uro\x81gap\x9F",
         "\xE2\x82\xAC"
         "uro\\x81gap\xC5\xB8",
         "\xE2\x82\xAC"
         "uro\xC2\x81gap\xC5\xB8"},
        {"ESC\x1B[31mRED.TXT", "ESC\\e[31mRED.TXT", "ESC\x1B[31mRED.TXT"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(Shown(c.text, Source::Ansi, Controls::Escape), c.escaped);
        EXPECT_EQ(Shown(c.text, Source::Ansi, Controls::Keep), c.kept);
        EXPECT_EQ(Shown(c.text, Source::Ansi, Controls::Json), c.kept);
    }
}

// The last " found in " followed by a DOS path splits the line, wherever blanks are.
TEST(CliLines, MemberLinesSplitAtTheLastFoundIn) {
    struct Case {
        std::string_view line;
        bool inArchive;
        std::string_view member;
        std::string_view dosPath;
    };
    const Case cases[] = {
        {"C:\\DIR\\FILE.TXT", false, "", "C:\\DIR\\FILE.TXT"},
        {"README found in C:\\A.ZIP", true, "README", "C:\\A.ZIP"},
        {"my notes.txt found in D:\\SUB\\B.ARJ", true, "my notes.txt", "D:\\SUB\\B.ARJ"},
        {"x found in C:\\y found in C:\\Z.ZIP", true, "x found in C:\\y", "C:\\Z.ZIP"},
        {"a found in b found in C:\\Z.ZIP", true, "a found in b", "C:\\Z.ZIP"},
        {"ends found in ", false, "", "ends found in "},
        {"no path found in here", false, "", "no path found in here"},
        {"last found in C:\\A.ZIP tail", true, "last", "C:\\A.ZIP tail"},
        {" found in C:\\A.ZIP", true, "", "C:\\A.ZIP"},
        {"found in C:\\A.ZIP", false, "", "found in C:\\A.ZIP"},
        {"odd found in C:", false, "", "odd found in C:"},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line));
        const FoundLine found = SplitFoundLine(c.line);
        EXPECT_EQ(found.inArchive, c.inArchive);
        EXPECT_EQ(found.member, c.member);
        EXPECT_EQ(found.dosPath, c.dosPath);
    }
}

} // namespace
} // namespace cli
