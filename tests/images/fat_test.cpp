// The FAT reader over floppy and disk images that mkfs.fat and mtools make at test time, an
// MBR disk image around a mkfs.fat partition, and the oldest floppies that have no parameter
// block (built by hand: no packaged tool writes one).
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "platform/dos/dos.h"
#include "tests/images/image_kit.h"

namespace imgtest {
namespace {

constexpr std::time_t kWhen = 981173106;    // 2001-02-03 04:05:06 UTC
constexpr std::time_t kEarlier = 946684798; // 1999-12-31 23:59:58 UTC

std::string Pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        s[i] = static_cast<char>('a' + (i * 11 + i / 509) % 26);
    }
    return s;
}

void MakeSourceFiles(const Scratch& s) {
    s.Folder("src");
    s.File("src/README.TXT", "read me\r\n", kWhen);
    s.File("src/DATA.BIN", Pattern(70000), kEarlier);
    s.File("src/Long File Name.text", "long", kWhen);
    s.File("src/GONE.TXT", "deleted", kWhen);
    s.File("src/NOEXT", "no extension", kEarlier);
    s.File("src/notes.txt", "lower case", kWhen);
    s.File("src/lower.TXT", "lower base", kWhen);
}

// What mtools puts on every volume: a folder with a file, a read-only hidden system file, a
// long name, two 8.3 names kept in lower case by their case flags, a file deleted after it was
// written, the volume label.
std::string FillCommands(const std::string& image) {
    const std::string i = "-i " + image;
    return "export MTOOLS_SKIP_CHECK=1; mmd " + i + " ::DOCS && mcopy " + i +
           " -m src/README.TXT ::README.TXT && mcopy " + i +
           " -m src/GONE.TXT ::GONE.TXT && mcopy " + i +
           " -m 'src/Long File Name.text' '::Long File Name.text' && mcopy " + i +
           " -m src/DATA.BIN ::DOCS/DATA.BIN && mcopy " + i +
           " -m src/NOEXT ::DOCS/NOEXT && mcopy " + i + " -m src/notes.txt ::notes.txt && mcopy " +
           i + " -m src/lower.TXT ::lower.TXT && mattrib " + i + " +r +h +s ::README.TXT && mdel " +
           i + " ::GONE.TXT && mlabel " + i + " ::FLOPPY01";
}

struct Want {
    std::string path, longName;
    unsigned attrib;
    std::string source;
    std::time_t when;
};

const std::vector<Want> kWanted = {
    {"DOCS", "", _A_SUBDIR, "", 0},
    {"DOCS\\DATA.BIN", "", _A_ARCH, "DATA.BIN", kEarlier},
    {"DOCS\\NOEXT", "", _A_ARCH, "NOEXT", kEarlier},
    {"README.TXT", "", _A_ARCH | _A_RDONLY | _A_HIDDEN | _A_SYSTEM, "README.TXT", kWhen},
    {"LONGFI~1.TEX", "Long File Name.text", _A_ARCH, "Long File Name.text", kWhen},
    // An 8.3 name in lower case is kept by flags in its entry, without a long name.
    {"NOTES.TXT", "notes.txt", _A_ARCH, "notes.txt", kWhen},
    {"LOWER.TXT", "lower.TXT", _A_ARCH, "lower.TXT", kWhen},
};

void ExpectFilled(const Scratch& s, const img::Volume& v) {
    EXPECT_EQ(v.Label(), "FLOPPY01");
    const Tree tree = ListTree(v);
    EXPECT_EQ(tree.status, img::Status::Ok);
    std::vector<std::string> paths;
    for (const Want& w : kWanted) {
        SCOPED_TRACE(w.path);
        paths.push_back(w.path);
        const auto at = tree.entries.find(w.path);
        ASSERT_NE(at, tree.entries.end());
        EXPECT_EQ(at->second.entry.longName, w.longName);
        EXPECT_EQ(at->second.entry.attrib, w.attrib);
        if (!w.source.empty()) {
            const std::string bytes = s.Read("src/" + w.source);
            EXPECT_EQ(at->second.entry.size, bytes.size());
            EXPECT_EQ(at->second.data, bytes);
            EXPECT_EQ(StampOf(at->second.entry), DosStampOf(w.when));
        }
    }
    // The image's own order: the folder first, the deleted file's slot passed over.
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> listed = tree.order;
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, paths);
    EXPECT_EQ(tree.order.front(), "DOCS");
}

struct FatShape {
    const char* title;
    const char* mkfs; // the arguments of mkfs.fat before the image and its size
    unsigned kilobytes;
};

const FatShape kShapes[] = {
    {"160K floppy", "", 160},         {"180K floppy", "", 180},
    {"320K floppy", "", 320},         {"1.2M floppy", "", 1200},
    {"360K floppy", "", 360},         {"720K floppy", "", 720},
    {"1.44M floppy", "", 1440},       {"2.88M floppy", "", 2880},
    {"FAT16 volume", "-F 16", 20000}, {"FAT32 volume", "-F 32 -s 1", 40000},
};

TEST(FatReader, ListsWhatMtoolsPutOnEachShape) {
    for (const FatShape& shape : kShapes) {
        SCOPED_TRACE(shape.title);
        Scratch s;
        MakeSourceFiles(s);
        ASSERT_TRUE(s.Run(std::string("mkfs.fat ") + shape.mkfs + " -C fat.img " +
                          std::to_string(shape.kilobytes) + " && " + FillCommands("fat.img")));
        std::string why;
        const auto v = OpenPath(s.Path("fat.img"), why);
        ASSERT_NE(v, nullptr) << why;
        ExpectFilled(s, *v);
    }
}

// A long name counts only beside the 8.3 entry whose checksum its entries carry: an 8.3 entry
// changed by a program that knew nothing of long names keeps its own name alone.
TEST(FatReader, LongNameCountsOnlyWithItsChecksum) {
    Scratch s;
    MakeSourceFiles(s);
    ASSERT_TRUE(s.Run("mkfs.fat -C fat.img 1440 && " + FillCommands("fat.img")));
    std::string image = s.Read("fat.img");
    const std::size_t at = image.find("LONGFI~1TEX");
    ASSERT_NE(at, std::string::npos);
    image[at + 7] = '2'; // LONGFI~2.TEX
    s.File("fat.img", image);
    std::string why;
    const auto v = OpenPath(s.Path("fat.img"), why);
    ASSERT_NE(v, nullptr) << why;
    const Tree t = ListTree(*v);
    ASSERT_TRUE(t.entries.count("LONGFI~2.TEX"));
    EXPECT_EQ(t.entries.at("LONGFI~2.TEX").entry.longName, "");
    EXPECT_EQ(t.entries.at("LONGFI~2.TEX").data, "long");
}

// An MBR written by these few lines around a partition that mkfs.fat makes at an offset.
void WritePartitionTable(const Scratch& s, const std::string& image,
                         const std::vector<std::array<std::uint32_t, 3>>& parts) {
    std::string disk = s.Read(image);
    ASSERT_GE(disk.size(), 512u);
    constexpr std::size_t kTable = 446;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        char* e = disk.data() + kTable + i * 16;
        e[4] = static_cast<char>(parts[i][0]);
        std::memcpy(e + 8, &parts[i][1], 4);
        std::memcpy(e + 12, &parts[i][2], 4);
    }
    disk[510] = 0x55;
    disk[511] = static_cast<char>(0xAA);
    s.File(image, disk);
}

TEST(FatReader, FirstFatPartitionOfAnMbrDisk) {
    constexpr std::uint32_t kStart = 2048, kSectors = 81920; // 40 MB from 1 MB on
    for (const unsigned type : {0x01u, 0x04u, 0x06u, 0x0Bu, 0x0Cu, 0x0Eu}) {
        SCOPED_TRACE(type);
        Scratch s;
        MakeSourceFiles(s);
        ASSERT_TRUE(s.Run("truncate -s 48M disk.img && mkfs.fat " +
                          std::string(type == 0x0B || type == 0x0C ? "-F 32 -s 1" : "-F 16") +
                          " --offset 2048 disk.img 40960 && " + FillCommands("disk.img@@1M")));
        // A Linux partition first, which is passed over.
        WritePartitionTable(s, "disk.img", {{0x83, 100, 100}, {type, kStart, kSectors}});
        std::string why;
        const auto v = OpenPath(s.Path("disk.img"), why);
        ASSERT_NE(v, nullptr) << why;
        ExpectFilled(s, *v);
    }
}

TEST(FatReader, MbrWithoutFatPartitionIsRefused) {
    Scratch s;
    ASSERT_TRUE(s.Run("truncate -s 4M disk.img"));
    WritePartitionTable(s, "disk.img", {{0x83, 2048, 4096}});
    std::string why;
    EXPECT_EQ(OpenPath(s.Path("disk.img"), why), nullptr);
    EXPECT_EQ(why, "the partition table holds no FAT partition");
    WritePartitionTable(s, "disk.img", {{0x06, 2048, 1u << 30}});
    EXPECT_EQ(OpenPath(s.Path("disk.img"), why), nullptr);
    EXPECT_EQ(why, "the FAT partition lies past the image's end");
}

// The oldest floppies, with no parameter block: their shape is known from the media byte at
// the start of the FAT and the image's size. Built here from the published layout of the
// standard floppies (no packaged tool writes one without its parameter block).
struct OldFloppy {
    const char* title;
    std::uint8_t media;
    unsigned sectors, sectorsPerCluster, fatSectors, rootEntries;
};

std::string BuildOldFloppy(const OldFloppy& f, const std::string& content) {
    constexpr std::size_t kSector = 512;
    std::string disk(f.sectors * kSector, '\xF6'); // the fill byte of a fresh format
    std::fill_n(disk.begin(), kSector, '\0');
    disk[0] = static_cast<char>(0xFA); // boot code, no jump and no parameter block
    const std::size_t clusterBytes = f.sectorsPerCluster * kSector;
    const unsigned clusters =
        static_cast<unsigned>((content.size() + clusterBytes - 1) / clusterBytes);
    for (unsigned copy = 0; copy < 2; ++copy) {
        char* fat = disk.data() + (1 + copy * f.fatSectors) * kSector;
        std::fill_n(fat, f.fatSectors * kSector, '\0');
        fat[0] = static_cast<char>(f.media);
        fat[1] = fat[2] = static_cast<char>(0xFF);
        for (unsigned c = 2; c < 2 + clusters; ++c) { // FAT12: each cluster to the next
            const unsigned next = c + 1 == 2 + clusters ? 0xFFF : c + 1;
            char* at = fat + c + c / 2;
            if (c & 1) {
                at[0] = static_cast<char>((at[0] & 0x0F) | ((next << 4) & 0xF0));
                at[1] = static_cast<char>(next >> 4);
            } else {
                at[0] = static_cast<char>(next & 0xFF);
                at[1] = static_cast<char>((at[1] & 0xF0) | ((next >> 8) & 0x0F));
            }
        }
    }
    const std::size_t rootAt = (1 + 2 * f.fatSectors) * kSector;
    std::fill_n(disk.begin() + static_cast<std::ptrdiff_t>(rootAt), f.rootEntries * std::size_t{32},
                '\0');
    char* e = disk.data() + rootAt;
    const std::string_view name = "COMMAND COM";
    std::copy(name.begin(), name.end(), e);
    e[11] = 0x20;
    const std::uint16_t time = (12 << 11) | (34 << 5) | 28, date = (2 << 9) | (8 << 5) | 4;
    std::memcpy(e + 22, &time, sizeof time);
    std::memcpy(e + 24, &date, sizeof date);
    const std::uint16_t first = 2;
    std::memcpy(e + 26, &first, sizeof first);
    const auto size = static_cast<std::uint32_t>(content.size());
    std::memcpy(e + 28, &size, sizeof size);
    const std::size_t dataAt = rootAt + f.rootEntries * std::size_t{32};
    std::copy(content.begin(), content.end(), disk.begin() + dataAt);
    return disk;
}

TEST(FatReader, OldFloppiesWithoutParameterBlock) {
    const OldFloppy kOld[] = {
        {"160K", 0xFE, 320, 1, 1, 64},    {"320K", 0xFF, 640, 2, 1, 112},
        {"180K", 0xFC, 360, 1, 2, 64},    {"360K", 0xFD, 720, 2, 2, 112},
        {"720K", 0xF9, 1440, 2, 3, 112},  {"1.2M", 0xF9, 2400, 1, 7, 224},
        {"1.44M", 0xF0, 2880, 1, 9, 224}, {"2.88M", 0xF0, 5760, 2, 9, 240},
    };
    for (const OldFloppy& f : kOld) {
        SCOPED_TRACE(f.title);
        Scratch s;
        const std::string content = Pattern(3000);
        s.File("old.img", BuildOldFloppy(f, content));
        std::string why;
        const auto v = OpenPath(s.Path("old.img"), why);
        ASSERT_NE(v, nullptr) << why;
        const Tree t = ListTree(*v);
        EXPECT_EQ(t.status, img::Status::Ok);
        ASSERT_EQ(t.order, std::vector<std::string>{"COMMAND.COM"});
        const img::Entry& e = t.entries.at("COMMAND.COM").entry;
        EXPECT_EQ(e.attrib, _A_ARCH);
        EXPECT_EQ(e.size, content.size());
        EXPECT_EQ(StampOf(e), (Stamp{(2 << 9) | (8 << 5) | 4, (12 << 11) | (34 << 5) | 28}));
        EXPECT_EQ(t.entries.at("COMMAND.COM").data, content);
        EXPECT_EQ(v->Label(), "");
    }
    // The same bytes one sector longer are no standard floppy: refused.
    Scratch s;
    s.File("odd.img", BuildOldFloppy(kOld[0], "x") + std::string(512, '\0'));
    std::string why;
    EXPECT_EQ(OpenPath(s.Path("odd.img"), why), nullptr);
    EXPECT_NE(why.find("not a disk or CD image"), std::string::npos) << why;
}

} // namespace
} // namespace imgtest
