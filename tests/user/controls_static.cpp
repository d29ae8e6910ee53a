// Statics: their text, and that the mouse passes through them to the window beneath while
// the focus never lands on them.
#include <string>

#include "tests/user/controls_harness.h"

namespace controls_test {
namespace {

constexpr int16_t kFieldId = 115;

class StaticTest : public ControlTest, public ::testing::WithParamInterface<DWORD> {};

TEST_P(StaticTest, MousePassesThroughAndFocusNeverLands) {
    HWND label = Make("STATIC", "Search &For:", GetParam(), -1, 10, 10, 100, 16);
    EXPECT_EQ(SendMessage(label, WM_NCHITTEST, 0, MAKELPARAM(20, 15)), HTTRANSPARENT);
    RunScript(
        {[label] { plat::script::click(label); }, [label] { plat::script::doubleClick(label); }});
    EXPECT_EQ(ParentClicks(), 2) << "the presses went to the window beneath";
    EXPECT_EQ(ParentDoubleClicks(), 1);
    EXPECT_NE(GetFocus(), label);
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(SendMessage(label, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

INSTANTIATE_TEST_SUITE_P(Styles, StaticTest,
                         ::testing::Values(SS_LEFT, SS_CENTER, SS_RIGHT, SS_ICON,
                                           SS_LEFT | SS_NOPREFIX));

class StaticTextTest : public ControlTest {};

TEST_F(StaticTextTest, KeepsItsTextForTheDialogManager) {
    HWND label = Make("STATIC", "Fou&nd", SS_LEFT, -1);
    EXPECT_EQ(plat::script::text(label), "Fou&nd");
    EXPECT_EQ(plat::user::MnemonicOf(plat::script::text(label).c_str()), 'N');
}

TEST_F(StaticTextTest, FieldTextChangesAndIsCopiedAsFits) {
    HWND field = Make("STATIC", "", SS_LEFT, kFieldId);
    EXPECT_EQ(GetWindowTextLength(field), 0);
    SetDlgItemText(parent_, kFieldId, "Searching drive C:");
    char buffer[10] = "";
    EXPECT_EQ(GetDlgItemText(parent_, kFieldId, buffer, sizeof buffer), 9);
    EXPECT_STREQ(buffer, "Searching");
    EXPECT_EQ(SendMessage(field, WM_GETTEXTLENGTH, 0, 0), 18);
    SetWindowText(field, "");
    EXPECT_EQ(plat::script::text(field), "");
    EXPECT_TRUE(Heard().empty()) << "a static tells its parent nothing";
}

} // namespace
} // namespace controls_test
