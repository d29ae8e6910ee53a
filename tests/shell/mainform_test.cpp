// The main form: check boxes and the Progress switch, Enter and Esc, the notifications it
// hands on or ignores, and the capture and cursor rules.
#include "infobox/infobox.h"
#include "tests/shell/harness.h"

namespace shelltest {
namespace {

using MainFormTest = ShellTest;

constexpr char kAllOff[] =
    "[ZO'd Aroz Adizor]\r\nSearchARC=FALSE\r\nSearchARJ=FALSE\r\nSearchLZH=FALSE\r\n"
    "SearchDWC=FALSE\r\nSearchPAK=FALSE\r\nSearchZIP=FALSE\r\nSearchZOO=FALSE\r\n"
    "Progress=FALSE\r\n";

constexpr int16_t kBoxes[] = {IDC_ARC, IDC_ARJ, IDC_LZH, IDC_DWC,
                              IDC_PAK, IDC_ZIP, IDC_ZOO, IDC_PROGRESS};

// Every click toggles a box, so two clicks leave it as it was; the Progress switch also sets
// its flag and empties the Current field at once. Nothing else changes.
TEST_F(MainFormTest, EveryClickTogglesABox) {
    makeDrive('C');
    writeIni(kAllOff);
    for (int16_t id : kBoxes) {
        user.then([id] {
            SetDlgItemText(hwDialog, IDC_CURRENT, "shown");
            plat::script::click(control(id));
        });
        user.then([id] {
            EXPECT_TRUE(plat::script::isChecked(control(id))) << id;
            for (int16_t other : kBoxes) {
                EXPECT_EQ(plat::script::isChecked(control(other)), other == id) << other;
            }
            EXPECT_EQ(bShowProgress, id == IDC_PROGRESS ? 1 : 0);
            EXPECT_EQ(textOf(IDC_CURRENT), id == IDC_PROGRESS ? "" : "shown");
            plat::script::click(control(id));
        });
        user.then([id] {
            EXPECT_FALSE(plat::script::isChecked(control(id))) << id;
            EXPECT_EQ(bShowProgress, 0);
        });
    }
    user.then([] {
        // The archive switches are read from the boxes only when a run starts or on Save.
        EXPECT_EQ(bSearchARCFiles, 0);
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

// Enter in the form is Start. Esc while idle gives Cancel twice: once as the form's IDCANCEL,
// once from the search field's hook when the key is released; each only raises the flag,
// which the next run clears.
TEST_F(MainFormTest, EnterStartsAndEscCancels) {
    makeDrive('C');
    makeFile('C', "README.TXT");
    user.then(spyOnMainWindow);
    searchFor(user, "*.TXT", "C");
    user.then([] {
        EXPECT_EQ(commandIdsSeen(), (std::vector<WPARAM>{IDM_START}));
        EXPECT_EQ(foundLines().size(), 1u);
        plat::script::key(VK_ESCAPE);
    });
    user.then([] {
        EXPECT_EQ(commandIdsSeen(), (std::vector<WPARAM>{IDM_START, IDM_CANCEL, IDM_CANCEL}));
        EXPECT_EQ(bBroken, 1);
        EXPECT_EQ(foundLines().size(), 1u);
        plat::script::key(VK_RETURN);
    });
    user.then([] {
        EXPECT_EQ(bBroken, 0);
        EXPECT_EQ(foundLines().size(), 1u);
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

TEST_F(MainFormTest, DriveListAndSearchFieldNoticesChangeNothing) {
    makeDrive('C');
    makeDrive('D');
    writeIni(kAllOff);
    user.then(spyOnMainWindow);
    user.then([] { plat::script::clickListItem(control(IDC_DRIVELIST), 1); });
    user.then([] { plat::script::click(control(IDC_SEARCHSPEC)); });
    user.then([] { plat::script::type("X"); });
    user.then([] {
        EXPECT_TRUE(commandIdsSeen().empty());
        EXPECT_EQ(selectedDriveLetters(), (std::vector<std::string>{"C", "D"}));
        for (int16_t id : kBoxes) {
            EXPECT_FALSE(plat::script::isChecked(control(id)));
        }
        EXPECT_EQ(textOf(IDC_SEARCHSPEC), "X");
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

class DoubleClickTest : public ShellTest,
                        public ::testing::WithParamInterface<std::vector<int16_t>> {};

// The first click of a double-click toggles the line, the second leaves it selected; then the
// main window is asked for Get Info, and the box opens on the lines selected.
TEST_P(DoubleClickTest, OnAFoundLineAsksForGetInfo) {
    makeDrive('C');
    makeFile('C', "ONE.TXT");
    makeFile('C', "TWO.TXT");
    searchFor(user, "*.TXT", "C");
    user.then([] {
        for (int16_t index : GetParam()) {
            plat::script::clickListItem(control(IDC_FOUNDLIST), index);
        }
    });
    user.then(spyOnMainWindow);
    user.then([] { plat::script::doubleClickListItem(control(IDC_FOUNDLIST), 1); });
    user.then([] {
        std::vector<int16_t> selected = GetParam();
        selected.push_back(1);
        EXPECT_EQ(plat::script::listSelection(control(IDC_FOUNDLIST)), selected);
        const auto& seen = commandsSeen();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].wParam, static_cast<WPARAM>(IDC_FOUNDLIST));
        EXPECT_EQ(HIWORD(seen[0].lParam), LBN_DBLCLK);
        EXPECT_EQ(seen[1].wParam, IDM_GETINFO);
        EXPECT_EQ(seen[1].lParam, 0);
        // Get Info opened the information box on the selection, which holds the line.
        const HWND box = plat::script::activeModal();
        ASSERT_NE(box, 0) << "the double-click opened no box";
        plat::script::click(GetDlgItem(box, IDC_INFOOK));
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

INSTANTIATE_TEST_SUITE_P(SelectedBefore, DoubleClickTest,
                         ::testing::Values(std::vector<int16_t>{0}, std::vector<int16_t>{}),
                         [](const auto& testInfo) {
                             return testInfo.param.empty() ? std::string("None")
                                                           : std::string("AnotherLine");
                         });

// Tab goes through the tab stops in template order and comes back to the search field; each
// label's mnemonic reaches the control after it, and the Progress switch's own toggles it.
TEST_F(MainFormTest, TheKeyboardReachesTheControlsInTemplateOrder) {
    makeDrive('C');
    std::vector<int16_t> tabbed;
    for (int i = 0; i < 11; ++i) {
        user.then([] { plat::script::key(VK_TAB); });
        user.then([&] { tabbed.push_back(GetDlgCtrlID(plat::script::focus())); });
    }
    user.then([&] {
        EXPECT_EQ(tabbed, (std::vector<int16_t>{IDC_ARC, IDC_ARJ, IDC_LZH, IDC_DWC, IDC_PAK,
                                                IDC_ZIP, IDC_ZOO, IDC_DRIVELIST, IDC_PROGRESS,
                                                IDC_FOUNDLIST, IDC_SEARCHSPEC}));
    });
    const struct {
        WORD letter;
        int16_t focused;
    } kMnemonics[] = {{'D', IDC_DRIVELIST},
                      {'N', IDC_FOUNDLIST},
                      {'A', IDC_ARC},
                      {'F', IDC_SEARCHSPEC},
                      {'R', IDC_PROGRESS}};
    for (const auto& mnemonic : kMnemonics) {
        user.then([mnemonic] { plat::script::key(mnemonic.letter, plat::script::kAlt); });
        user.then([mnemonic] {
            EXPECT_EQ(GetDlgCtrlID(plat::script::focus()), mnemonic.focused) << mnemonic.letter;
        });
    }
    user.then([] {
        EXPECT_FALSE(plat::script::isChecked(control(IDC_PROGRESS)));
        EXPECT_EQ(bShowProgress, 0);
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

// Idle: the arrow everywhere, the search field included, and no capture.
TEST_F(MainFormTest, IdleShowsTheArrowAndTakesNoCapture) {
    makeDrive('C');
    user.then([] { plat::script::moveMouse(hwDialog, 4, 4); });
    user.then([] {
        EXPECT_EQ(plat::script::capture(), 0);
        EXPECT_EQ(plat::script::cursor(), hArrowCursor);
        plat::script::moveMouse(control(IDC_SEARCHSPEC), 10, 5);
    });
    user.then([] {
        EXPECT_EQ(plat::script::capture(), 0);
        EXPECT_EQ(plat::script::cursor(), hArrowCursor);
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

// Busy: the form holds the mouse while it is over the client area and lets it go over the
// menu bar; the hourglass over the form, the arrow over the caption.
TEST_F(MainFormTest, BusyHoldsTheMouseOverTheFormOnly) {
    makeDrive('C');
    for (int i = 0; i < 20; ++i) {
        makeFile('C', "F" + std::to_string(10 + i) + ".TXT");
    }
    writeIni(kAllOff);
    int16_t cursorsShown = 0;
    plat::script::setStepsOnlyWhenWaiting(false);
    searchFor(user, "*.TXT", "C");
    user.when(isBusy, [&] {
        cursorsShown = plat::script::cursorCount();
        EXPECT_EQ(plat::script::capture(), hwDialog);
        EXPECT_EQ(plat::script::cursor(), hWaitCursor);
        plat::script::moveMouseToMenuBar(hwMainForm);
    });
    user.then([] {
        EXPECT_EQ(plat::script::capture(), 0);
        EXPECT_EQ(bGotCapture, 0);
        plat::script::moveMouseToCaption(hwMainForm);
    });
    user.then([] {
        EXPECT_EQ(plat::script::cursor(), hArrowCursor);
        plat::script::moveMouse(hwDialog, 4, 4);
    });
    user.then([] {
        EXPECT_EQ(plat::script::capture(), hwDialog);
        EXPECT_EQ(bGotCapture, 1);
        EXPECT_EQ(plat::script::cursor(), hWaitCursor);
        EXPECT_TRUE(isBusy());
        plat::script::key(VK_ESCAPE);
    });
    user.when([] { return !isBusy(); },
              [&] {
                  EXPECT_EQ(plat::script::capture(), 0);
                  EXPECT_EQ(plat::script::cursorCount(), cursorsShown - 1);
              });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

} // namespace
} // namespace shelltest
