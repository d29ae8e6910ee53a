// The search run: the search spec as typed, the drives in list order, refused starts, counters and
// the Current field, drives that have gone, and the drive list's fatal reports.
#include "tests/shell/harness.h"
#include "tests/support/param_names.h"

namespace shelltest {
namespace {

using SearchRunTest = ShellTest;
using Lines = std::vector<std::string>;

TEST_F(SearchRunTest, FindsWhatWasTypedInLowerCaseAndKeepsTheTextAsTyped) {
    makeDrive('C');
    makeFile('C', "README.TXT");
    makeFile('C', "NOTES.TXT");
    makeFile('C', "LETTER.DOC");
    makeFile('C', "DOCS/GUIDE.TXT");
    searchFor(user, "*.txt", "C");
    user.then([] {
        EXPECT_EQ(foundLines(), (Lines{"C:\\DOCS\\GUIDE.TXT", "C:\\NOTES.TXT", "C:\\README.TXT"}));
        EXPECT_EQ(textOf(IDC_SEARCHSPEC), "*.txt");
        EXPECT_STREQ(szSearchSpec, "*.TXT");
        EXPECT_EQ(textOf(IDC_FILESFOUND), "3");
        EXPECT_EQ(textOf(IDC_ARCHIVESFOUND), "0");
        EXPECT_EQ(textOf(IDC_CURRENT), "");
        EXPECT_FALSE(isBusy());
        EXPECT_EQ(plat::script::focus(), control(IDC_SEARCHSPEC));
        EXPECT_EQ(bBroken, 0);
        // The current drive is left at the last drive searched.
        EXPECT_EQ(plat::dos::CurrentDriveLetter(), 'C');
        EXPECT_TRUE(plat::script::messageBoxes().empty());
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

TEST_F(SearchRunTest, BlanksAreASpecThatFindsNothing) {
    makeDrive('C');
    makeFile('C', "README.TXT");
    searchFor(user, "   ", "C");
    user.then([] {
        EXPECT_TRUE(foundLines().empty());
        EXPECT_EQ(textOf(IDC_FILESFOUND), "0");
        EXPECT_TRUE(plat::script::messageBoxes().empty());
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
}

// Drives are searched in the Drive list's order, each announced in the Current field, and a
// new run shows zero counts before anything else.
TEST_F(SearchRunTest, SearchesTheDrivesInListOrderAndShowsEach) {
    makeDrive('C');
    makeDrive('A');
    makeFile('A', "AAA.DOC");
    makeFile('A', "FROM_A.TXT");
    makeFile('C', "FROM_C.TXT");
    writeIni("[ZO'd Aroz Adizor]\r\nProgress=FALSE\r\n");
    TextLog log;
    user.then([&] {
        log.watch(control(IDC_CURRENT));
        log.watch(control(IDC_FILESFOUND));
    });
    searchFor(user, "*.TXT", "CA");
    user.then([] { plat::script::key(VK_RETURN); });
    user.then([&] {
        EXPECT_EQ(foundLines(), (Lines{"A:\\FROM_A.TXT", "C:\\FROM_C.TXT"}));
        EXPECT_EQ(log.texts(control(IDC_CURRENT)),
                  (Lines{"Searching drive A:", "Searching drive C:", "",
                         "Searching drive A:", "Searching drive C:", ""}));
        EXPECT_EQ(log.texts(control(IDC_FILESFOUND)), (Lines{"0", "1", "2", "0", "1", "2"}));
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

// A drive taken out of the drive table after the Drive list was filled is not walked, and no
// other drive's files appear under its letter.
TEST_F(SearchRunTest, SkipsADriveThatHasGone) {
    makeDrive('A');
    makeDrive('B');
    makeDrive('C');
    makeFile('A', "ON_A.TXT");
    makeFile('B', "ON_B.TXT");
    makeFile('C', "ON_C.TXT");
    std::vector<plat::dos::Drive> withoutB;
    TextLog log;
    user.then([&] {
        for (const plat::dos::Drive& drive : drives_) {
            if (drive.letter != 'B') {
                withoutB.push_back(drive);
            }
        }
        plat::dos::SetDriveTable(withoutB);
        log.watch(control(IDC_CURRENT));
    });
    searchFor(user, "*.TXT", "ABC");
    user.then([&] {
        EXPECT_EQ(foundLines(), (Lines{"A:\\ON_A.TXT", "C:\\ON_C.TXT"}));
        EXPECT_EQ(log.texts(control(IDC_CURRENT)),
                  (Lines{"Searching drive A:", "Searching drive C:", ""}));
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

struct Refusal {
    const char* name;
    const char* spec;
    const char* drives; // letters to select
    bool letterless;    // one more selected Drive list entry without a letter
    const char* message;
    int16_t focusAfter; // 0: the focus stays where it was
};

class RefusedStartTest : public ShellTest, public ::testing::WithParamInterface<Refusal> {};

// A refused start shows one message and moves the focus; the previous run's lines and counts
// stay, and the Current field is emptied (that run was not cancelled).
TEST_P(RefusedStartTest, ShowsItsMessageAndKeepsThePreviousRun) {
    const Refusal& refusal = GetParam();
    makeDrive('C');
    makeFile('C', "README.TXT");
    searchFor(user, "*.TXT", "C");
    user.then([&] {
        EXPECT_EQ(foundLines().size(), 1u);
        SetDlgItemText(hwDialog, IDC_CURRENT, "before");
        pickDrives(refusal.drives);
    });
    user.then([&] {
        SetFocus(control(IDC_ARC));
        if (refusal.letterless) {
            HWND list = control(IDC_DRIVELIST);
            auto index = static_cast<WPARAM>(
                SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("[-")));
            SendMessage(list, LB_SETSEL, TRUE, static_cast<LPARAM>(index));
        }
        SetDlgItemText(hwDialog, IDC_SEARCHSPEC, refusal.spec);
    });
    user.then([] { PostMessage(hwMainForm, WM_COMMAND, IDM_START, 0); });
    user.then([&] {
        ASSERT_EQ(plat::script::messageBoxes().size(), 1u);
        const plat::script::MessageBoxRecord& box = plat::script::messageBoxes()[0];
        EXPECT_EQ(box.text, refusal.message);
        EXPECT_EQ(box.caption, "ZO'd Aroz Adizor");
        EXPECT_EQ(box.owner, hwDialog);
        EXPECT_EQ(box.flags, MB_ICONHAND | MB_OK);
        HWND expectedFocus =
            refusal.focusAfter == 0 ? control(IDC_ARC) : control(refusal.focusAfter);
        EXPECT_EQ(plat::script::focus(), expectedFocus);
        EXPECT_EQ(foundLines(), (Lines{"C:\\README.TXT"}));
        EXPECT_EQ(textOf(IDC_FILESFOUND), "1");
        // Start's own refusal does not reach the run, which empties the Current field.
        EXPECT_EQ(textOf(IDC_CURRENT), refusal.focusAfter == 0 ? "before" : "");
        EXPECT_FALSE(isBusy());
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedStartTest,
    ::testing::Values(Refusal{"NoDriveSelected", "*.TXT", "", false,
                              "Please select at least one drive to search on.", 0},
                      Refusal{"EmptySpec", "", "C", false,
                              "Please supply a filename to search for.", IDC_SEARCHSPEC},
                      Refusal{"NoDriveLetter", "*.TXT", "", true,
                              "Select at least one drive to search.", IDC_DRIVELIST}),
    testsupport::NameByNameField{});

// More than 26 selected entries: two fatal reports, the refusal, and the program closes once
// the messages already waiting have been handled.
TEST_F(SearchRunTest, TooManySelectedDrivesEndTheProgram) {
    makeDrive('C');
    user.then(spyOnMainWindow);
    user.then([] {
        HWND list = control(IDC_DRIVELIST);
        for (char letter = 'a'; letter <= 'z'; ++letter) {
            std::string entry = std::string("[-") + letter + "2-]";
            SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
        }
        SendMessage(list, LB_SETSEL, TRUE, -1);
        SetDlgItemText(hwDialog, IDC_SEARCHSPEC, "*.*");
    });
    user.then([] {
        PostMessage(hwMainForm, WM_COMMAND, IDM_START, 0);
        PostMessage(hwMainForm, WM_COMMAND, IDM_CANCEL, 0);
    });
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
    EXPECT_FALSE(plat::script::starved());
    EXPECT_EQ(commandIdsSeen(), (std::vector<WPARAM>{IDM_START, IDM_CANCEL}));
    const auto& boxes = plat::script::messageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "Internal Error: How could you have selected\nmore than 26 drives?");
    EXPECT_EQ(boxes[1].text, "Internal Error: Couldn't build search drive list");
    EXPECT_EQ(boxes[2].text, "Select at least one drive to search.");
    EXPECT_FALSE(IsWindow(hwDialog));
    EXPECT_EQ(liveInstances(), 0);
}

} // namespace
} // namespace shelltest
