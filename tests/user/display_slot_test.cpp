// The display in use: the scripted user belongs to the null display and goes with it, and the
// headless display that stands in while no other is set gives no input and answers a message
// box with its first button.
#include "tests/user/support.h"

namespace usertest {
namespace {

// A display with no scripted user of its own.
class QuietDisplay final : public plat::Display {
  public:
    bool pumpInput(plat::Wait wait) override { return wait == plat::Wait::No; }
};

class DisplaySlot : public UserTest {
  protected:
    void TearDown() override { plat::ResetUser(); }
};

TEST_F(DisplaySlot, TheScriptGoesWithItsNullDisplay) {
    plat::script::then([] {});
    plat::script::holdClipboardOpen(true);
    MessageBox(0, "first", "box", MB_OK);
    ASSERT_EQ(plat::script::pending(), 1U);
    ASSERT_EQ(plat::script::messageBoxes().size(), 1U);

    // Another display: no script, so nothing of the old one is seen or kept.
    plat::SetDisplay(std::make_unique<QuietDisplay>());
    EXPECT_EQ(plat::script::pending(), 0U);
    EXPECT_TRUE(plat::script::messageBoxes().empty());
    plat::script::then([] { ADD_FAILURE() << "a step ran on a display with no script"; });
    EXPECT_EQ(plat::script::pending(), 0U);
    MSG msg{};
    EXPECT_EQ(PeekMessage(&msg, 0, 0, 0, PM_REMOVE), FALSE);

    // A fresh null display starts with an empty script and the clipboard free again.
    StartClean();
    EXPECT_EQ(plat::script::pending(), 0U);
    EXPECT_TRUE(plat::script::messageBoxes().empty());
    EXPECT_NE(OpenClipboard(MakeTopLevel()), FALSE);
    CloseClipboard();
}

TEST_F(DisplaySlot, TheHeadlessStandInGivesNoInputAndTakesABoxsFirstButton) {
    plat::SetDisplay(nullptr);
    EXPECT_EQ(MessageBox(0, "Go on?", "box", MB_OKCANCEL), IDOK);
    MSG msg{};
    EXPECT_EQ(PeekMessage(&msg, 0, 0, 0, PM_REMOVE), FALSE);
    // Waiting for input that can never come ends the loop instead of hanging it.
    EXPECT_EQ(GetMessage(&msg, 0, 0, 0), FALSE);
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(plat::kNoInputExitCode));
}

} // namespace
} // namespace usertest
