// Cancelling a running search and closing the program, idle and in the middle of a walk.
#include <cstdlib>

#include "platform/dos/dos.h"
#include "tests/shell/harness.h"
#include "tests/support/param_names.h"

namespace shelltest {
namespace {

constexpr int kFilesPerDrive = 12;

class WalkTest : public ShellTest {
  protected:
    // Drives A, B and C, each with files in its root and in a folder; steps run inside the
    // walk's yield loop too.
    void SetUp() override {
        ShellTest::SetUp();
        for (char letter : {'A', 'B', 'C'}) {
            makeDrive(letter);
            for (int i = 0; i < kFilesPerDrive; ++i) {
                std::string name = "F" + std::to_string(10 + i) + ".TXT";
                makeFile(letter, i % 2 == 0 ? name : "SUB/" + name);
            }
        }
        writeIni("[ZO'd Aroz Adizor]\r\nProgress=FALSE\r\nDriveList=ABC\r\n");
        plat::script::setStepsOnlyWhenWaiting(false);
    }

    static bool onDriveB() {
        return isBusy() && szNewDriveLetter[0] == 'B' && lFound > kFilesPerDrive;
    }

    static size_t linesOf(char letter) {
        size_t count = 0;
        for (const std::string& line : foundLines()) {
            count += line[0] == letter ? 1 : 0;
        }
        return count;
    }
};

struct CancelWay {
    const char* name;
    void (*cancel)();
};

class CancelTest : public WalkTest, public ::testing::WithParamInterface<CancelWay> {};

// Cancel on drive B: A's lines and B's so far stay, C is not searched, the Current field keeps
// its last text, and a refused start that follows leaves it too.
TEST_P(CancelTest, StopsTheRunWhereItIs) {
    searchFor(user, "*.TXT", "ABC");
    user.when(onDriveB, GetParam().cancel);
    user.when([] { return !isBusy(); },
              [] {
                  EXPECT_EQ(bBroken, 1);
                  EXPECT_EQ(linesOf('A'), static_cast<size_t>(kFilesPerDrive));
                  EXPECT_GT(linesOf('B'), 0u);
                  EXPECT_LT(linesOf('B'), static_cast<size_t>(kFilesPerDrive));
                  EXPECT_EQ(linesOf('C'), 0u);
                  EXPECT_EQ(textOf(IDC_CURRENT), "Searching drive B:");
                  EXPECT_EQ(plat::script::capture(), 0);
                  SetDlgItemText(hwDialog, IDC_SEARCHSPEC, "");
                  PostMessage(hwMainForm, WM_COMMAND, IDM_START, 0);
              });
    user.then([] {
        ASSERT_EQ(plat::script::messageBoxes().size(), 1u);
        EXPECT_EQ(plat::script::messageBoxes()[0].text, "Please supply a filename to search for.");
        EXPECT_EQ(textOf(IDC_CURRENT), "Searching drive B:");
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
    EXPECT_FALSE(plat::script::starved());
}

INSTANTIATE_TEST_SUITE_P(Ways, CancelTest,
                         ::testing::Values(CancelWay{"EscInTheSearchField",
                                                     [] { plat::script::key(VK_ESCAPE); }},
                                           CancelWay{"MenuCancel",
                                                     [] {
                                                         EXPECT_TRUE(plat::script::chooseMenu(
                                                             hwMainForm, "Search", "Cancel"));
                                                     }},
                                           CancelWay{"AltSThenC",
                                                     [] {
                                                         plat::script::key('S', plat::script::kAlt);
                                                         plat::script::key('C');
                                                     }},
                                           CancelWay{"F10ThenDownDownEnter",
                                                     [] {
                                                         plat::script::key(VK_F10);
                                                         plat::script::key(VK_DOWN);
                                                         plat::script::key(VK_DOWN);
                                                         plat::script::key(VK_RETURN);
                                                     }},
                                           CancelWay{"ClicksOnTheBarAndTheItem",
                                                     [] {
                                                         plat::script::clickAt(hwMainForm, 30, -10);
                                                         plat::script::clickAt(hwMainForm, 30, 28);
                                                     }}),
                         testsupport::NameByNameField{});

// Closing from the system menu in the middle of a walk: the walk stops at once, both windows
// go, and the program ends with status 0.
TEST_F(WalkTest, ClosesFromTheSystemMenuDuringASearch) {
    LONG foundAtClose = -1;
    HWND form = 0;
    HWND mainWindow = 0;
    searchFor(user, "*.TXT", "ABC");
    user.when(onDriveB, [&] {
        foundAtClose = lFound;
        form = hwDialog;
        mainWindow = hwMainForm;
        plat::script::chooseSystemMenu(hwMainForm, SC_CLOSE);
    });
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
    EXPECT_FALSE(plat::script::starved());
    EXPECT_EQ(lFound, foundAtClose);
    EXPECT_EQ(bBroken, 1);
    EXPECT_EQ(bWaitCursorActive, 0);
    EXPECT_FALSE(IsWindow(form));
    EXPECT_FALSE(IsWindow(mainWindow));
    EXPECT_EQ(liveInstances(), 0);
    EXPECT_TRUE(plat::script::messageBoxes().empty());
}

// With the read-ahead workers forced on, Esc in the middle of a walk stops them: none is left
// once the program waits for input again, and the program ends with none.
TEST_F(WalkTest, EscDuringASearchLeavesNoReadAheadWorker) {
    setenv("TQWFIND_READAHEAD", "on", 1);
    int workersAtCancel = 0;
    searchFor(user, "*.TXT", "ABC");
    user.when(onDriveB, [&] {
        workersAtCancel = plat::dos::CurrentReadAheadCounts().workersAlive;
        plat::script::key(VK_ESCAPE);
    });
    user.when([] { return !isBusy(); }, [] { EXPECT_EQ(bBroken, 1); });
    user.then([] { EXPECT_EQ(plat::dos::CurrentReadAheadCounts().workersAlive, 0); });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    unsetenv("TQWFIND_READAHEAD");
    EXPECT_TRUE(user.finished());
    EXPECT_GT(workersAtCancel, 0) << "the workers were there to stop";
    EXPECT_EQ(plat::dos::CurrentReadAheadCounts().workersAlive, 0);
    EXPECT_LT(linesOf('B'), static_cast<size_t>(kFilesPerDrive));
    EXPECT_EQ(linesOf('C'), 0u);
}

// Closing from the system menu in the middle of a walk with the workers forced on: the program
// ends with no worker left.
TEST_F(WalkTest, ClosingDuringASearchLeavesNoReadAheadWorker) {
    setenv("TQWFIND_READAHEAD", "on", 1);
    int workersAtClose = 0;
    searchFor(user, "*.TXT", "ABC");
    user.when(onDriveB, [&] {
        workersAtClose = plat::dos::CurrentReadAheadCounts().workersAlive;
        plat::script::chooseSystemMenu(hwMainForm, SC_CLOSE);
    });
    EXPECT_EQ(run(), 0);
    unsetenv("TQWFIND_READAHEAD");
    EXPECT_TRUE(user.finished());
    EXPECT_GT(workersAtClose, 0) << "the workers were there to stop";
    EXPECT_EQ(plat::dos::CurrentReadAheadCounts().workersAlive, 0);
}

struct CloseWay {
    const char* name;
    void (*close)();
};

class IdleCloseTest : public ShellTest, public ::testing::WithParamInterface<CloseWay> {};

TEST_P(IdleCloseTest, EndsTheProgramCleanly) {
    makeDrive('C');
    HWND mainWindow = 0;
    user.then([&] {
        mainWindow = hwMainForm;
        GetParam().close();
    });
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
    EXPECT_FALSE(plat::script::starved());
    EXPECT_EQ(bBroken, 1);
    EXPECT_FALSE(IsWindow(mainWindow));
    EXPECT_EQ(liveInstances(), 0);
    EXPECT_TRUE(plat::script::messageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, IdleCloseTest,
    ::testing::Values(CloseWay{"MenuExit", exitProgram},
                      CloseWay{"AltF4", [] { plat::script::key(VK_F4, plat::script::kAlt); }},
                      CloseWay{"SystemMenuClose",
                               [] { plat::script::chooseSystemMenu(hwMainForm, SC_CLOSE); }}),
    testsupport::NameByNameField{});

} // namespace
} // namespace shelltest
