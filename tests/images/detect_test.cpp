// The kind of an image comes from its content, never its name; what is no image is refused
// with the reason.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/images/image_kit.h"

namespace imgtest {
namespace {

// Makes image files with real tools in a scratch folder, most of them under misleading names, and
// checks detection and opening against one table: both must agree on whether a file is an image,
// and give the same reason when it is not. The last two tests cover lifetimes instead, reading a
// volume after the caller's descriptor is closed and a file after its volume is destroyed.
const std::string kScript = std::string(TQW_SOURCE_DIR) + "/tests/images/make_bincue.py";

// A failed open becomes a None result whose reason no case in the table expects, so it shows as a
// mismatch in the text.
img::Detected DetectPath(const std::string& path) {
    const int fd = img::OpenImageFile(path);
    if (fd < 0) {
        return {img::Kind::None, "cannot open"};
    }
    const img::Detected d = img::DetectImage(fd);
    close(fd);
    return d;
}

TEST(DetectImage, KnowsEachKindByContentWhateverItsName) {
    Scratch s;
    s.Folder("src");
    s.File("src/A.TXT", "a");
    // Order matters: RAW.ISO is made from ISO.IMG, and && stops at the first failing tool. The
    // pipe has no writer, so an open that waited for one would hang the test.
    ASSERT_TRUE(
        s.Run("genisoimage -quiet -o ISO.IMG src && python3 '" + kScript +
              "' ISO.IMG RAW.ISO mode1 && mkfs.fat -C FAT.ISO 1440 && truncate -s 8M "
              "DISK.BIN && mkfs.fat --offset 64 DISK.BIN 4000 && printf "
              "'FILE \"RAW.ISO\" BINARY\\n TRACK 01 MODE1/2352\\n INDEX 01 00:00:00\\n' "
              ">SHEET.TXT && zip -q ARCHIVE.IMG src/A.TXT && head -c 100000 /dev/zero "
              ">ZERO.IMA && printf 'hello\\n' >TEXT.ISO && : >EMPTY.ISO && mkfifo PIPE.ISO"));
    {
        std::string disk = s.Read("DISK.BIN"); // an MBR of our own around the mkfs.fat volume
        // mkfs.fat counts its offset in 512-byte sectors but its size in KiB, so 4000 there is
        // 8000 sectors here. The partition ends at sector 8064, inside the 16384 sectors of the 8
        // MiB file.
        const std::uint32_t start = 64, sectors = 8000;
        disk[446 + 4] = 0x01;
        // Start and length are copied in host byte order, which matches the little-endian table
        // only on a little-endian host.
        std::memcpy(disk.data() + 446 + 8, &start, 4);
        std::memcpy(disk.data() + 446 + 12, &sectors, 4);
        disk[510] = 0x55;
        disk[511] = static_cast<char>(0xAA);
        s.File("DISK.BIN", disk);
    }
    // Compared whole, so rewording the reader's message means changing this text too.
    const std::string kNotImage = "not a disk or CD image (no ISO 9660 volume, raw CD sectors, "
                                  "CUE sheet, FAT boot sector or partition table)";
    const struct {
        const char* file;
        img::Kind kind;
        std::string why;
    } kCases[] = {
        {"ISO.IMG", img::Kind::Iso9660, ""},
        {"RAW.ISO", img::Kind::RawCd, ""},
        {"SHEET.TXT", img::Kind::CueSheet, ""},
        {"FAT.ISO", img::Kind::FatVolume, ""},
        {"DISK.BIN", img::Kind::MbrDisk, ""},
        {"ARCHIVE.IMG", img::Kind::None, kNotImage},
        {"ZERO.IMA", img::Kind::None, kNotImage},
        {"TEXT.ISO", img::Kind::None, kNotImage},
        {"EMPTY.ISO", img::Kind::None, "the file is empty"},
        {"PIPE.ISO", img::Kind::None, "not a regular file"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        const img::Detected d = DetectPath(s.Path(c.file));
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.why, c.why);
        std::string why;
        // Goes through the opening path as well, which must refuse with the same reason as
        // detection.
        const auto v = OpenPath(s.Path(c.file), why);
        EXPECT_EQ(v != nullptr, c.kind != img::Kind::None) << why;
        if (v != nullptr) {
            std::vector<img::Entry> root;
            // Listing the root shows that the recognised image can also be read.
            EXPECT_EQ(v->ListFolder(v->RootNode(), root), img::Status::Ok);
        } else {
            EXPECT_EQ(why, c.why);
        }
    }
}

// The volume keeps a descriptor of its own: the caller may close theirs at once.
TEST(DetectImage, VolumeOutlivesTheCallersDescriptor) {
    Scratch s;
    s.Folder("src");
    s.File("src/A.TXT", "contents");
    ASSERT_TRUE(s.Run("genisoimage -quiet -o a.iso src"));
    std::string why;
    const auto v = OpenPath(s.Path("a.iso"), why); // closes its descriptor before returning
    ASSERT_NE(v, nullptr) << why;
    // ListTree also reads each file's bytes, so both folder and data reads happen after the close.
    const Tree t = ListTree(*v);
    ASSERT_TRUE(t.entries.count("A.TXT"));
    EXPECT_EQ(t.entries.at("A.TXT").data, "contents");
}

// A file open on a volume goes on reading after the volume is gone (a stream may be open when
// its drive is mapped anew).
TEST(DetectImage, FileOutlivesItsVolume) {
    Scratch s;
    s.Folder("src");
    s.File("src/A.TXT", std::string(3000, 'a'));
    ASSERT_TRUE(s.Run("genisoimage -quiet -o a.iso src && mkfs.fat -C a.img 1440 && "
                      "MTOOLS_SKIP_CHECK=1 mcopy -i a.img src/A.TXT ::"));
    for (const char* image : {"a.iso", "a.img"}) {
        SCOPED_TRACE(image);
        std::string why;
        auto v = OpenPath(s.Path(image), why);
        ASSERT_NE(v, nullptr) << why;
        std::vector<img::Entry> root;
        ASSERT_EQ(v->ListFolder(v->RootNode(), root), img::Status::Ok);
        // A single entry makes root[0] surely A.TXT.
        ASSERT_EQ(root.size(), 1u);
        auto file = v->OpenFile(root[0]);
        ASSERT_NE(file, nullptr);
        // Drops the only owner before the first read. The 3000 bytes span two 2048-byte ISO
        // sectors or six 512-byte FAT sectors, so the file must still find its later sectors
        // alone.
        v.reset();
        std::string data(3000, '?');
        EXPECT_EQ(file->ReadAt(0, data.data(), data.size()), 3000);
        EXPECT_EQ(data, std::string(3000, 'a'));
    }
}

} // namespace
} // namespace imgtest
