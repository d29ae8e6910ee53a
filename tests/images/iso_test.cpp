// The ISO 9660 reader over images that genisoimage and xorriso make at test time: the names,
// attributes, sizes, stamps and bytes of what the tools were given, in each of their modes.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/dos/dos.h"
#include "tests/images/image_kit.h"

namespace imgtest {
namespace {

// 2001-02-03 04:05:06 and 1999-12-31 23:59:58 UTC; the images are made in a zone of their own
// (three hours east), so the stamps show that the recorded offset is used.
constexpr std::time_t kWhen = 981173106;
constexpr std::time_t kEarlier = 946684798;
constexpr const char* kToolZone = "TZ=XST-3";

std::string Pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        s[i] = static_cast<char>('A' + (i * 7 + i / 251) % 26);
    }
    return s;
}

// The tree every mode is given: a file in several sectors, a file without an extension, one
// with a long mixed-case name, a hidden candidate and two folders.
void MakeSourceTree(const Scratch& s) {
    s.Folder("src");
    s.Folder("src/DOCS");
    s.Folder("src/DOCS/SUB");
    s.File("src/README.TXT", "read me\r\n", kWhen);
    s.File("src/DATA.BIN", Pattern(70000), kEarlier);
    s.File("src/NOEXT", "no extension", kWhen);
    s.File("src/Long File Name.text", "long", kWhen);
    s.File("src/SECRET.TXT", "secret", kWhen);
    s.File("src/DOCS/MANUAL.DOC", Pattern(2048), kWhen);
    s.File("src/DOCS/SUB/a.txt", "lower", kEarlier);
    s.Stamp("src/DOCS/SUB", kWhen);
    s.Stamp("src/DOCS", kEarlier);
}

struct Expected {
    std::string path;
    std::string longName;
    unsigned attrib;
    std::string source; // the source file's path under src/, empty for a folder
    std::time_t when;
};

struct IsoMode {
    const char* title;
    const char* command;
    const char* longFileName; // how the primary tree names "Long File Name.text"
    bool longNames;           // the mode records Joliet or Rock Ridge names
    unsigned secretAttrib;
};

const IsoMode kModes[] = {
    {"level 1", "genisoimage -quiet -o out.iso src", "LONG_FIL.TEX", false, _A_NORMAL},
    {"level 2", "genisoimage -quiet -iso-level 2 -o out.iso src", "LONG_FILE_NAME.TEXT", false,
     _A_NORMAL},
    {"Joliet", "genisoimage -quiet -J -o out.iso src", "LONG_FIL.TEX", true, _A_NORMAL},
    {"Rock Ridge", "genisoimage -quiet -R -o out.iso src", "LONG_FIL.TEX", true, _A_NORMAL},
    {"hidden", "genisoimage -quiet -hidden SECRET.TXT -o out.iso src", "LONG_FIL.TEX", false,
     _A_HIDDEN},
    {"xorriso level 3 Joliet", "xorriso -as mkisofs -quiet -iso-level 3 -J -o out.iso src",
     "LONG_FILE_NAME.TEXT", true, _A_NORMAL},
};

std::vector<Expected> ExpectedTree(const IsoMode& m) {
    const auto named = [&](const char* l) { return m.longNames ? std::string(l) : std::string(); };
    return {
        {"DATA.BIN", named("DATA.BIN"), _A_NORMAL, "DATA.BIN", kEarlier},
        {"DOCS", named("DOCS"), _A_SUBDIR, "", kEarlier},
        {"DOCS\\MANUAL.DOC", named("MANUAL.DOC"), _A_NORMAL, "DOCS/MANUAL.DOC", kWhen},
        {"DOCS\\SUB", named("SUB"), _A_SUBDIR, "", kWhen},
        {"DOCS\\SUB\\A.TXT", named("a.txt"), _A_NORMAL, "DOCS/SUB/a.txt", kEarlier},
        {m.longFileName, named("Long File Name.text"), _A_NORMAL, "Long File Name.text", kWhen},
        {"NOEXT", named("NOEXT"), _A_NORMAL, "NOEXT", kWhen},
        {"README.TXT", named("README.TXT"), _A_NORMAL, "README.TXT", kWhen},
        {"SECRET.TXT", named("SECRET.TXT"), m.secretAttrib, "SECRET.TXT", kWhen},
    };
}

TEST(Iso9660Reader, ListsWhatEachToolModeWasGiven) {
    for (const IsoMode& m : kModes) {
        SCOPED_TRACE(m.title);
        Scratch s;
        MakeSourceTree(s);
        ASSERT_TRUE(s.Run(std::string(kToolZone) + " " + m.command));
        std::string why;
        const auto v = OpenPath(s.Path("out.iso"), why);
        ASSERT_NE(v, nullptr) << why;
        const Tree tree = ListTree(*v);
        EXPECT_EQ(tree.status, img::Status::Ok);
        std::vector<std::string> paths;
        for (const Expected& e : ExpectedTree(m)) {
            SCOPED_TRACE(e.path);
            paths.push_back(e.path);
            const auto at = tree.entries.find(e.path);
            ASSERT_NE(at, tree.entries.end());
            const img::Entry& got = at->second.entry;
            EXPECT_EQ(got.longName, e.longName);
            EXPECT_EQ(got.attrib, e.attrib);
            EXPECT_EQ(StampOf(got), DosStampOf(e.when));
            if (!e.source.empty()) {
                const std::string bytes = s.Read("src/" + e.source);
                EXPECT_EQ(got.size, bytes.size());
                EXPECT_EQ(at->second.data, bytes);
            }
        }
        EXPECT_EQ(tree.order, paths); // the image's order, which the tools sort by name
    }
}

TEST(Iso9660Reader, VolumeLabelIsTheVolumeId) {
    Scratch s;
    MakeSourceTree(s);
    ASSERT_TRUE(s.Run("genisoimage -quiet -V SHARE01 -o out.iso src"));
    std::string why;
    const auto v = OpenPath(s.Path("out.iso"), why);
    ASSERT_NE(v, nullptr) << why;
    EXPECT_EQ(v->Label(), "SHARE01");
}

// Deeper than eight levels: with -D the primary tree holds it as it stands; with Rock Ridge
// the tool moves the deep part to RR_MOVED and leaves a file in its place, as DOS showed it.
TEST(Iso9660Reader, DeepTrees) {
    Scratch s;
    std::string path = "src";
    s.Folder(path);
    for (int level = 1; level <= 10; ++level) {
        path += "/L" + std::to_string(level);
        s.Folder(path);
    }
    s.File(path + "/DEEP.TXT", "deep");
    ASSERT_TRUE(
        s.Run("genisoimage -quiet -D -o deep.iso src && genisoimage -quiet -R -o rr.iso src"));
    std::string why;
    const auto deep = OpenPath(s.Path("deep.iso"), why);
    ASSERT_NE(deep, nullptr) << why;
    const Tree t = ListTree(*deep);
    EXPECT_EQ(t.status, img::Status::Ok);
    const auto file = t.entries.find("L1\\L2\\L3\\L4\\L5\\L6\\L7\\L8\\L9\\L10\\DEEP.TXT");
    ASSERT_NE(file, t.entries.end());
    EXPECT_EQ(file->second.data, "deep");

    const auto rr = OpenPath(s.Path("rr.iso"), why);
    ASSERT_NE(rr, nullptr) << why;
    const Tree moved = ListTree(*rr);
    EXPECT_EQ(moved.status, img::Status::Ok);
    ASSERT_TRUE(moved.entries.count("L1\\L2\\L3\\L4\\L5\\L6\\L7\\L8"));
    EXPECT_EQ(moved.entries.at("L1\\L2\\L3\\L4\\L5\\L6\\L7\\L8").entry.attrib & _A_SUBDIR, 0u);
    const auto relocated = moved.entries.find("RR_MOVED\\L8\\L9\\L10\\DEEP.TXT");
    ASSERT_NE(relocated, moved.entries.end());
    EXPECT_EQ(relocated->second.data, "deep");
}

// A Rock Ridge name too long for its record goes on in a continuation area, which both tools
// write for it.
TEST(Iso9660Reader, RockRidgeNameThroughContinuationArea) {
    Scratch s;
    s.Folder("src");
    const std::string name = std::string(230, 'N') + ".txt";
    s.File("src/" + name, "long");
    ASSERT_TRUE(
        s.Run("genisoimage -quiet -R -o g.iso src && xorriso -as mkisofs -quiet -R -o x.iso src"));
    for (const char* image : {"g.iso", "x.iso"}) {
        SCOPED_TRACE(image);
        std::string why;
        const auto v = OpenPath(s.Path(image), why);
        ASSERT_NE(v, nullptr) << why;
        const Tree t = ListTree(*v);
        ASSERT_EQ(t.order, std::vector<std::string>{"NNNNNNNN.TXT"});
        EXPECT_EQ(t.entries.at("NNNNNNNN.TXT").entry.longName, name);
        EXPECT_EQ(t.entries.at("NNNNNNNN.TXT").data, "long");
    }
}

// A stamp outside DOS's years: before 1980 it shows as 1980-01-01 00:00.
TEST(Iso9660Reader, StampBeforeDosDaysIsItsFirstDay) {
    Scratch s;
    s.Folder("src");
    s.File("src/OLD.TXT", "old", 315532800 - 86400 * 400); // late 1978
    ASSERT_TRUE(s.Run("genisoimage -quiet -o out.iso src"));
    std::string why;
    const auto v = OpenPath(s.Path("out.iso"), why);
    ASSERT_NE(v, nullptr) << why;
    const Tree t = ListTree(*v);
    ASSERT_TRUE(t.entries.count("OLD.TXT"));
    EXPECT_EQ(StampOf(t.entries.at("OLD.TXT").entry), (Stamp{0x21, 0}));
}

// Associated files (an Apple resource fork's record beside its file) are not listed. No
// packaged tool writes one on Linux, so a real image's record gets the flag by hand.
TEST(Iso9660Reader, AssociatedFilesAreNotListed) {
    Scratch s;
    s.Folder("src");
    s.File("src/FORK.TXT", "fork");
    s.File("src/KEEP.TXT", "keep");
    ASSERT_TRUE(s.Run("genisoimage -quiet -o out.iso src"));
    std::string image = s.Read("out.iso");
    const std::size_t id = image.find("FORK.TXT;1");
    ASSERT_NE(id, std::string::npos);
    constexpr std::size_t kIdAt = 33, kFlagsAt = 25;
    image[id - kIdAt + kFlagsAt] = static_cast<char>(image[id - kIdAt + kFlagsAt] | 0x04);
    s.File("out.iso", image);
    std::string why;
    const auto v = OpenPath(s.Path("out.iso"), why);
    ASSERT_NE(v, nullptr) << why;
    const Tree t = ListTree(*v);
    EXPECT_EQ(t.order, std::vector<std::string>{"KEEP.TXT"});
    EXPECT_EQ(t.status, img::Status::Ok);
}

// A file over 4 GiB, which xorriso writes at level 3 as several extents. The source is sparse
// and the image is copied sparse, so the test writes a few kilobytes, not gigabytes.
TEST(Iso9660Reader, MultiExtentFileOver4GiB) {
    Scratch s;
    s.Folder("src");
    constexpr std::uint64_t kHuge = 4500ull << 20;
    const std::string marker = "the end of a huge file";
    ASSERT_TRUE(s.Run("truncate -s " + std::to_string(kHuge) + " src/HUGE.DAT"));
    {
        std::fstream f(s.Path("src/HUGE.DAT"), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(kHuge - marker.size()));
        f << marker;
        f.seekp(static_cast<std::streamoff>(0xFFFFF800ull - 3));
        f << "SEAM!";
    }
    s.File("src/SMALL.TXT", "small");
    ASSERT_TRUE(s.Run("xorriso -as mkisofs -quiet -iso-level 3 -o - src | cp --sparse=always "
                      "/dev/stdin huge.iso"));
    struct stat st {};
    ASSERT_EQ(stat(s.Path("huge.iso").c_str(), &st), 0);
    if (static_cast<std::uint64_t>(st.st_blocks) * 512 > (64u << 20)) {
        GTEST_SKIP() << "the scratch folder's file system keeps no sparse files";
    }
    std::string why;
    const auto v = OpenPath(s.Path("huge.iso"), why);
    ASSERT_NE(v, nullptr) << why;
    std::vector<img::Entry> root;
    ASSERT_EQ(v->ListFolder(v->RootNode(), root), img::Status::Ok);
    ASSERT_EQ(root.size(), 2u);
    EXPECT_EQ(root[0].name, "HUGE.DAT");
    EXPECT_EQ(root[0].size, kHuge);
    EXPECT_EQ(root[1].name, "SMALL.TXT");
    const auto file = v->OpenFile(root[0]);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Size(), kHuge);
    std::string tail(marker.size() + 10, '?');
    EXPECT_EQ(file->ReadAt(kHuge - marker.size(), tail.data(), tail.size()),
              static_cast<std::int64_t>(marker.size()));
    EXPECT_EQ(tail.substr(0, marker.size()), marker);
    std::string seam(5, '?'); // across the end of the first extent
    EXPECT_EQ(file->ReadAt(0xFFFFF800ull - 3, seam.data(), seam.size()), 5);
    EXPECT_EQ(seam, "SEAM!");
    EXPECT_EQ(ReadAll(*v, root[1]), "small");
}

} // namespace
} // namespace imgtest
