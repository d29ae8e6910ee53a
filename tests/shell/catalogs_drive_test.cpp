// The catalogs drive named in [Drives] of WIN.INI is a drive of the Drive list, and a search of
// it finds the catalogued files and members under each volume's folder, the volume itself
// being gone. The catalog is written by the catalog writer, with the whole of a ZIP that zip
// made as its recorded bytes.
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/dos/catalogfile.h"
#include "tests/shell/harness.h"
#include "tests/support/run_tool.h"

extern char** environ;

namespace shelltest {
namespace {

namespace cat = plat::dos::catalog;
using CatalogsDriveTest = ShellTest;
using Lines = std::vector<std::string>;

using testsupport::RunTool;

TEST_F(CatalogsDriveTest, TheCatalogsDriveIsListedAndSearched) {
    const std::string c = makeDrive('C');
    makeFile('C', "ON_C.TXT");
    const std::string source = root_ + "/unplugged";
    std::filesystem::create_directories(source);
    std::ofstream(source + "/README.TXT") << "read me";
    ASSERT_EQ(RunTool({"zip", "-q", "-j", source + "/PACK.ZIP", source + "/README.TXT"}), 0);
    std::ifstream in(source + "/PACK.ZIP", std::ios::binary);
    const std::string zip((std::istreambuf_iterator<char>(in)), {});
    const std::string data = root_ + "/data";
    std::filesystem::create_directories(data + "/tqwfind/catalogs");
    cat::Catalog catalog;
    catalog.header.label = "SHARE_CD1";
    catalog.header.source = source;
    catalog.folders.push_back(
        {"", {{"PACK.ZIP", "", _A_ARCH, 0, 0, zip.size()}, {"UTILS", "", _A_SUBDIR, 0, 0, 0}}});
    catalog.folders.push_back({"\\UTILS", {{"PKZ204G.EXE", "", _A_ARCH, 0, 0, 2}}});
    catalog.files.push_back(
        {"\\PACK.ZIP", {}, {{0, zip}}, plat::dos::catalog::ArchiveRead::Other, {}});
    std::ofstream(data + "/tqwfind/catalogs/SHARE_CD1.tqwcat", std::ios::binary)
        << cat::Encode(catalog);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    std::filesystem::remove_all(source);
    std::ofstream(root_ + "/windows/WIN.INI") << "[Drives]\nC=" << c << "\nK=catalogs\n";
    plat::dos::LoadDriveTable();

    user.then([] {
        EXPECT_EQ(plat::script::listItems(control(IDC_DRIVELIST)), (Lines{"[-c-]", "[-k-]"}));
        CheckDlgButton(hwDialog, IDC_ZIP, 1);
    });
    searchFor(user, "*.*", "K");
    user.then([] {
        EXPECT_EQ(foundLines(),
                  (Lines{"K:\\SHARE_CD1\\PACK.ZIP", "README.TXT found in K:\\SHARE_CD1\\PACK.ZIP",
                         "K:\\SHARE_CD1\\UTILS\\PKZ204G.EXE"}));
        EXPECT_EQ(textOf(IDC_FILESFOUND), "2");
        EXPECT_EQ(textOf(IDC_ARCHIVESFOUND), "1");
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    unsetenv("XDG_DATA_HOME");
}

} // namespace
} // namespace shelltest
