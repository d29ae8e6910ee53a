// Painting through the queue: which windows get WM_PAINT, in what order, and when a window
// stops waiting for it (painted, updated at once, destroyed).
#include <vector>

#include "tests/user/support.h"

namespace usertest {
namespace {

constexpr DWORD kShownTop = WS_OVERLAPPED | WS_VISIBLE;
constexpr DWORD kHiddenChild = WS_CHILD;

// Takes every waiting message, dispatching it, and answers the windows painted, in order.
// The turn limit is the watchdog: a window painted for ever would take them all.
std::vector<HWND> PaintsTaken() {
    constexpr int kMostTurns = 50;
    std::vector<HWND> painted;
    MSG msg{};
    for (int turn = 0; turn < kMostTurns && PeekMessage(&msg, 0, 0, 0, PM_REMOVE); ++turn) {
        if (msg.message == WM_PAINT) {
            painted.push_back(msg.hwnd);
        }
        DispatchMessage(&msg);
    }
    return painted;
}

class PaintTest : public UserTest {
  protected:
    void SetUp() override {
        UserTest::SetUp();
        top_ = MakeTopLevel(kShownTop);
        a_ = MakeChild(top_, 1, 0, 0, 10, 10);
        b_ = MakeChild(top_, 2, 10, 0, 10, 10);
        hidden_ = MakeChild(top_, 3, 20, 0, 10, 10, kHiddenChild);
        insideHidden_ = MakeChild(hidden_, 4, 0, 0, 5, 5);
        PaintsTaken(); // the new windows' first paints
    }
    HWND top_ = 0;
    HWND a_ = 0;
    HWND b_ = 0;
    HWND hidden_ = 0;
    HWND insideHidden_ = 0;
};

TEST_F(PaintTest, ShownWindowsArePaintedInTheOrderTheyBecameInvalid) {
    for (HWND hwnd : {b_, hidden_, insideHidden_, a_, b_}) {
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    EXPECT_EQ(PaintsTaken(), (std::vector<HWND>{b_, a_})) << "once each; none while hidden";
    ShowWindow(hidden_, SW_SHOW);
    EXPECT_EQ(PaintsTaken(), (std::vector<HWND>{hidden_, insideHidden_}))
        << "still invalid once shown, in their order";
    EXPECT_TRUE(PaintsTaken().empty());
}

TEST_F(PaintTest, APaintStaysQueuedUntilTheWindowIsValidated) {
    InvalidateRect(a_, nullptr, TRUE);
    MSG msg{};
    for (UINT remove : {PM_NOREMOVE, PM_REMOVE, PM_NOREMOVE}) {
        ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, remove));
        EXPECT_EQ(msg.message, WM_PAINT);
        EXPECT_EQ(msg.hwnd, a_);
    }
    EXPECT_FALSE(PeekMessage(&msg, b_, 0, 0, PM_NOREMOVE)) << "another window's paint";
    ASSERT_TRUE(PeekMessage(&msg, top_, 0, 0, PM_NOREMOVE)) << "a child's paint is its parent's";
    EXPECT_EQ(msg.hwnd, a_);
    DispatchMessage(&msg);
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
}

TEST_F(PaintTest, UpdatedOrDestroyedWindowsWaitNoLonger) {
    InvalidateRect(a_, nullptr, TRUE);
    InvalidateRect(b_, nullptr, TRUE);
    InvalidateRect(insideHidden_, nullptr, TRUE);
    Log().clear();
    UpdateWindow(b_);
    EXPECT_EQ(CountOf(WM_PAINT, b_), 1) << "painted at once";
    UpdateWindow(insideHidden_);
    EXPECT_EQ(CountOf(WM_PAINT, insideHidden_), 0) << "a hidden window is not painted";
    DestroyWindow(a_);
    DestroyWindow(hidden_);
    const HWND later = MakeChild(top_, 5, 0, 0, 10, 10);
    EXPECT_EQ(PaintsTaken(), (std::vector<HWND>{later}));
}

} // namespace
} // namespace usertest
