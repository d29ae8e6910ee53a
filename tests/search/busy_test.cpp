// The busy state, the yield loop, the flush of waiting walks and the fatal report.
#include "harness.h"

namespace searchtest {
namespace {

// Drives the busy-state functions and reads their effect from the program's globals and from the
// platform's scripted cursor, capture, message boxes and queue. The fixture sets a known cursor
// and notes the cursor count before each test, so expectIdle can tell whether everything was put
// back. Tests that leave the busy state on while they check it turn it off again before they end.
class Busy : public SearchTest {
  protected:
    void SetUp() override {
        SearchTest::SetUp();
        SetCursor(hArrowCursor);
        countBefore_ = plat::script::cursorCount();
    }
    // Checks the two flags and the platform's state together, since either could be reset without
    // the other. The count is compared with its starting value, not with a fixed number.
    void expectIdle() const {
        EXPECT_EQ(bWaitCursorActive, 0);
        EXPECT_EQ(bGotCapture, 0);
        EXPECT_EQ(plat::script::cursor(), hArrowCursor);
        EXPECT_EQ(plat::script::capture(), 0);
        EXPECT_EQ(plat::script::cursorCount(), countBefore_);
    }
    int16_t countBefore_ = 0;
};

TEST_F(Busy, OnShowsTheHourglassAndCapturesForTheMainForm) {
    vWaitCursor(1);
    EXPECT_EQ(bWaitCursorActive, 1);
    EXPECT_EQ(bGotCapture, 1);
    EXPECT_EQ(hOldCursor, hArrowCursor);
    EXPECT_EQ(plat::script::cursor(), hWaitCursor);
    EXPECT_EQ(plat::script::capture(), hwDialog);
    EXPECT_EQ(plat::script::cursorCount(), countBefore_ + 1);
    vWaitCursor(0);
    expectIdle();
}

// Two calls with 1 need just one call with 0 to undo; a nesting count would still be busy here. In
// the loop 2 and -1 also switch off, so a plain test for nonzero would fail.
TEST_F(Busy, IsASwitchNotACounter) {
    vWaitCursor(1);
    vWaitCursor(1);
    vWaitCursor(0);
    expectIdle();
    vWaitCursor(0); // off while off changes nothing
    expectIdle();
    for (const int16_t off : {0, 2, -1}) {
        vWaitCursor(1);
        vWaitCursor(off);
        expectIdle();
    }
}

TEST_F(Busy, DoesNothingBeforeTheMainWindowExists) {
    const HWND hMain = hwMainForm;
    hwMainForm = 0;
    vWaitCursor(1);
    vWaitCursor(0);
    // The handle goes back before the check, so that whatever runs after this test finds the main
    // form again.
    hwMainForm = hMain;
    expectIdle();
}

TEST_F(Busy, YieldRunsEveryWaitingMessageAndFlushDropsOnlyWalks) {
    vYieldTime(); // an empty queue: returns at once
    EXPECT_EQ(CountedMessages(), 0);
    PostMessage(hwMainForm, kCountedMessage, 0, 0);
    // Walks stand between and behind the counted messages and go to two windows, so the flush has
    // to pick them out of the queue without disturbing the rest.
    PostMessage(hwMainForm, WM_SEARCHDIR, 0, reinterpret_cast<LPARAM>(kRootPattern));
    PostMessage(hwMainForm, kCountedMessage, 1, 0);
    PostMessage(hwDialog, WM_SEARCHDIR, 0, reinterpret_cast<LPARAM>(kRootPattern));
    vFlushPending();
    MSG msg;
    // PM_NOREMOVE leaves the first counted message queued; taking it out here would make the count
    // below 1, not 2.
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, kCountedMessage);
    EXPECT_EQ(msg.wParam, 0);
    vYieldTime();
    EXPECT_EQ(CountedMessages(), 2);
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
}

TEST_F(Busy, FatalReportTellsTheUserThenAsksTheMainWindowToClose) {
    vWaitCursor(1);
    vFatal(szInternalError, "Couldn't build search drive list");
    ASSERT_EQ(plat::script::messageBoxes().size(), 1U);
    const plat::script::MessageBoxRecord& box = plat::script::messageBoxes()[0];
    EXPECT_EQ(box.text, "Internal Error: Couldn't build search drive list");
    EXPECT_EQ(box.caption, szAppName);
    EXPECT_EQ(box.owner, hwMainForm);
    EXPECT_EQ(box.flags, MB_OK | MB_ICONHAND);
    EXPECT_EQ(bWaitCursorActive, 1); // the busy state is the caller's
    MSG msg;
    // PM_REMOVE takes the close request off the queue, so it is not dispatched later.
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, hwMainForm);
    EXPECT_EQ(msg.message, WM_CLOSE);
    vWaitCursor(0);
}

} // namespace
} // namespace searchtest
