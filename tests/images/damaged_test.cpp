// Damaged and crafted images: real images from the tools, cut short or with one field changed
// by hand (no tool writes a damaged image). Nothing crashes, hangs or reads without bound;
// what is damaged ends its listing or its file's stream with Damaged, ReadError or -1.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/images/image_kit.h"

namespace imgtest {
namespace {

using Patch = void (*)(std::string& image);

// Overwrites all eight bytes of an ISO both-endian number, so that the two halves agree; the
// offset must be that of its first byte. For 0x00FFFFFF it writes FF FF FF 00 and then 00 FF FF
// FF. The copied half relies on a little-endian host.
void Put32(std::string& image, std::size_t at, std::uint32_t v) {
    std::memcpy(image.data() + at, &v, 4); // the little-endian half of a both-endian field
    for (int i = 0; i < 4; ++i) {
        image[at + 4 + i] = static_cast<char>(v >> (8 * (3 - i)));
    }
}
// Reads only the little-endian half, which is enough to copy an extent from one record to another
// through Put32.
std::uint32_t Get32(const std::string& image, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, image.data() + at, 4);
    return v;
}

// ---- ISO 9660 -----------------------------------------------------------------------------
// Directory record: 2 extent, 10 data length, 32 identifier length, 33 identifier.
constexpr std::size_t kDrExtent = 2, kDrSize = 10, kDrIdLength = 32, kDrId = 33;
// The primary volume descriptor is in sector 16, and the root's directory record lies 156 bytes
// into it, at byte 32924.
constexpr std::size_t kRootRecord = 16 * 2048 + 156;

// The first directory record (not a path table entry) whose identifier is `id`.
std::size_t IsoRecord(const std::string& image, const std::string& id) {
    for (std::size_t at = image.find(id); at != std::string::npos; at = image.find(id, at + 1)) {
        // The text alone could match elsewhere, so the bytes before it must fit a directory
        // record: its length directly in front, and 33 bytes back a record length that covers
        // fields and identifier, at least 37 for DOCS. The cast to unsigned char keeps record
        // lengths above 127 from turning into huge values.
        if (at >= kDrId && static_cast<std::size_t>(image[at - 1]) == id.size() &&
            static_cast<std::size_t>(static_cast<unsigned char>(image[at - kDrId])) >=
                kDrId + id.size()) {
            return at - kDrId;
        }
    }
    ADD_FAILURE() << "no record " << id;
    // The test has already failed here; the root record merely gives the patch an offset to work
    // on.
    return kRootRecord;
}

// DOCS now has the root's extent, so going into it finds DOCS again. A walk that did not notice
// the repeated folder would never end.
void IsoFolderIsItsParent(std::string& i) {
    Put32(i, IsoRecord(i, "DOCS") + kDrExtent, Get32(i, kRootRecord + kDrExtent));
}
void IsoSubfolderIsTheRoot(std::string& i) {
    Put32(i, IsoRecord(i, "SUB") + kDrExtent, Get32(i, kRootRecord + kDrExtent));
}
// SUB lies inside DOCS, so this makes the folder its own parent, a loop that does not pass through
// the root.
void IsoSubfolderIsItsGrandparentsSibling(std::string& i) {
    Put32(i, IsoRecord(i, "SUB") + kDrExtent, Get32(i, IsoRecord(i, "DOCS") + kDrExtent));
}
// There is no loop here, but two entries share one folder's extent, and the listing must report
// that as damage as well.
void IsoFolderInTwoEntries(std::string& i) {
    Put32(i, IsoRecord(i, "MORE") + kDrExtent, Get32(i, IsoRecord(i, "DOCS") + kDrExtent));
}
// Only the file's data is out of reach, while its record stays sound, so the listing ends Ok and
// the error shows when BIG.DAT is read.
void IsoFileExtentPastTheEnd(std::string& i) {
    Put32(i, IsoRecord(i, "BIG.DAT;1") + kDrExtent, 0x00FFFFFF);
}
void IsoFolderExtentPastTheEnd(std::string& i) {
    Put32(i, IsoRecord(i, "DOCS") + kDrExtent, 0x00FFFFFF);
}
void IsoFileOf4GiB(std::string& i) {
    Put32(i, IsoRecord(i, "BIG.DAT;1") + kDrSize, 0xFFFFFFFF);
}
// The extent is still right and only the length is absurd (4 GiB less one byte), so the listing
// has to be stopped by the size of the image and not by the folder's own claim.
void IsoFolderOf4GiB(std::string& i) {
    Put32(i, IsoRecord(i, "DOCS") + kDrSize, 0xFFFFFFFF);
}
void IsoRootOf4GiB(std::string& i) {
    Put32(i, kRootRecord + kDrSize, 0xFFFFFFFF);
}
void IsoRecordShorterThanItsFields(std::string& i) {
    // A record has 33 bytes in front of its identifier, so a length of 20 ends in the middle of
    // the fixed fields.
    i[IsoRecord(i, "DOCS")] = 20;
}
void IsoIdentifierLongerThanItsRecord(std::string& i) {
    // An identifier of 240 bytes would run far beyond the record that is to hold it.
    i[IsoRecord(i, "DOCS") + kDrIdLength] = static_cast<char>(0xF0);
}

void IsoBlockSizeZero(std::string& i) {
    // Only the little-endian half of the logical block size, at byte 128 of the descriptor, is
    // cleared. No extent can be turned into a position without it, so the volume must be refused
    // on opening.
    i[16 * 2048 + 128] = i[16 * 2048 + 129] = 0;
}

// ---- FAT ------------------------------------------------------------------------------------
// A 1.44M floppy of mkfs.fat: 512-byte sectors and clusters, the FAT at 512, the root at
// sector 19, cluster 2 at sector 33. Entry: 11 attributes, 26 first cluster, 28 size.
constexpr std::size_t kSector = 512;
constexpr std::size_t kFat = kSector, kFatBytes = 9 * kSector, kRoot = 19 * kSector,
                      kData = 33 * kSector;

// Finds a directory entry by its name as stored: eight and three characters, padded with blanks
// and without a dot. The name is the entry's first field, so its position is the entry's own. When
// nothing is found the test fails and the root's offset is returned, which keeps the callers
// inside the image.
std::size_t FatEntry(const std::string& image, const char* name83) {
    const std::size_t at = image.find(std::string(name83, 11));
    EXPECT_NE(at, std::string::npos) << name83;
    return at == std::string::npos ? kRoot : at;
}
std::uint16_t FirstCluster(const std::string& i, const char* name83) {
    std::uint16_t c = 0;
    std::memcpy(&c, i.data() + FatEntry(i, name83) + 26, 2);
    return c;
}
void SetFirstCluster(std::string& i, const char* name83, std::uint16_t c) {
    std::memcpy(i.data() + FatEntry(i, name83) + 26, &c, 2);
}
// Sets a FAT12 entry in both FATs.
void SetNext(std::string& i, unsigned cluster, unsigned next) {
    // FAT12 packs two 12-bit entries into three bytes, so an entry starts at one and a half times
    // its cluster number, and the half byte of its neighbour must be kept. With next 0xABC,
    // cluster 4 puts BC in byte 6 and A in the low half of byte 7; cluster 5 puts C in the high
    // half of byte 7 and AB in byte 8. Both copies are changed so that they still agree.
    for (std::size_t fat = kFat; fat < kFat + 2 * kFatBytes; fat += kFatBytes) {
        char* at = i.data() + fat + cluster + cluster / 2;
        if (cluster & 1) {
            at[0] = static_cast<char>((at[0] & 0x0F) | ((next << 4) & 0xF0));
            at[1] = static_cast<char>(next >> 4);
        } else {
            at[0] = static_cast<char>(next & 0xFF);
            at[1] = static_cast<char>((at[1] & 0xF0) | ((next >> 8) & 0x0F));
        }
    }
}

void FatClusterLoop(std::string& i) {
    const unsigned c = FirstCluster(i, "BIG     DAT");
    // BIG.DAT has 5000 bytes, ten clusters of 512, taken to lie in a row. The fourth now leads
    // back to the second, so the chain never reaches its end mark.
    SetNext(i, c + 3, c + 1);
}
void FatChainPastTheSize(std::string& i) {
    const unsigned c = FirstCluster(i, "SMALL   TXT");
    // SMALL.TXT fits in one cluster, whose entry should be an end mark. 0x0F00 is 3840, beyond the
    // floppy's last cluster, 2848, and the read must fail although all five bytes are in the first
    // cluster.
    SetNext(i, c, 0x0F00);
}
void FatChainShorterThanTheSize(std::string& i) {
    const unsigned c = FirstCluster(i, "BIG     DAT");
    // An end mark in the third cluster leaves 1536 bytes of chain for a file of 5000.
    SetNext(i, c + 2, 0x0FFF);
}
void FatChainIntoAFreeCluster(std::string& i) {
    // A zero entry marks a free cluster, which no file's chain may lead into.
    const unsigned c = FirstCluster(i, "BIG     DAT");
    SetNext(i, c + 2, 0);
}
void FatFileOf4GiB(std::string& i) {
    const std::uint32_t huge = 0xFFFFFFFF;
    // Only the size changes; the chain still has a single cluster, so the data runs out long
    // before the size is reached.
    std::memcpy(i.data() + FatEntry(i, "SMALL   TXT") + 28, &huge, 4);
}
void FatFirstClusterPastTheEnd(std::string& i) {
    SetFirstCluster(i, "BIG     DAT", 0x0FF0);
}
void FatFolderIsTheRoot(std::string& i) {
    // Cluster 0 is how a parent entry refers to the root, so DOCS leads back to the folder that
    // holds it.
    SetFirstCluster(i, "DOCS       ", 0);
}
void FatSubfolderIsItsParent(std::string& i) {
    SetFirstCluster(i, "SUB        ", FirstCluster(i, "DOCS       "));
}
void FatFolderInTwoEntries(std::string& i) {
    SetFirstCluster(i, "MORE       ", FirstCluster(i, "DOCS       "));
}
void FatFolderChainLoops(std::string& i) {
    const unsigned c = FirstCluster(i, "DOCS       ");
    // The folder's cluster names itself as the next one, so the same entries would come round for
    // ever if the chain were followed without a check.
    SetNext(i, c, c);
}
void FatFolderChainIntoAFreeCluster(std::string& i) {
    SetNext(i, FirstCluster(i, "DOCS       "), 0);
}
void FatFolderPastTheEnd(std::string& i) {
    SetFirstCluster(i, "DOCS       ", 0x0FF0);
}
void FatReservedSectorsFillTheDisk(std::string& i) {
    // Bytes 14 and 15 count the reserved sectors in front of the first FAT. 65535 of them are more
    // than the 2880 sectors of the floppy, which leaves no place for the FATs, the root or any
    // data.
    i[14] = i[15] = static_cast<char>(0xFF);
}
void FatImageCutInItsData(std::string& i) {
    // 35 sectors remain, of which only the last two, clusters 2 and 3, are file data. The FATs and
    // the root are whole, so the volume opens and fails only when it reads further on.
    i.resize(kData + 2 * kSector); // the parameter block still counts the whole floppy
}

// One patch and what must come of it. When refused is set, only the failed opening is checked and
// the listing status is not looked at; a null unreadable means that no particular file has to
// fail.
struct Damage {
    const char* title;
    bool iso; // else the FAT floppy
    Patch patch;
    // What must go wrong: the listing of the tree, the read of a file (by its path), or
    // opening the volume at all.
    img::Status listing;
    const char* unreadable;
    bool refused;
};

// Damage to a file's own data leaves the listing Ok and spoils only that file, whereas damage to a
// folder ends the listing as Damaged. The cut floppy gives ReadError instead, because its
// structure is sound and the bytes are simply not there.
const Damage kDamage[] = {
    {"ISO folder is its parent", true, IsoFolderIsItsParent, img::Status::Damaged, nullptr, false},
    {"ISO subfolder is the root", true, IsoSubfolderIsTheRoot, img::Status::Damaged, nullptr,
     false},
    {"ISO subfolder is its parent", true, IsoSubfolderIsItsGrandparentsSibling,
     img::Status::Damaged, nullptr, false},
    {"ISO folder in two entries", true, IsoFolderInTwoEntries, img::Status::Damaged, nullptr,
     false},
    {"ISO file extent past the end", true, IsoFileExtentPastTheEnd, img::Status::Ok, "BIG.DAT",
     false},
    {"ISO folder extent past the end", true, IsoFolderExtentPastTheEnd, img::Status::Damaged,
     nullptr, false},
    {"ISO file of 4 GiB", true, IsoFileOf4GiB, img::Status::Ok, "BIG.DAT", false},
    {"ISO folder of 4 GiB", true, IsoFolderOf4GiB, img::Status::Damaged, nullptr, false},
    {"ISO root of 4 GiB", true, IsoRootOf4GiB, img::Status::Damaged, nullptr, false},
    {"ISO record shorter than its fields", true, IsoRecordShorterThanItsFields,
     img::Status::Damaged, nullptr, false},
    {"ISO identifier past its record", true, IsoIdentifierLongerThanItsRecord, img::Status::Damaged,
     nullptr, false},
    {"ISO block size zero", true, IsoBlockSizeZero, img::Status::Ok, nullptr, true},
    {"FAT cluster loop", false, FatClusterLoop, img::Status::Ok, "BIG.DAT", false},
    {"FAT chain past the size", false, FatChainPastTheSize, img::Status::Ok, "SMALL.TXT", false},
    {"FAT chain shorter than the size", false, FatChainShorterThanTheSize, img::Status::Ok,
     "BIG.DAT", false},
    {"FAT chain into a free cluster", false, FatChainIntoAFreeCluster, img::Status::Ok, "BIG.DAT",
     false},
    {"FAT file of 4 GiB", false, FatFileOf4GiB, img::Status::Ok, "SMALL.TXT", false},
    {"FAT first cluster past the end", false, FatFirstClusterPastTheEnd, img::Status::Ok, "BIG.DAT",
     false},
    {"FAT folder is the root", false, FatFolderIsTheRoot, img::Status::Damaged, nullptr, false},
    {"FAT subfolder is its parent", false, FatSubfolderIsItsParent, img::Status::Damaged, nullptr,
     false},
    {"FAT folder in two entries", false, FatFolderInTwoEntries, img::Status::Damaged, nullptr,
     false},
    {"FAT folder chain loops", false, FatFolderChainLoops, img::Status::Damaged, nullptr, false},
    {"FAT folder chain into a free cluster", false, FatFolderChainIntoAFreeCluster,
     img::Status::Damaged, nullptr, false},
    {"FAT folder past the end", false, FatFolderPastTheEnd, img::Status::Damaged, nullptr, false},
    {"FAT reserved sectors fill the disk", false, FatReservedSectorsFillTheDisk, img::Status::Ok,
     nullptr, true},
    {"FAT image cut in its data", false, FatImageCutInItsData, img::Status::ReadError, "BIG.DAT",
     false},
};

// Builds the two sound images once for all tests of the suite, since that runs outside tools. The
// tests change only copies in memory, so cd.iso and fd.img stay as made.
class DamagedImages : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        scratch_ = new Scratch;
        const Scratch& s = *scratch_;
        s.Folder("src");
        s.Folder("src/DOCS");
        s.Folder("src/DOCS/SUB");
        s.Folder("src/MORE");
        s.File("src/MORE/MORE.TXT", "more");
        s.File("src/BIG.DAT", std::string(5000, 'b'));
        s.File("src/SMALL.TXT", "small");
        s.File("src/DOCS/IN.TXT", "in docs");
        s.File("src/DOCS/SUB/DEEP.TXT", "deep");
        // BIG.DAT is copied first onto the empty floppy, which gives it consecutive clusters from
        // the start of the data area; the patches that count on from its first cluster need this.
        ASSERT_TRUE(s.Run("genisoimage -quiet -o cd.iso src && mkfs.fat -C fd.img 1440 && export "
                          "MTOOLS_SKIP_CHECK=1 && mcopy -i fd.img -s -m src/BIG.DAT src/SMALL.TXT "
                          "src/DOCS src/MORE ::"));
    }
    static void TearDownTestSuite() {
        delete scratch_;
        scratch_ = nullptr;
    }
    static Scratch* scratch_;
};
Scratch* DamagedImages::scratch_ = nullptr;

// Opens the bytes as an image file and lists the whole tree with every file's bytes.
std::unique_ptr<img::Volume> OpenBytes(const Scratch& s, const std::string& bytes,
                                       std::string& why) {
    // The same file is written again for each image. The callers' volumes go out of scope at the
    // end of each round, before the next write.
    s.File("damaged.img", bytes);
    return OpenPath(s.Path("damaged.img"), why);
}

TEST_F(DamagedImages, EachDamageEndsWhatItDamages) {
    for (const Damage& d : kDamage) {
        SCOPED_TRACE(d.title);
        // Each case reads the sound image afresh, so that the patches do not add up.
        std::string image = scratch_->Read(d.iso ? "cd.iso" : "fd.img");
        d.patch(image);
        std::string why;
        const auto v = OpenBytes(*scratch_, image, why);
        if (d.refused) {
            EXPECT_EQ(v, nullptr);
            EXPECT_FALSE(why.empty());
            // There is no volume to list after a refusal, so the checks below would follow a null
            // pointer.
            continue;
        }
        ASSERT_NE(v, nullptr) << why;
        const Tree t = ListTree(*v);
        EXPECT_EQ(t.status, d.listing);
        if (d.unreadable != nullptr) {
            ASSERT_TRUE(t.entries.count(d.unreadable));
            const std::string& data = t.entries.at(d.unreadable).data;
            EXPECT_NE(data.find("<read error>"), std::string::npos) << data.substr(0, 40);
        }
        for (const auto& [path, l] : t.entries) { // the rest reads whole, or says it cannot
            const bool whole = l.data.size() == l.entry.size;
            EXPECT_TRUE(whole || l.data.find("<read error>") != std::string::npos) << path;
        }
    }
}

// Every image cut at many places, and the cut images bit-flipped with a fixed seed: each
// opens or is refused with a reason, lists a bounded tree, and reads each file whole or up to
// an error.
TEST_F(DamagedImages, CutAndFlippedImagesEndCleanly) {
    std::uint32_t seed = 12345;
    // Repeatable numbers from unsigned arithmetic that wraps at 32 bits; the lowest eight bits are
    // dropped because they repeat soonest. The seed runs on through all cases, so the flips in one
    // depend on those made before it.
    const auto random = [&seed] {
        seed = seed * 1103515245 + 12345;
        return seed >> 8;
    };
    for (const char* name : {"cd.iso", "fd.img"}) {
        const std::string whole = scratch_->Read(name);
        // The step allows at most 97 cuts for each image. The first leaves an empty file, and the
        // uncut image is not among them.
        for (std::size_t cut = 0; cut < whole.size(); cut += 1 + whole.size() / 97) {
            for (const bool flip : {false, true}) {
                SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(cut) +
                             (flip ? " flipped" : ""));
                std::string image = whole.substr(0, cut);
                // An empty image has no byte to flip, and the remainder by its size would be a
                // division by zero.
                if (flip && !image.empty()) {
                    for (int n = 0; n < 16; ++n) {
                        image[random() % image.size()] ^= static_cast<char>(1 << (random() % 8));
                    }
                }
                std::string why;
                const auto v = OpenBytes(*scratch_, image, why);
                if (v == nullptr) {
                    EXPECT_FALSE(why.empty());
                    continue;
                }
                const Tree t = ListTree(*v);
                // A FAT directory entry takes 32 bytes and an ISO record more, so an image cannot
                // hold more entries than this unless some are listed twice. A cut of 15202 bytes
                // allows 476.
                EXPECT_LE(t.entries.size(), image.size() / 32 + 1);
                for (const auto& [path, l] : t.entries) {
                    // Random damage may also keep a file from being opened at all, an outcome the
                    // chosen patches above do not allow for.
                    EXPECT_TRUE(l.data.size() == l.entry.size ||
                                l.data.find("<read error>") != std::string::npos ||
                                l.data == "<cannot open>")
                        << path;
                }
            }
        }
    }
}

} // namespace
} // namespace imgtest
