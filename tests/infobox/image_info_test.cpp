// Get Info on files inside a FAT floppy image that mkfs.fat and mcopy make: the stamp and size
// texts are those of the same files on the host, and a file the image cannot give is
// unavailable, as a host file that cannot be opened is.
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "infobox/infobox.h"
#include "platform/win.h"
#include "tests/support/run_tool.h"
#include "tests/infobox/stamps.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kInfoTextSize = 132;

using testsupport::RunTool;

std::pair<std::string, std::string> InfoOf(const std::string& dosPath) {
    char szInfo[kInfoTextSize] = {};
    char szLen[kInfoTextSize] = {};
    vGetFileInfo(szInfo, szLen, dosPath.c_str());
    return {szInfo, szLen};
}

TEST(ImageInfo, FilesInsideAnImageShowTheirStampAndSize) {
    std::string pattern = (fs::temp_directory_path() / "tqw-image-info-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string root = pattern;
    fs::create_directories(root + "/src/DOCS");
    std::ofstream(root + "/src/APRIL.TXT", std::ios::binary) << "april";
    std::ofstream(root + "/src/DOCS/BIG.DAT", std::ios::binary) << std::string(12345, 'x');
    infoboxtest::SetStamp(root + "/src/APRIL.TXT", 1994, 4, 7, 16, 30);
    infoboxtest::SetStamp(root + "/src/DOCS/BIG.DAT", 1995, 6, 15, 8, 0);
    const std::string image = root + "/floppy.img";
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    ASSERT_EQ(RunTool({"mkfs.fat", "-C", image, "720"}), 0);
    ASSERT_EQ(RunTool({"mcopy", "-s", "-m", "-i", image, root + "/src/APRIL.TXT",
                       root + "/src/DOCS", "::/"}),
              0);

    plat::dos::SetDriveTable({{'E', image}});
    EXPECT_EQ(InfoOf("E:\\APRIL.TXT"),
              std::make_pair(std::string("07 Apri 1994 16:30"), std::string("5 bytes")));
    EXPECT_EQ(InfoOf("E:\\DOCS\\BIG.DAT"),
              std::make_pair(std::string("15 June 1995 08:00"), std::string("12345 bytes")));
    EXPECT_EQ(InfoOf("E:\\DOCS"),
              std::make_pair(std::string("<<Unavailable>>"), std::string("<<Unavailable>>")));
    EXPECT_EQ(InfoOf("E:\\GONE.TXT"),
              std::make_pair(std::string("<<Unavailable>>"), std::string("<<Unavailable>>")));
    plat::dos::SetDriveTable({});
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

} // namespace
