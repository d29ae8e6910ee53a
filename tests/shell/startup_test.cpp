// Start-up and the main window: one copy, the window and its form, the system commands, the
// private walk message.
#include "tests/shell/harness.h"
#include "tests/support/param_names.h"

namespace shelltest {
namespace {

using StartupTest = ShellTest;

// Starts the whole program under a scripted user and checks the window and form it puts up, how it
// answers system commands and menu messages, and what is left once it has ended. Steps are queued
// first and played while the program's message loop runs, so a start that is refused plays none of
// them. The constants give the expected layout in pixels, written out here so that the program's
// own arithmetic is not used to check itself.
constexpr int16_t kCaptionHeight = 20; // the platform's SM_CYCAPTION and SM_CYMENU
constexpr int16_t kMenuHeight = 20;
constexpr int16_t kFormWidth = 576;  // 288 dialog units of 8/4 pixels
constexpr int16_t kFormHeight = 370; // 185 dialog units of 16/8 pixels

// A RECT's right edge lies just outside the rectangle, so the difference is the full width with
// nothing to add.
int16_t Width(const RECT& r) {
    return static_cast<int16_t>(r.right - r.left);
}
int16_t Height(const RECT& r) {
    return static_cast<int16_t>(r.bottom - r.top);
}

TEST_F(StartupTest, OpensOneWindowThatJustHoldsTheFormAndClosesCleanly) {
    makeDrive('C');
    makeDrive('A');
    // The handles are copied during the session so that IsWindow can be asked about them after
    // run() has returned.
    HWND mainWindow = 0;
    HWND form = 0;
    user.then([&] {
        mainWindow = hwMainForm;
        form = hwDialog;
        EXPECT_EQ(plat::script::text(hwMainForm), "ZO'd Aroz Adizor");
        auto style = static_cast<DWORD>(GetWindowLong(hwMainForm, GWL_STYLE));
        // WS_CAPTION is made of two style bits, so the masked value is compared with the full set;
        // a test for nonzero would pass with only some of them.
        EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX),
                  WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
        EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0u);
        RECT window = {};
        GetWindowRect(hwMainForm, &window);
        EXPECT_EQ(Width(window), kFormWidth);
        // 20 + 20 + 370 = 410 pixels: the form fills the client area exactly, with no allowance
        // for a frame.
        EXPECT_EQ(Height(window), kCaptionHeight + kMenuHeight + kFormHeight);
        RECT formRect = {};
        GetWindowRect(hwDialog, &formRect);
        EXPECT_EQ(Width(formRect), kFormWidth);
        EXPECT_EQ(Height(formRect), kFormHeight);
        EXPECT_EQ(GetParent(hwDialog), hwMainForm);
        EXPECT_TRUE(plat::script::isVisible(hwMainForm));
        EXPECT_TRUE(plat::script::isVisible(hwDialog));
        EXPECT_EQ(plat::script::focus(), control(IDC_SEARCHSPEC));
        // The drives were made as C, then A; the list shows them by letter.
        EXPECT_EQ(plat::script::listItems(control(IDC_DRIVELIST)),
                  (std::vector<std::string>{"[-a-]", "[-c-]"}));
        // 65 dialog units are 130 pixels: eight whole rows of 16.
        EXPECT_EQ(nFoundBoxRows, 8);
        EXPECT_NE(lpfnSubClassProc, nullptr);
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
    EXPECT_FALSE(plat::script::starved());
    EXPECT_FALSE(IsWindow(mainWindow));
    EXPECT_FALSE(IsWindow(form));
    EXPECT_EQ(liveInstances(), 0);
    EXPECT_TRUE(plat::script::messageBoxes().empty());
}

TEST_F(StartupTest, TakesNothingFromTheCommandLine) {
    makeDrive('C');
    user.then([] {
        EXPECT_NE(hwMainForm, 0);
        EXPECT_EQ(textOf(IDC_SEARCHSPEC), "");
    });
    user.then(exitProgram);
    // This test calls WinMain itself to hand it a command line, so it has to start the user too.
    user.start();
    // WinMain takes a writable string, hence an array and not a pointer to a literal.
    char commandLine[] = "*.TXT /drive:D --help";
    EXPECT_EQ(WinMain(kInstance, 0, commandLine, SW_SHOWNORMAL), 0);
    EXPECT_TRUE(user.finished());
}

TEST_F(StartupTest, RefusesASecondCopyWithItsMessage) {
    makeDrive('C');
    bool stepRan = false;
    // No exit step is needed: the second copy returns before it plays any step, and stepRan proves
    // that.
    user.then([&] { stepRan = true; });
    EXPECT_EQ(run(kEarlierInstance), 0);
    EXPECT_FALSE(stepRan);
    EXPECT_EQ(hwMainForm, 0);
    EXPECT_EQ(hwDialog, 0);
    ASSERT_EQ(plat::script::messageBoxes().size(), 1u);
    const plat::script::MessageBoxRecord& box = plat::script::messageBoxes()[0];
    // The message has no owner because the main window was never created.
    EXPECT_EQ(box.owner, 0);
    EXPECT_EQ(box.text, "Only one instance of this application may be loaded.");
    EXPECT_EQ(box.caption, "ZO'd Aroz Adizor");
    EXPECT_EQ(box.flags, MB_ICONHAND | MB_OK);
    EXPECT_EQ(liveInstances(), 0);
}

struct SystemCommandCase {
    const char* name;
    WORD command;
    // The state expected right after the command, before the restore.
    bool minimized;
};

class SystemCommandTest : public ShellTest,
                          public ::testing::WithParamInterface<SystemCommandCase> {};

// The window is neither sized nor maximized; it can be minimized and restored.
TEST_P(SystemCommandTest, SizesOnlyAsAllowed) {
    makeDrive('C');
    RECT before = {};
    RECT after = {};
    user.then([&] {
        GetWindowRect(hwMainForm, &before);
        plat::script::chooseSystemMenu(hwMainForm, GetParam().command);
    });
    user.then([&] {
        GetWindowRect(hwMainForm, &after);
        EXPECT_EQ(plat::script::isMinimized(hwMainForm), GetParam().minimized);
        EXPECT_TRUE(IsWindow(hwMainForm));
        // A minimized window's rectangle is not its normal one, so sizes are compared only for the
        // commands that must change nothing.
        if (!GetParam().minimized) {
            EXPECT_EQ(Width(after), Width(before));
            EXPECT_EQ(Height(after), Height(before));
        }
        // Sent in the other cases too, where the window is not minimized and must simply stay that
        // way.
        plat::script::chooseSystemMenu(hwMainForm, SC_RESTORE);
    });
    user.then([] { EXPECT_FALSE(plat::script::isMinimized(hwMainForm)); });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

// Windows uses the low four bits of a system command itself, so a handler has to mask them off
// before comparing; SC_SIZE | 0x8 must be refused just like SC_SIZE.
INSTANTIATE_TEST_SUITE_P(Commands, SystemCommandTest,
                         ::testing::Values(SystemCommandCase{"Size", SC_SIZE, false},
                                           SystemCommandCase{"Maximize", SC_MAXIMIZE, false},
                                           SystemCommandCase{"SizeWithLowBits", SC_SIZE | 0x8,
                                                             false},
                                           SystemCommandCase{"Minimize", SC_MINIMIZE, true}),
                         testsupport::NameByNameField{});

TEST_F(StartupTest, AnotherMenuOpeningChangesNoItemOfTheBar) {
    makeDrive('C');
    user.then([] {
        // The Found list is empty, so the bar's own rules would gray Copy.
        ASSERT_EQ(menuState(IDM_COPY), 0u);
        // WM_INITMENU names the menu being opened in wParam. Here it is the system menu, so the
        // bar's items must keep their state.
        SendMessage(hwMainForm, WM_INITMENU, GetSystemMenu(hwMainForm, FALSE), 0);
        EXPECT_EQ(menuState(IDM_COPY), 0u);
        // Opening the bar itself does gray Copy, which shows that the check above could have
        // failed.
        openMenuBar();
        EXPECT_NE(menuState(IDM_COPY), 0u);
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
}

// The walk message walks the current drive's pattern unless the cancel flag is up.
TEST_F(StartupTest, WalkMessageWalksNothingOnceCancelled) {
    makeDrive('C');
    makeFile('C', "ONE.TXT");
    makeFile('C', "SUB/TWO.TXT");
    searchFor(user, "*.TXT", "C");
    user.then([] {
        // A failed ASSERT leaves only this step; the exit step still runs and ends the program.
        ASSERT_EQ(foundLines(), (std::vector<std::string>{"C:\\ONE.TXT", "C:\\SUB\\TWO.TXT"}));
        static const char kPattern[] = "\\*.*";
        // With the flag up the message returns 0 and adds neither lines nor counts.
        bBroken = 1;
        EXPECT_EQ(SendMessage(hwMainForm, WM_SEARCHDIR, 0, reinterpret_cast<LPARAM>(kPattern)), 0);
        EXPECT_EQ(foundLines().size(), 2u);
        EXPECT_EQ(lFound, 2);
        bBroken = 0;
        // The message neither clears the list nor resets the counter, so the same two files are
        // added again: 2 + 2 = 4.
        SendMessage(hwMainForm, WM_SEARCHDIR, 0, reinterpret_cast<LPARAM>(kPattern));
        EXPECT_EQ(foundLines().size(), 4u);
        EXPECT_EQ(lFound, 4);
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

} // namespace
} // namespace shelltest
