// The information box driven by the scripted user: the selection in list order, Previous and
// Next with their enabling rule, file and member lines, help on F1, and the ways it closes.
#include <fstream>

#include "tests/infobox/box_harness.h"
#include "tests/support/param_names.h"

namespace infoboxtest {
namespace {

using shelltest::exitProgram;
using shelltest::User;

// One selection to walk; the index of an entry in expected, plus one, is the position the box
// shows for it.
struct SelectionCase {
    const char* name;
    std::vector<int16_t> clicked;  // Found list lines, in the order the user picks them
    std::vector<int16_t> expected; // the lines the box visits, in its order
};

class SelectionTest : public InfoBoxTest, public ::testing::WithParamInterface<SelectionCase> {};

// Forward with Next to the last line, then back with Previous to the first.
TEST_P(SelectionTest, StepsThroughTheSelectionInListOrder) {
    const SelectionCase& c = GetParam();
    const auto count = static_cast<int16_t>(c.expected.size());
    // Taken before anything is opened and compared once the box has closed, so a block the box
    // kept would show up as a difference.
    const int globalBlocks = plat::LiveGlobalBlocks();
    int instances = -1;
    // The steps are only queued here and run inside run() below, so locals they capture by
    // reference must live until run() returns.
    user.then([&] {
        for (int i = 0; i < 7; ++i) {
            AddFoundLine("C:\\F" + std::to_string(i) + ".TXT");
        }
        // The clicks may come out of list order, as in the row that picks 5 and then 2, while the
        // box must visit 2 first.
        for (int16_t index : c.clicked) {
            plat::script::clickListItem(shelltest::control(IDC_FOUNDLIST), index);
        }
    });
    user.then([&] {
        // Read just before the box opens, when the list is already filled, so only what opening
        // and closing it changes can make a difference.
        instances = liveInstances();
        OpenGetInfo();
    });
    // Indexes into expected, one for each show: a selection of five gives 0 1 2 3 4 3 2 1 0, nine
    // steps in all.
    std::vector<int16_t> order;
    for (int16_t k = 0; k < count; ++k) {
        order.push_back(k);
    }
    // Starts at the last line but one, since the last is already on show; with one line selected
    // it starts at -1 and adds nothing.
    for (int16_t k = count - 2; k >= 0; --k) {
        order.push_back(k);
    }
    for (size_t step = 0; step < order.size(); ++step) {
        const int16_t k = order[step];
        // k and step are captured by value because they are gone, or changed, by the time the step
        // runs; the rest outlives run().
        user.then([&, k, step] {
            // A failed ASSERT leaves this step only; the steps queued after it are still there to
            // run.
            ASSERT_NE(InfoBox(), 0);
            const Shown shown = ShownInBox();
            EXPECT_EQ(shown.position, std::to_string(k + 1) + " of " + std::to_string(count));
            EXPECT_EQ(shown.name,
                      "C:\\F" + std::to_string(c.expected[static_cast<size_t>(k)]) + ".TXT");
            // Previous is off on the first line and Next on the last, so a single selected line
            // has both off.
            EXPECT_EQ(shown.previous, count > 1 && k > 0) << "line " << k;
            EXPECT_EQ(shown.next, k < count - 1) << "line " << k;
            if (step + 1 < order.size()) {
                // The direction comes from the next index in order: a greater one needs Next, a
                // smaller one Previous. The final step is back on the first line and closes the
                // box.
                ClickBox(order[step + 1] > k ? IDC_INFONEXT : IDC_INFOPREVIOUS);
            } else {
                ClickBox(IDC_INFOOK);
            }
        });
    }
    // With the box gone, the counts must be back where they were and the main window must accept
    // input again.
    user.then([&] {
        EXPECT_EQ(InfoBox(), 0);
        EXPECT_EQ(liveInstances(), instances);
        EXPECT_EQ(plat::LiveGlobalBlocks(), globalBlocks);
        EXPECT_TRUE(plat::script::isEnabled(hwMainForm));
        EXPECT_FALSE(plat::script::isMinimized(hwMainForm));
        EXPECT_TRUE(plat::script::messageBoxes().empty());
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

// The rows with more than one line click out of list order, so a box that followed the clicks
// would fail on the name.
INSTANTIATE_TEST_SUITE_P(Lines, SelectionTest,
                         ::testing::Values(SelectionCase{"One", {3}, {3}},
                                           SelectionCase{"Two", {5, 2}, {2, 5}},
                                           SelectionCase{"Five", {6, 1, 3, 0, 4}, {0, 1, 3, 4, 6}}),
                         testsupport::NameByNameField{});

// File and member lines in turn, forward and back: every field is set on every show, so
// nothing of the line before stays; each show reads the file anew.
TEST_F(InfoBoxTest, ShowsFileAndMemberLinesAsEachNeeds) {
    const std::string kUnavailable = "<<Unavailable>>";
    // File lines leave the archive fields empty and have Run enabled, even when the file is
    // missing; member lines leave size and stamp empty and have Run disabled.
    const std::vector<Shown> expected = {
        {"1 of 6", "C:\\UTIL\\LIST.COM", "12345 bytes", "07 Apri 1994 16:30", "", "", "", false,
         true, true},
        {"2 of 6", "README.TXT", "", "", "C:\\ARC\\DOCS.ZIP", archiveSize_,
         "03 February 2001 04:05", true, true, false},
        {"3 of 6", "C:\\A.TXT", "3 bytes", "03 September 2001 09:05", "", "", "", true, true, true},
        {"4 of 6", "DOCS/SUB/NOTES.DOC", "", "", "C:\\ARC\\DOCS.ZIP", archiveSize_,
         "03 February 2001 04:05", true, true, false},
        {"5 of 6", "C:\\GONE.TXT", kUnavailable, kUnavailable, "", "", "", true, true, true},
        {"6 of 6", "X.TXT", "", "", "C:\\ARC\\GONE.ZIP", kUnavailable, kUnavailable, true, false,
         false},
    };
    // File and member lines alternate, so each Next goes from one layout to the other and a field
    // left unset would keep a value from the line before.
    user.then([] {
        AddFoundLine("C:\\UTIL\\LIST.COM");
        AddFoundLine("README.TXT found in C:\\ARC\\DOCS.ZIP");
        AddFoundLine("C:\\A.TXT");
        AddFoundLine("DOCS/SUB/NOTES.DOC found in C:\\ARC\\DOCS.ZIP");
        AddFoundLine("C:\\GONE.TXT");
        AddFoundLine("X.TXT found in C:\\ARC\\GONE.ZIP");
    });
    user.then([] { EXPECT_TRUE(plat::script::chooseMenu(hwMainForm, "Edit", "Select All")); });
    user.then(OpenGetInfo);
    for (size_t i = 0; i < expected.size(); ++i) {
        user.then([&, i] {
            EXPECT_EQ(ShownInBox(), expected[i]);
            if (i + 1 < expected.size()) {
                ClickBox(IDC_INFONEXT);
            }
        });
    }
    user.then([&] {
        // The temporary stream is closed at the end of this statement; the stamp has to be set
        // afterwards, or the write would replace it.
        std::ofstream(drive_ + "/A.TXT", std::ios::app) << "def"; // written while shown
        SetStamp(drive_ + "/A.TXT", 2002, 11, 12, 13, 14);
        ClickBox(IDC_INFOPREVIOUS);
    });
    // The test lowers i before the body runs, so from 5 the body sees 4 down to 0. The unsigned
    // index never has to go below zero to end the loop.
    for (size_t i = expected.size() - 1; i-- > 0;) {
        user.then([&, i] {
            Shown wanted = expected[i];
            // Index 2 is C:\A.TXT, whose three bytes became six and whose stamp was moved; the
            // other lines must show as they did on the way forward.
            if (i == 2) {
                wanted.size = "6 bytes";
                wanted.stamp = "12 November 2002 13:14";
            }
            EXPECT_EQ(ShownInBox(), wanted);
            ClickBox(i > 0 ? IDC_INFOPREVIOUS : IDC_INFOOK);
        });
    }
    user.then([] { EXPECT_EQ(InfoBox(), 0); });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

// The longest lines the Found list holds (255 characters) show whole, a member's name up to
// the marker and the archive after it.
TEST_F(InfoBoxTest, TheLongestLinesShowWhole) {
    constexpr size_t kLongestLine = 255;
    const std::string archive = "C:\\ARC\\DOCS.ZIP";
    const std::string marker = " found in ";
    // The three characters of the root leave 252 for the name.
    const std::string file = "C:\\" + std::string(kLongestLine - 3, 'F');
    // The marker takes 10 characters and the archive path 15, which leaves 230 for the member
    // name.
    const std::string member = std::string(kLongestLine - marker.size() - archive.size(), 'M');
    // Checks the arithmetic first, so a changed path or marker cannot quietly make the line
    // shorter than the limit.
    ASSERT_EQ((member + marker + archive).size(), kLongestLine);
    user.then([&] {
        AddFoundLine(file);
        AddFoundLine(member + marker + archive);
        EXPECT_TRUE(plat::script::chooseMenu(hwMainForm, "Edit", "Select All"));
    });
    user.then(OpenGetInfo);
    user.then([&] {
        // No file has this name, so size and stamp are unavailable, but the path must still come
        // through whole.
        EXPECT_EQ(ShownInBox(), (Shown{"1 of 2", file, "<<Unavailable>>", "<<Unavailable>>", "", "",
                                       "", false, true, true}));
        ClickBox(IDC_INFONEXT);
    });
    user.then([&] {
        EXPECT_EQ(ShownInBox(), (Shown{"2 of 2", member, "", "", archive, archiveSize_,
                                       "03 February 2001 04:05", true, false, false}));
        ClickBox(IDC_INFOOK);
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

// A real search, then a double-click on a member line it found: the box shows that line.
TEST_F(InfoBoxTest, ADoubleClickOnAFoundLineOpensTheBox) {
    // The same name lies on the drive and in the archive, so the search yields a file line as well
    // as the member line.
    makeFile('C', "README.TXT", "readme");
    const std::string member = "README.TXT found in C:\\ARC\\DOCS.ZIP";
    shelltest::searchFor(user, "README.TXT", "C");
    // Waits for the search to end; lFound is asked for too, so an idle program that has found
    // nothing does not pass for a finished one.
    user.when([] { return !shelltest::isBusy() && lFound > 0; },
              [&] {
                  const std::vector<std::string> lines = shelltest::foundLines();
                  // The line is looked up by its text, so the test does not depend on the order in
                  // which the search adds its finds.
                  const auto at = std::find(lines.begin(), lines.end(), member);
                  ASSERT_NE(at, lines.end()) << "the walk found no member line";
                  EXPECT_NE(std::find(lines.begin(), lines.end(), "C:\\README.TXT"), lines.end());
                  // The offset in the copied lines serves as the list index, which holds as long
                  // as nothing is added to the list between the copy and the clicks.
                  const auto index = static_cast<int16_t>(at - lines.begin());
                  const HWND list = shelltest::control(IDC_FOUNDLIST);
                  plat::script::clickListItem(list, index);
                  plat::script::doubleClickListItem(list, index);
              });
    user.then([&] {
        ASSERT_NE(InfoBox(), 0);
        EXPECT_EQ(plat::script::text(InfoBox()), "File Information");
        EXPECT_EQ(ShownInBox(),
                  (Shown{"1 of 1", "README.TXT", "", "", "C:\\ARC\\DOCS.ZIP", archiveSize_,
                         "03 February 2001 04:05", false, false, false}));
        EXPECT_FALSE(plat::script::isEnabled(hwMainForm)) << "the box is modal";
        // With one line Previous and Next are both disabled, so the focus goes past them to OK.
        EXPECT_EQ(GetDlgCtrlID(plat::script::focus()), IDC_INFOOK)
            << "the first tab stop that can take the focus";
        ClickBox(IDC_INFOOK);
    });
    user.then([] { EXPECT_EQ(InfoBox(), 0); });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

// Globals, because a hook is a plain function and cannot capture the test's locals; the count is
// set to zero before the hook goes in.
int gEarlierHookCalls = 0;
// Holds what SetWindowsHook returned, the hook before this one; DefHookProc needs its address to
// pass the message on.
FARPROC gEarlierHookNext = nullptr;

// Counts the call and hands the message down the chain, returning the chain's answer so that this
// hook does not swallow anything.
DWORD EarlierHook(int16_t nCode, WPARAM wParam, LPARAM lParam) {
    ++gEarlierHookCalls;
    return DefHookProc(nCode, wParam, lParam, &gEarlierHookNext);
}

// One place for the focus and what F1 must do there; a label has a control id but context 0, and
// gives neither help nor notice.
struct HelpCase {
    const char* what;
    int16_t focused; // 0: no window has the focus
    DWORD context;   // 0: no help call
};

// F1, pressed and held, then released, with the focus on each button, on a label and on no
// control: one help request on the release, or the notice; a hook installed earlier sees
// every message and stays installed after the box.
TEST_F(InfoBoxTest, F1GivesHelpOnTheFocusedButtonWhenReleased) {
    const HelpCase cases[] = {
        {"Previous", IDC_INFOPREVIOUS, 11001}, {"Next", IDC_INFONEXT, 11002},
        {"Run", IDC_INFORUN, 11003},           {"OK", IDC_INFOOK, 11004},
        {"a label", IDC_INFOPOSITION, 0},      {"no control", 0, 0},
    };
    // Kept in one variable because the hook is removed by the same procedure value it was
    // installed with.
    const FARPROC earlier = ToFarProc(EarlierHook);
    // Running totals over the cases: the recorded calls and message boxes pile up, so each case
    // checks how far they grew.
    size_t helpCalls = 0;
    size_t notices = 0;
    user.then([] {
        for (const char* line : {"C:\\A.TXT", "C:\\UTIL\\LIST.COM", "C:\\B.TXT"}) {
            AddFoundLine(line);
        }
        EXPECT_TRUE(plat::script::chooseMenu(hwMainForm, "Edit", "Select All"));
    });
    user.then([&] {
        gEarlierHookCalls = 0;
        // Installed before the box opens, so the box puts its own filter on top and has to pass
        // messages on for this one to see them.
        gEarlierHookNext = SetWindowsHook(WH_MSGFILTER, earlier);
        OpenGetInfo();
    });
    user.then([] { ClickBox(IDC_INFONEXT); }); // the middle line: every button enabled
    for (const HelpCase& c : cases) {
        // c refers to an element of the array, not to a loop copy, so capturing it by reference
        // stays valid until run() returns.
        user.then([&c] {
            SCOPED_TRACE(c.what);
            SetFocus(c.focused == 0 ? 0 : BoxItem(c.focused));
            plat::script::keyDown(VK_F1);
            plat::script::keyDown(VK_F1); // held: the key repeats
        });
        // A separate step, so the key presses have been handled before the count is checked and
        // the key is released.
        user.then([&] {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(plat::script::helpCalls().size(), helpCalls) << "help on the press";
            plat::script::keyUp(VK_F1);
        });
        user.then([&] {
            SCOPED_TRACE(c.what);
            const auto& calls = plat::script::helpCalls();
            const auto& boxes = plat::script::messageBoxes();
            if (c.context != 0) {
                // The macro evaluates its arguments once, so the expected total goes up by exactly
                // one for this case.
                ASSERT_EQ(calls.size(), ++helpCalls);
                EXPECT_EQ(calls.back().hwnd, hwMainForm);
                EXPECT_EQ(calls.back().file, "TQWFIND.HLP");
                EXPECT_EQ(calls.back().command, HELP_CONTEXT);
                EXPECT_EQ(calls.back().data, c.context);
            } else {
                EXPECT_EQ(calls.size(), helpCalls);
            }
            if (c.focused == 0) {
                ASSERT_EQ(boxes.size(), ++notices);
                EXPECT_EQ(boxes.back().text, "No HELP for that item.");
                EXPECT_EQ(boxes.back().caption, szAppName);
                EXPECT_EQ(boxes.back().flags, MB_ICONASTERISK | MB_OK);
                EXPECT_EQ(boxes.back().owner, InfoBox());
            } else {
                // A focused button or label must not bring up the notice, so the total stays as it
                // was.
                EXPECT_EQ(boxes.size(), notices);
            }
            // F1 must neither close the box nor move it from the middle line, which the next case
            // relies on.
            EXPECT_NE(InfoBox(), 0);
            EXPECT_EQ(ShownInBox().position, "2 of 3");
        });
    }
    user.then([&] {
        EXPECT_GT(gEarlierHookCalls, 0) << "the earlier hook saw the box's messages";
        ClickBox(IDC_INFOOK);
    });
    user.then([&] {
        EXPECT_EQ(InfoBox(), 0);
        // Unhooking succeeds only for a hook still installed, so this call both checks and cleans
        // up; the next must fail because the box has removed its own.
        EXPECT_TRUE(UnhookWindowsHook(WH_MSGFILTER, earlier)) << "the earlier hook stayed";
        EXPECT_FALSE(UnhookWindowsHook(WH_MSGFILTER, lpfnBoxFilter)) << "the box's hook is gone";
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

// One way to act on the box; position is compared only when the box stays, so closing rows leave
// it empty.
struct CloseCase {
    const char* name;
    void (*act)();
    bool closes;
    const char* position; // the line shown afterwards when the box stays
};

class CloseTest : public InfoBoxTest, public ::testing::WithParamInterface<CloseCase> {};

// Three lines, the box on the first with the focus on Next: OK, the system menu's Close and
// Alt+F4 end it; Esc, Enter (the box has no default push button, so Enter gives IDOK whatever
// has the focus), and the IDOK and IDCANCEL commands do nothing; Space presses the focused
// button.
TEST_P(CloseTest, EndsOnlyOnOkOrClose) {
    user.then([] {
        for (const char* line : {"C:\\A.TXT", "C:\\UTIL\\LIST.COM", "C:\\B.TXT"}) {
            AddFoundLine(line);
        }
        EXPECT_TRUE(plat::script::chooseMenu(hwMainForm, "Edit", "Select All"));
    });
    user.then(OpenGetInfo);
    user.then([] {
        // The rows that press Enter or Space on Next depend on this: Previous is disabled on the
        // first line, so Next has the focus.
        ASSERT_EQ(GetDlgCtrlID(plat::script::focus()), IDC_INFONEXT);
        GetParam().act();
    });
    // Looks in a step of its own, after the action has been handled; a box that stayed is closed
    // with OK so the program can exit.
    user.then([] {
        const CloseCase& c = GetParam();
        EXPECT_EQ(InfoBox() == 0, c.closes);
        if (InfoBox() != 0) {
            EXPECT_EQ(ShownInBox().position, c.position);
            ClickBox(IDC_INFOOK);
        }
    });
    user.then([] {
        EXPECT_EQ(InfoBox(), 0);
        EXPECT_TRUE(plat::script::messageBoxes().empty());
        // Closing must end the box alone and leave the main window as it was, enabled and not
        // minimized.
        EXPECT_FALSE(plat::script::isMinimized(hwMainForm));
        EXPECT_TRUE(plat::script::isEnabled(hwMainForm));
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, CloseTest,
    ::testing::Values(
        CloseCase{"ClickOk", [] { ClickBox(IDC_INFOOK); }, true, ""},
        CloseCase{"SystemMenuClose", [] { plat::script::chooseSystemMenu(InfoBox(), SC_CLOSE); },
                  true, ""},
        CloseCase{"AltF4", [] { plat::script::key(VK_F4, plat::script::kAlt); }, true, ""},
        CloseCase{"EscDoesNothing", [] { plat::script::key(VK_ESCAPE); }, false, "1 of 3"},
        CloseCase{"IdOkDoesNothing", [] { SendMessage(InfoBox(), WM_COMMAND, IDOK, 0); }, false,
                  "1 of 3"},
        CloseCase{"IdCancelDoesNothing", [] { SendMessage(InfoBox(), WM_COMMAND, IDCANCEL, 0); },
                  false, "1 of 3"},
        CloseCase{"EnterOnTheFocusedNextDoesNothing", [] { plat::script::key(VK_RETURN); }, false,
                  "1 of 3"},
        CloseCase{"SpacePressesTheFocusedNext", [] { plat::script::key(VK_SPACE); }, false,
                  "2 of 3"},
        // Next disabled on the last line loses the focus: Enter then gives IDOK.
        CloseCase{"EnterWithNoFocusDoesNothing",
                  [] {
                      ClickBox(IDC_INFONEXT);
                      ClickBox(IDC_INFONEXT);
                      plat::script::key(VK_RETURN);
                  },
                  false, "3 of 3"},
        CloseCase{"EnterOnTheFocusedOkDoesNothing",
                  [] {
                      SetFocus(BoxItem(IDC_INFOOK));
                      plat::script::key(VK_RETURN);
                  },
                  false, "1 of 3"}),
    testsupport::NameByNameField{});

// Tab runs Previous, Next, OK, Run although Run stands left of OK on screen; the buttons'
// mnemonics press them.
TEST_F(InfoBoxTest, TheKeyboardReachesTheButtonsInTemplateOrder) {
    std::vector<int16_t> tabbed;
    user.then([] {
        for (const char* line : {"C:\\A.TXT", "C:\\UTIL\\LIST.COM", "C:\\B.TXT"}) {
            AddFoundLine(line);
        }
        EXPECT_TRUE(plat::script::chooseMenu(hwMainForm, "Edit", "Select All"));
    });
    user.then(OpenGetInfo);
    user.then([] { ClickBox(IDC_INFONEXT); }); // the middle line: every button enabled
    // Four presses go once round the buttons, from Next back to Next, so a further tab stop would
    // shift the recorded order.
    for (int i = 0; i < 4; ++i) {
        user.then([] { plat::script::key(VK_TAB); });
        // Read in a step after the key press, when the focus has moved.
        user.then([&] { tabbed.push_back(GetDlgCtrlID(plat::script::focus())); });
    }
    user.then([&] {
        EXPECT_EQ(tabbed,
                  (std::vector<int16_t>{IDC_INFOOK, IDC_INFORUN, IDC_INFOPREVIOUS, IDC_INFONEXT}));
        RECT run{};
        RECT ok{};
        GetWindowRect(BoxItem(IDC_INFORUN), &run);
        GetWindowRect(BoxItem(IDC_INFOOK), &ok);
        // Proves the screen order is the reverse of the tab order for these two: the right edge of
        // Run lies before the left edge of OK.
        EXPECT_LT(run.right, ok.left);
        plat::script::key('N', plat::script::kAlt);
    });
    user.then([] {
        EXPECT_EQ(ShownInBox().position, "3 of 3");
        plat::script::key('P', plat::script::kAlt);
    });
    user.then([] {
        EXPECT_EQ(ShownInBox().position, "2 of 3");
        ClickBox(IDC_INFOOK);
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

// The block of indexes cannot be had: the message, no box, nothing left allocated.
TEST_F(InfoBoxTest, WithoutMemoryShowsTheMessageAndNoBox) {
    int globalBlocks = -1;
    user.then([&] {
        AddFoundLine("C:\\A.TXT");
        plat::script::clickListItem(shelltest::control(IDC_FOUNDLIST), 0);
    });
    user.then([&] {
        // Counted after the line is added and selected, so only blocks from the attempt to open
        // the box could make a difference.
        globalBlocks = plat::LiveGlobalBlocks();
        plat::SetGlobalMemoryLimit(1);
        OpenGetInfo();
    });
    user.then([&] {
        // Reset ahead of the checks, since a failed ASSERT would leave the step and keep the limit
        // in force.
        plat::SetGlobalMemoryLimit(0);
        EXPECT_EQ(InfoBox(), 0);
        const auto& boxes = plat::script::messageBoxes();
        // An ASSERT, because the lines below read the first element.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Couldn't Get Memory!");
        EXPECT_EQ(boxes[0].caption, szAppName);
        EXPECT_EQ(boxes[0].flags, MB_ICONHAND | MB_OK);
        EXPECT_EQ(boxes[0].owner, hwMainForm);
        EXPECT_EQ(plat::LiveGlobalBlocks(), globalBlocks);
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

} // namespace
} // namespace infoboxtest
