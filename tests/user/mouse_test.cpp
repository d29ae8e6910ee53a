// The mouse: hit-testing through transparent statics, double-clicks only for CS_DBLCLKS,
// disabled windows, capture, and WM_SETCURSOR's parent-first rule.
#include "platform/user/internal.h"
#include "tests/user/support.h"

namespace usertest {
namespace {

namespace script = plat::script;

// Ids 1 and 2 belong to the pane and its label; the plain window gets a bare 3, which the
// subclassing test reads back.
constexpr WORD kPane = 1;
constexpr WORD kLabel = 2;

// Logs before handing on, so the windows of class "Plain" show up in Log() too. OnMessage handlers
// are not consulted here: what plain_ does is DefWindowProc's doing.
LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Log().push_back(Seen{hwnd, msg, wParam, lParam});
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// The tests trace points through one fixed layout. pane_ sits in main_ at (10,10), sized 200 by
// 100. Inside it label_ covers x 0 to 99 and y 0 to 49, and plain_ covers x 10 to 59 and y 10 to
// 29. A pane point minus (10,10) is therefore plain_'s own point, while label_ and pane_ share
// their origin. Moving a window changes the expected numbers below.
class MouseTest : public UserTest {
  protected:
    void SetUp() override {
        UserTest::SetUp();
        WNDCLASS wc{};
        wc.lpfnWndProc = PlainProc; // no CS_DBLCLKS, the I-beam as class cursor
        wc.hCursor = LoadCursor(0, IDC_IBEAM);
        wc.lpszClassName = "Plain";
        ASSERT_TRUE(RegisterClass(&wc));
        main_ = MakeTopLevel(WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE);
        pane_ = MakeChild(main_, kPane, 10, 10, 200, 100);
        // A label over the plain window (made first, so above it): the mouse falls through.
        label_ = CreateWindow("STATIC", "Label", WS_CHILD | WS_VISIBLE, 0, 0, 100, 50, pane_,
                              kLabel, kInstance, nullptr);
        // Class names match without regard to case: "PLAIN" finds the class registered as "Plain".
        plain_ = CreateWindow("PLAIN", "", WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, pane_, 3,
                              kInstance, nullptr);
        // Creation sends messages of its own; the tests compare whole sequences and counts, so
        // each must start from an empty log.
        Log().clear();
    }

    // Queues one step and then runs the loop that carries it out; the input has been delivered
    // when this returns, so tests read Log() only afterwards.
    static int Run(script::Step step) {
        script::then(std::move(step));
        return RunMainLoop();
    }

    // Keeps the order of arrival, and both ends of the range count. One message can be asked for
    // by giving it twice.
    static std::vector<UINT> MessagesTo(HWND hwnd, UINT first, UINT last) {
        std::vector<UINT> messages;
        for (const Seen& seen : Log()) {
            if (seen.hwnd == hwnd && seen.message >= first && seen.message <= last) {
                messages.push_back(seen.message);
            }
        }
        return messages;
    }

    HWND main_ = 0, pane_ = 0, plain_ = 0, label_ = 0;
};

TEST_F(MouseTest, StaticLetsTheMouseThroughToWhatLiesBeneath) {
    // Label point (15,15) is pane point (15,15) and so (5,5) in plain_.
    Run([this] { script::clickAt(label_, 15, 15); }); // over the label and the plain window
    EXPECT_EQ(MessagesTo(plain_, WM_MOUSEFIRST, WM_MOUSELAST),
              (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}));
    // Without this the loop below would also meet the first click's button-down, whose point is
    // plain_'s (5,5) and not (80,40).
    Log().clear();
    // x 80 is past plain_'s right edge at 60 and y 40 is below its bottom at 30, yet both are
    // within the label's 100 by 50.
    Run([this] { script::clickAt(label_, 80, 40); }); // over the label alone: the pane
    EXPECT_EQ(MessagesTo(pane_, WM_MOUSEFIRST, WM_MOUSELAST),
              (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}));
    for (const Seen& seen : Log()) {
        if (seen.message == WM_LBUTTONDOWN) {
            EXPECT_EQ(seen.lParam, MAKELPARAM(80, 40)); // the pane's client point
        }
    }
}

TEST_F(MouseTest, DoubleClickOnlyForClassesThatAskForIt) {
    Run([this] {
        script::doubleClick(pane_);
        script::doubleClick(plain_);
    });
    // The range starts at the button-down, one above WM_MOUSEMOVE, so that moves made on the way
    // do not enter the sequence.
    EXPECT_EQ(MessagesTo(pane_, WM_LBUTTONDOWN, WM_MOUSELAST),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
    EXPECT_EQ(MessagesTo(plain_, WM_LBUTTONDOWN, WM_MOUSELAST),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}));
}

TEST_F(MouseTest, DisabledWindowsGetNoInput) {
    EnableWindow(plain_, FALSE);
    // The point is (15,15) in the pane, which takes the click when plain_ is passed over.
    Run([this] { script::clickAt(plain_, 5, 5); });
    EXPECT_TRUE(MessagesTo(plain_, WM_MOUSEFIRST, WM_MOUSELAST).empty());
    EXPECT_FALSE(MessagesTo(pane_, WM_LBUTTONDOWN, WM_LBUTTONDOWN).empty()); // the one beneath

    Log().clear();
    // The pane itself stays enabled: this half shows that a disabled ancestor is enough to stop
    // its input.
    EnableWindow(main_, FALSE);
    // Names the pane as the target for the key, since keys go by focus and not by position.
    SetFocus(pane_);
    Run([this] {
        script::click(pane_);
        script::key('A');
    });
    // One range spans keys and mouse because the key messages have the lower numbers. WM_SETFOCUS
    // lies below it, so the focus change above cannot spoil the check.
    EXPECT_TRUE(MessagesTo(pane_, WM_KEYFIRST, WM_MOUSELAST).empty());
}

TEST_F(MouseTest, DisablingTheFocusWindowDropsTheFocus) {
    SetFocus(plain_);
    EXPECT_FALSE(EnableWindow(plain_, FALSE)); // it was enabled
    EXPECT_EQ(GetFocus(), 0);
    EXPECT_TRUE(EnableWindow(plain_, TRUE)); // it was disabled
    // Counted after enabling again: the whole round trip costs the window one loss of focus.
    EXPECT_EQ(MessagesTo(plain_, WM_KILLFOCUS, WM_KILLFOCUS).size(), 1u);
}

TEST_F(MouseTest, CaptureTakesMovesOutsideItsWindowInItsOwnCoordinates) {
    // SetCapture answers the previous holder: none at first, then plain_ itself.
    EXPECT_EQ(SetCapture(plain_), 0);
    EXPECT_EQ(SetCapture(plain_), plain_);
    Run([this] {
        // Pane point (150,90) less plain_'s offset (10,10) gives the (140,80) expected below.
        script::moveMouse(pane_, 150, 90);
        // The caption would normally give a non-client move; under capture it too must arrive as
        // WM_MOUSEMOVE.
        script::moveMouseToCaption(main_);
    });
    std::vector<Seen> moves;
    for (const Seen& seen : Log()) {
        if (seen.message == WM_MOUSEMOVE) {
            moves.push_back(seen);
        }
    }
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].hwnd, plain_);
    EXPECT_EQ(moves[0].lParam, MAKELPARAM(140, 80));
    EXPECT_EQ(moves[1].hwnd, plain_);
    // HIWORD is unsigned, so a y of -5 would read as 65531; the cast brings back the sign.
    EXPECT_LT(static_cast<int16_t>(HIWORD(moves[1].lParam)), 0); // above its window
    EXPECT_EQ(CountOf(WM_SETCURSOR), 0);                         // no cursor talk while captured
    ReleaseCapture();
    EXPECT_EQ(script::capture(), 0);
}

TEST_F(MouseTest, SetCursorAsksTheParentFirst) {
    // The main window decides for all its descendants: it answers TRUE.
    const HCURSOR wait = LoadCursor(0, IDC_WAIT);
    // For the pane, DefWindowProc passes the question up to its parent. The TRUE from main_ then
    // travels back down and keeps plain_'s I-beam from being set.
    OnMessage(WM_SETCURSOR, [this, wait](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (h != main_) {
            return DefWindowProc(h, m, w, l);
        }
        SetCursor(wait);
        return TRUE;
    });
    Run([this] { script::moveMouse(plain_, 5, 5); });
    EXPECT_EQ(script::cursor(), wait);
    ASSERT_FALSE(Log().empty());
    std::vector<Seen> asked;
    for (const Seen& seen : Log()) {
        if (seen.message == WM_SETCURSOR) {
            asked.push_back(seen);
        }
    }
    // The plain window, then the pane for it, then the main window for it.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].hwnd, plain_);
    EXPECT_EQ(asked[2].hwnd, main_);
    // The window asked changes on the way up, but wParam goes on naming the one under the pointer.
    EXPECT_EQ(asked[2].wParam, plain_);
    // The low word tells where the pointer is, the high word which message raised the question.
    EXPECT_EQ(asked[2].lParam, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

TEST_F(MouseTest, WithoutAParentAnswerTheClassCursorOrTheArrow) {
    Run([this] { script::moveMouse(plain_, 5, 5); });
    EXPECT_EQ(script::cursor(), LoadCursor(0, IDC_IBEAM));
    // (150,90) is outside both the label and the plain window, so the pane itself is hit.
    Run([this] { script::moveMouse(pane_, 150, 90); });
    EXPECT_EQ(script::cursor(), LoadCursor(0, IDC_ARROW));
}

TEST_F(MouseTest, NonClientMovesTellTheMainWindowWhereTheyAre) {
    Run([this] {
        script::moveMouseToCaption(main_);
        script::moveMouseToMenuBar(main_); // no menu bar: nothing
    });
    std::vector<LPARAM> hits;
    for (const Seen& seen : Log()) {
        if (seen.message == WM_SETCURSOR) {
            // On its own caption the main window is both the one asked and the one under the
            // pointer.
            EXPECT_EQ(seen.wParam, main_);
            hits.push_back(seen.lParam);
        }
    }
    // A single entry also proves that the menu bar step added nothing.
    EXPECT_EQ(hits, (std::vector<LPARAM>{MAKELPARAM(HTCAPTION, WM_MOUSEMOVE)}));
    EXPECT_EQ(CountOf(WM_NCMOUSEMOVE, main_), 1);
}

TEST_F(MouseTest, CursorCalls) {
    const HCURSOR arrow = LoadCursor(0, IDC_ARROW);
    const HCURSOR wait = LoadCursor(0, IDC_WAIT);
    const HCURSOR ibeam = LoadCursor(0, IDC_IBEAM);
    EXPECT_NE(arrow, 0);
    EXPECT_NE(arrow, wait);
    EXPECT_NE(wait, ibeam);
    EXPECT_EQ(LoadCursor(kInstance, "Pointer"), 0);
    // Sets a known cursor first, since the next call answers whichever was there before.
    SetCursor(arrow);
    EXPECT_EQ(SetCursor(wait), arrow);
    // ShowCursor answers the count after the change: 0 to 1, then back to 0.
    EXPECT_EQ(ShowCursor(TRUE), 1);
    EXPECT_EQ(ShowCursor(FALSE), 0);
    EXPECT_EQ(script::cursorCount(), 0);
}

// Subclassing: the new procedure sees the message first and hands on the rest.
FARPROC gOldProc = nullptr;
// A window procedure is a plain function and cannot capture, so the counter and the old procedure
// have to be globals.
int gSubclassSaw = 0;
// WM_USER ends here with 7, a value that tells this answer from the 0 DefWindowProc gives; the
// rest goes to gOldProc, which must be set before the window's next message.
LRESULT Subclass(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_USER) {
        ++gSubclassSaw;
        return 7;
    }
    return CallWindowProc(gOldProc, hwnd, msg, wParam, lParam);
}

TEST_F(MouseTest, SubclassingChainsThroughCallWindowProc) {
    gSubclassSaw = 0;
    gOldProc = reinterpret_cast<FARPROC>(
        SetWindowLong(plain_, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(Subclass)));
    EXPECT_EQ(gOldProc, reinterpret_cast<FARPROC>(PlainProc));
    EXPECT_EQ(GetWindowLong(plain_, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(Subclass));
    EXPECT_EQ(SendMessage(plain_, WM_USER, 0, 0), 7);
    SetWindowText(plain_, "through");
    EXPECT_EQ(script::text(plain_), "through");
    // Still 1 after the text calls: those messages passed through without being counted.
    EXPECT_EQ(gSubclassSaw, 1);
    EXPECT_EQ(CountOf(WM_SETTEXT, plain_), 1); // the old procedure got it
    EXPECT_EQ(GetWindowLong(plain_, GWW_ID), 3);
    EXPECT_NE(GetWindowLong(plain_, GWL_STYLE) & WS_CHILD, 0);
}

} // namespace
} // namespace usertest
