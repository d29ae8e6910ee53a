// The directory walk: order, what is reported, progress, cancel, a full Found list, drives
// that are not there, and paths at the length limit.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace searchtest {
namespace {

using Lines = std::vector<std::string>;

class Walk : public SearchTest {};

TEST_F(Walk, ListsFilesDepthFirstInListingOrderAndNoDirectories) {
    EXPECT_TRUE(searchDrive("*.*").empty()); // an empty root
    put("A.TXT");
    put("B/C.TXT");
    put("B/D/E.TXT");
    put("F.TXT");
    put("MY.DIR/G.TXT"); // a directory whose name holds a '.'
    put("Z.TXT");
    put(".hidden");     // hidden: never reported
    put(".hdir/H.TXT"); // a hidden directory: not entered
    put("notes.txt");   // shown by DOS as NOTES.TXT
    EXPECT_EQ(searchDrive("*.*"),
              (Lines{"C:\\A.TXT", "C:\\B\\C.TXT", "C:\\B\\D\\E.TXT", "C:\\F.TXT",
                     "C:\\MY.DIR\\G.TXT", "C:\\NOTES.TXT", "C:\\Z.TXT"}));
    EXPECT_EQ(lFound, 7);
    EXPECT_EQ(fieldText(IDC_FILESFOUND), "7");
    EXPECT_EQ(fieldText(IDC_ARCHIVESFOUND), "0");
    EXPECT_TRUE(boxTexts().empty());
}

TEST_F(Walk, ComparesEveryFileWithTheTemplate) {
    put("README.TXT");
    put("README.DOC");
    put("DOCS/README/X.TXT"); // a directory that matches is walked, not reported
    put("READ.ME");
    EXPECT_EQ(searchDrive("readme.*"), (Lines{"C:\\README.DOC", "C:\\README.TXT"}));
    EXPECT_EQ(searchDrive("*.txt"), (Lines{"C:\\DOCS\\README\\X.TXT", "C:\\README.TXT"}));
}

TEST_F(Walk, HandsEachFileOnByTheExtensionOfItsOwnName) {
    putFixture("zip_members.zip", "MY.DIR/PACK.ZIP"); // in a folder whose name holds a '.'
    put("OLD.ZIP/README.TXT");                        // a folder named like an archive
    putFixture("zip_members.zip", "X.ZI");            // no archive extension: a plain file
    setArchiveSwitches(TRUE);
    EXPECT_EQ(searchDrive("README.TXT"),
              (Lines{"README.TXT found in C:\\MY.DIR\\PACK.ZIP",
                     "DOCS/README.TXT found in C:\\MY.DIR\\PACK.ZIP", "C:\\OLD.ZIP\\README.TXT"}));
    EXPECT_EQ(searchDrive("X.*"), (Lines{"C:\\X.ZI"}));
    EXPECT_EQ(lArchiveFound, 0);
    EXPECT_TRUE(boxTexts().empty());
}

TEST_F(Walk, PlainLinesScrollTheListAlongMemberLinesDoNot) {
    for (const char* name : {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}) {
        put(std::string(name) + ".TXT");
    }
    const HWND hList = GetDlgItem(hwDialog, IDC_FOUNDLIST);
    searchDrive("*.TXT");
    EXPECT_EQ(plat::script::listTopIndex(hList), 0); // 9 - 10 rows names no line
    put("K.TXT");
    put("L.TXT");
    putFixture("zip_members.zip", "Z.ZIP");
    setArchiveSwitches(TRUE);
    EXPECT_EQ(searchDrive("*.TXT").size(), 16U);           // 12 files and 4 members
    EXPECT_EQ(plat::script::listTopIndex(hList), 11 - 10); // from L.TXT, the last plain line
}

TEST_F(Walk, ShowsProgressForEachFileThatDoesNotMatch) {
    put("A.TXT");
    put("B.DOC");
    put("C.TXT");
    std::filesystem::create_directories(host("ZZ")); // a folder, and its "." and "..", last
    searchDrive("*.TXT");
    EXPECT_EQ(fieldText(IDC_CURRENT), "");
    bShowProgress = 1;
    searchDrive("*.TXT");
    EXPECT_EQ(fieldText(IDC_CURRENT), "C:\\B.DOC");
}

TEST_F(Walk, CancelStopsEveryLevelAndKeepsWhatWasFound) {
    put("SUB/B.TXT");
    put("SUB/C.TXT");
    put("Z.TXT");
    // Each yield with an empty queue runs one step: the yields after SUB's "." and ".." pass,
    // the one after SUB\B.TXT runs the Cancel command.
    plat::script::then([] {});
    plat::script::then([] {});
    plat::script::then([] { PostMessage(hwMainForm, WM_COMMAND, IDM_CANCEL, 0); });
    EXPECT_EQ(searchDrive("*.TXT"), (Lines{"C:\\SUB\\B.TXT"}));
    EXPECT_EQ(bBroken, 1);
    // A walk asked for while the flag is set walks nothing.
    EXPECT_TRUE(searchDrive("*.TXT").empty());
}

class FullList : public SearchTest {
  protected:
    void fill() {
        const HWND hList = GetDlgItem(hwDialog, IDC_FOUNDLIST);
        for (int32_t n = 0; n < kListBoxMaxLines; ++n) {
            SendMessage(hList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("line"));
        }
        ASSERT_EQ(SendMessage(hList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("over")),
                  LB_ERRSPACE);
    }
};

TEST_F(FullList, APlainMatchStopsTheRunWithOneMessage) {
    put("A.TXT");
    put("B.TXT");
    fill();
    vWaitCursor(1);
    useSpec("*.TXT");
    // By the time the box is up the run is cancelled and no longer busy.
    BOOL bBrokenAtBox = 0;
    BOOL bBusyAtBox = 1;
    plat::script::setMessageBoxObserver([&](const plat::script::MessageBoxRecord&) {
        bBrokenAtBox = bBroken;
        bBusyAtBox = bWaitCursorActive;
    });
    SendMessage(hwMainForm, WM_SEARCHDIR, 0, reinterpret_cast<LPARAM>(kRootPattern));
    plat::script::setMessageBoxObserver({});
    EXPECT_EQ(bBrokenAtBox, 1);
    EXPECT_EQ(bBusyAtBox, 0);
    ASSERT_EQ(plat::script::messageBoxes().size(), 1U);
    const plat::script::MessageBoxRecord& box = plat::script::messageBoxes()[0];
    EXPECT_EQ(box.text, "Too many found files!");
    EXPECT_EQ(box.caption, szAppName);
    EXPECT_EQ(box.owner, hwDialog);
    EXPECT_EQ(box.flags, MB_OK | MB_ICONHAND);
    EXPECT_EQ(bBroken, 1);
    EXPECT_EQ(bWaitCursorActive, 0);
    EXPECT_EQ(lFound, 1);                      // counts the refused file; B.TXT is not looked at
    EXPECT_EQ(fieldText(IDC_FILESFOUND), "0"); // as last shown
}

TEST_F(FullList, MemberLinesAreLostSilentlyUntilThePlainMatchAfterThem) {
    putFixture("zip_members.zip", "A.ZIP");
    put("B.TXT");
    put("C.TXT");
    fill();
    setArchiveSwitches(TRUE);
    useSpec("*.TXT");
    SendMessage(hwMainForm, WM_SEARCHDIR, 0, reinterpret_cast<LPARAM>(kRootPattern));
    EXPECT_EQ(lArchiveFound, 4);
    EXPECT_EQ(fieldText(IDC_ARCHIVESFOUND), "4");
    EXPECT_EQ(boxTexts(), (Lines{"Too many found files!"}));
    EXPECT_EQ(lFound, 1);
}

TEST_F(FullList, AnArchiveWhoseOwnLineIsRefusedStillListsItsMembers) {
    putFixture("zip_members.zip", "A.ZIP");
    put("B.TXT");
    fill();
    setArchiveSwitches(TRUE);
    useSpec("*.*");
    SendMessage(hwMainForm, WM_SEARCHDIR, 0, reinterpret_cast<LPARAM>(kRootPattern));
    EXPECT_EQ(boxTexts(), (Lines{"Too many found files!"}));
    EXPECT_EQ(lFound, 1);        // B.TXT is not looked at
    EXPECT_EQ(lArchiveFound, 5); // its folder entry is no member
    EXPECT_EQ(fieldText(IDC_ARCHIVESFOUND), "5");
}

TEST_F(Walk, FindsNothingOnADriveThatDidNotBecomeCurrent) {
    put("A.TXT");
    TempDir gone;
    plat::dos::SetDriveTable({{'C', root_}, {'E', gone.Path()}});
    std::filesystem::remove_all(gone.Path());
    for (const char letter : {'D', 'E'}) { // D: is in no table, E:'s folder has gone
        SCOPED_TRACE(letter);
        unsigned drives = 0;
        _dos_setdrive(3, &drives);
        _dos_setdrive(static_cast<unsigned>(letter - 'A' + 1), &drives);
        szNewDriveLetter[0] = letter;
        EXPECT_TRUE(searchDrive("*.*").empty());
    }
}

TEST_F(Walk, PathsAtTheLengthLimitOverrunNoBuffer) {
    // Folders of eight characters, each adding nine to the path, down to where DOS paths no
    // longer fit, with a file and an archive at every level.
    constexpr size_t kLevel = 9;
    constexpr size_t kDeepest = 29;
    std::string folder;
    for (size_t depth = 1; depth <= kDeepest; ++depth) {
        folder += "DDDDDDDD/";
        put(folder + "F.TXT");
        putFixture("zip_members.zip", folder + "Z.ZIP");
    }
    // At 257 characters, a folder whose pattern cannot fit a path buffer.
    put(folder.substr(0, kLevel * (kDeepest - 1)) + "EEEE/F.TXT");
    setArchiveSwitches(TRUE);
    const Lines lines = searchDrive("*.TXT");
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), 255U);
    }
    // Every plain line that fits is there whole; member lines keep their archive path.
    std::string path;
    for (int depth = 1; depth <= 27; ++depth) {
        path += "\\DDDDDDDD";
        const std::string line = "C:" + path + "\\F.TXT";
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
    }
    size_t memberLines = 0;
    for (const std::string& line : lines) {
        const size_t at = line.find(" found in ");
        if (at != std::string::npos) {
            ++memberLines;
            const std::string archive = line.substr(at + 10);
            EXPECT_EQ(archive.substr(archive.size() - 6), "\\Z.ZIP") << line;
        }
    }
    // The deepest archives leave no room for a member line: they add none and count none.
    EXPECT_EQ(static_cast<size_t>(lArchiveFound), memberLines);
    EXPECT_EQ(static_cast<size_t>(lFound), lines.size() - memberLines);
    EXPECT_LT(memberLines, 27U * 4U);
}

} // namespace
} // namespace searchtest
