// tqwfind-cli end to end over disk and CD images: a tree with archives made by zip, arc, arj
// and `jlha a0`, copied into a FAT floppy by mkfs.fat and mcopy and into a CD by genisoimage,
// searched as a drive, gives the found lines of the same tree searched as a host folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/cli/harness.h"

namespace clitest {
namespace {

// 8.3 names only (upper case, so mcopy writes no long names), so no alias differs between a
// host folder and an image of it.
void MakeSource(const std::string& root) {
    MakeTree(root, {{"README.TXT", "r", ""},
                    {"DOCS/GUIDE.TXT", "g", ""},
                    {"DOCS/MANUAL.DOC", "m", ""},
                    {"DOCS/EMPTY/", "", ""},
                    {"DEEP/A/B/C/D/LAST.TXT", "deep", ""}});
    MakeArchive(root + "/ARC/PACK.ZIP", "zip",
                {{"READ.ME", "read me"}, {"SRC/MAIN.C", "int main;"}, {"DOC/GUIDE.TXT", "g"}});
    MakeArchive(root + "/ARC/OLD.ARC", "arc", {{"OLDREAD.TXT", "old"}, {"OLD.EXE", "MZ"}});
    MakeArchive(root + "/ARC/KIT.ARJ", "arj", {{"ARJNOTE.TXT", "arj note"}, {"KIT.DOC", "k"}});
    MakeArchive(root + "/ARC/LZH/BASE.LZH", "jlha", {{"LZHNOTE.TXT", "lzh note"}});
}

// Copies the tree into the FAT volume that mtools names `volume` (an image, or
// "IMAGE@@OFFSET" for a partition).
void FillFat(const std::string& source, const std::string& volume) {
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    for (const char* top : {"README.TXT", "DOCS", "DEEP", "ARC"}) {
        EXPECT_EQ(RunTool({"mcopy", "-s", "-m", "-i", volume, source + "/" + top, "::/"}).status, 0)
            << top;
    }
}

std::string MakeFloppy(const std::string& source, const std::string& image) {
    EXPECT_EQ(RunTool({"mkfs.fat", "-C", image, "1440"}).status, 0);
    FillFat(source, image);
    return image;
}

// A FAT16 volume of 20 MB, as a hard disk's partition holds it, alone.
std::string MakeFat16(const std::string& source, const std::string& image) {
    EXPECT_EQ(RunTool({"mkfs.fat", "-F", "16", "-C", image, "20480"}).status, 0);
    FillFat(source, image);
    return image;
}

// A 24 MB disk with a FAT16 partition from 1 MB on. mkfs.fat makes the partition's volume at
// that offset; the partition table is written here (one 16-byte entry and the signature, from
// the published MBR layout), as no tool installed here writes one into a file.
std::string MakeMbrDisk(const std::string& source, const std::string& image) {
    constexpr std::uint32_t kStart = 2048;    // sectors
    constexpr std::uint32_t kSectors = 40960; // 20 MB
    EXPECT_EQ(RunTool({"truncate", "-s", "24M", image}).status, 0);
    EXPECT_EQ(RunTool({"mkfs.fat", "-F", "16", "--offset", std::to_string(kStart), image, "20480"})
                  .status,
              0);
    FillFat(source, image + "@@1M");
    std::fstream disk(image, std::ios::in | std::ios::out | std::ios::binary);
    constexpr std::streamoff kFirstEntry = 446;
    constexpr char kFat16Type = 0x06;
    char entry[16] = {};
    entry[4] = kFat16Type;
    std::memcpy(entry + 8, &kStart, sizeof(kStart));
    std::memcpy(entry + 12, &kSectors, sizeof(kSectors));
    disk.seekp(kFirstEntry);
    disk.write(entry, sizeof(entry));
    constexpr std::streamoff kSignature = 510;
    disk.seekp(kSignature);
    disk.write("\x55\xAA", 2);
    EXPECT_TRUE(disk.good());
    return image;
}

std::string MakeCd(const std::string& source, const std::string& image,
                   const std::vector<std::string>& modes = {}) {
    std::vector<std::string> argv{"genisoimage", "-quiet"};
    argv.insert(argv.end(), modes.begin(), modes.end());
    argv.insert(argv.end(), {"-o", image, source});
    EXPECT_EQ(RunTool(argv).status, 0);
    return image;
}

// The raw 2352-byte sectors of a CD made from the ISO by our own script (mode1 or mode2),
// with a CUE sheet that names them, or (cue empty) alone.
std::string MakeRawCd(const std::string& iso, const std::string& bin, const std::string& mode,
                      const std::string& cue) {
    const std::string script = std::string(TQW_SOURCE_DIR) + "/tests/images/make_bincue.py";
    EXPECT_EQ(RunTool({"python3", script, iso, bin, mode}).status, 0);
    if (cue.empty()) {
        return bin;
    }
    WriteFile(cue, "FILE \"" + bin.substr(bin.rfind('/') + 1) + "\" BINARY\n  TRACK 01 " +
                       (mode == "mode1" ? "MODE1" : "MODE2") + "/2352\n    INDEX 01 00:00:00\n");
    return cue;
}

class CliImage : public ::testing::Test {
  protected:
    void SetUp() override {
        MakeSource(source_);
        env_.home = home_.path();
    }
    CliRun search(const std::string& root, std::vector<std::string> args) {
        args.insert(args.begin(), {"--drive", "E=" + root});
        return RunCli(args, env_);
    }
    TempDir home_;
    TempDir tree_;
    std::string source_ = tree_ / "src";
    Env env_;
};

// Every combination of the archive kinds the tree holds, and all of them.
std::vector<std::string> ArchiveChoices() {
    const char* kinds[] = {"ZIP", "ARC", "ARJ", "LZH"};
    std::vector<std::string> choices{"all"};
    for (unsigned set = 0; set < 16; ++set) {
        std::string list;
        for (unsigned k = 0; k < 4; ++k) {
            if ((set & (1u << k)) != 0) {
                list += (list.empty() ? "" : ",") + std::string(kinds[k]);
            }
        }
        choices.push_back(list.empty() ? "none" : list);
    }
    return choices;
}

TEST_F(CliImage, ImagesFindWhatTheSameTreeInAFolderFinds) {
    const std::string iso = MakeCd(source_, tree_ / "cd.iso");
    const std::string images[] = {
        MakeFloppy(source_, tree_ / "floppy.img"),
        MakeFat16(source_, tree_ / "fat16.img"),
        MakeMbrDisk(source_, tree_ / "disk.img"),
        iso,
        MakeCd(source_, tree_ / "joliet.iso", {"-J", "-R"}),
        MakeRawCd(iso, tree_ / "cd1.bin", "mode1", tree_ / "cd1.cue"),
        MakeRawCd(iso, tree_ / "cd2.bin", "mode2", ""),
    };
    for (const char* spec : {"*.*", "*.TXT", "?????.DOC", "G*.*", "OLD*.*"}) {
        for (const std::string& archives : ArchiveChoices()) {
            SCOPED_TRACE(std::string(spec) + " --archives " + archives);
            const CliRun host = search(source_, {"--archives", archives, spec});
            ASSERT_LE(host.status, 1) << host.err;
            EXPECT_EQ(host.err, "");
            for (const std::string& image : images) {
                SCOPED_TRACE(image);
                const CliRun run = search(image, {"--archives", archives, spec});
                EXPECT_EQ(run.out, host.out);
                EXPECT_EQ(run.err, host.err);
                EXPECT_EQ(run.status, host.status);
            }
        }
    }
    // The tree is found at all: a member of each kind and the deepest file.
    const CliRun all = search(source_, {"--archives", "all", "*.*"});
    for (const char* line :
         {"E:\\DEEP\\A\\B\\C\\D\\LAST.TXT", "SRC/MAIN.C found in E:\\ARC\\PACK.ZIP",
          "OLD.EXE found in E:\\ARC\\OLD.ARC", "KIT.DOC found in E:\\ARC\\KIT.ARJ",
          "LZHNOTE.TXT found in E:\\ARC\\LZH\\BASE.LZH"}) {
        EXPECT_NE(all.out.find(std::string(line) + "\n"), std::string::npos) << line;
    }
}

// Many folders, each with an archive, so that the read-ahead workers of an image drive list
// folders and read archives ahead of the walk; and a floppy whose two folders share their
// first cluster (the second is left out, and the drive is told as damaged), so that a worker's
// listing that the walk must not take is met too. Read-ahead off, on and one folder ahead find
// the same lines, byte for byte, with the same messages and status.
TEST_F(CliImage, ReadAheadInsideAnImageChangesNothingFound) {
    const std::string pack = source_ + "/ARC/PACK.ZIP";
    for (int i = 0; i < 40; ++i) {
        const std::string folder = source_ + "/MANY/D" + std::to_string(i) + "/SUB";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(pack, folder + "/P" + std::to_string(i) + ".ZIP");
        WriteFile(folder + "/NOTE.TXT", "n");
    }
    auto floppy = [&](const std::string& image) {
        MakeFloppy(source_, image);
        EXPECT_EQ(RunTool({"mcopy", "-s", "-m", "-i", image, source_ + "/MANY", "::/"}).status, 0);
        return image;
    };
    const std::string iso = MakeCd(source_, tree_ / "cd.iso");
    const std::string cross = floppy(tree_ / "cross.img");
    {
        // The second SUB folder of MANY met in the image gets the first one's cluster.
        std::fstream disk(cross, std::ios::in | std::ios::out | std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(disk)), {});
        constexpr std::size_t kFirstClusterAt = 26; // in a 32-byte directory entry
        const std::size_t first = bytes.find("SUB        ");
        const std::size_t second = bytes.find("SUB        ", first + 1);
        ASSERT_NE(second, std::string::npos);
        disk.clear();
        disk.seekp(static_cast<std::streamoff>(second + kFirstClusterAt));
        disk.write(bytes.data() + first + kFirstClusterAt, 2);
        ASSERT_TRUE(disk.good());
    }
    const std::string images[] = {
        floppy(tree_ / "floppy.img"),
        cross,
        iso,
        MakeCd(source_, tree_ / "joliet.iso", {"-J", "-R"}),
        MakeRawCd(iso, tree_ / "cd1.bin", "mode1", tree_ / "cd1.cue"),
    };
    for (const std::string& image : images) {
        for (const char* kinds : {"all", "none"}) {
            SCOPED_TRACE(image + " --archives " + kinds);
            std::vector<CliRun> runs;
            for (const char* setting : {"off", "on", "one"}) {
                env_.extra = {std::string("TQWFIND_READAHEAD=") + setting};
                runs.push_back(search(image, {"--archives", kinds, "*.*"}));
            }
            EXPECT_GT(Lines(runs[0].out).size(), 80u);
            for (std::size_t i = 1; i < runs.size(); ++i) {
                EXPECT_EQ(runs[i].out, runs[0].out) << "run " << i;
                EXPECT_EQ(runs[i].err, runs[0].err) << "run " << i;
                EXPECT_EQ(runs[i].status, runs[0].status) << "run " << i;
            }
        }
    }
    // The floppy with the shared cluster lists one of the two folders only, and says that it
    // is damaged.
    env_.extra = {"TQWFIND_READAHEAD=on"};
    const CliRun run = search(cross, {"--archives", "none", "NOTE.TXT"});
    EXPECT_EQ(Lines(run.out).size(), 39u) << run.out;
    EXPECT_NE(run.err.find("cross.img"), std::string::npos) << run.err;
}

// A positional image is the next free letter, as a folder is; with --host a file inside it
// is the image's path, "//" and the path inside, and a member adds "//" and its name. On a
// CD with Joliet names the path inside shows the long names.
TEST_F(CliImage, HostFormOfFilesAndMembersInsideAnImage) {
    const std::string floppy = MakeFloppy(source_, tree_ / "disk.img");
    const CliRun run = RunCli({"--host", "--archives", "zip", "GUIDE.TXT", floppy}, env_);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Lines(run.out), (std::vector<std::string>{floppy + "//ARC/PACK.ZIP//DOC/GUIDE.TXT",
                                                        floppy + "//DOCS/GUIDE.TXT"}));

    MakeTree(tree_ / "long", {{"Read Me First.txt", "long", ""}, {"Sub Folder/x.txt", "x", ""}});
    const std::string cd = MakeCd(tree_ / "long", tree_ / "long.iso", {"-J"});
    const CliRun both = RunCli({"--both", "--archives", "none", "*.TXT", cd}, env_);
    EXPECT_EQ(both.status, 0) << both.err;
    const std::vector<std::string> lines = Lines(both.out);
    ASSERT_EQ(lines.size(), 2u) << both.out;
    EXPECT_NE(lines[0].find("\t" + cd + "//Read Me First.txt"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].rfind("C:\\", 0), 0u) << lines[0];
    EXPECT_NE(lines[1].find("\t" + cd + "//Sub Folder/x.txt"), std::string::npos) << lines[1];

    // On FAT the DOS line shows the 8.3 name the directory holds; the host form its long name.
    const std::string vfat = tree_ / "vfat.img";
    ASSERT_EQ(RunTool({"mkfs.fat", "-C", vfat, "1440"}).status, 0);
    ASSERT_EQ(RunTool({"mcopy", "-i", vfat, tree_ / "long/Read Me First.txt", "::/"}).status, 0);
    const CliRun fat = RunCli({"--both", "--archives", "none", "*.TXT", vfat}, env_);
    EXPECT_EQ(fat.status, 0) << fat.err;
    EXPECT_EQ(Lines(fat.out),
              std::vector<std::string>{"C:\\README~1.TXT\t" + vfat + "//Read Me First.txt"});
}

// Python's json module reads each object strictly, checks its fields and their order, and
// prints kind|host_path|image|path_in_image|member|size|modified (None for a null).
const char kImageJsonCheck[] = R"(import json, sys
FILE = ['line', 'kind', 'drive', 'dos_path', 'host_path', 'image', 'path_in_image',
        'catalogued_path', 'offline']
MEMBER = FILE + ['member', 'member_bytes', 'archive_kind']
for text in open(sys.argv[1], encoding='utf-8', errors='strict', newline='\n'):
    o = json.loads(text)
    assert list(o) == (MEMBER if o['kind'] == 'member' else FILE) + ['size', 'modified'], list(o)
    assert (o['host_path'] is None) != (o['image'] is None), text
    assert (o['image'] is None) == (o['path_in_image'] is None), text
    assert o['catalogued_path'] is None and o['offline'] is None, text
    print(o['kind'], o['host_path'], o['image'], o['path_in_image'], o.get('member', ''),
          o['size'], o['modified'], sep='|')
)";

// With --json a line inside an image has no host file: host_path is null, image is the image
// file's host path and path_in_image the path inside it (long names where the image has them),
// the two parts the --host form joins with "//"; size and modified are the file's as the image
// stores them (the archive's for a member). A folder searched in the same run keeps host_path.
TEST_F(CliImage, JsonSaysWhereALineInsideAnImageLies) {
    MakeTree(source_, {{"Long Folder/Guide Notes.txt", "notes", ""}});
    // FAT keeps local time: mcopy writes it and the front end reads it in the same zone.
    setenv("TZ", "XYZ-2", 1);
    tzset();
    env_.extra.push_back("TZ=XYZ-2");
    for (const char* file : {"DOCS/GUIDE.TXT", "ARC/PACK.ZIP", "Long Folder/Guide Notes.txt"}) {
        ASSERT_EQ(RunTool({"touch", "-d", "1994-04-07 16:30:08", source_ + "/" + file}).status, 0);
    }
    const std::string stamp = "1994-04-07T16:30:08+02:00";
    const std::string pack = source_ + "/ARC/PACK.ZIP";
    const std::string packSize = std::to_string(std::filesystem::file_size(pack));
    const std::string floppy = MakeFloppy(source_, tree_ / "floppy.img");
    ASSERT_EQ(RunTool({"mcopy", "-s", "-m", "-i", floppy, source_ + "/Long Folder", "::/"}).status,
              0);
    const std::string images[] = {floppy, MakeCd(source_, tree_ / "cd.iso", {"-J"})};
    for (const std::string& image : images) {
        SCOPED_TRACE(image);
        const CliRun run = RunCli({"--json", "--archives", "zip", "G*.TXT", image, source_}, env_);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const std::string objects = tree_ / "objects.json";
        WriteFile(objects, run.out);

        const ToolRun python = RunTool({"python3", "-c", kImageJsonCheck, objects});
        ASSERT_EQ(python.status, 0) << run.out;
        const std::string in = "None|" + image + "|";
        EXPECT_EQ(Lines(python.out),
                  (std::vector<std::string>{
                      "member|" + in + "ARC/PACK.ZIP|DOC/GUIDE.TXT|" + packSize + "|" + stamp,
                      "file|" + in + "DOCS/GUIDE.TXT||1|" + stamp,
                      "file|" + in + "Long Folder/Guide Notes.txt||5|" + stamp,
                      "member|" + pack + "|None|None|DOC/GUIDE.TXT|" + packSize + "|" + stamp,
                      "file|" + source_ + "/DOCS/GUIDE.TXT|None|None||1|" + stamp,
                      "file|" + source_ + "/Long Folder/Guide Notes.txt|None|None||5|" + stamp,
                  }))
            << run.out;

        // A jq script tells the two apart by image, and rebuilds the --host form from it.
        const CliRun host = RunCli({"--host", "--archives", "zip", "G*.TXT", image}, env_);
        ASSERT_EQ(host.status, 0) << host.err;
        const ToolRun rebuilt =
            RunTool({"jq", "-r",
                     "select(.image != null) | .image + \"//\" + .path_in_image + "
                     "(if .kind == \"member\" then \"//\" + .member else \"\" end)",
                     objects});
        EXPECT_EQ(rebuilt.status, 0);
        EXPECT_EQ(rebuilt.out, host.out);
        EXPECT_EQ(RunTool({"jq", "-r", "select(.image == null) | .host_path", objects}).out,
                  pack + "\n" + source_ + "/DOCS/GUIDE.TXT\n" + source_ +
                      "/Long Folder/Guide Notes.txt\n");
    }
}

// A dot file and a dot folder, stored under their long names by mcopy (VFAT), genisoimage
// (Joliet, Rock Ridge) and xorriso (Rock Ridge), are left out of a search of the image as
// they are of a search of the same tree in a folder.
TEST_F(CliImage, DotFilesAndFoldersInsideAnImageAreHidden) {
    const std::string dots = tree_ / "dots";
    MakeTree(dots, {{"README.TXT", "r", ""},
                    {".hidden.txt", "h", ""},
                    {".config/INNER.TXT", "i", ""},
                    {"DOCS/.notes.txt", "n", ""}});
    MakeArchive(dots + "/.config/PACK.ZIP", "zip", {{"READ.ME", "read me"}});
    const std::string fat = tree_ / "dots.img";
    ASSERT_EQ(RunTool({"mkfs.fat", "-C", fat, "1440"}).status, 0);
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    for (const char* top : {"README.TXT", ".hidden.txt", ".config", "DOCS"}) {
        EXPECT_EQ(RunTool({"mcopy", "-s", "-m", "-i", fat, dots + "/" + top, "::/"}).status, 0)
            << top;
    }
    const std::string xorriso = tree_ / "dots-rr.iso";
    ASSERT_EQ(RunTool({"xorriso", "-outdev", xorriso, "-map", dots, "/"}).status, 0);
    const std::string images[] = {fat, MakeCd(dots, tree_ / "dots.iso", {"-J", "-R"}),
                                  MakeCd(dots, tree_ / "dots-j.iso", {"-J"}), xorriso};

    const CliRun host = search(dots, {"--archives", "all", "*.*"});
    ASSERT_EQ(host.status, 0) << host.err;
    EXPECT_EQ(host.out, "E:\\README.TXT\n");
    for (const std::string& image : images) {
        SCOPED_TRACE(image);
        const CliRun run = search(image, {"--archives", "all", "*.*"});
        EXPECT_EQ(run.out, host.out);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
    }
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A search reads an image and nothing more: its bytes, its last write and (as the owner runs
// it) its last access stay as they were, where a plain read would move the access time.
TEST_F(CliImage, AnImageIsOnlyRead) {
    const std::string images[] = {MakeFloppy(source_, tree_ / "floppy.img"),
                                  MakeCd(source_, tree_ / "cd.iso")};
    for (const std::string& image : images) {
        SCOPED_TRACE(image);
        const std::string before = Contents(image); // before the access time is set
        ASSERT_EQ(RunTool({"touch", "-m", "-d", "2020-01-01", image}).status, 0);
        ASSERT_EQ(RunTool({"touch", "-a", "-d", "2020-01-02", image}).status, 0);
        const std::string stamps = RunTool({"stat", "-c", "%X %Y", image}).out;
        const CliRun run = RunCli({"--both", "--archives", "all", "*.*", image}, env_);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(RunTool({"stat", "-c", "%X %Y", image}).out, stamps);
        EXPECT_EQ(Contents(image), before);
    }
}

// A file that is no image is refused with its name and the reason, and so is one that holds
// only the start of an image; a damaged image ends the listing of what is damaged, says so,
// and the run goes on with what it could read.
TEST_F(CliImage, NoImageAndDamagedImages) {
    MakeTree(tree_.path(), {{"notes.txt", "just some text", ""}});
    const CliRun refused = RunCli({"*.*", tree_ / "notes.txt"}, env_);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err.rfind("tqwfind-cli: " + tree_ / "notes.txt" +
                                    ": not a folder, and not a disk or CD image",
                                0),
              0u)
        << refused.err;

    // The floppy cut short after its first folders: the root and what lies early still list.
    const std::string floppy = MakeFloppy(source_, tree_ / "disk.img");
    const std::string cut = tree_ / "cut.img";
    ASSERT_EQ(RunTool({"cp", floppy, cut}).status, 0);
    constexpr off_t kKeptBytes = off_t{24} * 1024; // the FATs, the root and a few clusters
    ASSERT_EQ(truncate(cut.c_str(), kKeptBytes), 0);
    const CliRun damaged = RunCli({"--archives", "all", "*.*", cut}, env_);
    EXPECT_NE(damaged.out.find("C:\\README.TXT\n"), std::string::npos) << damaged.out;
    EXPECT_NE(damaged.err.find("tqwfind-cli: " + cut + "//ARC/LZH: Input/output error\n"),
              std::string::npos)
        << damaged.err;
    EXPECT_EQ(damaged.status, 2) << damaged.err;
}

} // namespace
} // namespace clitest
