// The visible form of code page text: control characters as their stand-ins, every other
// byte as it is.
#include <string>

#include <gtest/gtest.h>

#include "platform/kernel/visible.h"

namespace {

struct VisibleCase {
    std::string text;
    std::string visible;
};

TEST(Visible, ControlCharactersBecomeTheirStandIns) {
    const std::vector<VisibleCase> cases{
        {"A.TXT\r\necho INJECTED; touch PWNED #.TXT",
         "A.TXT\\r\\necho INJECTED; touch PWNED #.TXT"},
        {"TITLE\x1B]0;OWNED\x07.TXT", "TITLE\\e]0;OWNED\\a.TXT"},
        {"\b\t\v\f", "\\b\\t\\v\\f"},
        {std::string("NUL") + '\0' + "X", "NUL"}, // a zero ends the text
        {"\x01\x1F\x7F", "\\x01\\x1F\\x7F"},
        // The five bytes the code page leaves undefined are C1 controls; its quote marks,
        // letters and the euro sign are text.
        {"\x81\x8D\x8F\x90\x9D", "\\x81\\x8D\\x8F\\x90\\x9D"},
        {"CAF\xE9 \x80 \x9B \xA0", "CAF\xE9 \x80 \x9B \xA0"},
        {"C:\\DOCS\\README.TXT", "C:\\DOCS\\README.TXT"},
    };
    for (const VisibleCase& c : cases) {
        SCOPED_TRACE(c.visible);
        EXPECT_EQ(plat::VisibleAnsi(c.text.c_str()), c.visible);
        char buffer[128];
        EXPECT_EQ(AnsiToVisible(c.text.c_str(), buffer, sizeof buffer),
                  static_cast<int>(c.visible.size()));
        EXPECT_EQ(std::string(buffer), c.visible);
        EXPECT_EQ(AnsiToVisible(c.text.c_str(), nullptr, 0), static_cast<int>(c.visible.size()));
    }
}

// A buffer too small takes what fits and its zero; the answer is still the whole length.
TEST(Visible, ASmallBufferIsNeverOverrun) {
    char buffer[6] = {'#', '#', '#', '#', '#', '#'};
    EXPECT_EQ(AnsiToVisible("AB\x1B\x1B", buffer, 4), 6);
    EXPECT_EQ(std::string(buffer), "AB\\");
    EXPECT_EQ(buffer[4], '#');
    EXPECT_EQ(AnsiToVisible("AB", buffer, 0), 2);
    EXPECT_EQ(buffer[0], 'A');
    EXPECT_EQ(AnsiToVisible(nullptr, buffer, sizeof buffer), 0);
    EXPECT_EQ(std::string(buffer), "");
}

} // namespace
