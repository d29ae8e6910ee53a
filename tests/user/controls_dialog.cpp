// The controls inside a dialog, driven through the dialog keyboard interface: the space bar,
// mnemonics, Tab and Enter reach each control once and in the way it asks for.
#include <string>
#include <vector>

#include "tests/support/param_names.h"
#include "tests/user/controls_harness.h"

namespace controls_test {
namespace {

using plat::script::kAlt;
using plat::script::kNone;

constexpr HINSTANCE kInstance = 9;
constexpr int16_t kCheckId = 101;
constexpr int16_t kEditId = 127;
constexpr int16_t kListId = 125;

// Array order is Tab order: check box, edit, list, OK. The label has no WS_TABSTOP and takes no
// focus, so its mnemonic F passes on to the control behind it. The edit must stay directly after
// the label for that to work.
const plat::DlgItemTemplate kItems[] = {
    {"BUTTON", "&ARC", kCheckId, 8, 8, 40, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_CHECKBOX},
    {"STATIC", "Search &For:", -1, 8, 24, 40, 8, WS_CHILD | WS_VISIBLE | SS_LEFT},
    {"EDIT", "old", kEditId, 50, 24, 100, 12,
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_LEFT},
    {"LISTBOX", "", kListId, 8, 40, 60, 40,
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | LBS_NOTIFY | LBS_MULTIPLESEL},
    {"BUTTON", "OK", IDOK, 100, 60, 40, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
};

const plat::DlgTemplate kDialog = {"CONTROLS", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, "",
                                   kItems,     std::size(kItems)};

// Hands WM_COMMAND to ParentProc, so what the dialog hears lands in the same Heard() list that the
// other control tests read. That branch never looks at the window, hence the 0, and its answer of
// 0 becomes TRUE, which is how a dialog procedure says "handled". TRUE for WM_INITDIALOG leaves
// the first focus to the dialog manager.
BOOL DialogProc(HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND) {
        return ParentProc(0, msg, wParam, lParam) == 0 ? TRUE : FALSE;
    }
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

struct DialogCase {
    const char* name;
    int16_t focus; // the control that has the focus at first
    std::vector<Input> inputs;
    std::vector<Note> notes;
    const char* editText;
    int16_t focusAfter;
    bool checked;
};

void PrintTo(const DialogCase& c, std::ostream* out) {
    *out << c.name;
}

// While OK has the focus a bare letter works as a mnemonic; in the edit the same letter is text,
// so leaving it takes Alt. In the Tab case the five characters of "*.zip" give five EN_UPDATE and
// EN_CHANGE pairs after EN_SETFOCUS. In the list case Down only moves the frame, so Space accounts
// for the single LBN_SELCHANGE.
const DialogCase kDialogCases[] = {
    {"SpaceOnCheckBoxClicksOnce",
     kCheckId,
     {Key(VK_SPACE)},
     {{kCheckId, BN_CLICKED}},
     "old",
     kCheckId,
     false},
    {"MnemonicPressesCheckBox",
     IDOK,
     {Type("a")},
     {{kCheckId, BN_CLICKED}},
     "old",
     kCheckId,
     false},
    {"AltMnemonicLeavesTheEdit",
     kEditId,
     {Key('A', kAlt)},
     {{kEditId, EN_KILLFOCUS}, {kCheckId, BN_CLICKED}},
     "old",
     kCheckId,
     false},
    {"LabelMnemonicMovesToTheEdit",
     IDOK,
     {Type("f")},
     {{kEditId, EN_SETFOCUS}},
     "old",
     kEditId,
     false},
    {"TabSelectsAllOfTheEditAndTypingReplacesIt",
     kCheckId,
     {Key(VK_TAB), Type("*.zip")},
     {{kEditId, EN_SETFOCUS},
      {kEditId, EN_UPDATE},
      {kEditId, EN_CHANGE},
      {kEditId, EN_UPDATE},
      {kEditId, EN_CHANGE},
      {kEditId, EN_UPDATE},
      {kEditId, EN_CHANGE},
      {kEditId, EN_UPDATE},
      {kEditId, EN_CHANGE},
      {kEditId, EN_UPDATE},
      {kEditId, EN_CHANGE}},
     "*.zip",
     kEditId,
     false},
    {"EditKeepsItsLettersFromMnemonics",
     kEditId,
     {Key(VK_END), Type("a")},
     {{kEditId, EN_UPDATE}, {kEditId, EN_CHANGE}},
     "olda",
     kEditId,
     false},
    {"EnterInTheEditIsTheDefaultButton",
     kEditId,
     {Key(VK_RETURN)},
     {{IDOK, BN_CLICKED}},
     "old",
     kEditId,
     false},
    {"ListKeepsItsArrowsAndSpace",
     kListId,
     {Key(VK_DOWN), Key(VK_SPACE)},
     {{kListId, LBN_SELCHANGE}},
     "old",
     kListId,
     false},
};

class ControlsInDialog : public ControlTest, public ::testing::WithParamInterface<DialogCase> {
  protected:
    // The base SetUp must run first: it resets the user layer and makes parent_, the window the
    // dialog is created in.
    void SetUp() override {
        ControlTest::SetUp();
        plat::BindResources(kInstance,
                            plat::ResourceSet{&kDialog, 1, nullptr, 0, nullptr, 0, nullptr, 0});
        dialog_ = CreateDialog(kInstance, "CONTROLS", parent_, ToFarProc(DialogProc));
        ASSERT_NE(dialog_, 0);
        HWND list = GetDlgItem(dialog_, kListId);
        // Gives the arrow keys lines to move over; an empty list would have nothing for Space to
        // toggle.
        for (const char* drive : {"[-a-]", "[-c-]", "[-d-]"}) {
            SendMessage(list, LB_ADDSTRING, 0, Text(drive));
        }
    }

    // The main loop of a program with a modeless dialog.
    void RunDialogScript(std::vector<plat::script::Step> steps) {
        // Queues every step before the loop starts, since the loop ends once the script has run
        // out.
        for (auto& step : steps) {
            plat::script::then(std::move(step));
        }
        MSG msg{};
        int taken = 0;
        while (GetMessage(&msg, 0, 0, 0) != FALSE) {
            // A message the dialog took must not be translated and dispatched too, or one key
            // could act twice.
            if (IsDialogMessage(dialog_, &msg) == FALSE) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
            ASSERT_LT(++taken, kMessageLimit) << "the message loop did not end";
        }
        EXPECT_TRUE(plat::script::starved());
    }

    HWND dialog_ = 0;
};

TEST_P(ControlsInDialog, KeysReachTheRightControlOnce) {
    const DialogCase& c = GetParam();
    SetFocus(GetDlgItem(dialog_, c.focus));
    // Moving the focus to or from the edit sends notes of its own, so the list is cleared after
    // SetFocus and before the first input.
    Heard().clear();
    RunDialogScript(StepsFor(c.inputs));
    EXPECT_EQ(Heard(), c.notes);
    EXPECT_EQ(plat::script::text(GetDlgItem(dialog_, kEditId)), c.editText);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.focusAfter);
    EXPECT_EQ(IsDlgButtonChecked(dialog_, kCheckId), c.checked ? 1 : 0)
        << "a plain check box changes only when told";
}

INSTANTIATE_TEST_SUITE_P(Cases, ControlsInDialog, ::testing::ValuesIn(kDialogCases),
                         testsupport::NameByNameField{});

} // namespace
} // namespace controls_test
