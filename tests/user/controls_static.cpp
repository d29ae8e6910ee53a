// Statics: their text, and that the mouse passes through them to the window beneath while
// the focus never lands on them.
#include <string>

#include "tests/user/controls_harness.h"

namespace controls_test {
namespace {

// Ids near this one matter below: 116 serves as a second id, and 115 + 16 = 131 as the one that
// shares a cell with it.
constexpr int16_t kFieldId = 115;

class StaticTest : public ControlTest, public ::testing::WithParamInterface<DWORD> {};

TEST_P(StaticTest, MousePassesThroughAndFocusNeverLands) {
    HWND label = Make("STATIC", "Search &For:", GetParam(), -1, 10, 10, 100, 16);
    EXPECT_EQ(SendMessage(label, WM_NCHITTEST, 0, MAKELPARAM(20, 15)), HTTRANSPARENT);
    // The click brings one press and the double click another before its WM_LBUTTONDBLCLK, so the
    // parent counts 1 + 1 = 2 clicks and 1 double click.
    RunScript(
        {[label] { plat::script::click(label); }, [label] { plat::script::doubleClick(label); }});
    EXPECT_EQ(ParentClicks(), 2) << "the presses went to the window beneath";
    EXPECT_EQ(ParentDoubleClicks(), 1);
    EXPECT_NE(GetFocus(), label);
    EXPECT_TRUE(Heard().empty());
    // Compared for equality rather than by bit, so a static that also asked for keys or called
    // itself a button would fail.
    EXPECT_EQ(SendMessage(label, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

INSTANTIATE_TEST_SUITE_P(Styles, StaticTest,
                         ::testing::Values(SS_LEFT, SS_CENTER, SS_RIGHT, SS_ICON,
                                           SS_LEFT | SS_NOPREFIX));

class StaticTextTest : public ControlTest {};

TEST_F(StaticTextTest, KeepsItsTextForTheDialogManager) {
    HWND label = Make("STATIC", "Fou&nd", SS_LEFT, -1);
    EXPECT_EQ(plat::script::text(label), "Fou&nd");
    // The ampersand stays in the stored text, and the mnemonic is read out of it: the letter after
    // '&' is 'n', given back in upper case.
    EXPECT_EQ(plat::user::MnemonicOf(plat::script::text(label).c_str()), 'N');
}

TEST_F(StaticTextTest, FieldTextChangesAndIsCopiedAsFits) {
    HWND field = Make("STATIC", "", SS_LEFT, kFieldId);
    EXPECT_EQ(GetWindowTextLength(field), 0);
    SetDlgItemText(parent_, kFieldId, "Searching drive C:");
    // Ten bytes hold nine characters and the terminator, so the 18 characters of the text are cut
    // after "Searching", and the count returned leaves the terminator out.
    char buffer[10] = "";
    EXPECT_EQ(GetDlgItemText(parent_, kFieldId, buffer, sizeof buffer), 9);
    EXPECT_STREQ(buffer, "Searching");
    // The cut was made in the caller's buffer alone; the control still holds all 18 characters.
    EXPECT_EQ(SendMessage(field, WM_GETTEXTLENGTH, 0, 0), 18);
    SetWindowText(field, "");
    EXPECT_EQ(plat::script::text(field), "");
    EXPECT_TRUE(Heard().empty()) << "a static tells its parent nothing";
}

// Each change comes between two lookups of the same item, so that an answer remembered from
// before the change would show.
TEST_F(StaticTextTest, ItemLookupFollowsTheControlsAsTheyAreNow) {
    constexpr int16_t kOtherId = 116;
    HWND first = Make("STATIC", "", SS_LEFT, kFieldId);
    EXPECT_EQ(GetDlgItem(parent_, kFieldId), first);
    // The id changes in place, with no window made or destroyed, so a lookup that dropped its
    // answers only on those two events would still return first.
    SetWindowLong(first, GWW_ID, kOtherId);
    EXPECT_EQ(GetDlgItem(parent_, kFieldId), 0) << "the id was given up";

    // The lookup just before found nothing; that miss must not outlive the making of a child with
    // the id.
    HWND second = Make("STATIC", "", SS_LEFT, kFieldId);
    EXPECT_EQ(GetDlgItem(parent_, kFieldId), second) << "a control made after a miss";
    HWND third = Make("STATIC", "", SS_LEFT, kFieldId);
    EXPECT_EQ(GetDlgItem(parent_, kFieldId), second) << "the first child with the id";
    // first is itself a child and has no children, so the search must depend on the window asked
    // as well as on the id.
    EXPECT_EQ(GetDlgItem(first, kFieldId), 0) << "another window's children";

    EXPECT_EQ(GetDlgItem(parent_, kOtherId), first);
    // Now first and third both carry 116 and second alone carries 115; first was made earlier, so
    // it keeps answering for 116.
    SetWindowLong(third, GWW_ID, kOtherId);
    EXPECT_EQ(GetDlgItem(parent_, kOtherId), first) << "the first child keeps the id";
    // Taking 116 away from first uncovers third, and first stands before second for 115 once more.
    SetWindowLong(first, GWW_ID, kFieldId);
    EXPECT_EQ(GetDlgItem(parent_, kOtherId), third);

    EXPECT_EQ(GetDlgItem(parent_, kFieldId), first);
    // Two children carry 115 here. When the first goes, the lookup must move on to second instead
    // of giving a dead handle or nothing.
    DestroyWindow(first);
    EXPECT_EQ(GetDlgItem(parent_, kFieldId), second);
    SetDlgItemText(parent_, kFieldId, "C:\\TEMP");
    EXPECT_EQ(plat::script::text(second), "C:\\TEMP");
    DestroyWindow(parent_);
    EXPECT_EQ(GetDlgItem(parent_, kFieldId), 0);
}

// The walk names a few items in turn, line after line: each answer is remembered beside the
// others (two of these ids share a cell of the remembered answers), and each stays right
// after a child goes and its id comes back on a new one, in either of two dialogs.
TEST_F(StaticTextTest, ItemsLookedUpInTurnFollowDestroyedAndReusedIds) {
    constexpr int16_t kCounterId = 116;
    constexpr int16_t kSharingId = kFieldId + 16;
    HWND field = Make("STATIC", "", SS_LEFT, kFieldId);
    HWND counter = Make("STATIC", "", SS_LEFT, kCounterId);
    HWND sharing = Make("STATIC", "", SS_LEFT, kSharingId);
    // This second dialog has a child with kFieldId but none with kCounterId, so an answer kept by
    // id alone would show up as a wrong hit in one of the two.
    HWND other = CreateWindow(kParentClass, "Other", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 320, 240, 0,
                              0, 0, nullptr);
    // For a WS_CHILD window the menu argument carries the control's id.
    HWND otherField = CreateWindow("STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 10, other,
                                   static_cast<HMENU>(kFieldId), 0, nullptr);
    ASSERT_NE(otherField, 0);
    // Captured by reference, so after a control is made anew the same checks compare with its new
    // handle.
    const auto expectItems = [&](const char* when) {
        SCOPED_TRACE(when);
        // Later rounds ask again after the other ids have been looked up, so an answer pushed out
        // or overwritten by one of them would show.
        for (int round = 0; round < 3; ++round) {
            EXPECT_EQ(GetDlgItem(parent_, kFieldId), field);
            EXPECT_EQ(GetDlgItem(other, kFieldId), otherField);
            EXPECT_EQ(GetDlgItem(parent_, kSharingId), sharing);
            EXPECT_EQ(GetDlgItem(parent_, kCounterId), counter);
            EXPECT_EQ(GetDlgItem(other, kCounterId), 0);
        }
    };
    expectItems("as made");
    DestroyWindow(sharing);
    // This lookup leaves a miss behind that the new child must replace. The later remaking of
    // field and otherField has no lookup in between, so there the old handle itself is what could
    // linger.
    EXPECT_EQ(GetDlgItem(parent_, kSharingId), 0) << "its child is gone";
    sharing = Make("STATIC", "", SS_LEFT, kSharingId);
    expectItems("a new child with the id of one gone");
    DestroyWindow(field);
    field = Make("STATIC", "", SS_LEFT, kFieldId);
    DestroyWindow(otherField);
    otherField = CreateWindow("STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 10, other,
                              static_cast<HMENU>(kFieldId), 0, nullptr);
    expectItems("both dialogs' fields made anew");
    SetDlgItemText(parent_, kFieldId, "12");
    EXPECT_EQ(plat::script::text(field), "12");
    // Destroying one dialog must clear its own answers and leave those of parent_ alone.
    DestroyWindow(other);
    EXPECT_EQ(GetDlgItem(other, kFieldId), 0);
    EXPECT_EQ(GetDlgItem(parent_, kFieldId), field);
}

TEST_F(StaticTextTest, EachNewTextIsPaintedOnce) {
    HWND field = Make("STATIC", "", SS_LEFT, kFieldId);
    constexpr int kMostTurns = 20; // a field painted for ever would take them all
    // Empties the message queue and counts the WM_PAINTs meant for the field. Each message is
    // dispatched, since a paint left unhandled would keep coming back until the turns ran out.
    auto paintsOfField = [field] {
        int paints = 0;
        MSG msg{};
        for (int turn = 0; turn < kMostTurns && PeekMessage(&msg, 0, 0, 0, PM_REMOVE); ++turn) {
            paints += msg.message == WM_PAINT && msg.hwnd == field ? 1 : 0;
            DispatchMessage(&msg);
        }
        return paints;
    };
    paintsOfField(); // the windows' first paints
    // The same path comes twice in a row and the last text is empty: setting an equal text still
    // paints once, and so does clearing it.
    for (const char* text : {"C:\\A", "C:\\A\\B.TXT", "C:\\A\\B.TXT", ""}) {
        SetDlgItemText(parent_, kFieldId, text);
        EXPECT_EQ(plat::script::text(field), text);
        EXPECT_EQ(paintsOfField(), 1) << '"' << text << '"';
    }
}

} // namespace
} // namespace controls_test
