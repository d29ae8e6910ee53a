// Copy: the selected Found list lines on the clipboard, in list order, each ended by CR LF.
#include "tests/shell/harness.h"
#include "tests/support/param_names.h"

namespace shelltest {
namespace {

using CopyTest = ShellTest;

DWORD ClipboardBlockSize() {
    DWORD size = 0;
    if (OpenClipboard(hwMainForm)) {
        size = GlobalSize(GetClipboardData(CF_TEXT));
        CloseClipboard();
    }
    return size;
}

// A format of another program's own, which a copy must not leave beside its text.
constexpr UINT kOtherFormat = 0x0200;

bool ClipboardHolds(UINT format) {
    bool holds = false;
    if (OpenClipboard(hwMainForm)) {
        holds = GetClipboardData(format) != 0;
        CloseClipboard();
    }
    return holds;
}

void AddFoundLine(const std::string& line) {
    SendDlgItemMessage(hwDialog, IDC_FOUNDLIST, LB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(line.c_str()));
}

// Lines go top to bottom whatever order they were picked in; unpicked lines are skipped; the
// block holds three bytes per line beyond the line itself; whatever the clipboard held before,
// in any format, is gone.
TEST_F(CopyTest, CopiesTheSelectedLinesInListOrder) {
    makeDrive('C');
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"}) {
        makeFile('C', name);
    }
    searchFor(user, "*.TXT", "C");
    user.then([] {
        putOnClipboard("before", {kOtherFormat, CF_TEXT});
        ASSERT_TRUE(ClipboardHolds(kOtherFormat));
    });
    for (int16_t index : {3, 0, 1}) {
        user.then([index] { plat::script::clickListItem(control(IDC_FOUNDLIST), index); });
    }
    user.then([] { plat::script::key(VK_INSERT, plat::script::kCtrl); });
    user.then([] {
        EXPECT_EQ(plat::script::clipboardText(), "C:\\A.TXT\r\nC:\\B.TXT\r\nC:\\D.TXT\r\n");
        EXPECT_EQ(ClipboardBlockSize(), 3u * (8 + 3));
        EXPECT_FALSE(ClipboardHolds(kOtherFormat));
        EXPECT_FALSE(isBusy());
        EXPECT_TRUE(plat::script::messageBoxes().empty());
        plat::script::clickListItem(control(IDC_FOUNDLIST), 0);
    });
    user.then([] { EXPECT_TRUE(plat::script::chooseMenu(hwMainForm, "Edit", "Copy")); });
    user.then([] { EXPECT_EQ(plat::script::clipboardText(), "C:\\B.TXT\r\nC:\\D.TXT\r\n"); });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

TEST_F(CopyTest, CopiesAMemberLineWhole) {
    makeDrive('C');
    user.then([] {
        AddFoundLine("C:\\ONE.TXT");
        AddFoundLine("README.TXT found in D:\\ARC\\DOCS.ZIP");
        plat::script::clickListItem(control(IDC_FOUNDLIST), 1);
    });
    user.then([] { plat::script::key(VK_INSERT, plat::script::kCtrl); });
    user.then([] {
        EXPECT_EQ(plat::script::clipboardText(), "README.TXT found in D:\\ARC\\DOCS.ZIP\r\n");
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

// A member name's control characters go to the clipboard as the list shows them: a name that
// holds CR LF stays one clipboard line, and no ESC reaches another program raw. The list
// keeps the name as stored; the block holds three bytes per line beyond its visible form.
TEST_F(CopyTest, CopiesControlCharactersAsTheirStandIns) {
    makeDrive('C');
    const std::string stored = "A.TXT\r\necho INJECTED; touch PWNED #.TXT found in C:\\X.ZIP";
    const std::string shown = "A.TXT\\r\\necho INJECTED; touch PWNED #.TXT found in C:\\X.ZIP";
    const std::string escape = "RED\x1B[31m.TXT found in C:\\X.ZIP";
    user.then([&] {
        AddFoundLine(stored);
        AddFoundLine(escape);
        SendDlgItemMessage(hwDialog, IDC_FOUNDLIST, LB_SETSEL, TRUE, -1);
    });
    user.then([] { plat::script::key(VK_INSERT, plat::script::kCtrl); });
    user.then([&] {
        const std::string escapeShown = "RED\\e[31m.TXT found in C:\\X.ZIP";
        EXPECT_EQ(plat::script::clipboardText(), shown + "\r\n" + escapeShown + "\r\n");
        EXPECT_EQ(plat::script::hostClipboardText(), plat::script::clipboardText());
        EXPECT_EQ(ClipboardBlockSize(), shown.size() + escapeShown.size() + 2U * 3U);
        EXPECT_EQ(plat::script::listItems(control(IDC_FOUNDLIST)),
                  (std::vector<std::string>{stored, escape}));
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

// Lines the list can hold but the copy's line buffer cannot are left out; with nothing to
// copy, Copy does nothing.
TEST_F(CopyTest, LeavesOutWhatItCannotHoldAndCopiesNothingForNoSelection) {
    makeDrive('C');
    user.then([] {
        putOnClipboard("before");
        AddFoundLine(std::string(300, 'L'));
        AddFoundLine("C:\\SHORT.TXT");
        SendMessage(hwMainForm, WM_COMMAND, IDM_COPY, 0);
        EXPECT_EQ(plat::script::clipboardText(), "before");
        SendDlgItemMessage(hwDialog, IDC_FOUNDLIST, LB_SETSEL, TRUE, -1);
        SendMessage(hwMainForm, WM_COMMAND, IDM_COPY, 0);
        EXPECT_EQ(plat::script::clipboardText(), "C:\\SHORT.TXT\r\n");
        EXPECT_TRUE(plat::script::messageBoxes().empty());
        EXPECT_FALSE(isBusy());
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

struct Failure {
    const char* name;
    void (*cause)();
    const char* message;
};

class CopyFailureTest : public ShellTest, public ::testing::WithParamInterface<Failure> {};

// A failed copy ends the busy state, frees its block, says why, and leaves the clipboard.
TEST_P(CopyFailureTest, KeepsTheClipboardAndSaysWhy) {
    makeDrive('C');
    int blocksBefore = -1;
    user.then([&] {
        putOnClipboard("before");
        AddFoundLine("C:\\ONE.TXT");
        plat::script::clickListItem(control(IDC_FOUNDLIST), 0);
    });
    user.then([&] {
        blocksBefore = plat::LiveGlobalBlocks();
        GetParam().cause();
        plat::script::key(VK_INSERT, plat::script::kCtrl);
    });
    user.then([&] {
        plat::script::holdClipboardOpen(false);
        plat::SetGlobalMemoryLimit(0);
        ASSERT_EQ(plat::script::messageBoxes().size(), 1u);
        const plat::script::MessageBoxRecord& box = plat::script::messageBoxes()[0];
        EXPECT_EQ(box.text, GetParam().message);
        EXPECT_EQ(box.caption, "ZO'd Aroz Adizor");
        EXPECT_EQ(box.owner, hwDialog);
        EXPECT_EQ(box.flags, MB_ICONHAND | MB_OK);
        EXPECT_EQ(plat::script::clipboardText(), "before");
        EXPECT_EQ(plat::LiveGlobalBlocks(), blocksBefore);
        EXPECT_FALSE(isBusy());
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, CopyFailureTest,
    ::testing::Values(Failure{"ClipboardHeldOpen", [] { plat::script::holdClipboardOpen(true); },
                              "Clipboard is unavailable!"},
                      Failure{"NoMemory", [] { plat::SetGlobalMemoryLimit(1); },
                              "Can't allocate cliboard memory!"}),
    testsupport::NameByNameField{});

} // namespace
} // namespace shelltest
