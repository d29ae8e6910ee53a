// Dialogs from templates and the dialog keyboard interface, over the real control classes.
#include <string>

#include "platform/user/internal.h"
#include "tests/support/param_names.h"
#include "tests/user/support.h"

namespace usertest {
namespace {

using plat::DlgItemTemplate;
using plat::DlgTemplate;
namespace script = plat::script;

// Shared by the template items, and also the whole style of the FORM dialog, which is therefore a
// visible child of main_ and not a popup.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr int16_t kEdit = 127;
constexpr int16_t kArc = 101;
constexpr int16_t kArj = 103;
constexpr int16_t kList = 125;
constexpr int16_t kProgress = 128;
constexpr int16_t kPush = 300;
constexpr int16_t kDefault = 301;

// A small form: labels with mnemonics, an edit, check boxes in a group box, a list.
const DlgItemTemplate kFormItems[] = {
    {"STATIC", "Search &For:", -1, 4, 4, 40, 8, kChild | SS_LEFT},
    {"EDIT", "", kEdit, 50, 4, 100, 12, kChild | WS_BORDER | WS_TABSTOP},
    {"BUTTON", "&Archives", -1, 4, 20, 60, 40, kChild | BS_GROUPBOX},
    {"BUTTON", "ARC", kArc, 8, 30, 30, 12, kChild | BS_CHECKBOX | WS_TABSTOP},
    {"BUTTON", "ARJ", kArj, 8, 44, 30, 12, kChild | BS_CHECKBOX | WS_TABSTOP},
    {"STATIC", "&Drives", -1, 70, 20, 30, 8, kChild | SS_LEFT},
    {"LISTBOX", "", kList, 70, 30, 40, 40, kChild | WS_BORDER | LBS_NOTIFY | WS_TABSTOP},
    {"BUTTON", "P&rogress", kProgress, 120, 30, 50, 10, kChild | BS_CHECKBOX | WS_TABSTOP},
};
// The same with a plain and a default push button.
const DlgItemTemplate kButtonItems[] = {
    {"EDIT", "", kEdit, 4, 4, 100, 12, kChild | WS_BORDER | WS_TABSTOP},
    {"BUTTON", "&Push", kPush, 4, 20, 40, 14, kChild | BS_PUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "OK", kDefault, 50, 20, 40, 14, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
};
// The same with plain push buttons only, as the information box has: no default.
const DlgItemTemplate kPlainButtonItems[] = {
    {"EDIT", "", kEdit, 4, 4, 100, 12, kChild | WS_BORDER | WS_TABSTOP},
    {"BUTTON", "&Push", kPush, 4, 20, 40, 14, kChild | BS_PUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "OK", kDefault, 50, 20, 40, 14, kChild | BS_PUSHBUTTON | WS_TABSTOP},
};
// An About-like box: lines of text over the box, and its one button.
const DlgItemTemplate kAboutItems[] = {
    {"STATIC", "Line one", -1, 16, 11, 151, 10, kChild | SS_CENTER},
    {"STATIC", "Line two", -1, 16, 29, 151, 10, kChild | SS_CENTER},
    {"BUTTON", "OK", kDefault, 79, 71, 24, 14, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
};
// The tests ask for these names in other cases too ("form", "BUTTONS", "ABOUT"), so finding a
// template must not depend on letter case.
const DlgTemplate kDialogs[] = {
    {"About", WS_POPUP | WS_CAPTION | WS_SYSMENU, 9, 27, 187, 89, "", kAboutItems,
     std::size(kAboutItems)},
    {"FORM", kChild, 0, 0, 200, 100, "", kFormItems, std::size(kFormItems)},
    {"Buttons", WS_POPUP | WS_CAPTION | WS_SYSMENU, 10, 10, 120, 40, "Buttons", kButtonItems,
     std::size(kButtonItems)},
    {"Plain", WS_POPUP | WS_CAPTION | WS_SYSMENU, 10, 10, 120, 40, "Plain", kPlainButtonItems,
     std::size(kPlainButtonItems)},
};
const plat::ResourceSet kResources{kDialogs, std::size(kDialogs), nullptr, 0, nullptr, 0, nullptr,
                                   0};

// One WM_COMMAND as the dialog procedure got it: the id fills wParam, while lParam packs the
// control's window in the low word and the notification code in the high word. AboutProc also
// stores a double click here, with id 0.
struct Command {
    WPARAM id;
    LPARAM lParam;
};
// Dialog procedures are plain functions with no room for a test's own state, so they report
// through these globals, which SetUp resets.
std::vector<Command> gCommands;
// What FormProc answers to WM_INITDIALOG: TRUE lets the dialog manager set the focus, FALSE leaves
// the focus as it is.
BOOL gInitAnswer = TRUE;
HWND gInitFirst = 0;

// Serves the modeless and the modal dialogs alike. FALSE hands a message on to the dialog's
// default handling, which is how the edit's and the list's notifications pass without being
// recorded.
BOOL FormProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        gInitFirst = static_cast<HWND>(wParam);
        return gInitAnswer;
    }
    if (msg == WM_COMMAND && wParam != kEdit && wParam != kList) { // not their notes
        gCommands.push_back(Command{wParam, lParam});
        // Only these two ids end the dialog. IDOK is recorded but ends nothing, which matters for
        // dialogs without a default button.
        if (wParam == kDefault || wParam == IDCANCEL) {
            EndDialog(hDlg, static_cast<int16_t>(wParam));
        }
        return TRUE;
    }
    return FALSE;
}

class DialogTest : public UserTest {
  protected:
    void SetUp() override {
        UserTest::SetUp();
        // The resources must be bound before a test creates a dialog by name. The globals are
        // cleared because they outlive the fixture, and would carry one test's commands into the
        // next.
        plat::BindResources(kInstance, kResources);
        gCommands.clear();
        gInitAnswer = TRUE;
        gInitFirst = 0;
        main_ = MakeTopLevel(WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE);
    }

    HWND MakeForm() {
        const HWND form = CreateDialog(kInstance, "form", main_, ToFarProc(FormProc));
        // An EXPECT and not an ASSERT, because a fatal assertion can't be used in a function that
        // returns a value; on failure the caller goes on with a null handle.
        EXPECT_NE(form, 0);
        return form;
    }

    // Runs the main loop with the dialog's keyboard interface over one step of input.
    static void Drive(HWND dialog, script::Step step) {
        // The step is queued first, then the loop runs until the script has nothing left. Any
        // other exit code means that the loop was ended by something else. Calls can follow one
        // another, so a test can look at the state between two steps.
        script::then(std::move(step));
        EXPECT_EQ(RunMainLoop(dialog), script::kStarvedExitCode);
    }

    // Drops lParam, so that a whole run of commands can be compared with a plain list of ids.
    static std::vector<WPARAM> CommandIds() {
        std::vector<WPARAM> ids;
        for (const Command& c : gCommands) {
            ids.push_back(c.id);
        }
        return ids;
    }

    HWND main_ = 0;
};

TEST_F(DialogTest, InitDialogNamesTheFirstTabStopAndTrueFocusesIt) {
    const HWND form = MakeForm();
    // The label comes first in the template but has no WS_TABSTOP, so the edit after it is the
    // first tab stop.
    EXPECT_EQ(gInitFirst, GetDlgItem(form, kEdit));
    EXPECT_EQ(GetFocus(), GetDlgItem(form, kEdit));
    EXPECT_EQ(GetParent(form), main_);
    EXPECT_EQ(GetDlgCtrlID(form), 0); // a dialog is no control
    EXPECT_EQ(GetDlgCtrlID(GetDlgItem(form, kArc)), kArc);
    EXPECT_TRUE(IsWindowVisible(form));

    // The focus is cleared first, so that a form made with the FALSE answer has to leave it at 0;
    // otherwise the first form's edit would still hold it and hide a wrong SetFocus.
    SetFocus(0);
    gInitAnswer = FALSE;
    MakeForm();
    EXPECT_EQ(GetFocus(), 0);
}

TEST_F(DialogTest, ControlsSitInDialogUnits) {
    const HWND form = MakeForm();
    RECT rect{};
    GetWindowRect(GetDlgItem(form, kEdit), &rect);
    POINT origin{0, 0};
    // GetWindowRect answers in screen coordinates, so the form's client origin is taken to the
    // screen and subtracted.
    ClientToScreen(form, &origin);
    // x = 50 * 8 / 4, y = 4 * 16 / 8, 100 by 12 units.
    EXPECT_EQ(rect.left - origin.x, 100);
    EXPECT_EQ(rect.top - origin.y, 8);
    // 100 * 8 / 4 = 200 and 12 * 16 / 8 = 24: the WS_BORDER lies within the size from the template
    // and adds nothing to it.
    EXPECT_EQ(rect.right - rect.left, 200);
    EXPECT_EQ(rect.bottom - rect.top, 24);
}

// Each field on its own: a RECT holding a position and a size maps as one holding corners.
TEST_F(DialogTest, MapDialogRectConvertsEachFieldOnItsOwn) {
    // Left and right are scaled by 8 / 4 and top and bottom by 16 / 8, without regard to each
    // other: 50 gives 100, 4 gives 8, 100 gives 200 and 12 gives 24.
    RECT rect{50, 4, 100, 12};
    MapDialogRect(MakeForm(), &rect);
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.top, 8);
    EXPECT_EQ(rect.right, 200);
    EXPECT_EQ(rect.bottom, 24);
    RECT before{-3, -5, 1, 3};
    // No dialog is given here, and the same factors still hold: -3 * 2 = -6 and -5 * 2 = -10.
    MapDialogRect(0, &before); // a place left of or above the origin maps the same way
    EXPECT_EQ(before.left, -6);
    EXPECT_EQ(before.top, -10);
    EXPECT_EQ(before.right, 2);
    EXPECT_EQ(before.bottom, 6);
    MapDialogRect(0, nullptr); // no rectangle: nothing to do
}

struct KeyCase {
    const char* name;
    int16_t startAt; // the control focused first
    // Each pair is a virtual key and the modifiers held with it, pressed in this order within a
    // single step.
    std::vector<std::pair<WORD, WORD>> keys;
    int16_t endAt;
    std::vector<WPARAM> commands; // WM_COMMAND ids the dialog got
};

class DialogKeys : public DialogTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(DialogKeys, MoveFocusAndCommand) {
    const KeyCase& c = GetParam();
    const HWND form = MakeForm();
    SetFocus(GetDlgItem(form, c.startAt));
    // Cleared after the form is made and the focus set, so that only the commands caused by the
    // keys are compared.
    gCommands.clear();
    Drive(form, [&c] {
        for (const auto& [vk, mods] : c.keys) {
            script::key(vk, mods);
        }
    });
    EXPECT_EQ(GetFocus(), GetDlgItem(form, c.endAt));
    EXPECT_EQ(CommandIds(), c.commands);
}

using script::kAlt;
using script::kNone;
using script::kShift;
// A checkbox reports its press with its bare id in wParam, so this is what CommandIds gives for
// it.
constexpr WPARAM kProgressClick = kProgress;

// Two Tabs from the edit go to kArc and then kArj, since the group box between has no tab stop.
// Alt+A belongs to the group box, which can't take the focus itself, so it lands on kArc, the next
// control that can. A plain 'R' presses kProgress from a checkbox but is left to the edit as
// typing. Enter and Esc give IDOK and IDCANCEL although no control in the form has either id.
INSTANTIATE_TEST_SUITE_P(
    Form, DialogKeys,
    ::testing::Values(
        KeyCase{"TabWalksTheTabStops", kEdit, {{VK_TAB, kNone}, {VK_TAB, kNone}}, kArj, {}},
        KeyCase{"TabWrapsToTheFirst", kProgress, {{VK_TAB, kNone}}, kEdit, {}},
        KeyCase{"ShiftTabGoesBack", kArc, {{VK_TAB, kShift}}, kEdit, {}},
        KeyCase{"ShiftTabWrapsToTheLast", kEdit, {{VK_TAB, kShift}}, kProgress, {}},
        KeyCase{"ArrowsMoveInTheGroup", kArc, {{VK_DOWN, kNone}}, kArj, {}},
        KeyCase{"ArrowsStayInAControlThatWantsThem", kEdit, {{VK_DOWN, kNone}}, kEdit, {}},
        KeyCase{"StaticMnemonicFocusesTheNextControl", kArc, {{'F', kAlt}}, kEdit, {}},
        KeyCase{"GroupBoxMnemonicFocusesItsFirstBox", kEdit, {{'A', kAlt}}, kArc, {}},
        KeyCase{"LabelOfTheList", kEdit, {{'D', kAlt}}, kList, {}},
        KeyCase{
            "ButtonMnemonicFocusesAndPresses", kEdit, {{'R', kAlt}}, kProgress, {kProgressClick}},
        KeyCase{"PlainLetterIsAMnemonicOutsideAnEdit",
                kArc,
                {{'R', kNone}},
                kProgress,
                {kProgressClick}},
        KeyCase{"PlainLetterGoesIntoTheEdit", kEdit, {{'R', kNone}}, kEdit, {}},
        KeyCase{"EnterWithoutDefaultButtonIsIdOk", kEdit, {{VK_RETURN, kNone}}, kEdit, {IDOK}},
        KeyCase{"EscIsIdCancel", kArc, {{VK_ESCAPE, kNone}}, kArc, {IDCANCEL}}),
    testsupport::NameByNameField{});

// The key table shows only that the focus stays and no command comes; this shows that the letter,
// the mnemonic of kProgress, ends up in the edit's text.
TEST_F(DialogTest, PlainLetterInTheEditIsTyped) {
    const HWND form = MakeForm();
    Drive(form, [] { script::type("r"); });
    EXPECT_EQ(script::text(GetDlgItem(form, kEdit)), "r");
}

TEST_F(DialogTest, EscKeyUpReachesTheFocusedEdit) {
    const HWND form = MakeForm();
    const HWND edit = GetDlgItem(form, kEdit);
    // Static because the hook below must convert to a plain function pointer, and so can capture
    // nothing. Statics keep their values between runs, hence the assignments that follow.
    static bool sawEscUp;
    static FARPROC oldProc;
    sawEscUp = false;
    oldProc = reinterpret_cast<FARPROC>(GetWindowLong(edit, GWL_WNDPROC));
    const auto hook = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        // Only the release of Esc is taken; everything else goes to the edit's former procedure,
        // so the control keeps working as before.
        if (m == WM_KEYUP && w == VK_ESCAPE) {
            sawEscUp = true;
            return 0;
        }
        return CallWindowProc(oldProc, h, m, w, l);
    };
    // The plus sign turns the lambda into a function pointer, which reinterpret_cast can then make
    // into an integer.
    SetWindowLong(edit, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(+hook));
    Drive(form, [] { script::key(VK_ESCAPE); });
    // The press became IDCANCEL and did not stay with the edit, yet the release that follows it
    // must still be delivered there.
    EXPECT_EQ(CommandIds(), (std::vector<WPARAM>{IDCANCEL}));
    EXPECT_TRUE(sawEscUp);
}

TEST_F(DialogTest, EnterPressesTheFocusedOrElseTheDefaultButton) {
    const HWND box = CreateDialog(kInstance, "BUTTONS", main_, ToFarProc(FormProc));
    ASSERT_NE(box, 0);
    const HWND push = GetDlgItem(box, kPush);
    const HWND ok = GetDlgItem(box, kDefault);
    EXPECT_EQ(GetFocus(), GetDlgItem(box, kEdit));
    Drive(box, [] { script::key(VK_RETURN); });
    EXPECT_EQ(CommandIds(), (std::vector<WPARAM>{kDefault}));
    // The dialog manager presses the button as a click would, so the command names the button's
    // window and BN_CLICKED, not just the id.
    EXPECT_EQ(gCommands.back().lParam, MAKELPARAM(ok, BN_CLICKED));

    gCommands.clear();
    Drive(box, [] { script::key(VK_TAB); });
    EXPECT_EQ(GetFocus(), push);
    // The focused push button takes the default look from the template's default.
    EXPECT_NE(SendMessage(push, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON, 0);
    // Only one push button may carry the default look at a time, so OK loses it as the focused
    // button takes it.
    EXPECT_EQ(SendMessage(ok, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON, 0);
    Drive(box, [] { script::key(VK_RETURN); });
    EXPECT_EQ(CommandIds(), (std::vector<WPARAM>{kPush}));

    // Back on the edit no push button has the focus, and the look returns to OK, the template's
    // default.
    Drive(box, [] { script::key(VK_TAB, kShift); });
    EXPECT_NE(SendMessage(ok, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON, 0);
}

// The default frame a display draws: only on the default push button, which in a dialog with
// a default follows the focus among the push buttons; a dialog without one (the information
// box) frames none, whatever has the focus, until DM_SETDEFID names one.
struct DefaultFrameCase {
    const char* name;
    const char* dialog;
    WORD setDefId; // sent first when not 0
    int tabs;      // then Tab pressed this many times from the edit
    std::vector<int16_t> framedAsDefault;
    // The answer to DM_GETDEFID: 0 when the dialog has no default, otherwise the id in the low
    // word and DC_HASDEFID in the high word.
    LRESULT getDefId;
    WPARAM enterPresses; // the command Enter gives then (IDOK without a default)
};

// GoogleTest finds this by the argument's type and prints the case's name in a failure instead of
// the bytes of the struct.
void PrintTo(const DefaultFrameCase& c, std::ostream* out) {
    *out << c.name;
}

// One Tab from the edit reaches kPush and two reach kDefault. With a template default and the
// focus on kPush, the frame and Enter follow the focus, while DM_GETDEFID still names kDefault. In
// PLAIN, Enter gives IDOK even when a push button has the focus.
const DefaultFrameCase kDefaultFrameCases[] = {
    {"NoDefaultFocusOnEdit", "PLAIN", 0, 0, {}, 0, IDOK},
    {"NoDefaultFocusOnAPushButton", "PLAIN", 0, 1, {}, 0, IDOK},
    {"NoDefaultFocusOnTheOtherPushButton", "PLAIN", 0, 2, {}, 0, IDOK},
    {"TemplateDefault", "BUTTONS", 0, 0, {kDefault}, MAKELONG(kDefault, DC_HASDEFID), kDefault},
    {"TemplateDefaultGoesToTheFocusedButton",
     "BUTTONS",
     0,
     1,
     {kPush},
     MAKELONG(kDefault, DC_HASDEFID),
     kPush},
    {"SetDefIdInADialogWithout",
     "PLAIN",
     kDefault,
     0,
     {kDefault},
     MAKELONG(kDefault, DC_HASDEFID),
     kDefault},
    {"SetDefIdMovesTheDefault", "BUTTONS", kPush, 0, {kPush}, MAKELONG(kPush, DC_HASDEFID), kPush},
};

class DefaultFrame : public DialogTest, public ::testing::WithParamInterface<DefaultFrameCase> {};

TEST_P(DefaultFrame, OnlyOnTheDefaultPushButton) {
    const DefaultFrameCase& c = GetParam();
    const HWND box = CreateDialog(kInstance, c.dialog, main_, ToFarProc(FormProc));
    ASSERT_NE(box, 0);
    // Sent before the Tabs, so that the default is in place when the focus starts to move.
    if (c.setDefId != 0) {
        SendMessage(box, DM_SETDEFID, c.setDefId, 0);
    }
    for (int i = 0; i < c.tabs; ++i) {
        Drive(box, [] { script::key(VK_TAB); });
    }
    // Gathered in the order kPush, kDefault; the expected lists must keep that order if a case
    // ever names both.
    std::vector<int16_t> framed;
    for (int16_t id : {kPush, kDefault}) {
        if (plat::PushButtonFrame(GetDlgItem(box, id)) == plat::PushFrame::Default) {
            framed.push_back(id);
        }
    }
    EXPECT_EQ(framed, c.framedAsDefault);
    EXPECT_EQ(SendMessage(box, DM_GETDEFID, 0, 0), c.getDefId);
    Drive(box, [] { script::key(VK_RETURN); });
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(gCommands.empty());
    EXPECT_EQ(gCommands.back().id, c.enterPresses);
}

INSTANTIATE_TEST_SUITE_P(Cases, DefaultFrame, ::testing::ValuesIn(kDefaultFrameCases),
                         testsupport::NameByNameField{});

// The hook of a modal dialog's loop sees every message, F1's release among them.
std::vector<std::pair<int16_t, UINT>> gHooked;
// Filled by SetWindowsHook with the hook installed before, and passed by address to DefHookProc,
// which calls on from there.
FARPROC gNextHook = nullptr;
DWORD RecordingFilter(int16_t code, WPARAM wParam, LPARAM lParam) {
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    // The loop passes many messages through here; keeping just this one lets the test compare with
    // an exact list.
    if (msg->message == WM_KEYUP && msg->wParam == VK_F1) {
        gHooked.emplace_back(code, msg->message);
    }
    return DefHookProc(code, wParam, lParam, &gNextHook);
}

TEST_F(DialogTest, ModalDialogDisablesItsOwnerAndReturnsTheEndValue) {
    gHooked.clear();
    gNextHook = SetWindowsHook(WH_MSGFILTER, ToFarProc(RecordingFilter));
    bool ownerDisabledInside = false;
    HWND modal = 0;
    // The steps are queued before DialogBox, which doesn't return until the dialog has ended. They
    // may capture locals by reference, since they run inside that call.
    script::then([&] {
        modal = script::activeModal();
        // Read while the dialog is up, as the owner is enabled again by the time DialogBox
        // returns.
        ownerDisabledInside = IsWindowEnabled(main_) == FALSE;
        script::key(VK_F1);
    });
    script::then([] { script::key(VK_RETURN); }); // the default button ends it
    EXPECT_EQ(DialogBox(kInstance, "Buttons", main_, ToFarProc(FormProc)), kDefault);
    EXPECT_TRUE(UnhookWindowsHook(WH_MSGFILTER, ToFarProc(RecordingFilter)));
    EXPECT_TRUE(ownerDisabledInside);
    EXPECT_TRUE(IsWindowEnabled(main_));
    EXPECT_NE(modal, 0);
    EXPECT_FALSE(IsWindow(modal));
    EXPECT_EQ(script::activeModal(), 0);
    // One entry with MSGF_DIALOGBOX: the hook saw the release once, and was told that it came from
    // a dialog's loop.
    EXPECT_EQ(gHooked, (std::vector<std::pair<int16_t, UINT>>{{MSGF_DIALOGBOX, WM_KEYUP}}));
}

// EndDialog from a step ends the modal loop at once, before any later step runs.
TEST_F(DialogTest, EndDialogFromAStepEndsTheLoopBeforeTheNextStep) {
    bool laterStepRan = false;
    script::then([] { EndDialog(script::activeModal(), 42); });
    script::then([&] { laterStepRan = true; });
    EXPECT_EQ(DialogBox(kInstance, "Buttons", main_, ToFarProc(FormProc)), 42);
    EXPECT_FALSE(laterStepRan);
    // Not starved, so it was EndDialog that stopped the loop and not the script running out, which
    // would have returned 0 instead of 42.
    EXPECT_FALSE(script::starved());
}

// Two hooks: the newer one hands on to the one SetWindowsHook said it follows.
std::vector<char> gChain;
FARPROC gBeforeFirst = nullptr;
FARPROC gBeforeSecond = nullptr;
DWORD FirstFilter(int16_t code, WPARAM wParam, LPARAM lParam) {
    gChain.push_back('1');
    return DefHookProc(code, wParam, lParam, &gBeforeFirst);
}
DWORD SecondFilter(int16_t code, WPARAM wParam, LPARAM lParam) {
    gChain.push_back('2');
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    // Only the press is taken. Its release and other messages go on to the older hook, which then
    // adds its '1' after this one's '2'.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        return 1; // taken: the dialog never sees this Enter
    }
    return DefHookProc(code, wParam, lParam, &gBeforeSecond);
}

TEST_F(DialogTest, HooksChainAndANonzeroAnswerSkipsTheMessage) {
    gChain.clear();
    gBeforeFirst = SetWindowsHook(WH_MSGFILTER, ToFarProc(FirstFilter));
    gBeforeSecond = SetWindowsHook(WH_MSGFILTER, ToFarProc(SecondFilter));
    // Nothing was hooked before, so the first call answers null; the second answers the first
    // filter, which is the link the chain depends on.
    EXPECT_EQ(gBeforeFirst, nullptr);
    EXPECT_EQ(gBeforeSecond, ToFarProc(FirstFilter));
    script::then([] { script::key(VK_RETURN); });
    // This step runs only because the first Enter was swallowed and the dialog is still open. With
    // SecondFilter gone, the second Enter reaches the default button and ends it.
    script::then([] {
        EXPECT_TRUE(UnhookWindowsHook(WH_MSGFILTER, ToFarProc(SecondFilter)));
        // Emptied after the unhooking, so that the front entry checked at the end belongs to the
        // second Enter.
        gChain.clear();
        script::key(VK_RETURN);
    });
    EXPECT_EQ(DialogBox(kInstance, "Buttons", main_, ToFarProc(FormProc)), kDefault);
    EXPECT_EQ(CommandIds(), (std::vector<WPARAM>{kDefault})); // only the second Enter
    ASSERT_FALSE(gChain.empty());
    EXPECT_EQ(gChain.front(), '1'); // the remaining hook alone now
    EXPECT_TRUE(UnhookWindowsHook(WH_MSGFILTER, ToFarProc(FirstFilter)));
    // The filter is no longer installed, so a second removal answers FALSE.
    EXPECT_FALSE(UnhookWindowsHook(WH_MSGFILTER, ToFarProc(FirstFilter)));
}

BOOL AboutProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_LBUTTONDBLCLK) {
        // Stored with id 0, as it is no command. The OK press isn't stored, so the test expects
        // exactly one entry.
        gCommands.push_back(Command{0, lParam});
        return TRUE;
    }
    if (msg == WM_COMMAND && wParam == kDefault) {
        EndDialog(hDlg, 0);
        return TRUE;
    }
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

TEST_F(DialogTest, PopupSitsFromItsOwnersClientAreaAndDoubleClicksPassTheStatics) {
    POINT at{0, 0};
    RECT rect{};
    script::then([&] {
        const HWND about = script::activeModal();
        // Measured inside the step, because the dialog's window is gone once DialogBox returns.
        GetWindowRect(about, &rect);
        at = POINT{0, 0};
        ClientToScreen(main_, &at);
        // In pixels the second line covers x from 16 * 2 = 32 to 334 and y from 29 * 2 = 58 to 78,
        // so (100, 65) is on the static, and the dialog gets the double click only if the static
        // lets it through.
        script::doubleClickAt(about, 100, 65); // over the second line of text
    });
    script::then([] { script::key(VK_RETURN); });
    EXPECT_EQ(DialogBox(kInstance, "ABOUT", main_, ToFarProc(AboutProc)), 0);
    EXPECT_EQ(rect.left - at.x, 18); // 9 and 27 dialog units
    EXPECT_EQ(rect.top - at.y, 54);
    // 187 * 2 = 374 and 89 * 2 = 178: the template gives the client area, and the caption's height
    // comes on top of it.
    EXPECT_EQ(rect.right - rect.left, 374);
    EXPECT_EQ(rect.bottom - rect.top, 178 + GetSystemMetrics(SM_CYCAPTION));
    ASSERT_EQ(gCommands.size(), 1u);
    EXPECT_EQ(gCommands[0].lParam, MAKELPARAM(100, 65));
}

TEST_F(DialogTest, ModalDialogEndsWhenTheScriptRunsOut) {
    // No step was queued, so the loop starves at once and answers 0; the owner must be enabled
    // again on this way out too.
    EXPECT_EQ(DialogBox(kInstance, "Buttons", main_, ToFarProc(FormProc)), 0);
    EXPECT_TRUE(script::starved());
    EXPECT_TRUE(IsWindowEnabled(main_));
    // A template that can't be found gives -1, distinct from the 0 of a dialog that did open.
    EXPECT_EQ(DialogBox(kInstance, "no such", main_, ToFarProc(FormProc)), -1);
}

TEST_F(DialogTest, CloseGivesIdCancel) {
    const HWND box = CreateDialog(kInstance, "Buttons", main_, ToFarProc(FormProc));
    // The close command must arrive at FormProc as IDCANCEL. FormProc answers with EndDialog, and
    // this modeless box still exists afterwards.
    SendMessage(box, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(CommandIds(), (std::vector<WPARAM>{IDCANCEL}));
    EXPECT_TRUE(IsWindow(box)); // the default handling sends IDCANCEL, and no more
}

TEST_F(DialogTest, ItemCalls) {
    const HWND form = MakeForm();
    SetDlgItemText(form, kEdit, "*.TXT");
    char text[4] = {};
    // Four bytes hold three characters and the terminator, so "*.TXT" is cut to "*.T" and 3 is
    // returned.
    EXPECT_EQ(GetDlgItemText(form, kEdit, text, sizeof text), 3);
    EXPECT_STREQ(text, "*.T");
    CheckDlgButton(form, kArj, 1);
    EXPECT_EQ(IsDlgButtonChecked(form, kArj), 1);
    EXPECT_EQ(IsDlgButtonChecked(form, kArc), 0);
    EXPECT_EQ(SendDlgItemMessage(form, 999, WM_USER, 0, 0), 0);
    // For an id that no control has, the buffer is emptied as well, so the "*.T" left from the
    // call above can't pass for an answer.
    EXPECT_EQ(GetDlgItemText(form, 999, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
}

TEST_F(DialogTest, DirListGivesOneEntryPerDrive) {
    const HWND form = MakeForm();
    const HWND list = GetDlgItem(form, kList);
    // An entry from before the call, which the exact comparison below requires the listing to
    // remove.
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("stale"));
    // Fixes the drives for the test, so that the result doesn't depend on the machine: C and E
    // must give two entries, in lower case and with no gap for D.
    plat::dos::SetDriveTable({{'C', "/"}, {'E', "/tmp"}});
    // A writable array, since DlgDirList takes its path as a non-const string.
    char spec[] = "*.*";
    EXPECT_TRUE(DlgDirList(form, spec, kList, 0, DDL_DRIVES | DDL_EXCLUSIVE));
    EXPECT_EQ(script::listItems(list), (std::vector<std::string>{"[-c-]", "[-e-]"}));
    EXPECT_FALSE(DlgDirList(form, spec, 999, 0, DDL_DRIVES | DDL_EXCLUSIVE));
}

} // namespace
} // namespace usertest
