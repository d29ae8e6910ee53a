// Disk and CD images mapped as drives: the images are made at test time by the real tools
// (mkfs.fat and mtools, genisoimage) from a host tree, and the drive that serves an image is
// compared with the same tree mapped as a host folder.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host_tree.h"
#include "platform/kernel/kernel.h"
#include "tests/support/run_tool.h"

extern char** environ;

namespace {

using dostest::HostTree;

using testsupport::RunTool;

// The tree every image here is made of: 8.3 names only, so no alias differs between a host
// folder and an image of it; stamps on even seconds, as FAT keeps them.
void MakeSourceTree(const HostTree& tree) {
    tree.Folder("src");
    tree.Folder("src/DOCS");
    tree.Folder("src/DOCS/OLD");
    tree.Folder("src/GAMES");
    tree.File("src/README.TXT", "read me first\n");
    tree.File("src/DOCS/MANUAL.DOC", std::string(5000, 'm'));
    tree.File("src/DOCS/OLD/V1.TXT", "version one\n");
    tree.File("src/GAMES/TETRIS.EXE", std::string(70000, 't'));
    tree.File("src/GAMES/EMPTY.DAT", "");
    const char* files[] = {"src/README.TXT", "src/DOCS/MANUAL.DOC", "src/DOCS/OLD/V1.TXT",
                           "src/GAMES/TETRIS.EXE", "src/GAMES/EMPTY.DAT"};
    int minute = 0;
    for (const char* f : files) {
        tree.Stamp(f, dostest::LocalTime(1994, 3, 14, 15, minute++, 26));
    }
}

// mtools would refuse an image whose geometry it does not know without this.
void SkipMtoolsChecks() {
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
}

std::string MakeFloppy(const HostTree& tree, const std::string& name, int kilobytes) {
    SkipMtoolsChecks();
    const std::string image = tree.Path(name);
    EXPECT_EQ(RunTool({"mkfs.fat", "-C", image, std::to_string(kilobytes)}), 0) << name;
    for (const char* top : {"README.TXT", "DOCS", "GAMES"}) {
        EXPECT_EQ(RunTool({"mcopy", "-s", "-m", "-i", image, tree.Path("src/") + top, "::/"}), 0)
            << name;
    }
    return image;
}

std::string MakeIso(const HostTree& tree, const std::string& name) {
    const std::string image = tree.Path(name);
    EXPECT_EQ(RunTool({"genisoimage", "-quiet", "-o", image, tree.Path("src")}), 0) << name;
    return image;
}

// One entry with everything find first and find next tell of it.
struct Record {
    std::string name;
    unsigned attrib = 0;
    unsigned date = 0;
    unsigned time = 0;
    long size = 0;
    bool operator==(const Record&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Record& r) {
    return os << r.name << " attrib 0x" << std::hex << r.attrib << std::dec << " date " << r.date
              << " time " << r.time << " size " << r.size;
}

enum class Stamps { Compared, Ignored };

// Every entry of the whole drive (folder by folder, as the walk goes), "." and ".." left out.
void WalkRecords(const std::string& folder, Stamps stamps, std::vector<Record>& out) {
    find_t record{};
    const std::string pattern = folder + "\\*.*";
    std::vector<std::string> subfolders;
    for (unsigned answer = _dos_findfirst(pattern.c_str(), _A_SUBDIR, &record); answer == 0;
         answer = _dos_findnext(&record)) {
        const std::string name = record.name;
        if (name == "." || name == "..") {
            continue;
        }
        const unsigned attrib = static_cast<unsigned char>(record.attrib);
        const bool compared = stamps == Stamps::Compared && (attrib & _A_SUBDIR) == 0;
        out.push_back({folder + "\\" + name, attrib, compared ? record.wr_date : 0u,
                       compared ? record.wr_time : 0u, record.size});
        if ((attrib & _A_SUBDIR) != 0) {
            subfolders.push_back(folder + "\\" + name);
        }
    }
    for (const std::string& sub : subfolders) {
        WalkRecords(sub, stamps, out);
    }
}

std::vector<Record> DriveRecords(char letter, Stamps stamps) {
    std::vector<Record> out;
    WalkRecords(std::string(1, letter) + ":", stamps, out);
    return out;
}

std::string ReadWhole(const char* dosPath) {
    DOSFILE* f = dos_fopen(dosPath, "rb");
    if (f == nullptr) {
        return "<no stream>";
    }
    std::string text;
    char chunk[3000];
    for (std::size_t got = 0; (got = dos_fread(chunk, 1, sizeof(chunk), f)) > 0;) {
        text.append(chunk, got);
    }
    dos_fclose(f);
    return text;
}

class ImageDrive : public ::testing::Test {
  protected:
    void SetUp() override { MakeSourceTree(tree); }
    void TearDown() override { plat::dos::SetDriveTable({}); }
    HostTree tree;
};

// FAT floppies of several standard sizes: every entry with its name, attributes (mcopy sets
// the archive bit, as a host file shows it), stamp and size, in the order find next gives.
TEST_F(ImageDrive, FloppyListsAsTheSameTreeInAHostFolder) {
    plat::dos::SetDriveTable({{'C', tree.Path("src")}});
    const std::vector<Record> host = DriveRecords('C', Stamps::Compared);
    ASSERT_EQ(host.size(), 8u);
    for (const int kilobytes : {360, 720, 1200, 1440, 2880}) {
        SCOPED_TRACE(kilobytes);
        const std::string image =
            MakeFloppy(tree, "f" + std::to_string(kilobytes) + ".img", kilobytes);
        plat::dos::SetDriveTable({{'C', image}});
        EXPECT_EQ(DriveRecords('C', Stamps::Compared), host);
    }
}

// A level 1 CD of the same tree: the same names, kinds and sizes (a CD's stamps and
// attributes are its own, compared where the CD readers are tested).
TEST_F(ImageDrive, CdListsAsTheSameTreeInAHostFolder) {
    plat::dos::SetDriveTable({{'C', tree.Path("src")}});
    std::vector<Record> host = DriveRecords('C', Stamps::Ignored);
    const std::string image = MakeIso(tree, "cd.iso");
    plat::dos::SetDriveTable({{'C', image}});
    std::vector<Record> cd = DriveRecords('C', Stamps::Ignored);
    for (std::vector<Record>* records : {&host, &cd}) {
        for (Record& r : *records) {
            r.attrib &= _A_SUBDIR;
        }
    }
    EXPECT_EQ(cd, host);
}

// Streams, _lopen and the stamp and length services read a file inside an image as they read
// it on the host; the host form of its path is the image's path, "//" and the path inside.
TEST_F(ImageDrive, FilesOpenReadAndTellTheirStampAndLength) {
    const std::string image = MakeFloppy(tree, "f.img", 1440);
    plat::dos::SetDriveTable({{'E', image}});
    EXPECT_EQ(ReadWhole("E:\\GAMES\\TETRIS.EXE"), std::string(70000, 't'));
    EXPECT_EQ(ReadWhole("E:\\docs\\old\\v1.txt"), "version one\n");
    EXPECT_EQ(ReadWhole("E:\\GAMES"), "<no stream>");
    EXPECT_EQ(ReadWhole("E:\\NOSUCH.TXT"), "<no stream>");

    DOSFILE* f = dos_fopen("E:\\DOCS\\MANUAL.DOC", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dos_fseeki64(f, -10, DOS_SEEK_END), 0);
    EXPECT_EQ(dos_ftelli64(f), 4990);
    char tail[20] = {};
    EXPECT_EQ(dos_fread(tail, 1, sizeof(tail), f), 10u);
    EXPECT_EQ(dos_feof(f), 1);
    EXPECT_EQ(dos_ferror(f), 0);
    dos_fclose(f);

    const HFILE h = _lopen("E:\\DOCS\\OLD\\V1.TXT", OF_READ);
    ASSERT_NE(h, HFILE_ERROR);
    unsigned date = 0;
    unsigned time = 0;
    EXPECT_EQ(_dos_getftime(h, &date, &time), 0u);
    plat::dos::SetDriveTable({{'C', tree.Path("src")}});
    const HFILE onHost = _lopen("C:\\DOCS\\OLD\\V1.TXT", OF_READ);
    unsigned hostDate = 0;
    unsigned hostTime = 0;
    EXPECT_EQ(_dos_getftime(onHost, &hostDate, &hostTime), 0u);
    EXPECT_EQ(date, hostDate);
    EXPECT_EQ(time, hostTime);
    EXPECT_EQ(filelength(h), 12);
    _lclose(h);
    _lclose(onHost);

    plat::dos::SetDriveTable({{'E', image}});
    std::string host;
    ASSERT_TRUE(plat::dos::DosToHost("E:\\DOCS\\OLD\\V1.TXT", host));
    EXPECT_EQ(host, image + "//DOCS/OLD/V1.TXT");
    ASSERT_TRUE(plat::dos::DosToHost("E:\\", host));
    EXPECT_EQ(host, image);
    EXPECT_FALSE(plat::dos::DosToHost("E:\\DOCS\\NOSUCH", host));
    // The two parts of that host form, apart; a host drive and a path that names nothing have
    // none.
    std::string imagePath;
    std::string inside;
    ASSERT_TRUE(plat::dos::DosToImage("E:\\DOCS\\OLD\\V1.TXT", imagePath, inside));
    EXPECT_EQ(imagePath, image);
    EXPECT_EQ(inside, "DOCS/OLD/V1.TXT");
    ASSERT_TRUE(plat::dos::DosToImage("E:\\", imagePath, inside));
    EXPECT_EQ(inside, "");
    EXPECT_FALSE(plat::dos::DosToImage("E:\\DOCS\\NOSUCH", imagePath, inside));
    plat::dos::SetDriveTable({{'C', tree.Path("src")}, {'E', image}});
    EXPECT_FALSE(plat::dos::DosToImage("C:\\DOCS\\OLD\\V1.TXT", imagePath, inside));
    std::string dos;
    EXPECT_FALSE(plat::dos::HostToDos(image + "//DOCS", dos));
}

// The drive reads the image it opened when the table was installed: an image put in its place
// later (a new disc copied over the old file) is not mixed into the listing.
TEST_F(ImageDrive, AnImageReplacedOnTheHostIsNotMixedIn) {
    const std::string image = MakeFloppy(tree, "f.img", 1440);
    plat::dos::SetDriveTable({{'E', image}});
    const std::vector<Record> before = DriveRecords('E', Stamps::Compared);
    find_t record{};
    ASSERT_EQ(_dos_findfirst("E:\\*.*", _A_SUBDIR, &record), 0u);

    tree.Folder("other");
    tree.File("other/NEW.TXT", "new");
    const std::string other = tree.Path("other.img");
    ASSERT_EQ(RunTool({"mkfs.fat", "-C", other, "1440"}), 0);
    ASSERT_EQ(RunTool({"mcopy", "-i", other, tree.Path("other/NEW.TXT"), "::/"}), 0);
    ASSERT_EQ(std::rename(other.c_str(), image.c_str()), 0);

    std::vector<std::string> names{record.name};
    while (_dos_findnext(&record) == 0) {
        names.emplace_back(record.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"DOCS", "GAMES", "README.TXT"}));
    EXPECT_EQ(DriveRecords('E', Stamps::Compared), before);
    EXPECT_EQ(ReadWhole("E:\\README.TXT"), "read me first\n");
}

// With the volume bit in the mask, find first at the root answers the volume label alone.
TEST_F(ImageDrive, TheVolumeLabelIsTheVolumeEntry) {
    const std::string image = MakeFloppy(tree, "f.img", 1440);
    ASSERT_EQ(RunTool({"mlabel", "-i", image, "::SHAREWARE01"}), 0);
    plat::dos::SetDriveTable({{'E', image}});
    EXPECT_EQ(dostest::FindAll("E:\\*.*", _A_VOLID),
              (std::vector<dostest::Found>{{"SHAREWAR.E01", _A_VOLID}}));
    EXPECT_EQ(dostest::NamesOf(dostest::FindAll("E:\\*.*", 0)),
              (std::vector<std::string>{"README.TXT"}));
    const std::string unlabelled = MakeFloppy(tree, "g.img", 1440);
    plat::dos::SetDriveTable({{'E', unlabelled}});
    unsigned last = 0;
    EXPECT_TRUE(dostest::FindAll("E:\\*.*", _A_VOLID, &last).empty());
    EXPECT_EQ(last, DOSERR_FILE_NOT_FOUND);
}

// A file that is no image is refused with the reason, and nothing but a regular file is ever
// opened to find out (a FIFO would hang the open).
TEST_F(ImageDrive, WhatIsNoImageIsRefusedWithItsReason) {
    tree.File("notes.txt", std::string(40000, 'x'));
    tree.File("empty.img", "");
    tree.Fifo("pipe.iso");
    struct Case {
        const char* name;
        const char* reason; // a part of the reason
    };
    const Case cases[] = {
        {"notes.txt", ""},
        {"empty.img", ""},
        {"pipe.iso", "not a regular file"},
        {"missing.iso", "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_FALSE(plat::dos::IsDriveImage(tree.Path(c.name), why));
        EXPECT_FALSE(why.empty());
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
    std::string why;
    EXPECT_TRUE(plat::dos::IsDriveImage(MakeFloppy(tree, "f.img", 1440), why)) << why;
    EXPECT_TRUE(plat::dos::IsDriveImage(MakeIso(tree, "cd.iso"), why)) << why;
}

// [Drives] of WIN.INI maps an image as it maps a folder; a file that is no image is said, as
// any bad entry is, with its reason.
TEST_F(ImageDrive, DrivesSectionMapsAnImageAndSaysAFileThatIsNone) {
    const std::string image = MakeIso(tree, "cd.iso");
    tree.File("notes.txt", "just text\n");
    tree.Folder("windows");
    tree.File("windows/WIN.INI", "[Drives]\nC=" + tree.Path("src") + "\nE=" + image +
                                     "\nF=" + tree.Path("notes.txt") + "\n");
    const char* oldWindir = std::getenv("WINDIR");
    const std::string saved = oldWindir != nullptr ? oldWindir : "";
    setenv("WINDIR", tree.Path("windows").c_str(), 1);
    ::testing::internal::CaptureStderr();
    plat::dos::LoadDriveTable();
    const std::string said = ::testing::internal::GetCapturedStderr();
    if (oldWindir != nullptr) {
        setenv("WINDIR", saved.c_str(), 1);
    } else {
        unsetenv("WINDIR");
    }
    EXPECT_EQ(dostest::NamesOf(dostest::FindAll("E:\\*.*", _A_SUBDIR)),
              (std::vector<std::string>{"DOCS", "GAMES", "README.TXT"}));
    const std::string line = "[Drives] of WIN.INI: F=" + tree.Path("notes.txt") +
                             " names no folder, and not a disk or CD image";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_TRUE(dostest::FindAll("F:\\*.*", _A_SUBDIR).empty());
}

} // namespace

namespace {

// Run of a program inside an image, or of a line that names a file inside one, fails as a
// start that finds no program does: nothing is extracted, and no host path leads into an image.
TEST_F(ImageDrive, RunOfAProgramInsideAnImageFindsNoProgram) {
    const std::string image = MakeFloppy(tree, "f.img", 1440);
    plat::dos::SetDriveTable({{'E', image}});
    constexpr UINT kFileNotFound = 2;
    EXPECT_EQ(WinExec("E:\\GAMES\\TETRIS.EXE", 1), kFileNotFound);
    EXPECT_EQ(WinExec("E:\\README.TXT", 1), kFileNotFound);
    // Nor is a file inside it handed to a program as its argument.
    const std::string line = "touch " + tree.Path("never") + " E:\\README.TXT";
    EXPECT_EQ(WinExec(line.c_str(), 1), kFileNotFound);
}

} // namespace

namespace {

// The refusals the layer tells, by host path.
std::vector<std::string>& Refusals() {
    static std::vector<std::string> said;
    return said;
}

void NoteRefusal(plat::dos::Refused /*what*/, const char* hostPath, int /*error*/) {
    Refusals().emplace_back(hostPath);
}

// The 32-byte directory entry of an 8.3 name ("NAME    EXT") in the root folder of a 1.44 MB
// floppy that mkfs.fat made (the root's 14 sectors from sector 19 on).
std::size_t RootEntryOffset(const std::string& image, const std::string& paddedName) {
    constexpr std::size_t kRootStart = std::size_t{19} * 512;
    constexpr std::size_t kRootBytes = std::size_t{14} * 512;
    constexpr std::size_t kEntryBytes = 32;
    std::ifstream in(image, std::ios::binary);
    std::string root(kRootBytes, '\0');
    in.seekg(static_cast<std::streamoff>(kRootStart));
    in.read(root.data(), static_cast<std::streamsize>(root.size()));
    for (std::size_t at = 0; at < kRootBytes; at += kEntryBytes) {
        if (root.compare(at, paddedName.size(), paddedName) == 0) {
            return kRootStart + at;
        }
    }
    ADD_FAILURE() << paddedName << " not in the root of " << image;
    return 0;
}

// Two folders of the root made to share one cluster chain, as only a damaged or crafted image
// holds them (mtools makes them apart; the second entry's first cluster is then set to the
// first's here, by hand): the folder is walked once, by the path met first, and the root is
// told as damaged, so a crafted image of folders that all lead to one another is walked in
// bounded time.
TEST_F(ImageDrive, FoldersThatShareTheirClustersAreWalkedOnce) {
    const std::string image = tree.Path("cross.img");
    ASSERT_EQ(RunTool({"mkfs.fat", "-C", image, "1440"}), 0);
    SkipMtoolsChecks();
    ASSERT_EQ(RunTool({"mmd", "-i", image, "::/A", "::/B", "::/A/SUB"}), 0);
    ASSERT_EQ(RunTool({"mcopy", "-i", image, tree.Path("src/README.TXT"), "::/A/SUB/"}), 0);
    constexpr std::size_t kFirstClusterAt = 26;
    const std::size_t a = RootEntryOffset(image, "A          ");
    const std::size_t b = RootEntryOffset(image, "B          ");
    {
        std::fstream disk(image, std::ios::in | std::ios::out | std::ios::binary);
        char cluster[2] = {};
        disk.seekg(static_cast<std::streamoff>(a + kFirstClusterAt));
        disk.read(cluster, sizeof(cluster));
        disk.seekp(static_cast<std::streamoff>(b + kFirstClusterAt));
        disk.write(cluster, sizeof(cluster));
        ASSERT_TRUE(disk.good());
    }
    plat::dos::SetDriveTable({{'E', image}});
    Refusals().clear();
    plat::dos::ObserveRefusals(NoteRefusal);
    std::vector<std::string> paths;
    for (const Record& r : DriveRecords('E', Stamps::Ignored)) {
        paths.push_back(r.name);
    }
    plat::dos::ObserveRefusals(nullptr);
    EXPECT_EQ(paths, (std::vector<std::string>{"E:\\A", "E:\\A\\SUB", "E:\\A\\SUB\\README.TXT"}));
    EXPECT_EQ(Refusals(), std::vector<std::string>{image});
}

// More folders than the drive keeps listed: those let go of are listed again, the same, when
// the walk comes back to them.
TEST_F(ImageDrive, FoldersListedAgainAreTheSame) {
    tree.Folder("many");
    tree.Folder("many/TOP"); // a subfolder: a floppy's root holds 224 entries only
    for (int i = 0; i < 300; ++i) {
        const std::string folder = "many/TOP/F" + std::to_string(i);
        tree.Folder(folder);
        tree.File(folder + "/IN" + std::to_string(i) + ".TXT", "x");
    }
    const std::string image = tree.Path("many.img");
    ASSERT_EQ(RunTool({"mkfs.fat", "-C", image, "1440"}), 0);
    SkipMtoolsChecks();
    ASSERT_EQ(RunTool({"mcopy", "-s", "-i", image, tree.Path("many/TOP"), "::/"}), 0);
    plat::dos::SetDriveTable({{'C', tree.Path("many")}});
    const std::vector<Record> host = DriveRecords('C', Stamps::Ignored);
    ASSERT_EQ(host.size(), 601u);
    plat::dos::SetDriveTable({{'C', image}});
    EXPECT_EQ(DriveRecords('C', Stamps::Ignored), host);
    EXPECT_EQ(DriveRecords('C', Stamps::Ignored), host);
    EXPECT_EQ(ReadWhole("C:\\TOP\\F7\\IN7.TXT"), "x");
}

} // namespace
