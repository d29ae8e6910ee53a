// tqwfind-cli end to end over disk and CD images: a tree with archives made by zip, arc, arj
// and `lha a0`, copied into a FAT floppy by mkfs.fat and mcopy and into a CD by genisoimage,
// searched as a drive, gives the found lines of the same tree searched as a host folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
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
    MakeArchive(root + "/ARC/LZH/BASE.LZH", "lha", {{"LZHNOTE.TXT", "lzh note"}});
}

std::string MakeFloppy(const std::string& source, const std::string& image) {
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    EXPECT_EQ(RunTool({"mkfs.fat", "-C", image, "1440"}).status, 0);
    for (const char* top : {"README.TXT", "DOCS", "DEEP", "ARC"}) {
        EXPECT_EQ(RunTool({"mcopy", "-s", "-m", "-i", image, source + "/" + top, "::/"}).status, 0)
            << top;
    }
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
    const std::string images[] = {MakeFloppy(source_, tree_ / "disk.img"),
                                  MakeCd(source_, tree_ / "cd.iso")};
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
    ASSERT_EQ(truncate(cut.c_str(), 24 * 1024), 0);
    const CliRun damaged = RunCli({"--archives", "all", "*.*", cut}, env_);
    EXPECT_NE(damaged.out.find("C:\\README.TXT\n"), std::string::npos) << damaged.out;
    EXPECT_NE(damaged.err.find("tqwfind-cli: " + cut + "//ARC/LZH: Input/output error\n"),
              std::string::npos)
        << damaged.err;
    EXPECT_EQ(damaged.status, 2) << damaged.err;
}

} // namespace
} // namespace clitest
