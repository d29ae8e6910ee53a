// The menu rules, idle and busy; the accelerators; Select All; the help commands.
#include "tests/shell/harness.h"
#include "tests/support/param_names.h"

namespace shelltest {
namespace {

using MenusTest = ShellTest;
// Both bits are required: menuState returns the MF_GRAYED and MF_DISABLED bits of an item, so one
// that carries just one of them matches neither kGray nor kOn.
constexpr UINT kGray = MF_GRAYED | MF_DISABLED;
constexpr UINT kOn = 0;

struct ItemState {
    WORD id;
    UINT state;
};

// Compares each listed item's bits with the expected ones. It uses EXPECT, so one wrong item is
// reported by its id and the rest are still checked. It only reads the states, so callers run
// openMenuBar first to have the program handle WM_INITMENU.
void ExpectMenu(const std::vector<ItemState>& items) {
    for (const ItemState& item : items) {
        EXPECT_EQ(menuState(item.id), item.state) << "menu item " << item.id;
    }
}

// Items that no rule ever enables.
const std::vector<ItemState> kAlwaysGrayed = {
    {IDM_UNDO, kGray}, {IDM_CUT, kGray}, {IDM_PASTE, kGray}, {IDM_CLEAR, kGray}};

// One idle state of the Found list, with the menu states it must give. Get Info and Copy share a
// field because they are expected to change together.
struct IdleCase {
    const char* name;
    int files;                    // lines the search finds
    std::vector<int16_t> clicked; // Found list lines clicked afterwards
    UINT selectionItems;          // Get Info and Copy
    UINT selectAll;
};

class IdleMenuTest : public ShellTest, public ::testing::WithParamInterface<IdleCase> {};

// Queues a search, the clicks and the menu check as separate steps, then lets run() play them. The
// lambdas capture c by reference, which holds because run() returns before the test body ends.
TEST_P(IdleMenuTest, FollowsTheFoundList) {
    const IdleCase& c = GetParam();
    makeDrive('C');
    for (int i = 0; i < c.files; ++i) {
        makeFile('C', "F" + std::to_string(i) + ".TXT");
    }
    searchFor(user, "*.TXT", "C");
    user.then([&] {
        for (int16_t index : c.clicked) {
            plat::script::clickListItem(control(IDC_FOUNDLIST), index);
        }
    });
    // The check has its own step because steps run one per wait, which gives the program time to
    // handle the clicks before the menu states are read.
    user.then([&] {
        openMenuBar();
        ExpectMenu({{IDM_START, kOn},
                    {IDM_CANCEL, kGray},
                    {IDM_GETINFO, c.selectionItems},
                    {IDM_EXIT, kOn},
                    {IDM_COPY, c.selectionItems},
                    {IDM_SELECTALL, c.selectAll},
                    {IDM_RESTORE, kOn},
                    {IDM_SAVE, kOn},
                    {IDM_INDEX, kOn},
                    {IDM_HELPONHELP, kOn},
                    {IDM_ABOUT, kOn},
                    {IDM_CONTEXT, kOn}});
        ExpectMenu(kAlwaysGrayed);
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

// With three files the lines are 0 to 2. Select All depends on there being lines, Get Info and
// Copy on a line being selected: clicking {1} turns both on, while {1, 1} ends with nothing
// selected and grays them, leaving Select All on.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdleMenuTest,
    ::testing::Values(IdleCase{"EmptyList", 0, {}, kGray, kGray},
                      IdleCase{"NothingSelected", 3, {}, kGray, kOn},
                      IdleCase{"OneSelected", 3, {1}, kOn, kOn},
                      IdleCase{"SelectedTwiceIsNotSelected", 3, {1, 1}, kGray, kOn}),
    testsupport::NameByNameField{});

// While a walk runs, only Cancel and Context can be chosen.
TEST_F(MenusTest, OffersOnlyCancelAndContextWhileBusy) {
    makeDrive('C');
    // Several files are needed, so that some are still to be found when Cancel comes after the
    // first hits.
    for (int i = 0; i < 6; ++i) {
        makeFile('C', "F" + std::to_string(i) + ".TXT");
    }
    // Lets the script act while the search is under way; the condition on isBusy below has to hold
    // in the middle of the walk.
    plat::script::setStepsOnlyWhenWaiting(false);
    searchFor(user, "*.TXT", "C");
    // Waiting for a first hit makes the check stronger: with a file already found, Select All has
    // to be gray because of the walk and not because the search found nothing.
    user.when([] { return isBusy() && lFound > 0; },
              [] {
                  openMenuBar();
                  ExpectMenu({{IDM_START, kGray},
                              {IDM_CANCEL, kOn},
                              {IDM_GETINFO, kGray},
                              {IDM_EXIT, kGray},
                              {IDM_COPY, kGray},
                              {IDM_SELECTALL, kGray},
                              {IDM_RESTORE, kGray},
                              {IDM_SAVE, kGray},
                              {IDM_INDEX, kGray},
                              {IDM_HELPONHELP, kGray},
                              {IDM_ABOUT, kGray},
                              {IDM_CONTEXT, kOn}});
                  ExpectMenu(kAlwaysGrayed);
                  // chooseMenu gives false for a grayed item. Cancel comes last because it ends
                  // the walk that the checks above rely on.
                  EXPECT_FALSE(plat::script::chooseMenu(hwMainForm, "Search", "Start"));
                  EXPECT_TRUE(plat::script::chooseMenu(hwMainForm, "Search", "Cancel"));
              });
    user.when([] { return !isBusy(); },
              [] {
                  EXPECT_EQ(bBroken, 1);
                  // Fewer than the six files made shows that the walk was cut short and did not
                  // merely finish with the flag raised.
                  EXPECT_LT(foundLines().size(), 6u);
              });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

// The lines clicked before Select All, which may come in any order.
struct SelectAllCase {
    const char* name;
    std::vector<int16_t> clickedBefore;
};

class SelectAllTest : public ShellTest, public ::testing::WithParamInterface<SelectAllCase> {};

TEST_P(SelectAllTest, SelectsEveryLine) {
    makeDrive('C');
    for (int i = 0; i < 4; ++i) {
        makeFile('C', "F" + std::to_string(i) + ".TXT");
    }
    searchFor(user, "*.TXT", "C");
    user.then([] {
        for (int16_t index : GetParam().clickedBefore) {
            plat::script::clickListItem(control(IDC_FOUNDLIST), index);
        }
    });
    user.then([] { EXPECT_TRUE(plat::script::chooseMenu(hwMainForm, "Edit", "Select All")); });
    user.then([] {
        // The selection is expected in list order, whatever order the lines were clicked in.
        EXPECT_EQ(plat::script::listSelection(control(IDC_FOUNDLIST)),
                  (std::vector<int16_t>{0, 1, 2, 3}));
        EXPECT_FALSE(isBusy());
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

INSTANTIATE_TEST_SUITE_P(Cases, SelectAllTest,
                         ::testing::Values(SelectAllCase{"NoneSelected", {}},
                                           SelectAllCase{"SomeSelected", {2, 0}}),
                         testsupport::NameByNameField{});

TEST_F(MenusTest, SelectAllOnAnEmptyListIsGrayedAndSelectsNothing) {
    makeDrive('C');
    user.then([] {
        EXPECT_FALSE(plat::script::chooseMenu(hwMainForm, "Edit", "Select All"));
        // Sends the command past the grayed menu item, so the handler itself is tried on an empty
        // list. SendMessage returns once the message is handled, so the result can be checked in
        // the same step.
        SendMessage(hwMainForm, WM_COMMAND, IDM_SELECTALL, 0);
        EXPECT_TRUE(plat::script::listSelection(control(IDC_FOUNDLIST)).empty());
        EXPECT_FALSE(isBusy());
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
}

// One way of asking for help and the call it must cause. The lambdas in the cases capture nothing,
// which lets them convert to the plain function pointer.
struct HelpCase {
    const char* name;
    void (*ask)();
    UINT command;
    DWORD data;
};

class HelpCommandTest : public ShellTest, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(HelpCommandTest, CallsTheHelpEngine) {
    makeDrive('C');
    // The focus is set before any request because the Context command takes its number from the
    // focused control: 10001 for the search field.
    user.then([] { SetFocus(control(IDC_SEARCHSPEC)); });
    user.then(GetParam().ask);
    user.then([] {
        const auto& calls = plat::script::helpCalls();
        // A failed ASSERT leaves just this lambda, not the test, so the exit step still runs and
        // the program ends.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].hwnd, hwMainForm);
        EXPECT_EQ(calls[0].file, "TQWFIND.HLP");
        EXPECT_EQ(calls[0].command, GetParam().command);
        EXPECT_EQ(calls[0].data, GetParam().data);
        EXPECT_TRUE(plat::script::messageBoxes().empty());
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

// Shift+F1 and the Index item must give the same call, as must F1 and the Context item. The index
// and help-on-help calls carry 0 as data.
INSTANTIATE_TEST_SUITE_P(
    Ways, HelpCommandTest,
    ::testing::Values(
        HelpCase{"IndexKey", [] { plat::script::key(VK_F1, plat::script::kShift); }, HELP_INDEX, 0},
        HelpCase{"IndexMenu",
                 [] { EXPECT_TRUE(plat::script::chooseMenu(hwMainForm, "Help", "Index")); },
                 HELP_INDEX, 0},
        HelpCase{"HelpOnHelpMenu",
                 [] { EXPECT_TRUE(plat::script::chooseMenu(hwMainForm, "Help", "Help on Help")); },
                 HELP_HELPONHELP, 0},
        HelpCase{"ContextKey", [] { plat::script::key(VK_F1); }, HELP_CONTEXT, 10001},
        HelpCase{"ContextMenu",
                 [] { EXPECT_TRUE(plat::script::chooseMenu(hwMainForm, "Help", "Context")); },
                 HELP_CONTEXT, 10001}),
    testsupport::NameByNameField{});

// A control and the context number F1 must send for it. The anonymous namespace keeps this type
// apart from the FocusCase in help_test.cpp, whose second field is a title.
struct FocusCase {
    int16_t control;
    DWORD context;
};

class ContextHelpTest : public ShellTest, public ::testing::WithParamInterface<FocusCase> {};

// F1 asks for the topic of the focused control.
TEST_P(ContextHelpTest, NamesTheFocusedControlsTopic) {
    makeDrive('C');
    user.then([] {
        SetFocus(control(GetParam().control));
        plat::script::key(VK_F1);
    });
    user.then([] {
        ASSERT_EQ(plat::script::helpCalls().size(), 1u);
        EXPECT_EQ(plat::script::helpCalls()[0].command, HELP_CONTEXT);
        EXPECT_EQ(plat::script::helpCalls()[0].data, GetParam().context);
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

// The seven archive boxes share topic 10002. The case name is built from the control's identifier,
// so a control may be listed once only, as test names must be unique.
INSTANTIATE_TEST_SUITE_P(
    Controls, ContextHelpTest,
    ::testing::Values(FocusCase{IDC_SEARCHSPEC, 10001}, FocusCase{IDC_ARC, 10002},
                      FocusCase{IDC_ARJ, 10002}, FocusCase{IDC_LZH, 10002},
                      FocusCase{IDC_PAK, 10002}, FocusCase{IDC_ZIP, 10002},
                      FocusCase{IDC_ZOO, 10002}, FocusCase{IDC_DWC, 10002},
                      FocusCase{IDC_DRIVELIST, 10003}, FocusCase{IDC_PROGRESS, 10004},
                      FocusCase{IDC_FOUNDLIST, 10005}),
    [](const auto& testInfo) { return "Control" + std::to_string(testInfo.param.control); });

// With no control focused (identifier 0) there is a message; a control without a topic gets
// nothing at all.
TEST_F(MenusTest, ContextHelpWithoutAFocusedControlSaysThereIsNone) {
    makeDrive('C');
    user.then([] {
        SetFocus(0);
        plat::script::key(VK_F1);
    });
    user.then([] {
        EXPECT_TRUE(plat::script::helpCalls().empty());
        // Stops the step here if there is no record, since the next line takes element 0.
        ASSERT_EQ(plat::script::messageBoxes().size(), 1u);
        const plat::script::MessageBoxRecord& box = plat::script::messageBoxes()[0];
        EXPECT_EQ(box.text, "No HELP for that item.");
        EXPECT_EQ(box.caption, "ZO'd Aroz Adizor");
        EXPECT_EQ(box.owner, hwMainForm);
        EXPECT_EQ(box.flags, MB_ICONASTERISK | MB_OK);
        // Second half: a control that can be named but has no topic. The records add up over the
        // run, so a count still at 1 in the next step means this F1 brought no further box.
        SetFocus(control(IDC_CURRENT));
        plat::script::key(VK_F1);
    });
    user.then([] {
        EXPECT_TRUE(plat::script::helpCalls().empty());
        EXPECT_EQ(plat::script::messageBoxes().size(), 1u);
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

// One editing key tried on a field holding ABC, with the field and clipboard expected afterwards.
struct EditKeyCase {
    const char* name;
    WORD placeVk; // where the caret goes after typing ABC (Shift: selecting)
    WORD placeMods;
    WORD vk; // the key of a grayed command, or Paste's key that no accelerator takes
    WORD mods;
    const char* textAfter;
    const char* clipboardAfter;
};

class GrayedKeyTest : public ShellTest, public ::testing::WithParamInterface<EditKeyCase> {};

// The keys of the grayed Edit commands, and Paste's Shift+Ins, reach the search field as its
// editing keys and give the main window no command; the grayed commands themselves do nothing.
TEST_P(GrayedKeyTest, EditsTheSearchFieldAndRunsNoCommand) {
    const EditKeyCase& c = GetParam();
    makeDrive('C');
    // A known text on the clipboard tells a key that leaves it alone (XY stays) from one that
    // writes to it.
    user.then([] { putOnClipboard("XY"); });
    user.then([] { plat::script::click(control(IDC_SEARCHSPEC)); });
    user.then([] { plat::script::type("ABC"); });
    user.then([&] { plat::script::key(c.placeVk, c.placeMods); });
    // Installed just before the key under test, so that the commands recorded do not include those
    // from the click and the typing.
    user.then(spyOnMainWindow);
    user.then([&] { plat::script::key(c.vk, c.mods); });
    user.then([&] {
        EXPECT_EQ(textOf(IDC_SEARCHSPEC), c.textAfter);
        EXPECT_EQ(plat::script::clipboardText(), c.clipboardAfter);
        // Has to come before the loop, whose own messages go to the main window being spied on.
        EXPECT_TRUE(commandIdsSeen().empty());
        // Sent directly, past the menu and the accelerators, to show that handling these four
        // commands changes neither the field nor the clipboard.
        for (WORD id : {IDM_UNDO, IDM_CUT, IDM_PASTE, IDM_CLEAR}) {
            SendMessage(hwMainForm, WM_COMMAND, id, 0);
        }
        EXPECT_EQ(textOf(IDC_SEARCHSPEC), c.textAfter);
        EXPECT_EQ(plat::script::clipboardText(), c.clipboardAfter);
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

// Home puts the caret before A, so Delete leaves BC. Shift+Home selects ABC, so Shift+Delete
// empties the field and puts ABC on the clipboard. Alt+Backspace takes back the whole typing, not
// one letter. Shift+Insert at the end adds XY, giving ABCXY.
INSTANTIATE_TEST_SUITE_P(
    Keys, GrayedKeyTest,
    ::testing::Values(EditKeyCase{"DeleteErases", VK_HOME, plat::script::kNone, VK_DELETE,
                                  plat::script::kNone, "BC", "XY"},
                      EditKeyCase{"ShiftDeleteCuts", VK_HOME, plat::script::kShift, VK_DELETE,
                                  plat::script::kShift, "", "ABC"},
                      EditKeyCase{"AltBackspaceUndoes", VK_END, plat::script::kNone, VK_BACK,
                                  plat::script::kAlt, "", "XY"},
                      EditKeyCase{"ShiftInsertPastes", VK_END, plat::script::kNone, VK_INSERT,
                                  plat::script::kShift, "ABCXY", "XY"}),
    testsupport::NameByNameField{});

} // namespace
} // namespace shelltest
