// tqwfind-cli's catalogs end to end: a tree with archives made by zip, arc, arj and jlha, the
// archive fixtures of the readers' tests and damaged copies of them, catalogued once and then
// searched through the catalogs drive, finds line for line (messages included) what a live
// walk of the tree finds, for every archive switch and a table of SPECs; catalogued again
// after the tree changed, the catalog follows; a volume whose folder is gone is still
// searched; labels that collide are made unique; damaged catalog files are left out with a
// message while the others serve.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/catalogfile.h"
#include "tests/cli/harness.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

void MakeVolume(const std::string& root) {
    MakeTree(root, {{"README.TXT", "r", ""},
                    {"UTILS/PKZ204G.EXE", "MZ", ""},
                    {"docs/Guide.txt", "g", ""},
                    {"docs/a long name.text", "long", ""},
                    {"EMPTY/", "", ""},
                    {".hidden", "h", ""},
                    {"DEEP/A/B/C/LAST.TXT", "deep", ""}});
    MakeArchive(root + "/UTILS/PKZ204G.ZIP", "zip",
                {{"README.1ST", "read me first"}, {"SRC/MAIN.C", "int main;"}});
    MakeArchive(root + "/ARC/OLD.ARC", "arc", {{"OLDREAD.TXT", "old"}, {"OLD.EXE", "MZ"}});
    MakeArchive(root + "/ARC/KIT.ARJ", "arj", {{"ARJNOTE.TXT", "arj note"}, {"KIT.DOC", "k"}});
    MakeArchive(root + "/ARC/BASE.LZH", "jlha", {{"LZHNOTE.TXT", "lzh note"}});
    // The readers' own fixtures, whole and damaged: cut short and cut to a few bytes.
    const fs::path fixtures = fs::path(TQW_SOURCE_DIR) / "tests/search/fixtures";
    fs::create_directories(root + "/FIX");
    fs::create_directories(root + "/CUT");
    int n = 0;
    for (const auto& f : fs::directory_iterator(fixtures)) {
        const std::string ext = f.path().extension().string();
        if (ext == ".sh") {
            continue;
        }
        const std::string name = "F" + std::to_string(++n);
        fs::copy_file(f.path(), root + "/FIX/" + name + ext);
        std::ifstream in(f.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        WriteFile(root + "/CUT/H" + std::to_string(n) + ext, bytes.substr(0, bytes.size() / 2));
        WriteFile(root + "/CUT/S" + std::to_string(n) + ext, bytes.substr(0, 24));
    }
    WriteFile(root + "/CUT/JUNK.ZIP", "this is no archive at all");
}

// A live line of drive C: as the same line reads on the catalogs drive: its DOS path on the
// volume's folder there, its host form marked as not verified.
std::string OnCatalogsDrive(std::string text, const std::string& label) {
    for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        if (text[at] == '/') {
            text.insert(at, "unverified:");
        } else if (text.compare(at, 14, "tqwfind-cli: /") == 0) {
            text.insert(at + 13, "unverified:"); // a refusal names the catalogued host path
        }
        if (text.find('\n', at) == std::string::npos) {
            break;
        }
    }
    const std::string from = "C:\\";
    const std::string to = "K:\\" + label + "\\";
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The environment of a run under strace: the leak checker of a sanitizer build cannot work
// under a tracer, so it is off there.
Env Traced(Env env, const std::string& output, const std::string& calls) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.extra.push_back("ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") +
                        ":detect_leaks=0");
    env.wrapper = {"/usr/bin/strace", "-f", "-qq", "-y", "-e", calls, "-o", output};
    return env;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The first file of the folder, by name, whose name ends so.
std::string FirstNamed(const std::string& folder, const std::string& ending) {
    std::vector<std::string> names;
    for (const auto& f : fs::directory_iterator(folder)) {
        if (f.path().filename().string().ends_with(ending)) {
            names.push_back(f.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names.empty() ? std::string() : names.front();
}

// The file's bytes replaced through the same inode, so that its folder stays as it was.
void RewriteInPlace(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class CliCatalog : public ::testing::Test {
  protected:
    void SetUp() override {
        env_.home = home_.Path();
        MakeVolume(volume_);
    }
    CliRun run(const std::vector<std::string>& args) { return RunCli(args, env_); }
    std::string catalogs() const { return home_.Path() + "/.local/share/tqwfind/catalogs"; }
    // The live walk of the volume and the catalogued one, the second's lines and messages
    // checked against the first's; the catalogued one both as tqwfind-cli serves it (only
    // what the run can find) and with every entry served.
    void ExpectSameAsLive(const std::string& source, const std::string& label,
                          const std::vector<std::string>& options, const std::string& spec) {
        std::vector<std::string> live = options;
        live.insert(live.end(), {spec, source});
        std::vector<std::string> catalogued = options;
        catalogued.insert(catalogued.end(), {"--catalogs-drive", spec});
        const CliRun a = run(live);
        const CliRun b = run(catalogued);
        Env whole = env_;
        whole.extra.emplace_back("TQWFIND_CATALOG_PRUNE=off");
        const CliRun c = RunCli(catalogued, whole);
        SCOPED_TRACE(spec);
        EXPECT_EQ(OnCatalogsDrive(a.out, label), b.out);
        EXPECT_EQ(OnCatalogsDrive(a.err, label), b.err);
        EXPECT_EQ(a.status, b.status);
        EXPECT_EQ(b.out, c.out);
        EXPECT_EQ(b.err, c.err);
        EXPECT_EQ(b.status, c.status);
    }
    TempDir home_;
    TempDir tree_;
    std::string volume_ = tree_ / "SHARE_CD1";
    Env env_;
};

TEST_F(CliCatalog, CatalogFindsWhatTheLiveWalkFindsForEverySwitch) {
    const CliRun made = run({"--catalog", volume_});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.err.find("catalogued SHARE_CD1"), std::string::npos) << made.err;
    EXPECT_TRUE(made.out.empty());
    const char* kinds[] = {"ARC", "ARJ", "LZH", "DWC", "PAK", "ZIP", "ZOO"};
    for (unsigned set = 0; set < 128; ++set) {
        std::string list;
        for (unsigned k = 0; k < 7; ++k) {
            if ((set & (1U << k)) != 0) {
                list += (list.empty() ? "" : ",") + std::string(kinds[k]);
            }
        }
        ExpectSameAsLive(volume_, "SHARE_CD1", {"-a", list.empty() ? "none" : list}, "*.*");
    }
    for (const char* spec :
         {"*.TXT", "README.*", "?????.*", "*", "MAIN.C", "NOSUCH.XYZ", "F*.ZIP", "*.1ST"}) {
        ExpectSameAsLive(volume_, "SHARE_CD1", {"-a", "all"}, spec);
        ExpectSameAsLive(volume_, "SHARE_CD1", {"-a", "all", "--host"}, spec);
    }
}

// The catalog written as the walk went is byte for byte what the whole-catalog encoder makes
// of what it holds: of a folder, of the same folder catalogued again with an archive and a
// file changed (archives served from the old catalog, one read anew), and of a CD image; a
// volume catalogued again unchanged gets the old file with the time of now.
TEST_F(CliCatalog, TheFileWrittenAsTheWalkGoesIsWhatTheEncoderWrites) {
    MakeTree(tree_ / "cd", {{"README.TXT", "r", ""}});
    MakeArchive(tree_ / "cd/PACK.ZIP", "zip", {{"READ.ME", "read me"}});
    const std::string iso = tree_ / "disc.iso";
    ASSERT_EQ(RunTool({"genisoimage", "-quiet", "-V", "SHARE_CD2", "-o", iso, tree_ / "cd"}).status,
              0);
    const auto expectAsEncoded = [&](const std::string& label) {
        const std::string bytes = ReadFile(catalogs() + "/" + label + ".tqwcat");
        plat::dos::catalog::Catalog c;
        std::string why;
        ASSERT_TRUE(plat::dos::catalog::Decode(bytes, c, why)) << why;
        EXPECT_GT(c.files.size(), 10U);
        EXPECT_TRUE(plat::dos::catalog::Encode(c) == bytes) << label;
    };
    sleep(3); // stamps old enough that the archives are served again
    ASSERT_EQ(run({"--catalog", volume_}).status, 0);
    expectAsEncoded("SHARE_CD1");
    // Unchanged, the catalog is copied with the time of now: what Restamp makes of the old.
    const std::string old = ReadFile(catalogs() + "/SHARE_CD1.tqwcat");
    sleep(1);
    const CliRun same = run({"--catalog", volume_});
    ASSERT_EQ(same.status, 0) << same.err;
    EXPECT_NE(same.err.find("; 0 folders listed, "), std::string::npos) << same.err;
    const std::string copied = ReadFile(catalogs() + "/SHARE_CD1.tqwcat");
    plat::dos::catalog::Header oldHeader;
    plat::dos::catalog::Header header;
    std::string headerWhy;
    ASSERT_TRUE(plat::dos::catalog::DecodeHeader(old, oldHeader, headerWhy)) << headerWhy;
    ASSERT_TRUE(plat::dos::catalog::DecodeHeader(copied, header, headerWhy)) << headerWhy;
    EXPECT_GT(header.made, oldHeader.made);
    std::string restamped = old;
    ASSERT_TRUE(plat::dos::catalog::Restamp(restamped, header.made));
    EXPECT_TRUE(restamped == copied);
    MakeArchive(volume_ + "/ARC/NEW.ZIP", "zip", {{"NEW.TXT", "new"}});
    WriteFile(volume_ + "/docs/Guide.txt", "a guide rewritten");
    const CliRun again = run({"--catalog", volume_});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.err.find("; 1 archives read, "), std::string::npos) << again.err;
    expectAsEncoded("SHARE_CD1");
    ASSERT_EQ(run({"--catalog", iso, "--label", "CD2"}).status, 0);
    const std::string image = ReadFile(catalogs() + "/CD2.tqwcat");
    plat::dos::catalog::Catalog c;
    std::string why;
    ASSERT_TRUE(plat::dos::catalog::Decode(image, c, why)) << why;
    EXPECT_TRUE(plat::dos::catalog::Encode(c) == image);
}

// A selective SPEC with one archive kind at a time: the walk is shown only what can give a
// line (the files that match, the archives of the kind searched, the folders above them,
// the damaged archives' messages among them), and finds what the live walk found and what a
// walk shown every entry finds.
TEST_F(CliCatalog, WhatTheRunCanFindIsFoundWithEachKindAlone) {
    ASSERT_EQ(run({"--catalog", volume_}).status, 0);
    for (const char* kinds : {"none", "arc", "arj", "lzh", "dwc", "pak", "zip", "zoo", "zip,lzh"}) {
        for (const char* spec : {"*.TXT", "NOSUCH.XYZ", "README.*", "F1?.*", "*.C", "LAST.TXT"}) {
            SCOPED_TRACE(kinds);
            ExpectSameAsLive(volume_, "SHARE_CD1", {"-a", kinds}, spec);
        }
    }
}

// An archive whose own name cannot match is shown to the walk only when a member of it can
// match as the readers compare it (through a long name's alias, a character the code page
// lacks, the name after a member's folders) or its read gave more than member lines (the
// message of a damaged archive): the lines and messages are the live walk's.
TEST_F(CliCatalog, AnArchiveIsShownForWhatItsMembersCanGive) {
    const std::string members = tree_ / "MEMBERS";
    MakeArchive(members + "/LONG.ZIP", "zip",
                {{"my long notes.txt", "n"}, {"src/deep/AbstractList.java", "j"}});
    ASSERT_EQ(RunTool({"python3", "-c",
                       "import zipfile,sys\n"
                       "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                       "    for n in sys.argv[2:]: z.writestr(n, 'x')\n",
                       members + "/UTF8.ZIP",
                       "A\xE6\x97\xA5"
                       "B.TXT",
                       "caf\xC3\xA9.txt"})
                  .status,
              0);
    WriteFile(members + "/JUNK.DWC", "no archive of any kind, and long enough to be read");
    const CliRun made = run({"--catalog", members, "--label", "MEMBERS"});
    ASSERT_NE(made.err.find("catalogued MEMBERS"), std::string::npos) << made.err;
    for (const char* kinds : {"all", "zip,dwc", "dwc"}) {
        for (const char* spec :
             {"MYLONG~1.TXT", "MYLONG~1.*", "MY*.TXT", "ABSTRA~1.JAV", "*.JAV", "SRC.*", "DEEP.*",
              "A?B.TXT", "AXB.TXT", "CAF?.TXT", "CAFE.TXT", "NOSUCH.XYZ", "LONG.ZIP", "*.DWC"}) {
            SCOPED_TRACE(kinds);
            ExpectSameAsLive(members, "MEMBERS", {"-a", kinds}, spec);
        }
    }
    // What the members pruning must keep, found: a member only through its alias, through
    // the '?' of a character the code page lacks, and the damaged archive's message.
    EXPECT_EQ(run({"-a", "zip", "--catalogs-drive", "MYLONG~1.TXT"}).out,
              "my long notes.txt found in K:\\MEMBERS\\LONG.ZIP\n");
    EXPECT_NE(run({"-a", "zip", "--catalogs-drive", "A?B.TXT"})
                  .out.find(" found in K:\\MEMBERS\\UTF8.ZIP"),
              std::string::npos);
    EXPECT_NE(run({"-a", "dwc", "--catalogs-drive", "NOSUCH.XYZ"}).err.find("JUNK.DWC"),
              std::string::npos);
}

TEST_F(CliCatalog, SpecExampleAndAVolumeWhoseFolderIsGone) {
    ASSERT_EQ(run({"--catalog", volume_}).status, 0);
    fs::remove_all(volume_);
    const CliRun found = run({"-a", "zip", "--catalogs-drive", "PKZ204G.EXE"});
    EXPECT_EQ(found.out, "K:\\SHARE_CD1\\UTILS\\PKZ204G.EXE\n") << found.err;
    const CliRun member = run({"-a", "zip", "--drive", "L=catalogs", "README.1ST"});
    EXPECT_EQ(member.out, "README.1ST found in L:\\SHARE_CD1\\UTILS\\PKZ204G.ZIP\n") << member.err;
    EXPECT_EQ(member.status, 0);
}

// With --json a line of the catalogs drive has no host path: catalogued_path is where the
// entry was when catalogued, and offline says whether it is missing now; jq reads them.
TEST_F(CliCatalog, JsonSaysWhereACataloguedLineWasAndWhetherItIsThere) {
    ASSERT_EQ(run({"--catalog", volume_}).status, 0);
    const auto fields = [&] {
        const CliRun found = run({"--json", "-a", "zip", "--catalogs-drive", "README.1ST"});
        EXPECT_EQ(found.status, 0) << found.err;
        const std::string objects = tree_ / "objects.json";
        WriteFile(objects, found.out);
        return RunTool({"jq", "-r",
                        "[.kind, (.host_path | tostring), .catalogued_path, (.offline | "
                        "tostring), .member] | join(\"|\")",
                        objects})
            .out;
    };
    const std::string zip = volume_ + "/UTILS/PKZ204G.ZIP";
    EXPECT_EQ(fields(), "member|null|" + zip + "|false|README.1ST\n");
    fs::rename(volume_, tree_ / "unplugged");
    EXPECT_EQ(fields(), "member|null|" + zip + "|true|README.1ST\n");
}

// Every change is caught, in the folders that changed and in those that did not (whose
// recorded names serve: the tree's stamps age past their granularity before it is first
// catalogued, so its folders are to be trusted while their stamps stay).
TEST_F(CliCatalog, CataloguedAgainAfterTheTreeChanged) {
    sleep(3);
    ASSERT_EQ(run({"--catalog", volume_}).status, 0);
    const std::string zip = volume_ + "/UTILS/PKZ204G.ZIP";
    struct stat before {};
    ASSERT_EQ(stat(zip.c_str(), &before), 0);
    // Added, deleted, renamed, rewritten, and an archive rewritten with its old stamp put back.
    WriteFile(volume_ + "/NEW.TXT", "new");
    fs::remove(volume_ + "/README.TXT");
    fs::rename(volume_ + "/ARC/KIT.ARJ", volume_ + "/ARC/RENAMED.ARJ");
    MakeArchive(volume_ + "/ARC/OLD.ARC", "arc", {{"NEWREAD.TXT", "new"}});
    fs::remove(zip);
    MakeArchive(zip, "zip", {{"OTHER.1ST", "other"}, {"README.1ST", "read me first!"}});
    ASSERT_EQ(RunTool({"touch", "-d", "@" + std::to_string(before.st_mtim.tv_sec), zip}).status, 0);
    // Rewritten in place, in folders that are as they were: a file and an archive, the
    // archive with its old stamp put back.
    WriteFile(volume_ + "/docs/Guide.txt", "a longer guide");
    const std::string fixed = volume_ + "/FIX/" + FirstNamed(volume_ + "/FIX", ".zip");
    ASSERT_EQ(stat(fixed.c_str(), &before), 0);
    RewriteInPlace(fixed, ReadFile(zip));
    ASSERT_EQ(RunTool({"touch", "-d", "@" + std::to_string(before.st_mtim.tv_sec), fixed}).status,
              0);
    const CliRun again = run({"--catalog", volume_});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err.find(", 0 unchanged ones not listed again"), std::string::npos)
        << again.err;
    for (const char* spec : {"*.*", "*.TXT", "OTHER.1ST", "GUIDE.TXT"}) {
        ExpectSameAsLive(volume_, "SHARE_CD1", {"-a", "all"}, spec);
    }
    const CliRun guide = run({"--json", "--catalogs-drive", "GUIDE.TXT"});
    EXPECT_NE(guide.out.find("\"size\":14,"), std::string::npos) << guide.out;
}

// A volume with nothing changed is not walked again: no folder is read and no archive opened;
// a file rewritten in place (its folder as it was), only its size or only its stamp changed,
// is caught.
TEST_F(CliCatalog, AnUnchangedVolumeIsNotWalkedAgain) {
    sleep(3);
    ASSERT_EQ(run({"--catalog", volume_}).status, 0);
    const CliRun unchanged = RunCli({"--catalog", volume_},
                                    Traced(env_, tree_ / "calls", "trace=open,openat,getdents64"));
    ASSERT_EQ(unchanged.status, 0) << unchanged.err;
    EXPECT_NE(unchanged.err.find("; 0 archives read, "), std::string::npos) << unchanged.err;
    EXPECT_NE(unchanged.err.find("; 0 folders listed, "), std::string::npos) << unchanged.err;
    for (const std::string& call : Lines(ReadFile(tree_ / "calls"))) {
        EXPECT_FALSE(call.find("getdents64(") != std::string::npos &&
                     call.find(volume_) != std::string::npos)
            << call; // a folder of the volume read
        EXPECT_EQ(call.find("PKZ204G.ZIP\""), std::string::npos) << call;
    }
    ExpectSameAsLive(volume_, "SHARE_CD1", {"-a", "all"}, "*.*");
    const std::string guide = volume_ + "/docs/Guide.txt";
    struct Case {
        const char* bytes;
        const char* stamp; // for touch -d; nullptr: as written
        const char* shown;
    };
    for (const Case& c : {Case{"a longer guide", nullptr, "\"size\":14,"},
                          Case{"the same size!", "2001-09-30 08:00", "2001-09-30T08:00:00"}}) {
        RewriteInPlace(guide, c.bytes);
        if (c.stamp != nullptr) {
            ASSERT_EQ(RunTool({"touch", "-d", c.stamp, guide}).status, 0);
        }
        ASSERT_EQ(run({"--catalog", volume_}).status, 0);
        const CliRun found = run({"--json", "--catalogs-drive", "GUIDE.TXT"});
        EXPECT_NE(found.out.find(c.shown), std::string::npos) << found.out;
        ExpectSameAsLive(volume_, "SHARE_CD1", {"-a", "all"}, "*.*");
    }
}

// Catalogued again with nothing changed, no folder is listed and no archive opened, and the
// catalog finds what the live walk finds; folders changed within their stamps' granularity
// of the moment they were listed are listed again.
TEST_F(CliCatalog, UnchangedFoldersAreNotListedAgain) {
    // A folder holding a link is listed every time: the link's target may change with no
    // trace in the folder.
    fs::create_directories(volume_ + "/LINKS");
    fs::create_symlink("../docs/Guide.txt", volume_ + "/LINKS/GUIDE.TXT");
    const CliRun fresh = run({"--catalog", volume_});
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    const CliRun soon = run({"--catalog", volume_});
    EXPECT_NE(soon.err.find(", 0 unchanged ones not listed again"), std::string::npos) << soon.err;
    sleep(3);
    ASSERT_EQ(run({"--catalog", volume_}).status, 0);
    const CliRun unchanged =
        RunCli({"--catalog", volume_}, Traced(env_, tree_ / "opens", "trace=open,openat"));
    ASSERT_EQ(unchanged.status, 0) << unchanged.err;
    EXPECT_NE(unchanged.err.find("; 0 archives read, "), std::string::npos) << unchanged.err;
    EXPECT_NE(unchanged.err.find("; 1 folders listed, "), std::string::npos) << unchanged.err;
    const std::string opens = ReadFile(tree_ / "opens");
    for (const char* ext : {".zip\"", ".ZIP\"", ".arc\"", ".ARC\"", ".ARJ\"", ".LZH\""}) {
        EXPECT_EQ(opens.find(ext), std::string::npos) << ext;
    }
    ExpectSameAsLive(volume_, "SHARE_CD1", {"-a", "all"}, "*.*");
    // The link's target rewritten in place: the link's size follows.
    WriteFile(volume_ + "/docs/Guide.txt", "a guide that is longer");
    ASSERT_EQ(run({"--catalog", volume_}).status, 0);
    EXPECT_NE(run({"--json", "--catalogs-drive", "GUIDE.TXT"}).out.find("\"size\":22,"),
              std::string::npos);
}

// A catalog of an older format serves nothing when its volume is catalogued again: every
// folder is listed and every archive read anew, under the same label, and the new catalog
// finds what the live walk finds.
TEST_F(CliCatalog, ACatalogOfAnOlderFormatIsMadeAnewWhole) {
    sleep(3); // stamps old enough to be trusted, as in the tests above
    ASSERT_EQ(run({"--catalog", volume_}).status, 0);
    const std::string file = catalogs() + "/SHARE_CD1.tqwcat";
    std::string bytes = ReadFile(file);
    constexpr std::size_t kFormatAt = 8;
    constexpr std::size_t kCheckBytes = 8;
    ASSERT_GT(bytes.size(), kFormatAt + 4 + kCheckBytes);
    bytes.replace(kFormatAt, 4, std::string("\x02\x00\x00\x00", 4));
    std::uint64_t check =
        plat::dos::catalog::CheckOf(std::string_view(bytes).substr(0, bytes.size() - kCheckBytes));
    for (std::size_t i = 0; i < kCheckBytes; ++i, check >>= 8) {
        bytes[bytes.size() - kCheckBytes + i] = static_cast<char>(check & 0xFF);
    }
    WriteFile(file, bytes);
    const CliRun listed = run({"--catalogs"});
    EXPECT_NE(listed.err.find("of an older format; catalogue the volume again"), std::string::npos)
        << listed.err;
    const CliRun again = run({"--catalog", volume_});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.err.find("catalogued SHARE_CD1: "), std::string::npos) << again.err;
    EXPECT_NE(again.err.find(", 0 unchanged ones not read again"), std::string::npos) << again.err;
    EXPECT_NE(again.err.find(", 0 unchanged ones not listed again"), std::string::npos)
        << again.err;
    ExpectSameAsLive(volume_, "SHARE_CD1", {"-a", "all"}, "*.*");
}

// Catalogued again, an archive whose identity and stamps are as they were is not read again
// (its recorded bytes serve the readers), and one rewritten with its old stamp put back is:
// the catalog still finds what the live walk finds.
TEST_F(CliCatalog, UnchangedArchivesAreNotReadAgain) {
    // NOTE: stamps within two seconds of the moment an archive is read are not trusted to show
    // a later change, so the tree's stamps age that long before it is first catalogued.
    sleep(3);
    const CliRun first = run({"--catalog", volume_});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.err.find(" 0 unchanged ones not read again"), std::string::npos) << first.err;
    const CliRun second = run({"--catalog", volume_});
    EXPECT_NE(second.err.find("; 0 archives read, "), std::string::npos) << second.err;
    ExpectSameAsLive(volume_, "SHARE_CD1", {"-a", "all"}, "*.*");
    const std::string zip = volume_ + "/UTILS/PKZ204G.ZIP";
    struct stat before {};
    ASSERT_EQ(stat(zip.c_str(), &before), 0);
    fs::remove(zip);
    MakeArchive(zip, "zip", {{"README.1ST", "read me first"}, {"SRC/MAIN.C", "int main;;"}});
    ASSERT_EQ(RunTool({"touch", "-d", "@" + std::to_string(before.st_mtim.tv_sec), zip}).status, 0);
    const CliRun third = run({"--catalog", volume_});
    EXPECT_NE(third.err.find("; 1 archives read, "), std::string::npos) << third.err;
    ExpectSameAsLive(volume_, "SHARE_CD1", {"-a", "all"}, "*.*");
    ExpectSameAsLive(volume_, "SHARE_CD1", {"-a", "zip"}, "MAIN.C");
}

// Killed (SIGKILL) or interrupted (Ctrl+C) at any moment of cataloguing a volume again, the
// catalog file is always whole: the old one, or the new one when the walk had ended (a kill
// may land after the new one is in place); a cancelled walk leaves the old one as it was. The
// moments are a spread of delays; whichever point each lands on, the file must read.
TEST_F(CliCatalog, KilledOrInterruptedCataloguingLeavesAWholeCatalog) {
    std::vector<Entry> many;
    for (int folder = 0; folder < 150; ++folder) {
        for (int file = 0; file < 40; ++file) {
            many.push_back(
                {"MANY/D" + std::to_string(folder) + "/F" + std::to_string(file) + ".TXT", "x",
                 ""});
        }
    }
    MakeTree(volume_, many);
    ASSERT_EQ(run({"--catalog", volume_}).status, 0);
    const std::string file = catalogs() + "/SHARE_CD1.tqwcat";
    const auto read = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    const Env quiet = env_;
    int cancelled = 0;
    for (const char* signal : {"KILL", "INT"}) {
        for (const char* delay : {"0.005", "0.01", "0.02", "0.03", "0.04", "0.06", "0.08", "0.1"}) {
            // A kill that landed after an earlier new catalog was in place left that one: each
            // cut is judged against the catalog that stood just before it.
            const std::string old = read();
            env_.wrapper = {"/usr/bin/timeout", "--preserve-status", "-s", signal, delay};
            const CliRun cut = run({"--catalog", volume_});
            SCOPED_TRACE(std::string(signal) + " after " + delay + " s: " + cut.err);
            if (cut.err.find("cancelled") != std::string::npos) {
                EXPECT_EQ(cut.status, 130);
                EXPECT_NE(cut.err.find("the catalog of SHARE_CD1 is left as it was"),
                          std::string::npos);
                EXPECT_EQ(read(), old);
                ++cancelled;
            }
            env_ = quiet;
            const CliRun list = run({"--catalogs"});
            EXPECT_EQ(list.status, 0) << list.err;
            EXPECT_EQ(Lines(list.out).size(), 1U);
            std::size_t files = 0;
            for (const auto& f : fs::directory_iterator(catalogs())) {
                files += f.path().extension() == ".tqwcat" ? 1 : 0;
            }
            EXPECT_EQ(files, 1U);
        }
    }
    EXPECT_GT(cancelled, 0) << "no Ctrl+C landed inside a walk";
    ExpectSameAsLive(volume_, "SHARE_CD1", {"-a", "all"}, "F1*.TXT");
}

TEST_F(CliCatalog, LabelsThatCollideAreMadeUnique) {
    const std::string other = tree_ / "elsewhere/SHARE_CD1";
    MakeTree(other, {{"ONLY.TXT", "x", ""}});
    ASSERT_EQ(run({"--catalog", volume_}).status, 0);
    ASSERT_EQ(run({"--catalog", other}).status, 0);
    ASSERT_EQ(run({"--catalog", volume_}).status, 0); // the same volume: made anew, no third
    ASSERT_EQ(run({"--catalog", other, "--label", "my disk"}).status, 0);
    const CliRun list = run({"--catalogs"});
    const std::vector<std::string> lines = Lines(list.out);
    ASSERT_EQ(lines.size(), 3U) << list.out;
    EXPECT_TRUE(lines[0].starts_with("MY_DISK\t" + other + "\t")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("SHARE_CD1\t" + volume_ + "\t")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("SHARE_CD1~2\t" + other + "\t")) << lines[2];
    const CliRun found = run({"-a", "none", "--catalogs-drive", "ONLY.TXT"});
    EXPECT_EQ(found.out, "K:\\MY_DISK\\ONLY.TXT\nK:\\SHARE_CD1~2\\ONLY.TXT\n");
    EXPECT_EQ(run({"--forget", "share_cd1~2"}).status, 0);
    EXPECT_EQ(Lines(run({"--catalogs"}).out).size(), 2U);
    const CliRun gone = run({"--forget", "SHARE_CD1~2"});
    EXPECT_EQ(gone.status, 2);
    EXPECT_NE(gone.err.find("no catalog has the label SHARE_CD1~2"), std::string::npos);
}

TEST_F(CliCatalog, DamagedCatalogFilesAreLeftOutAndTheOthersServe) {
    ASSERT_EQ(run({"--catalog", volume_}).status, 0);
    std::ifstream in(catalogs() + "/SHARE_CD1.tqwcat", std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), {});
    struct Case {
        const char* file;
        std::string bytes;
        const char* why;
    };
    std::string flipped = good; // a byte of its index changed
    flipped[flipped.size() - 30] = static_cast<char>(flipped[flipped.size() - 30] ^ 0x40);
    const std::vector<Case> cases{
        {"A_EMPTY.tqwcat", "", "empty"},
        {"B_TEXT.tqwcat", "hello, this is text", "not a catalog file"},
        {"C_CUT.tqwcat", good.substr(0, good.size() - 9), "damaged or truncated"},
        {"D_FLIP.tqwcat", flipped, "damaged or truncated"},
    };
    for (const Case& c : cases) {
        WriteFile(catalogs() + "/" + c.file, c.bytes);
    }
    const CliRun found = run({"-a", "zip", "--catalogs-drive", "README.1ST"});
    EXPECT_EQ(found.out, "README.1ST found in K:\\SHARE_CD1\\UTILS\\PKZ204G.ZIP\n");
    for (const Case& c : cases) {
        EXPECT_NE(found.err.find("catalog " + catalogs() + "/" + c.file + " is left out: " + c.why),
                  std::string::npos)
            << c.file << ": " << found.err;
    }
    const CliRun list = run({"--catalogs"});
    EXPECT_EQ(list.status, 2);
    EXPECT_EQ(Lines(list.out).size(), 1U);
}

// Root reads everything, so the volume is catalogued and searched as a user without rights: a
// folder and an archive that the host refused then are told as refused again, with the
// system's message for the archive, as the live walk tells them.
TEST_F(CliCatalog, WhatTheHostRefusedIsToldAgain) {
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "needs root and setpriv to run as a user without rights";
    }
    const TempDir tree;
    const TempDir home;
    OpenToAll(tree.Path());
    OpenToAll(home.Path());
    const std::string data = home / "data";
    fs::create_directories(data);
    fs::permissions(data, fs::perms::all);
    const std::string drive = tree / "VOL";
    MakeTree(drive, {{"before.txt", "", ""}, {"locked/inner.txt", "", ""}, {"zlast.txt", "", ""}});
    MakeArchive(drive + "/sealed.zip", "zip", {{"IN.TXT", "in"}});
    MakeArchive(drive + "/open.zip", "zip", {{"OUT.TXT", "out"}});
    chmod((drive + "/locked").c_str(), 0);
    chmod((drive + "/sealed.zip").c_str(), 0);
    env_ = Env{home.Path(),
               {"XDG_DATA_HOME=" + data},
               {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"},
               Terminal::None};
    const CliRun made = run({"--catalog", drive});
    EXPECT_EQ(made.status, 2) << made.err; // the refusals were said
    ASSERT_TRUE(fs::exists(data + "/tqwfind/catalogs/VOL.tqwcat")) << made.err;
    ExpectSameAsLive(drive, "VOL", {"-a", "zip"}, "*.TXT");
    ExpectSameAsLive(drive, "VOL", {"-a", "none"}, "NOSUCH.XYZ"); // the refusals alone
    const CliRun again = run({"-a", "zip", "--catalogs-drive", "*.TXT"});
    EXPECT_NE(again.err.find("tqwfind-cli: unverified:" + drive + "/sealed.zip: Permission denied"),
              std::string::npos)
        << again.err;
    EXPECT_NE(again.err.find("Error in ZIP file K:\\VOL\\SEALED.ZIP"), std::string::npos);
}

// A second cataloguing of a label while one is under way is refused, and a catalog folder
// that cannot be written is said; the old catalog stays as it was in both.
TEST_F(CliCatalog, ABusyLabelAndAnUnwritableFolderLeaveTheOldCatalog) {
    ASSERT_EQ(run({"--catalog", volume_}).status, 0);
    const std::string file = catalogs() + "/SHARE_CD1.tqwcat";
    const auto before = fs::last_write_time(file);
    const std::string bytes = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }();
    {
        const int lock = open((catalogs() + "/SHARE_CD1.lock").c_str(), O_RDWR);
        ASSERT_GE(lock, 0);
        ASSERT_EQ(flock(lock, LOCK_EX), 0);
        const CliRun busy = run({"--catalog", volume_});
        EXPECT_EQ(busy.status, 2);
        EXPECT_NE(busy.err.find("SHARE_CD1 is being catalogued by another program"),
                  std::string::npos)
            << busy.err;
        close(lock);
    }
    env_.extra = {"XDG_DATA_HOME=/proc/version"};
    const CliRun unwritable = run({"--catalog", volume_});
    EXPECT_EQ(unwritable.status, 2);
    EXPECT_NE(unwritable.err.find("cannot make the catalog folder /proc/version/tqwfind/catalogs"),
              std::string::npos)
        << unwritable.err;
    EXPECT_EQ(fs::last_write_time(file), before);
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), bytes);
}

// A catalog that cannot be written whole (here a file size limit of 1 KiB, which a write past
// it fails with EFBIG, as a full disk fails with ENOSPC) is told, and leaves the old catalog
// as it was and no file of its own behind, anew and refreshed alike.
TEST_F(CliCatalog, AWriteThatFailsLeavesTheOldCatalog) {
    sleep(3); // stamps old enough that the volume is unchanged when catalogued again
    ASSERT_EQ(run({"--catalog", volume_}).status, 0);
    const std::string file = catalogs() + "/SHARE_CD1.tqwcat";
    const std::string bytes = ReadFile(file);
    const Env quiet = env_;
    env_.wrapper = {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\""};
    for (const char* change : {"unchanged", "changed"}) {
        SCOPED_TRACE(change);
        if (std::string(change) == "changed") {
            WriteFile(volume_ + "/NEWFILE.TXT", "new");
        }
        const CliRun cut = run({"--catalog", volume_});
        EXPECT_EQ(cut.status, 2);
        EXPECT_NE(cut.err.find("cannot write the catalog"), std::string::npos) << cut.err;
        EXPECT_NE(cut.err.find("File too large; the old one is left as it was"), std::string::npos)
            << cut.err;
        EXPECT_TRUE(ReadFile(file) == bytes);
        std::vector<std::string> names;
        for (const auto& f : fs::directory_iterator(catalogs())) {
            names.push_back(f.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"SHARE_CD1.lock", "SHARE_CD1.tqwcat"}));
    }
    env_ = quiet;
    ASSERT_EQ(run({"--catalog", volume_}).status, 0);
    ExpectSameAsLive(volume_, "SHARE_CD1", {"-a", "all"}, "*.*");
}

// The catalogs drive named in [Drives] of WIN.INI, searched by its letter.
TEST_F(CliCatalog, CatalogsDriveInTheDriveTable) {
    ASSERT_EQ(run({"--catalog", volume_}).status, 0);
    WriteFile(WindowsDir(env_) + "/WIN.INI", "[Drives]\nC=" + volume_ + "\nM=catalogs\n");
    const CliRun found = run({"-a", "zip", "--drive", "M", "README.1ST"});
    EXPECT_EQ(found.out, "README.1ST found in M:\\SHARE_CD1\\UTILS\\PKZ204G.ZIP\n") << found.err;
    EXPECT_TRUE(found.err.empty()) << found.err;
}

TEST_F(CliCatalog, ImageCatalogAndItsHostForm) {
    MakeTree(tree_ / "cd", {{"README.TXT", "r", ""}});
    MakeArchive(tree_ / "cd/PACK.ZIP", "zip", {{"READ.ME", "read me"}});
    const std::string iso = tree_ / "disc.iso";
    ASSERT_EQ(RunTool({"genisoimage", "-quiet", "-V", "SHARE_CD2", "-o", iso, tree_ / "cd"}).status,
              0);
    const CliRun made = run({"--catalog", iso});
    ASSERT_EQ(made.status, 0) << made.err;
    ExpectSameAsLive(iso, "SHARE_CD2", {"-a", "all"}, "*.*");
    const CliRun host = run({"--host", "-a", "zip", "--catalogs-drive", "READ.ME"});
    EXPECT_EQ(host.out, "unverified:" + iso + "//PACK.ZIP//READ.ME\n");
}

// A floppy image cut short: the folders it lists only in part are recorded so, and told as
// damaged again, with what could be read of them.
TEST_F(CliCatalog, ADamagedImageIsToldAsWhenItWasCatalogued) {
    const std::string source = tree_ / "fd";
    MakeTree(source, {{"README.TXT", "r", ""}, {"DEEP/A/B/C/LAST.TXT", "deep", ""}});
    MakeArchive(source + "/ARC/PACK.ZIP", "zip", {{"READ.ME", "read me"}});
    MakeArchive(source + "/ARC/LZH/BASE.LZH", "jlha", {{"LZHNOTE.TXT", "lzh note"}});
    const std::string image = tree_ / "cut.img";
    ASSERT_EQ(RunTool({"mkfs.fat", "-n", "FLOPPY1", "-C", image, "1440"}).status, 0);
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    for (const char* top : {"README.TXT", "DEEP", "ARC"}) {
        ASSERT_EQ(RunTool({"mcopy", "-s", "-m", "-i", image, source + "/" + top, "::/"}).status, 0);
    }
    constexpr off_t kKeptBytes = 18432; // the FATs, the root and the first three clusters
    ASSERT_EQ(truncate(image.c_str(), kKeptBytes), 0);
    const CliRun made = run({"--catalog", image});
    EXPECT_NE(made.err.find("catalogued FLOPPY1"), std::string::npos) << made.err;
    ExpectSameAsLive(image, "FLOPPY1", {"-a", "all"}, "*.*");
    ExpectSameAsLive(image, "FLOPPY1", {"-a", "none"}, "NOSUCH.XYZ"); // the damage alone
    const CliRun again = run({"-a", "all", "--catalogs-drive", "*.*"});
    EXPECT_NE(again.err.find("tqwfind-cli: unverified:" + image + "//DEEP/A/B: Input/output error"),
              std::string::npos)
        << again.err;
    EXPECT_NE(again.out.find("K:\\FLOPPY1\\README.TXT"), std::string::npos) << again.out;
}

TEST_F(CliCatalog, UsageOfTheCatalogOptions) {
    EXPECT_EQ(run({"--catalog"}).status, 2);
    EXPECT_EQ(run({"--catalog", tree_ / "nosuch"}).status, 2);
    EXPECT_EQ(run({"--catalog", volume_, "*.*"}).status, 2);
    EXPECT_EQ(run({"--forget"}).status, 2);
    const CliRun none = run({"--catalogs"});
    EXPECT_EQ(none.status, 0);
    EXPECT_TRUE(none.out.empty());
}

} // namespace
} // namespace clitest
