// The edit control lays its text out in the display's font: a click puts the caret before the
// character under the mouse and the text scrolls by characters' real widths, not by a fixed
// cell (here a display whose 'i' is 3 pixels wide and every other character 8).
#include "platform/display/display.h"
#include "platform/display/null/null_display.h"
#include "platform/user/internal.h"
#include "tests/user/support.h"

namespace usertest {
namespace {

class NarrowIDisplay final : public plat::Display {
  public:
    bool pumpInput(plat::Wait) override { return false; }
    int16_t textWidth(std::string_view text) override {
        int16_t width = 0;
        for (char c : text) {
            width = static_cast<int16_t>(width + (c == 'i' ? 3 : 8));
        }
        return width;
    }
};

class EditFontTest : public UserTest {
  protected:
    void SetUp() override {
        UserTest::SetUp();
        plat::SetDisplay(std::make_unique<NarrowIDisplay>());
        main_ = MakeTopLevel(WS_OVERLAPPED | WS_VISIBLE);
        edit_ = CreateWindow("EDIT", "", WS_CHILD | WS_VISIBLE, 0, 0, 40, 16, main_, 0, 0, nullptr);
    }
    void TearDown() override { plat::ResetUser(); }

    int16_t CaretAfterClickAt(int16_t x) {
        SendMessage(edit_, WM_LBUTTONDOWN, 0, MAKELPARAM(x, 4));
        return static_cast<int16_t>(SendMessage(edit_, plat::user::UM_GETCARET, 0, 0));
    }

    HWND main_ = 0;
    HWND edit_ = 0;
};

TEST_F(EditFontTest, AClickFindsTheCharacterByItsWidth) {
    SetWindowText(edit_, "iiiiab");
    EXPECT_EQ(CaretAfterClickAt(2), 0);  // inside the first i
    EXPECT_EQ(CaretAfterClickAt(7), 2);  // inside the third i (6..9)
    EXPECT_EQ(CaretAfterClickAt(13), 4); // inside a (12..20)
    EXPECT_EQ(CaretAfterClickAt(39), 6); // past the end
}

TEST_F(EditFontTest, TheTextScrollsUntilTheCaretFits) {
    SetWindowText(edit_, "abcdefgh"); // 64 pixels in a 40-pixel field
    SendMessage(edit_, EM_SETSEL, 0, MAKELPARAM(8, 8));
    SendMessage(edit_, WM_SETFOCUS, 0, 0);
    SendMessage(edit_, WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(SendMessage(edit_, plat::user::UM_GETFIRSTVISIBLE, 0, 0), 3); // "defgh" is 40
    SetWindowText(edit_, "abiiiiiiiiii");                                   // 16 + 30 pixels
    SendMessage(edit_, WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(SendMessage(edit_, plat::user::UM_GETFIRSTVISIBLE, 0, 0), 1); // "biiiiiiiiii" is 38
}

} // namespace
} // namespace usertest
