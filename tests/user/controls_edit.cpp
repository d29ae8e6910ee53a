// The single-line edit: typing and the editing keys on a starting text and selection, the
// clipboard keys, undo, limits, the text and selection messages, and the notifications.
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/param_names.h"
#include "tests/user/controls_harness.h"

namespace controls_test {
namespace {

using plat::script::kAlt;
using plat::script::kCtrl;
using plat::script::kNone;
using plat::script::kShift;

constexpr int16_t kEditId = 127;
// Forty characters wide, so the short texts used here leave empty field to their right for the
// clicks and drags that land past the text.
constexpr int16_t kEditWidth = 40 * plat::user::kCharWidth;

// Shared by all the edit tests. MakeEdit puts one field in the parent, Select sets its starting
// selection, and Changes builds the notes that a number of edits should leave in Heard().
class EditTest : public ControlTest {
  protected:
    // Neither creating the field with a text nor selecting in it sends a note, so a test that does
    // no more than that can read Heard() without clearing it first.
    HWND MakeEdit(const char* text = "", DWORD style = 0) {
        return Make("EDIT", text, WS_BORDER | WS_TABSTOP | ES_LEFT | style, kEditId, 10, 10,
                    kEditWidth, 24);
    }

    // The second position is where the caret goes, even when it is the smaller one: Select(edit,
    // 4, 1) selects 1 to 4 with the caret at 1.
    static void Select(HWND edit, int16_t start, int16_t end) {
        SendMessage(edit, EM_SETSEL, 0,
                    MAKELPARAM(static_cast<WORD>(start), static_cast<WORD>(end)));
    }

    // One change of the text is one EN_UPDATE followed by one EN_CHANGE, in that order, so
    // Changes(2) is four notes.
    static std::vector<Note> Changes(size_t times) {
        std::vector<Note> notes;
        for (size_t i = 0; i < times; ++i) {
            notes.push_back(Note{kEditId, EN_UPDATE});
            notes.push_back(Note{kEditId, EN_CHANGE});
        }
        return notes;
    }
};

// A row reads from left to right as a story: the text and selection at first, what the user does,
// then the text, caret, selection and number of changes that must come out.
struct EditCase {
    const char* name;
    const char* start;        // the text at first
    int16_t selStart, selEnd; // the selection at first (EM_SETSEL: the caret at the end)
    // Runs in order, one script step for each input. A Type of several letters is one step but
    // changes the text once per letter.
    std::vector<Input> inputs;
    const char* text; // afterwards
    // selFrom is never above selTo, whichever way the selection was made, while the caret may be
    // at either end. In ShiftBackOverAnchor the caret goes 2, 3, 2, 1 around the anchor at 2,
    // which leaves the caret at 1 and the selection 1 to 2.
    int16_t caret, selFrom, selTo;
    // Undo counts as a change as well: typing "abc", undoing and undoing again gives 3 + 1 + 1 =
    // 5. Moving the caret, copying, and deleting where there is nothing to delete count for 0.
    size_t changes; // EN_UPDATE + EN_CHANGE pairs
};

void PrintTo(const EditCase& c, std::ostream* out) {
    *out << c.name;
}

// Undo takes back a whole run of typing, and moving the caret ends the run: "ab", Left, "x" makes
// "axb", and undo removes only the x, leaving the caret at 1. A second undo brings back what the
// first took away. CutThenPaste cuts "ell" out of "hello", goes to the end of "ho" and pastes,
// which gives "hoell" with two changes.
const EditCase kEditCases[] = {
    {"TypeAtEnd", "ab", 2, 2, {Type("cd")}, "abcd", 4, 4, 4, 2},
    {"TypeKeepsCase", "", 0, 0, {Type("*.zip")}, "*.zip", 5, 5, 5, 5},
    {"TypeInMiddle", "ad", 1, 1, {Type("bc")}, "abcd", 3, 3, 3, 2},
    {"TypeReplacesSelection", "hello", 0, 5, {Type("x")}, "x", 1, 1, 1, 1},
    {"TypeHighCharacters", "", 0, 0, {Type("\xe9\xff")}, "\xe9\xff", 2, 2, 2, 2},
    {"BackspaceBeforeCaret", "hello", 5, 5, {Key(VK_BACK)}, "hell", 4, 4, 4, 1},
    {"BackspaceAtStartDoesNothing", "hello", 0, 0, {Key(VK_BACK)}, "hello", 0, 0, 0, 0},
    {"BackspaceDeletesSelection", "hello", 1, 4, {Key(VK_BACK)}, "ho", 1, 1, 1, 1},
    {"DeleteAfterCaret", "hello", 0, 0, {Key(VK_DELETE)}, "ello", 0, 0, 0, 1},
    {"DeleteAtEndDoesNothing", "hello", 5, 5, {Key(VK_DELETE)}, "hello", 5, 5, 5, 0},
    {"DeleteSelection", "hello", 4, 1, {Key(VK_DELETE)}, "ho", 1, 1, 1, 1},
    {"HomeAndEnd",
     "hello",
     2,
     2,
     {Key(VK_HOME), Type("<"), Key(VK_END), Type(">")},
     "<hello>",
     7,
     7,
     7,
     2},
    {"LeftRightStopAtEnds",
     "ab",
     0,
     0,
     {Key(VK_LEFT), Key(VK_RIGHT), Key(VK_RIGHT), Key(VK_RIGHT)},
     "ab",
     2,
     2,
     2,
     0},
    {"ShiftRightExtends",
     "hello",
     1,
     1,
     {Key(VK_RIGHT, kShift), Key(VK_RIGHT, kShift)},
     "hello",
     3,
     1,
     3,
     0},
    {"ShiftLeftExtendsFromAnchor",
     "hello",
     3,
     3,
     {Key(VK_LEFT, kShift), Key(VK_LEFT, kShift)},
     "hello",
     1,
     1,
     3,
     0},
    {"ShiftBackOverAnchor",
     "hello",
     2,
     2,
     {Key(VK_RIGHT, kShift), Key(VK_LEFT, kShift), Key(VK_LEFT, kShift)},
     "hello",
     1,
     1,
     2,
     0},
    {"ShiftHomeAndShiftEnd",
     "hello",
     2,
     2,
     {Key(VK_END, kShift), Key(VK_HOME, kShift)},
     "hello",
     0,
     0,
     2,
     0},
    {"LeftDropsSelectionAtStart", "hello", 1, 4, {Key(VK_LEFT)}, "hello", 1, 1, 1, 0},
    {"RightDropsSelectionAtEnd", "hello", 4, 1, {Key(VK_RIGHT)}, "hello", 4, 4, 4, 0},
    {"ShiftDeleteCuts", "hello", 1, 4, {Key(VK_DELETE, kShift)}, "ho", 1, 1, 1, 1},
    {"CutThenPaste",
     "hello",
     1,
     4,
     {Key(VK_DELETE, kShift), Key(VK_END), Key(VK_INSERT, kShift)},
     "hoell",
     5,
     5,
     5,
     2},
    {"CopyLeavesText",
     "hello",
     0,
     2,
     {Key(VK_INSERT, kCtrl), Key(VK_END), Key(VK_INSERT, kShift)},
     "hellohe",
     7,
     7,
     7,
     1},
    {"UndoTyping", "", 0, 0, {Type("abc"), Key(VK_BACK, kAlt)}, "", 0, 0, 0, 4},
    {"UndoTwiceRedoes",
     "",
     0,
     0,
     {Type("abc"), Key(VK_BACK, kAlt), Key(VK_BACK, kAlt)},
     "abc",
     3,
     3,
     3,
     5},
    {"UndoBackspace", "hello", 5, 5, {Key(VK_BACK), Key(VK_BACK, kAlt)}, "hello", 5, 5, 5, 2},
    {"UndoOnlyTheLastChange",
     "",
     0,
     0,
     {Type("ab"), Key(VK_LEFT), Type("x"), Key(VK_BACK, kAlt)},
     "ab",
     1,
     1,
     1,
     4},
    {"NothingToUndo", "hello", 0, 0, {Key(VK_BACK, kAlt)}, "hello", 0, 0, 0, 0},
};

class EditKeys : public EditTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditKeys, TextSelectionAndNotes) {
    const EditCase& c = GetParam();
    HWND edit = MakeEdit(c.start);
    // The focus comes before the selection and the clearing: keys go to the focused window, the
    // case's selection has the last word, and EN_SETFOCUS is not counted among the notes.
    SetFocus(edit);
    Select(edit, c.selStart, c.selEnd);
    Heard().clear();
    RunScript(StepsFor(c.inputs));
    plat::script::EditState state = plat::script::editState(edit);
    EXPECT_EQ(state.text, c.text);
    EXPECT_EQ(state.caret, c.caret);
    EXPECT_EQ(state.selStart, c.selFrom);
    EXPECT_EQ(state.selEnd, c.selTo);
    // Asks the control itself for the selection too, start in the low word and end in the high
    // word, so the message and the script's view have to agree.
    EXPECT_EQ(SendMessage(edit, EM_GETSEL, 0, 0), MAKELONG(c.selFrom, c.selTo));
    EXPECT_EQ(Heard(), Changes(c.changes));
}

INSTANTIATE_TEST_SUITE_P(Cases, EditKeys, ::testing::ValuesIn(kEditCases),
                         testsupport::NameByNameField{});

// The caret's blink time: 530 ms until set, a time of 0 refused, and the default again on a
// fresh platform.
TEST_F(EditTest, CaretBlinkTimeKeepsWhatWasSetUntilAReset) {
    // SetUp has just reset the platform, so this reads the default no matter which tests ran
    // before.
    EXPECT_EQ(GetCaretBlinkTime(), 530U);
    SetCaretBlinkTime(250);
    SetCaretBlinkTime(0);
    EXPECT_EQ(GetCaretBlinkTime(), 250U);
    plat::ResetUser();
    EXPECT_EQ(GetCaretBlinkTime(), 530U);
}

TEST_F(EditTest, ControlCharactersAreNotTyped) {
    HWND edit = MakeEdit("ab");
    // Tab, Enter, Escape and DEL, then both ends of the control range (1 and 31) and 256, the
    // first value that no longer fits in a byte. Backspace, 8, is left out because it does edit
    // the text.
    for (WPARAM ch : {9, 13, 27, 127, 1, 31, 256}) {
        SendMessage(edit, WM_CHAR, ch, 0);
    }
    EXPECT_EQ(plat::script::text(edit), "ab");
    // The field was never given the focus, so not even a focus note may be here.
    EXPECT_TRUE(Heard().empty());
}

TEST_F(EditTest, AltBackspaceAsSysCharAloneUndoesOnce) {
    HWND edit = MakeEdit();
    SendMessage(edit, WM_CHAR, 'a', 0);
    // Pressing Alt+Backspace gives a key message and a character message; here the character
    // message comes by itself. The key cases in the table see one undo for the whole press, so
    // only one of the two messages may do the work.
    SendMessage(edit, WM_SYSCHAR, 8, 0);
    EXPECT_EQ(plat::script::text(edit), "");
    // Undoing the undo brings the letter back.
    SendMessage(edit, WM_SYSCHAR, 8, 0);
    EXPECT_EQ(plat::script::text(edit), "a");
}

TEST_F(EditTest, ClipboardKeysUseTheClipboard) {
    HWND edit = MakeEdit("one two");
    SetFocus(edit);
    // Characters 4 to 7 are "two". The later cut takes 0 to 4, "one " with its space, so the two
    // clipboard readings differ and the second must come from the cut.
    Select(edit, 4, 7);
    RunScript({[] { plat::script::key(VK_INSERT, kCtrl); }});
    EXPECT_EQ(plat::script::clipboardText(), "two");
    Select(edit, 0, 4);
    RunScript({[] { plat::script::key(VK_DELETE, kShift); }});
    EXPECT_EQ(plat::script::clipboardText(), "one ");
    EXPECT_EQ(plat::script::text(edit), "two");
}

TEST_F(EditTest, PasteTakesTheFirstLine) {
    HWND edit = MakeEdit();
    SetFocus(edit);
    const char lines[] = "C:\\A.TXT\r\nC:\\B.TXT\r\n";
    // The size includes the closing zero, which CF_TEXT needs to mark the end of the text.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof lines);
    ASSERT_NE(block, 0);
    std::memcpy(GlobalLock(block), lines, sizeof lines);
    GlobalUnlock(block);
    ASSERT_TRUE(OpenClipboard(parent_));
    EmptyClipboard();
    // The block belongs to the clipboard from here on, so the test does not free it. It was
    // unlocked before being handed over.
    SetClipboardData(CF_TEXT, block);
    // The clipboard must be closed before the script runs, or the edit could not open it to paste.
    CloseClipboard();
    RunScript({[] { plat::script::key(VK_INSERT, kShift); }});
    EXPECT_EQ(plat::script::text(edit), "C:\\A.TXT");
}

TEST_F(EditTest, HeldClipboardChangesNothing) {
    HWND edit = MakeEdit("keep");
    SetFocus(edit);
    // With everything selected, either key would show: a cut would empty the field and a paste
    // would replace the text.
    Select(edit, 0, 4);
    Heard().clear();
    plat::script::holdClipboardOpen(true);
    RunScript({[] { plat::script::key(VK_DELETE, kShift); },
               [] { plat::script::key(VK_INSERT, kShift); }});
    // Let go before the checks, so that the hold does not last into a later test.
    plat::script::holdClipboardOpen(false);
    EXPECT_EQ(plat::script::text(edit), "keep")
        << "a cut that cannot reach the clipboard keeps the text";
    EXPECT_TRUE(Heard().empty());
}

TEST_F(EditTest, LimitStopsTypingWithMaxText) {
    HWND edit = MakeEdit();
    SendMessage(edit, EM_LIMITTEXT, 3, 0);
    SetFocus(edit);
    Heard().clear();
    RunScript({[] { plat::script::type("abcd"); }});
    EXPECT_EQ(plat::script::text(edit), "abc");
    // Three letters fit and are notified as usual; the fourth sends EN_MAXTEXT alone, with no
    // update or change, because the text stayed as it was.
    std::vector<Note> expected = Changes(3);
    expected.push_back(Note{kEditId, EN_MAXTEXT});
    EXPECT_EQ(Heard(), expected);
}

TEST_F(EditTest, LimitLetsInWhatFitsOfAPaste) {
    HWND edit = MakeEdit("abcdef");
    SetFocus(edit);
    Select(edit, 0, 3);
    RunScript({[] { plat::script::key(VK_INSERT, kCtrl); }});
    // The limit is 8 and the text has 6 characters, so of the copied "abc" only "ab" goes in. A
    // paste that is too long is cut to the room left, not refused as a whole.
    SendMessage(edit, EM_LIMITTEXT, 8, 0);
    Select(edit, 6, 6);
    Heard().clear();
    RunScript({[] { plat::script::key(VK_INSERT, kShift); }});
    EXPECT_EQ(plat::script::text(edit), "abcdefab");
    // EN_MAXTEXT comes before the update and change of the part that did fit.
    std::vector<Note> expected{{kEditId, EN_MAXTEXT}};
    for (const Note& note : Changes(1)) {
        expected.push_back(note);
    }
    EXPECT_EQ(Heard(), expected);
}

TEST_F(EditTest, DefaultLimitIsThirtyThousand) {
    const std::string full(30000, 'x');
    HWND edit = MakeEdit(full.c_str());
    // Both ends are past the text and are cut back to its end, so the caret stands after the last
    // character, where the typing and the Backspace below take effect.
    SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(0xFFFF, 0xFFFF));
    Heard().clear();
    SendMessage(edit, WM_CHAR, 'y', 0);
    EXPECT_EQ(GetWindowTextLength(edit), 30000);
    EXPECT_EQ(Heard(), (std::vector<Note>{{kEditId, EN_MAXTEXT}}));
    // Backspace frees one place, 29999, and the next letter fills it again. The limit is on the
    // length at the moment of typing, not on the number of characters ever typed.
    SendMessage(edit, WM_CHAR, 8, 0);
    SendMessage(edit, WM_CHAR, 'y', 0);
    EXPECT_EQ(GetWindowTextLength(edit), 30000);
}

TEST_F(EditTest, SetTextPutsCaretAtStartAndSendsOnlyChange) {
    HWND edit = MakeEdit("old");
    // Moves the caret away from 0, so that finding it at 0 afterwards is the work of
    // SetWindowText.
    Select(edit, 3, 3);
    SetWindowText(edit, "*.Zip");
    plat::script::EditState state = plat::script::editState(edit);
    EXPECT_EQ(state.text, "*.Zip");
    EXPECT_EQ(state.caret, 0);
    EXPECT_EQ(state.selStart, 0);
    EXPECT_EQ(state.selEnd, 0);
    // A text set by the program sends EN_CHANGE without the EN_UPDATE that comes before it when
    // the user types.
    EXPECT_EQ(Heard(), (std::vector<Note>{{kEditId, EN_CHANGE}}));
    SendMessage(edit, WM_SYSCHAR, 8, 0);
    EXPECT_EQ(plat::script::text(edit), "*.Zip") << "a new text leaves nothing to undo";
}

TEST_F(EditTest, GetTextCopiesWhatFits) {
    HWND edit = MakeEdit("hello");
    char buffer[4] = {'x', 'x', 'x', 'x'};
    // A size of 4 holds three characters and the closing zero, and the answer counts the
    // characters only. The buffer starts full of x, so the zero has to be written by the call.
    EXPECT_EQ(SendMessage(edit, WM_GETTEXT, sizeof buffer, Text(buffer)), 3);
    EXPECT_STREQ(buffer, "hel");
    buffer[0] = 'x';
    // With a size of 0 there is no room even for the closing zero, so the buffer must be left
    // alone.
    EXPECT_EQ(SendMessage(edit, WM_GETTEXT, 0, Text(buffer)), 0);
    EXPECT_EQ(buffer[0], 'x');
    // The length is that of the whole text, whatever an earlier copy had room for.
    EXPECT_EQ(SendMessage(edit, WM_GETTEXTLENGTH, 0, 0), 5);
    char name[32] = "";
    EXPECT_EQ(GetDlgItemText(parent_, kEditId, name, sizeof name), 5);
    EXPECT_STREQ(name, "hello");
}

struct SetSelCase {
    const char* name;
    // WORD, so that 0xFFFF can be sent as it is and the control has to make sense of it.
    WORD start, end;
    int16_t caret, selFrom, selTo;
};

void PrintTo(const SetSelCase& c, std::ostream* out) {
    *out << c.name;
}

class EditSetSel : public EditTest, public ::testing::WithParamInterface<SetSelCase> {};

TEST_P(EditSetSel, ClampsAndPutsCaretAtTheEnd) {
    const SetSelCase& c = GetParam();
    HWND edit = MakeEdit("hello");
    // The two words go in exactly as the case gives them, start low and end high; ordering and
    // clamping are left to the control.
    EXPECT_EQ(SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(c.start, c.end)), TRUE);
    plat::script::EditState state = plat::script::editState(edit);
    EXPECT_EQ(state.caret, c.caret);
    EXPECT_EQ(state.selStart, c.selFrom);
    EXPECT_EQ(state.selEnd, c.selTo);
}

// With five characters, 900 and 0xFFFF both come down to 5. Backwards sends 4 then 1: the
// selection is put in order as 1 to 4, but the caret stays at the end that was sent last, 1.
// BothMinusOne gives an empty selection at the end of the text.
INSTANTIATE_TEST_SUITE_P(Cases, EditSetSel,
                         ::testing::Values(SetSelCase{"All", 0, 0xFFFF, 5, 0, 5},
                                           SetSelCase{"Backwards", 4, 1, 1, 1, 4},
                                           SetSelCase{"PastTheEnd", 2, 900, 5, 2, 5},
                                           SetSelCase{"Caret", 3, 3, 3, 3, 3},
                                           SetSelCase{"BothMinusOne", 0xFFFF, 0xFFFF, 5, 5, 5}),
                         testsupport::NameByNameField{});

TEST_F(EditTest, ClickPutsCaretAtTheCharacter) {
    HWND edit = MakeEdit("abcdefgh");
    // Two pixels into the fourth character. The caret goes in front of the character clicked, so
    // the answer is 3.
    constexpr int16_t kInsideFourth = 3 * plat::user::kCharWidth + 2;
    RunScript({[edit] { plat::script::clickAt(edit, kInsideFourth, 5); }});
    // The test never calls SetFocus; the click itself has to bring the focus.
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_EQ(plat::script::editState(edit).caret, 3);
    RunScript({[edit] { plat::script::clickAt(edit, kEditWidth - 4, 5); }});
    EXPECT_EQ(plat::script::editState(edit).caret, 8) << "past the text: at its end";
}

// A drag from a character to another selects what lies between, whichever way it goes; the
// caret ends where the button was let go, and the field lets go of the mouse.
struct EditDragCase {
    const char* name;
    // May be below 0 or beyond the text, as long as the pixel position fits in 16 bits.
    int16_t from; // characters from the left edge, pressed inside that character
    int16_t to;
    int caret;
    int selStart;
    int selEnd;
};

class EditDrag : public EditTest, public ::testing::WithParamInterface<EditDragCase> {};

TEST_P(EditDrag, SelectsWhatTheMousePasses) {
    const EditDragCase& c = GetParam();
    HWND edit = MakeEdit("abcdefgh");
    // Two pixels inside the character, so the position does not sit on the border between two. A
    // count of -3 gives an x left of the field.
    const auto at = [](int16_t characters) {
        return static_cast<int16_t>(characters * plat::user::kCharWidth + 2);
    };
    RunScript({[edit, &c, at] { plat::script::dragAt(edit, at(c.from), 5, at(c.to), 5); }});
    const plat::script::EditState state = plat::script::editState(edit);
    EXPECT_EQ(state.caret, c.caret);
    EXPECT_EQ(state.selStart, c.selStart);
    EXPECT_EQ(state.selEnd, c.selEnd);
    // A capture left behind would send later mouse messages to this field wherever the mouse is.
    EXPECT_EQ(GetCapture(), 0);
}

// The text has eight characters, so a drag to 30 stops at 8 and one to -3 stops at 0. NoMove shows
// that a press and release in one place selects nothing.
INSTANTIATE_TEST_SUITE_P(Cases, EditDrag,
                         ::testing::Values(EditDragCase{"Rightwards", 1, 5, 5, 1, 5},
                                           EditDragCase{"Leftwards", 6, 2, 2, 2, 6},
                                           EditDragCase{"PastTheText", 3, 30, 8, 3, 8},
                                           EditDragCase{"LeftOfTheField", 4, -3, 0, 0, 4},
                                           EditDragCase{"NoMove", 2, 2, 2, 2, 2}),
                         testsupport::NameByNameField{});

TEST_F(EditTest, FocusNotes) {
    HWND edit = MakeEdit();
    HWND other = Make("EDIT", "", WS_BORDER, kEditId + 1, 10, 50, 100, 24);
    SetFocus(edit);
    SetFocus(other);
    // The field that loses the focus speaks before the one that gets it. Creating the two sent
    // nothing, so the list holds just these three.
    EXPECT_EQ(Heard(),
              (std::vector<Note>{
                  {kEditId, EN_SETFOCUS}, {kEditId, EN_KILLFOCUS}, {kEditId + 1, EN_SETFOCUS}}));
}

TEST_F(EditTest, CaseFoldingStyles) {
    // One field is typed into and the other is created with its text, so folding is checked on
    // both ways in. The B is already a capital and must stay one.
    HWND upper = MakeEdit("", ES_UPPERCASE);
    HWND lower = Make("EDIT", "MiXed", ES_LOWERCASE, kEditId + 1, 10, 50, 100, 24);
    SendMessage(upper, WM_CHAR, 'a', 0);
    SendMessage(upper, WM_CHAR, 'B', 0);
    EXPECT_EQ(plat::script::text(upper), "AB");
    EXPECT_EQ(plat::script::text(lower), "mixed");
}

TEST_F(EditTest, AsksForCharactersArrowsAndSelection) {
    HWND edit = MakeEdit();
    // These answers carry the dialog cases: characters keep letters from being mnemonics, arrows
    // keep the caret keys, and DLGC_HASSETSEL has the dialog select the whole text on Tab. Tab and
    // Enter are not asked for, so they stay with the dialog.
    EXPECT_EQ(SendMessage(edit, WM_GETDLGCODE, 0, 0),
              DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
}

} // namespace
} // namespace controls_test
