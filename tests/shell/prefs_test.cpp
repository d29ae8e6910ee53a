// The preferences file: defaults, how values are read, what Save writes, and Restore.
#include "tests/shell/harness.h"
#include "tests/support/param_names.h"

namespace shelltest {
namespace {

using PrefsTest = ShellTest;
using Letters = std::vector<std::string>;

// Plays a user's session against the whole program and compares the form, the program's own flags
// and the preferences file. A test first makes its drives and, where it needs one, the file, then
// queues steps with user.then. The steps run inside run(), so whatever must exist at start-up has
// to be made before that call. Checks of the form sit inside steps, while the form is up; checks
// after run() see what the session left behind. The exit step is queued last, since it ends the
// session.
constexpr char kSection[] = "[ZO'd Aroz Adizor]\r\n";

// Ties a key of the file to its check box and to the program's global behind it, so one loop can
// show that both follow the same value.
struct Box {
    const char* key;
    int16_t id;
    BOOL* flag;
};

const Box kBoxes[] = {
    {"SearchARC", IDC_ARC, &bSearchARCFiles}, {"SearchDWC", IDC_DWC, &bSearchDWCFiles},
    {"SearchARJ", IDC_ARJ, &bSearchARJFiles}, {"SearchZIP", IDC_ZIP, &bSearchZIPFiles},
    {"SearchZOO", IDC_ZOO, &bSearchZOOFiles}, {"SearchPAK", IDC_PAK, &bSearchPAKFiles},
    {"SearchLZH", IDC_LZH, &bSearchLZHFiles}, {"Progress", IDC_PROGRESS, &bShowProgress},
};

// With no file every box is ticked and drive C: alone is chosen; nothing is written unless
// the user saves.
TEST_F(PrefsTest, FirstStartTicksEveryBoxAndChoosesDriveC) {
    makeDrive('A');
    makeDrive('C');
    makeDrive('D');
    user.then([] {
        for (const Box& box : kBoxes) {
            EXPECT_TRUE(plat::script::isChecked(control(box.id))) << box.key;
            // BOOL is a plain int, so comparing with 1 also rejects other nonzero values.
            EXPECT_EQ(*box.flag, 1) << box.key;
        }
        EXPECT_EQ(selectedDriveLetters(), (Letters{"C"}));
        EXPECT_FALSE(isBusy());
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_FALSE(iniExists());
}

// Only a value that begins with a capital T is on.
TEST_F(PrefsTest, ReadsOnlyACapitalTAsOn) {
    makeDrive('C');
    // Needs a row for each key in kBoxes: the step below looks them up with at(), which throws on
    // a missing one.
    const std::map<std::string, std::pair<std::string, bool>> values = {
        {"SearchARC", {"T", true}},     {"SearchDWC", {"Tomato", true}},
        {"SearchARJ", {"true", false}}, {"SearchZIP", {"1", false}},
        {"SearchZOO", {"Yes", false}},  {"SearchPAK", {"", false}},
        {"SearchLZH", {"TRUE", true}},  {"Progress", {"FALSE", false}},
    };
    std::string text = kSection;
    for (const auto& [key, value] : values) {
        text += key + "=" + value.first + "\r\n";
    }
    writeIni(text);
    user.then([&] {
        for (const Box& box : kBoxes) {
            bool on = values.at(box.key).second;
            EXPECT_EQ(plat::script::isChecked(control(box.id)), on) << box.key;
            EXPECT_EQ(*box.flag, on ? 1 : 0) << box.key;
        }
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

struct DriveListCase {
    const char* name;
    std::string value;
    Letters selected;
};

class DriveListTest : public ShellTest, public ::testing::WithParamInterface<DriveListCase> {};

// The saved letters select their drives and clear every other entry.
TEST_P(DriveListTest, SelectsTheSavedDrives) {
    makeDrive('A');
    makeDrive('C');
    makeDrive('D');
    writeIni(std::string(kSection) + "DriveList=" + GetParam().value + "\r\n");
    // GetParam is static, so the lambda needs no capture.
    user.then([] { EXPECT_EQ(selectedDriveLetters(), GetParam().selected); });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
}

// The two long values sit on either side of the limit: 26 X's put A at place 27, where it is
// dropped, and 25 X's put it at place 26, where it still counts. In DXDCQ the second D changes
// nothing, and X and Q have no drive here.
INSTANTIATE_TEST_SUITE_P(
    Values, DriveListTest,
    ::testing::Values(DriveListCase{"UpperCase", "CD", {"C", "D"}},
                      DriveListCase{"LowerCaseSelectsNothing", "cd", {}},
                      DriveListCase{"Empty", "", {}},
                      DriveListCase{"RepeatedAndUnknownLetters", "DXDCQ", {"C", "D"}},
                      DriveListCase{"CutAfter26Letters", std::string(26, 'X') + "A", {}},
                      DriveListCase{"TwentySixLetters", std::string(25, 'X') + "A", {"A"}}),
    testsupport::NameByNameField{});

// Save writes the boxes and the chosen drives; Restore throws later changes away.
TEST_F(PrefsTest, SaveWritesTheFormAndRestoreBringsItBack) {
    makeDrive('A');
    makeDrive('C');
    makeDrive('D');
    // With no file the boxes start ticked, so this click turns the box off.
    user.then([] { plat::script::click(control(IDC_ARC)); });
    user.then([] { plat::script::click(control(IDC_LZH)); });
    user.then([] { plat::script::click(control(IDC_PROGRESS)); });
    // Picked as D then A, but the file must list AD, the order of the Drive list.
    user.then([] { pickDrives("DA"); });
    user.then([] { EXPECT_TRUE(plat::script::chooseMenu(hwMainForm, "Preferences", "Save")); });
    user.then([this] {
        std::map<std::string, std::string> values = iniValues();
        // Comparing the whole map also catches a key that is missing or should not be there.
        EXPECT_EQ(values, (std::map<std::string, std::string>{
                              {"SearchARC", "FALSE"},
                              {"SearchARJ", "TRUE"},
                              {"SearchDWC", "TRUE"},
                              {"SearchLZH", "FALSE"},
                              {"SearchPAK", "TRUE"},
                              {"SearchZIP", "TRUE"},
                              {"SearchZOO", "TRUE"},
                              {"Progress", "FALSE"},
                              {"DriveList", "AD"},
                          }));
        // Reads the value back by section and key; "none" would come back if the key were not in
        // that section.
        char section[80] = {};
        GetPrivateProfileString("ZO'd Aroz Adizor", "DriveList", "none", section, 80,
                                "RIDEZUW.INI");
        EXPECT_STREQ(section, "AD");
        EXPECT_FALSE(isBusy());
        // Unsaved changes begin here: ZIP goes off, ARC goes back on and C replaces A and D, so
        // Restore has changes in both directions to undo.
        plat::script::click(control(IDC_ZIP));
    });
    user.then([] { plat::script::click(control(IDC_ARC)); });
    user.then([] { pickDrives("C"); });
    user.then([] { EXPECT_TRUE(plat::script::chooseMenu(hwMainForm, "Preferences", "Restore")); });
    user.then([] {
        for (const Box& box : kBoxes) {
            // The three boxes clicked before Save are the ones stored as off.
            bool on = box.id != IDC_ARC && box.id != IDC_LZH && box.id != IDC_PROGRESS;
            EXPECT_EQ(plat::script::isChecked(control(box.id)), on) << box.key;
            EXPECT_EQ(*box.flag, on ? 1 : 0) << box.key;
        }
        EXPECT_EQ(selectedDriveLetters(), (Letters{"A", "D"}));
        EXPECT_FALSE(isBusy());
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

// With no file drive C gets chosen, so a saved empty list must count as a choice and not as a
// missing one.
TEST_F(PrefsTest, SavingNoDriveStoresAnEmptyListThatClearsTheSelection) {
    makeDrive('A');
    makeDrive('C');
    user.then([] { pickDrives(""); });
    user.then([] { EXPECT_TRUE(plat::script::chooseMenu(hwMainForm, "Preferences", "Save")); });
    user.then([this] {
        EXPECT_EQ(iniValues().at("DriveList"), "");
        // Gives Restore a selection to clear; without it the last check would pass even if Restore
        // did nothing.
        pickDrives("AC");
    });
    user.then([] { EXPECT_TRUE(plat::script::chooseMenu(hwMainForm, "Preferences", "Restore")); });
    user.then([] { EXPECT_TRUE(selectedDriveLetters().empty()); });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

} // namespace
} // namespace shelltest
