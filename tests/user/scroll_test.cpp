// The list box's vertical scroll bar and the mouse wheel: the arrows move one line, the page
// areas a page, the thumb follows the mouse while held, and a wheel step over the list (or over
// a child of something without a scroll bar) moves it; no line is ever scrolled past the last.
#include "platform/user/internal.h"
#include "tests/user/support.h"

namespace usertest {
namespace {

namespace script = plat::script;

constexpr int16_t kLines = 20;
constexpr int16_t kWidth = 120;
constexpr int16_t kRows = 5;
constexpr int16_t kBarX = kWidth - 8; // inside the 16-pixel bar at the right

class ScrollTest : public UserTest {
  protected:
    void SetUp() override {
        UserTest::SetUp();
        main_ = MakeTopLevel(WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE);
        list_ =
            CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_MULTIPLESEL, 10,
                         10, kWidth, kRows * plat::user::kListItemHeight, main_, 0, 0, nullptr);
        for (int i = 0; i < kLines; ++i) {
            const std::string line = "line " + std::to_string(i);
            SendMessage(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
        }
    }

    int16_t Top() const { return script::listTopIndex(list_); }

    void Drive(script::Step step) {
        script::then(std::move(step));
        EXPECT_EQ(RunMainLoop(), script::kStarvedExitCode);
    }

    HWND main_ = 0;
    HWND list_ = 0;
};

constexpr int16_t kBottom = kRows * plat::user::kListItemHeight;

TEST_F(ScrollTest, EachClickOnTheBarScrollsAsItsPartSays) {
    struct Case {
        int16_t y;
        int16_t topAfter;
    };
    const Case cases[] = {{kBottom - 4, 1}, {kBottom - 20, 5}, {4, 4}, {18, 0}, {4, 0}};
    for (const Case& c : cases) {
        Drive([&] { script::clickAt(list_, kBarX, c.y); });
        EXPECT_EQ(Top(), c.topAfter) << "click at y " << c.y;
    }
    for (int i = 0; i < 10; ++i) {
        Drive([&] { script::clickAt(list_, kBarX, kBottom - 20); });
    }
    EXPECT_EQ(Top(), kLines - kRows); // never past the last full page
}

TEST_F(ScrollTest, TheThumbFollowsTheMouseWhileHeld) {
    // Press on the thumb (at the top of the track), drag to the bottom of the track, release.
    POINT thumb{kBarX, 20};
    ClientToScreen(list_, &thumb);
    POINT bottom{kBarX, kBottom - 17};
    ClientToScreen(list_, &bottom);
    Drive([&] {
        plat::user::PostMouseInput(thumb, plat::user::MouseAction::Move);
        plat::user::PostMouseInput(thumb, plat::user::MouseAction::LeftDown);
        plat::user::PostMouseInput(bottom, plat::user::MouseAction::Move);
    });
    EXPECT_EQ(GetCapture(), list_);
    EXPECT_EQ(Top(), kLines - kRows);
    Drive([&] { plat::user::PostMouseInput(bottom, plat::user::MouseAction::LeftUp); });
    EXPECT_EQ(GetCapture(), 0);
}

TEST_F(ScrollTest, WheelStepsScrollTheListUnderTheMouse) {
    Drive([&] { script::wheel(list_, 3); });
    EXPECT_EQ(Top(), 3);
    Drive([&] { script::wheel(list_, -5); });
    EXPECT_EQ(Top(), 0);
    Drive([&] { script::wheel(main_, 3); }); // over the window itself: nothing scrolls
    EXPECT_EQ(Top(), 0);
    Drive([&] { script::wheel(list_, 40); });
    EXPECT_EQ(Top(), kLines - kRows);
}

bool BarShown(HWND list) {
    return (GetWindowLong(list, GWL_STYLE) & WS_VSCROLL) != 0;
}

void AddLines(HWND list, int count) {
    for (int i = 0; i < count; ++i) {
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("more"));
    }
}

// The bar comes when the lines grow past the box and goes when they fit again, whichever way
// they came and went.
TEST_F(ScrollTest, TheBarShowsOnlyWhileTheLinesDoNotFit) {
    HWND fits = CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 10, 200, kWidth,
                             kRows * plat::user::kListItemHeight, main_, 0, 0, nullptr);
    EXPECT_FALSE(BarShown(fits)) << "empty";
    AddLines(fits, kRows);
    EXPECT_FALSE(BarShown(fits)) << "a full box";
    AddLines(fits, 1);
    EXPECT_TRUE(BarShown(fits)) << "one line more than the box holds";
    SendMessage(fits, LB_DELETESTRING, 0, 0);
    EXPECT_FALSE(BarShown(fits)) << "fits again after a delete";
    AddLines(fits, 3);
    EXPECT_TRUE(BarShown(fits));
    SendMessage(fits, LB_RESETCONTENT, 0, 0);
    EXPECT_FALSE(BarShown(fits)) << "emptied";
    EXPECT_TRUE(BarShown(list_)) << "the twenty lines of the fixture";

    HWND without = CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE, 10, 300, kWidth,
                                kRows * plat::user::kListItemHeight, main_, 0, 0, nullptr);
    AddLines(without, kLines);
    EXPECT_FALSE(BarShown(without)) << "a list made without a bar never gets one";
}

// Where the bar would be, a list whose lines fit has its lines: a click there selects one and
// a wheel step scrolls nothing. When the lines shrink to fit, the first line is the top one.
TEST_F(ScrollTest, WithoutTheBarItsPlaceBelongsToTheLines) {
    SendMessage(list_, LB_SETTOPINDEX, 10, 0);
    while (SendMessage(list_, LB_GETCOUNT, 0, 0) > kRows) {
        SendMessage(list_, LB_DELETESTRING, 0, 0);
    }
    ASSERT_FALSE(BarShown(list_));
    EXPECT_EQ(Top(), 0);
    Drive([&] { script::clickAt(list_, kBarX, 4); });
    EXPECT_EQ(SendMessage(list_, LB_GETSEL, 0, 0), 1) << "the click at the bar's place";
    Drive([&] { script::clickAt(list_, kBarX, kBottom - 4); });
    EXPECT_EQ(SendMessage(list_, LB_GETSEL, kRows - 1, 0), 1);
    Drive([&] { script::wheel(list_, -3); });
    EXPECT_EQ(Top(), 0);
    AddLines(list_, 1);
    ASSERT_TRUE(BarShown(list_));
    Drive([&] { script::clickAt(list_, kBarX, kBottom - 4); });
    EXPECT_EQ(Top(), 1) << "the bar is back and its down arrow scrolls";
}

} // namespace
} // namespace usertest
