// A disk image named in [Drives] of WIN.INI is a drive of the Drive list, and a search of it
// finds its files and the members of its archives, as on a host folder.
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "tests/support/run_tool.h"
#include "tests/shell/harness.h"

extern char** environ;

namespace shelltest {
namespace {

using ImageDriveTest = ShellTest;
using Lines = std::vector<std::string>;

using testsupport::RunTool;

TEST_F(ImageDriveTest, AnImageOfTheDrivesSectionIsListedAndSearched) {
    const std::string c = makeDrive('C');
    makeFile('C', "ON_C.TXT");
    const std::string source = root_ + "/source";
    std::filesystem::create_directories(source + "/DOCS");
    std::ofstream(source + "/DOCS/GUIDE.TXT") << "guide";
    std::ofstream(source + "/README.TXT") << "read me";
    ASSERT_EQ(RunTool({"zip", "-q", "-j", source + "/PACK.ZIP", source + "/README.TXT"}), 0);
    const std::string image = root_ + "/floppy.img";
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    ASSERT_EQ(RunTool({"mkfs.fat", "-C", image, "1440"}), 0);
    ASSERT_EQ(RunTool({"mcopy", "-s", "-i", image, source + "/DOCS", source + "/README.TXT",
                       source + "/PACK.ZIP", "::/"}),
              0);
    std::ofstream(root_ + "/windows/WIN.INI") << "[Drives]\nC=" << c << "\nE=" << image << "\n";
    plat::dos::LoadDriveTable();

    user.then([] {
        EXPECT_EQ(plat::script::listItems(control(IDC_DRIVELIST)), (Lines{"[-c-]", "[-e-]"}));
        CheckDlgButton(hwDialog, IDC_ZIP, 1);
    });
    searchFor(user, "*.TXT", "E");
    user.then([] {
        EXPECT_EQ(foundLines(), (Lines{"E:\\DOCS\\GUIDE.TXT", "README.TXT found in E:\\PACK.ZIP",
                                       "E:\\README.TXT"}));
        EXPECT_EQ(textOf(IDC_FILESFOUND), "2");
        EXPECT_EQ(textOf(IDC_ARCHIVESFOUND), "1");
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
}

} // namespace
} // namespace shelltest
