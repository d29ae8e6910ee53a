// Get Info on files of the catalogs drive: the stamp and size texts are those the catalog
// recorded, whether or not the volume is there; a folder, and a name the catalog does not
// hold, are unavailable as on any drive.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "infobox/infobox.h"
#include "platform/dos/catalogfile.h"
#include "platform/win.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
namespace cat = plat::dos::catalog;

constexpr int kInfoTextSize = 132;

// The DOS date word holds the years since 1980 from bit 9 up, the month in bits 5 to 8 and the day
// in bits 0 to 4. 7 April 1994 gives (14 << 9) | (4 << 5) | 7 = 7303.
std::uint16_t DosDate(int year, int month, int day) {
    return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
// The hour starts at bit 11 and the minute at bit 5; the low five bits, for the seconds, stay 0.
// 16:30 gives 32768 + 960 = 33728.
std::uint16_t DosTime(int hour, int minute) {
    return static_cast<std::uint16_t>((hour << 11) | (minute << 5));
}

std::pair<std::string, std::string> InfoOf(const std::string& dosPath) {
    char szInfo[kInfoTextSize] = {};
    char szLen[kInfoTextSize] = {};
    vGetFileInfo(szInfo, szLen, dosPath.c_str());
    return {szInfo, szLen};
}

TEST(CatalogInfo, CataloguedFilesShowTheirRecordedStampAndSize) {
    const testsupport::TempFolder temp("tqw-catalog-info");
    const std::string root = temp.Path();
    ASSERT_FALSE(root.empty()) << "no temporary folder";
    const std::string folder = root + "/tqwfind/catalogs";
    fs::create_directories(folder);
    cat::Catalog c;
    c.header.label = "SHARE_CD1";
    // The test never makes this folder, so the texts cannot come from the source volume.
    c.header.source = root + "/gone";
    c.folders.push_back({"",
                         {{"APRIL.TXT", "", _A_ARCH, DosDate(1994, 4, 7), DosTime(16, 30), 5},
                          {"DOCS", "", _A_SUBDIR, DosDate(1994, 4, 7), DosTime(16, 30), 0}}});
    // DOCS is recorded twice: above as an _A_SUBDIR entry of the root, whose path is empty, and
    // here as a folder with files of its own.
    c.folders.push_back(
        {"\\DOCS", {{"PACK.ZIP", "", _A_ARCH, DosDate(1995, 6, 15), DosTime(8, 0), 12345}}});
    std::ofstream(folder + "/SHARE_CD1.tqwcat", std::ios::binary) << cat::Encode(c);
    // The catalog was written to tqwfind/catalogs below this folder, so the variable must be set
    // before the lookups on K:.
    setenv("XDG_DATA_HOME", root.c_str(), 1);

    plat::dos::SetDriveTable({{'K', "catalogs"}});
    EXPECT_EQ(InfoOf("K:\\SHARE_CD1\\APRIL.TXT"),
              std::make_pair(std::string("07 Apri 1994 16:30"), std::string("5 bytes")));
    EXPECT_EQ(InfoOf("K:\\SHARE_CD1\\DOCS\\PACK.ZIP"),
              std::make_pair(std::string("15 June 1995 08:00"), std::string("12345 bytes")));
    EXPECT_EQ(InfoOf("K:\\SHARE_CD1\\DOCS"),
              std::make_pair(std::string("<<Unavailable>>"), std::string("<<Unavailable>>")));
    EXPECT_EQ(InfoOf("K:\\SHARE_CD1\\GONE.TXT"),
              std::make_pair(std::string("<<Unavailable>>"), std::string("<<Unavailable>>")));
    // The drive table and the environment outlive this test, so both are cleared for the tests
    // that follow in the same process.
    plat::dos::SetDriveTable({});
    unsetenv("XDG_DATA_HOME");
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

} // namespace
