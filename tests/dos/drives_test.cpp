// The drive table from [Drives] of WIN.INI, and select disk.
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "host_tree.h"

namespace {

using dostest::HostTree;

// WINDIR and HOME point into a fresh tree for the test's life.
class DriveTable : public ::testing::Test {
  protected:
    // The windows folder has to exist before a test writes WIN.INI into it, and HOME matters
    // because C falls back to it when there is no [Drives] section.
    void SetUp() override {
        tree.Folder("windows");
        tree.Folder("home");
        SaveAndSet("WINDIR", tree.Path("windows"));
        SaveAndSet("HOME", tree.Path("home"));
    }
    // A variable that was not set before is removed again, which is not the same as setting it to
    // an empty text. The drive table is not put back: it outlives the test, so each test loads or
    // sets its own before looking at it.
    void TearDown() override {
        for (const auto& [name, value] : saved) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    void WinIni(const std::string& text) const { tree.File("windows/WIN.INI", text); }

    HostTree tree;

  private:
    void SaveAndSet(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        // The old value is copied before setenv runs, because the pointer from getenv may no
        // longer be valid after the variable changes.
        saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// Turns the table into plain pairs, in table order, so that a test can compare letters, roots and
// order in one step.
std::vector<std::pair<char, std::string>> Entries() {
    std::vector<std::pair<char, std::string>> entries;
    for (const plat::dos::Drive& d : plat::dos::DriveTable()) {
        entries.emplace_back(d.letter, d.root);
    }
    return entries;
}

TEST_F(DriveTable, DrivesSectionMapsLettersToFolders) {
    tree.Folder("c");
    tree.Folder("d");
    // The lines are out of order and mixed in case: the table comes back sorted as C, D, E, F in
    // capitals, and the slash at the end of D's folder is dropped. CD and 7 are no single letters
    // and get no entry.
    WinIni("[windows]\nload=\n[Drives]\nd=" + tree.Path("d") + "/\nC=" + tree.Path("c") +
           "\nE=relative/dir\nF=\nCD=/nowhere\n7=/nowhere\n");
    plat::dos::LoadDriveTable();
    const std::vector<std::pair<char, std::string>> expected = {
        {'C', tree.Path("c")}, {'D', tree.Path("d")}, {'E', "relative/dir"}, {'F', ""}};
    EXPECT_EQ(Entries(), expected);
    // A drive exists when its letter is in the table, whatever its folder is like: E is found, in
    // either case, though a search on it below ends with path not found.
    EXPECT_TRUE(plat::dos::DriveExists('e'));
    EXPECT_FALSE(plat::dos::DriveExists('G'));
    EXPECT_EQ(plat::dos::CurrentDriveLetter(), 'C');
    find_t record{};
    EXPECT_EQ(_dos_findfirst("E:\\*.*", _A_SUBDIR, &record), DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(_dos_findfirst("F:\\*.*", _A_SUBDIR, &record), DOSERR_PATH_NOT_FOUND);
}

// Each bad entry is said once, naming it; a good one is not. (Once in the life of the process:
// the entries here are said by no other test.)
TEST_F(DriveTable, BadEntriesAreSaidOnceOnStandardError) {
    tree.Folder("good");
    tree.File("plain");
    const std::string missing = tree.Path("gone");
    const std::string plain = tree.Path("plain");
    // The path of this test's tree is part of the entry, which keeps its text different from the
    // relative entry of the test above. That matters because a message is given once per process.
    const std::string relative = "relative" + tree.Path("good");
    WinIni("[Drives]\nC=" + tree.Path("good") + "\nD=" + missing + "\nK=" + relative +
           "\nJ=\nG=" + plain + "\nCD=" + tree.Path("good") + "\n");
    ::testing::internal::CaptureStderr();
    plat::dos::LoadDriveTable();
    // The second load reads the same bad entries again and must add no message.
    plat::dos::LoadDriveTable();
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The space after each entry marks its end, so a longer value that merely starts the same does
    // not count as a match.
    const std::string entries[] = {"D=" + missing + " ", "K=" + relative + " ",
                                   "J= ", "G=" + plain + " ", "CD=" + tree.Path("good") + " "};
    for (const std::string& entry : entries) {
        const std::string line = "[Drives] of WIN.INI: " + entry;
        EXPECT_NE(said.find(line), std::string::npos) << entry << " not said in:\n" << said;
        // The first and the last place are the same only when the text occurs once.
        EXPECT_EQ(said.find(line), said.rfind(line)) << entry << " said twice";
    }
    // One line each for D, K, J, G and CD, and none for the good C.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 5) << said;
    // The five are C, D, G, J and K. CD is reported but is no drive.
    EXPECT_EQ(plat::dos::DriveTable().size(), 5U) << "bad entries are still drives";
}

// A letter named on later lines (in either case) keeps its first line, as the profile reads a
// key; the later lines are said, counted, once, with the line that holds. The first line is
// said as well when it is bad itself.
TEST_F(DriveTable, ALetterNamedAgainKeepsItsFirstLineAndTheLaterOneIsSaid) {
    tree.Folder("first");
    tree.Folder("second");
    const std::string first = tree.Path("first");
    const std::string second = tree.Path("second");
    const std::string gone = tree.Path("gone");
    // N has two later lines, one of them in lower case, so its message counts 2. P keeps its first
    // folder although that one is missing and the later one exists. XY is no letter and is said
    // for its first line alone. O is good and named once, so nothing is said of it.
    WinIni("[Drives]\nN=" + first + "\nO=" + second + "\nn=" + second + "\nN=" + gone +
           "\nP=" + gone + "\nP=" + first + "\nXY=" + first + "\nXY=" + second + "\n");
    ::testing::internal::CaptureStderr();
    plat::dos::LoadDriveTable();
    plat::dos::LoadDriveTable();
    const std::string said = ::testing::internal::GetCapturedStderr();
    const std::vector<std::pair<char, std::string>> expected = {
        {'N', first}, {'O', second}, {'P', gone}};
    EXPECT_EQ(Entries(), expected);
    const std::string lines[] = {
        "[Drives] of WIN.INI: 2 later lines for N are left out; the first, N=" + first +
            ", holds\n",
        "[Drives] of WIN.INI: a later line for P is left out; the first, P=" + gone + ", holds\n",
        "[Drives] of WIN.INI: P=" + gone + " names no folder that exists\n",
        "[Drives] of WIN.INI: XY=" + first + " names no drive letter, so it is left out\n",
    };
    for (const std::string& line : lines) {
        EXPECT_NE(said.find(line), std::string::npos) << line << "not said in:\n" << said;
        EXPECT_EQ(said.find(line), said.rfind(line)) << line << "said twice";
    }
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 4) << said;
}

TEST_F(DriveTable, WithoutTheSectionCIsTheHomeFolder) {
    WinIni("[windows]\nload=\n");
    plat::dos::LoadDriveTable();
    const std::vector<std::pair<char, std::string>> expected = {{'C', tree.Path("home")}};
    EXPECT_EQ(Entries(), expected);
    EXPECT_EQ(plat::dos::CurrentDriveLetter(), 'C');
    // The file is made after the table was loaded and is still found, since the folder is read
    // when the search runs. The pattern has no drive letter, so it goes to the current drive, C.
    tree.File("home/notes.txt");
    EXPECT_EQ(dostest::NamesOf(dostest::FindAll("\\*.*", 0)),
              std::vector<std::string>{"NOTES.TXT"});
}

TEST_F(DriveTable, TheFirstCurrentDriveIsTheFirstLetterWithoutC) {
    // F stands first in the file, but D is the lower letter and becomes current.
    WinIni("[Drives]\nF=/f\nD=/d\n");
    plat::dos::LoadDriveTable();
    EXPECT_EQ(plat::dos::CurrentDriveLetter(), 'D');
}

// Drives are numbered from 1 for A, so 3 is C and 26 is Z.
struct SelectCase {
    unsigned drive;    // asked for
    unsigned expected; // current afterwards
};

TEST(SelectDisk, AMappedLetterBecomesCurrentAnyOtherKeepsTheCurrentOne) {
    plat::dos::SetDriveTable({{'d', "/d"}, {'C', "/c"}, {'Z', "/gone"}});
    // The cases share one current drive and build on each other, so their order counts: 0 and 27
    // expect 26 because Z was selected just before them.
    const SelectCase cases[] = {
        {4, 4},   // D:
        {1, 4},   // A: is not mapped
        {26, 26}, // Z: is mapped, its folder gone or not
        {0, 26},  // no drive 0
        {27, 26}, // nor 27
        {3, 3},   // C:
        {0xFFFFFFFFU, 3},
    };
    unsigned current = 0;
    _dos_getdrive(&current);
    // C is current at the start although the table was given with D first.
    EXPECT_EQ(current, 3U);
    for (const SelectCase& c : cases) {
        unsigned drives = 0;
        _dos_setdrive(c.drive, &drives);
        // The count is 26 whether or not the selection took effect, and does not tell how many
        // letters are mapped.
        EXPECT_EQ(drives, 26U);
        _dos_getdrive(&current);
        EXPECT_EQ(current, c.expected) << "drive " << c.drive;
    }
    // Both calls accept a null pointer, and the selection still happens: drive 4 makes D current.
    _dos_setdrive(4, nullptr);
    _dos_getdrive(nullptr);
    EXPECT_EQ(plat::dos::CurrentDriveLetter(), 'D');
}

TEST(SelectDisk, AnEmptyTableHasNoCurrentDrive) {
    plat::dos::SetDriveTable({});
    // Starts at a value that is no drive, so the 0 below must have been written by the call.
    unsigned current = 99;
    _dos_getdrive(&current);
    EXPECT_EQ(current, 0U);
    find_t record{};
    EXPECT_EQ(_dos_findfirst("\\*.*", _A_SUBDIR, &record), DOSERR_PATH_NOT_FOUND);
}

} // namespace
