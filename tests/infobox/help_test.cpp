// Help from the information box: F1 on a button opens its topic of TQWFIND.HLP in the help
// window, which works while the box's modal loop runs and gives the focus back to the box.
#include "platform/help/help.h"
#include "tests/infobox/box_harness.h"

namespace infoboxtest {
namespace {

std::string HelpTitle() {
    return plat::script::text(plat::HelpWindowControls().title);
}

TEST_F(InfoBoxTest, F1OnAButtonOpensItsTopicBesideTheBox) {
    user.then([] {
        for (const char* line : {"C:\\A.TXT", "C:\\UTIL\\LIST.COM", "C:\\B.TXT"}) {
            AddFoundLine(line);
        }
        EXPECT_TRUE(plat::script::chooseMenu(hwMainForm, "Edit", "Select All"));
    });
    user.then(OpenGetInfo);
    user.then([] { ClickBox(IDC_INFONEXT); }); // the middle line: every button enabled
    user.then([] {
        SetFocus(BoxItem(IDC_INFONEXT));
        plat::script::key(VK_F1);
    });
    user.then([] {
        ASSERT_NE(plat::HelpWindow(), 0);
        EXPECT_EQ(HelpTitle(), "Next");
        EXPECT_NE(InfoBox(), 0);
        plat::script::key(VK_TAB); // the first link: Previous
        plat::script::key(VK_RETURN);
    });
    user.then([] {
        EXPECT_EQ(HelpTitle(), "Previous");
        plat::script::key(VK_ESCAPE);
    });
    user.then([] {
        EXPECT_EQ(plat::HelpWindow(), 0);
        EXPECT_EQ(plat::script::focus(), BoxItem(IDC_INFONEXT));
        EXPECT_EQ(ShownInBox().position, "2 of 3");
        plat::script::key(VK_SPACE); // the box has its keys again: Next
    });
    user.then([] {
        EXPECT_EQ(ShownInBox().position, "3 of 3");
        ClickBox(IDC_INFOOK);
    });
    user.then([] { EXPECT_EQ(InfoBox(), 0); });
    user.then(shelltest::exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

} // namespace
} // namespace infoboxtest
