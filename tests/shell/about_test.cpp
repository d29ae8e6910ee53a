// The About box: caption, lines, icon, the ways it closes, and the joke spot.
#include "tests/shell/harness.h"
#include "tests/support/param_names.h"

namespace shelltest {
namespace {

using AboutTest = ShellTest;

// Gives 0 when no modal window is up, so the tests use it both to reach the box and to check that
// it has closed.
HWND AboutBox() {
    return plat::script::activeModal();
}

void OpenAbout() {
    EXPECT_TRUE(plat::script::chooseMenu(hwMainForm, "Help", "About"));
}

TEST_F(AboutTest, ShowsItsCaptionLinesAndIcon) {
    makeDrive('C');
    int instancesBefore = -1;
    user.then([&] {
        // The count is taken before the box opens, so that the comparison in the last step covers
        // whatever the box created.
        instancesBefore = liveInstances();
        OpenAbout();
    });
    user.then([] {
        HWND box = AboutBox();
        ASSERT_NE(box, 0);
        EXPECT_EQ(plat::script::text(box), "About ZO'd Aroz Adizor");
        EXPECT_FALSE(plat::script::isEnabled(hwMainForm));
        EXPECT_EQ(plat::script::text(GetDlgItem(box, IDC_ABOUTOK)), "OK");
        ASSERT_NE(hDialogIcon, 0);
        // Other icons may be drawn as well, so one draw with the right window, position and handle
        // is enough.
        bool drawn = false;
        for (const plat::script::IconDraw& draw : plat::script::iconsDrawn()) {
            drawn = drawn ||
                    (draw.hwnd == box && draw.x == 60 && draw.y == 120 && draw.icon == hDialogIcon);
        }
        EXPECT_TRUE(drawn);
        plat::script::key(VK_RETURN);
    });
    user.then([&] {
        EXPECT_EQ(AboutBox(), 0);
        EXPECT_TRUE(plat::script::isEnabled(hwMainForm));
        EXPECT_EQ(liveInstances(), instancesBefore);
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

struct CloseCase {
    const char* name;
    void (*act)(HWND box);
    bool closes;
};

class AboutCloseTest : public ShellTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(AboutCloseTest, ClosesOnlyOnOkOrClose) {
    makeDrive('C');
    user.then(OpenAbout);
    // The handle is looked up when the step runs; while the steps are being queued the program has
    // not started and there is no box.
    user.then([] { GetParam().act(AboutBox()); });
    user.then([] {
        EXPECT_EQ(AboutBox() == 0, GetParam().closes);
        // The Esc case leaves the box up. It is closed with OK here, because the main window stays
        // disabled under the box and the exit step needs its menu.
        if (AboutBox() != 0) {
            plat::script::click(GetDlgItem(AboutBox(), IDC_ABOUTOK));
        }
    });
    user.then([] {
        EXPECT_EQ(AboutBox(), 0);
        EXPECT_TRUE(plat::script::messageBoxes().empty());
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, AboutCloseTest,
    ::testing::Values(
        CloseCase{"Enter", [](HWND) { plat::script::key(VK_RETURN); }, true},
        CloseCase{"ClickOk", [](HWND box) { plat::script::click(GetDlgItem(box, IDC_ABOUTOK)); },
                  true},
        CloseCase{"SystemMenuClose",
                  [](HWND box) { plat::script::chooseSystemMenu(box, SC_CLOSE); }, true},
        CloseCase{"EscDoesNothing", [](HWND) { plat::script::key(VK_ESCAPE); }, false}),
    testsupport::NameByNameField{});

struct Spot {
    int16_t x;
    int16_t y;
    bool joke;
};

// The joke spot runs from (96,60) to (118,76), edges included.
TEST_F(AboutTest, ShowsTheJokeOnlyInsideItsSpot) {
    makeDrive('C');
    // Two opposite corners and the centre, (96+118)/2 = 107 and (60+76)/2 = 68, lie inside. The
    // others miss by one unit on one side: 95 left, 119 right, 77 below, 59 above.
    const Spot spots[] = {{96, 60, true},   {118, 76, true}, {107, 68, true}, {95, 60, false},
                          {119, 76, false}, {96, 77, false}, {96, 59, false}};
    user.then(OpenAbout);
    size_t jokes = 0;
    for (const Spot& spot : spots) {
        user.then([spot] { plat::script::doubleClickAt(AboutBox(), spot.x, spot.y); });
        user.then([&jokes, spot] {
            jokes += spot.joke ? 1 : 0;
            const auto& boxes = plat::script::messageBoxes();
            // The recorded message boxes add up over the test, so the expected counts after the
            // seven spots are 1, 2, 3, 3, 3, 3, 3; a missing or extra joke shows at the spot that
            // caused it.
            ASSERT_EQ(boxes.size(), jokes) << spot.x << "," << spot.y;
            if (spot.joke) {
                EXPECT_EQ(boxes.back().text,
                          "Windows hackers Unite!\nBoycott non-caffinated sodas!");
                EXPECT_EQ(boxes.back().caption, "Political Opinion");
                EXPECT_EQ(boxes.back().flags, MB_OK);
                EXPECT_EQ(boxes.back().owner, AboutBox());
            }
            EXPECT_NE(AboutBox(), 0);
        });
    }
    user.then([] { plat::script::click(GetDlgItem(AboutBox(), IDC_ABOUTOK)); });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

} // namespace
} // namespace shelltest
