// Buttons: what a click, the space bar and the dialog manager's press do to each kind, the
// check state rules, the mouse capture of a click, and what each kind asks of the dialog
// keyboard interface.
#include <string>
#include <vector>

#include "tests/support/param_names.h"
#include "tests/user/controls_harness.h"

namespace controls_test {
namespace {

using plat::user::UM_PRESS;

constexpr int16_t kButtonId = 101;
constexpr int16_t kOtherId = 102;

class ButtonTest : public ControlTest {
  protected:
    // The fixed id and the 80 by 24 size matter to the tests: notes are compared with kButtonId,
    // and the release cases count on where the edges lie.
    HWND MakeButton(DWORD kind, DWORD extra = 0) {
        return Make("BUTTON", "&Go", kind | WS_TABSTOP | extra, kButtonId, 20, 20, 80, 24);
    }
};

// Click and Space go through the script's input; Press is a message sent straight to the button.
enum class Act { Click, Space, Press };

struct ActCase {
    const char* name;
    DWORD kind;
    std::vector<Act> acts;
    int clicked; // BN_CLICKED notes
    // What BM_GETCHECK answers once all the acts are done: 1 for checked, 0 for not.
    LRESULT checkAfter;
};

// GoogleTest finds this by argument-dependent lookup and shows the name when a case fails, instead
// of the object's raw bytes.
void PrintTo(const ActCase& c, std::ostream* out) {
    *out << c.name;
}

// An auto check box flips at each act, so three acts go 0, 1, 0, 1 and end checked, while two end
// at 0. The plain check box and the radio button send their notes too but stay at 0, as changing
// them is left to the owner.
const ActCase kActCases[] = {
    {"PushByEveryRoad", BS_PUSHBUTTON, {Act::Click, Act::Space, Act::Press}, 3, 0},
    {"DefaultPushByEveryRoad", BS_DEFPUSHBUTTON, {Act::Click, Act::Space, Act::Press}, 3, 0},
    {"PlainCheckBoxOnlyTells", BS_CHECKBOX, {Act::Click, Act::Space, Act::Press}, 3, 0},
    {"RadioOnlyTells", BS_RADIOBUTTON, {Act::Click, Act::Press}, 2, 0},
    {"AutoCheckBoxToggles", BS_AUTOCHECKBOX, {Act::Click, Act::Space, Act::Press}, 3, 1},
    {"AutoCheckBoxTwiceIsOff", BS_AUTOCHECKBOX, {Act::Click, Act::Click}, 2, 0},
    {"GroupBoxTakesNothing", BS_GROUPBOX, {Act::Press, Act::Space}, 0, 0},
};

class ButtonActs : public ButtonTest, public ::testing::WithParamInterface<ActCase> {};

// Turns the acts into script steps, runs them in order, then compares everything heard with the
// case.
TEST_P(ButtonActs, ClickedAndCheckState) {
    const ActCase& c = GetParam();
    HWND button = MakeButton(c.kind);
    // The space step names no window, so the button needs the focus beforehand to get the key.
    SetFocus(button);
    std::vector<plat::script::Step> steps;
    for (Act act : c.acts) {
        switch (act) {
        case Act::Click:
            steps.emplace_back([button] { plat::script::click(button); });
            break;
        case Act::Space:
            steps.emplace_back([] { plat::script::key(VK_SPACE); });
            break;
        case Act::Press:
            steps.emplace_back([button] { SendMessage(button, UM_PRESS, 0, 0); });
            break;
        }
    }
    RunScript(std::move(steps));
    // The whole list is compared, so a surplus note or one with another id or code fails as well;
    // a count of 0 expects an empty list.
    EXPECT_EQ(Heard(),
              std::vector<Note>(static_cast<size_t>(c.clicked), Note{kButtonId, BN_CLICKED}));
    EXPECT_EQ(SendMessage(button, BM_GETCHECK, 0, 0), c.checkAfter);
    EXPECT_EQ(GetCapture(), 0) << "the capture of a click is released";
}

// NameByNameField passes the name on unchanged, so a new case needs a unique name made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ButtonActs, ::testing::ValuesIn(kActCases),
                         testsupport::NameByNameField{});

// Reads the check state from inside the notification. Two clicks must record 1 and then 0; a
// button that told first and toggled afterwards would record 0 and then 1.
TEST_F(ButtonTest, AutoCheckBoxTogglesBeforeItTells) {
    HWND box = MakeButton(BS_AUTOCHECKBOX);
    std::vector<LRESULT> checkAtNote;
    OnNote() = [&](HWND control, WORD) {
        checkAtNote.push_back(SendMessage(control, BM_GETCHECK, 0, 0));
    };
    RunScript({[box] { plat::script::click(box); }, [box] { plat::script::click(box); }});
    EXPECT_EQ(checkAtNote, (std::vector<LRESULT>{1, 0}));
}

struct SetCheckCase {
    DWORD kind;
    WPARAM check;
    // The state read back with BM_GETCHECK afterwards, not the result of BM_SETCHECK itself.
    LRESULT answer;
};

void PrintTo(const SetCheckCase& c, std::ostream* out) {
    *out << "kind " << c.kind << " check " << c.check;
}

class ButtonSetCheck : public ButtonTest, public ::testing::WithParamInterface<SetCheckCase> {};

TEST_P(ButtonSetCheck, ChangesOnlyWhenTold) {
    const SetCheckCase& c = GetParam();
    HWND box = MakeButton(c.kind);
    SendMessage(box, BM_SETCHECK, c.check, 0);
    EXPECT_EQ(SendMessage(box, BM_GETCHECK, 0, 0), c.answer);
    EXPECT_EQ(plat::script::isChecked(box), c.answer == 1);
    EXPECT_TRUE(Heard().empty()) << "BM_SETCHECK notifies nobody";
}

// Sending 5 reads back as 1, so the state is on or off and not the number sent. The push button
// and the group box keep no check and answer 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ButtonSetCheck,
    ::testing::Values(SetCheckCase{BS_CHECKBOX, 1, 1}, SetCheckCase{BS_CHECKBOX, 5, 1},
                      SetCheckCase{BS_CHECKBOX, 0, 0}, SetCheckCase{BS_AUTOCHECKBOX, 1, 1},
                      SetCheckCase{BS_RADIOBUTTON, 1, 1}, SetCheckCase{BS_PUSHBUTTON, 1, 0},
                      SetCheckCase{BS_GROUPBOX, 1, 0}));

// Reaches the box through its parent and id instead of its handle.
TEST_F(ButtonTest, CheckDlgButtonAndItsReadBack) {
    HWND box = MakeButton(BS_CHECKBOX);
    CheckDlgButton(parent_, kButtonId, 1);
    EXPECT_EQ(IsDlgButtonChecked(parent_, kButtonId), 1);
    RunScript({[box] { plat::script::click(box); }});
    EXPECT_EQ(IsDlgButtonChecked(parent_, kButtonId), 1) << "a click leaves a plain box alone";
    CheckDlgButton(parent_, kButtonId, 0);
    EXPECT_EQ(IsDlgButtonChecked(parent_, kButtonId), 0);
}

// Sends the down and up messages by hand, because a scripted click would leave no moment between
// them to look at the capture and the pushed state.
TEST_F(ButtonTest, ClickCapturesTheMouseUntilRelease) {
    HWND button = MakeButton(BS_PUSHBUTTON);
    SendMessage(button, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(GetCapture(), button);
    EXPECT_EQ(GetFocus(), button);
    EXPECT_NE(SendMessage(button, BM_GETSTATE, 0, 0) & 0x0004, 0) << "drawn pushed in";
    SendMessage(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(GetCapture(), 0);
    EXPECT_EQ(SendMessage(button, BM_GETSTATE, 0, 0) & 0x0004, 0);
    EXPECT_EQ(Heard(), (std::vector<Note>{{kButtonId, BN_CLICKED}}));
}

struct ReleaseCase {
    const char* name;
    // Signed, since points left of or above the button are negative.
    int16_t x, y; // where the button is released, in its client pixels
    size_t clicked;
};

void PrintTo(const ReleaseCase& c, std::ostream* out) {
    *out << c.name;
}

class ButtonRelease : public ButtonTest, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(ButtonRelease, OnlyInsideIsAClick) {
    const ReleaseCase& c = GetParam();
    HWND button = MakeButton(BS_CHECKBOX);
    SendMessage(button, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
    // The pointer moves before the release, as a real mouse would. The casts keep a negative
    // coordinate within its own 16 bits: -1 is packed as 0xFFFF and does not spill into the other
    // half.
    SendMessage(button, WM_MOUSEMOVE, 0,
                MAKELPARAM(static_cast<WORD>(c.x), static_cast<WORD>(c.y)));
    SendMessage(button, WM_LBUTTONUP, 0,
                MAKELPARAM(static_cast<WORD>(c.x), static_cast<WORD>(c.y)));
    EXPECT_EQ(Heard().size(), c.clicked);
    EXPECT_EQ(GetCapture(), 0);
}

// The button is 80 by 24, so 79,23 is its last pixel inside, while x = 80 and y = 24 are the first
// ones outside.
INSTANTIATE_TEST_SUITE_P(Cases, ButtonRelease,
                         ::testing::Values(ReleaseCase{"Inside", 79, 23, 1},
                                           ReleaseCase{"RightOf", 80, 5, 0},
                                           ReleaseCase{"Below", 5, 24, 0},
                                           ReleaseCase{"LeftOf", -1, 5, 0},
                                           ReleaseCase{"Above", 5, -3, 0}),
                         testsupport::NameByNameField{});

// A release counts only after a press on the same button, for the mouse and the space bar alike.
TEST_F(ButtonTest, UpWithoutDownIsNoClick) {
    HWND button = MakeButton(BS_PUSHBUTTON);
    SendMessage(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    SendMessage(button, WM_KEYUP, VK_SPACE, 0);
    EXPECT_TRUE(Heard().empty());
}

// SendMessage skips the input routing that keeps events from disabled windows, so the button
// itself must refuse them. Four wrongly accepted presses would toggle the check back to 0, which
// is why the empty note list is needed beside the check state.
TEST_F(ButtonTest, DisabledButtonDoesNothing) {
    HWND button = MakeButton(BS_AUTOCHECKBOX);
    EnableWindow(button, FALSE);
    SendMessage(button, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
    SendMessage(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    SendMessage(button, WM_KEYDOWN, VK_SPACE, 0);
    SendMessage(button, WM_KEYUP, VK_SPACE, 0);
    SendMessage(button, UM_PRESS, 0, 0);
    RunScript({[button] { plat::script::click(button); }});
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(SendMessage(button, BM_GETCHECK, 0, 0), 0);
    EXPECT_EQ(GetCapture(), 0);
}

// Space clicks on its release, not on its press. The key-up still goes to the first button, so
// only its having dropped the press on losing the focus keeps it silent.
TEST_F(ButtonTest, LosingTheFocusWithSpaceDownIsNoClick) {
    HWND button = MakeButton(BS_PUSHBUTTON);
    HWND other = Make("BUTTON", "Other", BS_PUSHBUTTON, kOtherId, 120, 20, 80, 24);
    SetFocus(button);
    SendMessage(button, WM_KEYDOWN, VK_SPACE, 0);
    SetFocus(other);
    SendMessage(button, WM_KEYUP, VK_SPACE, 0);
    EXPECT_TRUE(Heard().empty());
}

struct DlgCodeCase {
    DWORD kind;
    LRESULT code;
};

void PrintTo(const DlgCodeCase& c, std::ostream* out) {
    *out << "kind " << c.kind;
}

class ButtonDlgCode : public ButtonTest, public ::testing::WithParamInterface<DlgCodeCase> {};

// Compares the complete code, so an unexpected extra flag fails too.
TEST_P(ButtonDlgCode, ByKind) {
    HWND button = MakeButton(GetParam().kind);
    EXPECT_EQ(SendMessage(button, WM_GETDLGCODE, 0, 0), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ButtonDlgCode,
    ::testing::Values(DlgCodeCase{BS_PUSHBUTTON, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
                      DlgCodeCase{BS_DEFPUSHBUTTON, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
                      DlgCodeCase{BS_CHECKBOX, DLGC_BUTTON},
                      DlgCodeCase{BS_AUTOCHECKBOX, DLGC_BUTTON},
                      DlgCodeCase{BS_RADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON},
                      DlgCodeCase{BS_GROUPBOX, DLGC_STATIC}));

// Changing the style must show in both the dialog code and the stored style, whose low four bits
// are compared as the kind. The way back is tried too, as the default can move from button to
// button.
TEST_F(ButtonTest, SetStyleSwitchesTheDefault) {
    HWND button = MakeButton(BS_PUSHBUTTON);
    SendMessage(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    EXPECT_EQ(SendMessage(button, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
    auto style = static_cast<DWORD>(GetWindowLong(button, GWL_STYLE));
    EXPECT_EQ(style & 0x0F, BS_DEFPUSHBUTTON);
    EXPECT_NE(style & WS_TABSTOP, 0u) << "the other style bits stay";
    SendMessage(button, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    EXPECT_EQ(SendMessage(button, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
}

// HTTRANSPARENT sends the hit test on to the window beneath. The first check asks for that answer
// directly; the scripted click then shows its effect, with the parent getting the click at a point
// inside the frame.
TEST_F(ButtonTest, GroupBoxIsTransparentAndNeverFocused) {
    HWND group = Make("BUTTON", "&Archives", BS_GROUPBOX, -1, 10, 10, 200, 150);
    EXPECT_EQ(SendMessage(group, WM_NCHITTEST, 0, MAKELPARAM(50, 50)), HTTRANSPARENT);
    RunScript({[group] { plat::script::clickAt(group, 100, 100); }});
    EXPECT_NE(GetFocus(), group);
    EXPECT_EQ(ParentClicks(), 1) << "the click went to the window beneath";
    EXPECT_TRUE(Heard().empty());
}

TEST_F(ButtonTest, TextMessages) {
    HWND button = MakeButton(BS_CHECKBOX);
    EXPECT_EQ(plat::script::text(button), "&Go");
    SetWindowText(button, "P&rogress");
    // Five bytes hold four characters and the terminating zero, so the copy is cut to "P&ro" and 4
    // is returned. The full length stays 9, with the ampersand counted as a character.
    char buffer[5] = "";
    EXPECT_EQ(GetWindowText(button, buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "P&ro");
    EXPECT_EQ(GetWindowTextLength(button), 9);
}

} // namespace
} // namespace controls_test
