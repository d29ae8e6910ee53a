// The archive readers: what each finds in real and hand-built archives, the frame around
// their walks (own-name match, gate, open failure, progress), and each format's stops.
#include <filesystem>
#include <string>
#include <vector>

#include "handbuilt.h"
#include "harness.h"

namespace searchtest {
namespace {

using Lines = std::vector<std::string>;

// A fixture by name: hand-built ones from their generator, the others as committed.
std::string ArchiveBytes(const std::string& name) {
    for (const handbuilt::Fixture& f : handbuilt::Fixtures()) {
        if (f.name == name) {
            return f.bytes;
        }
    }
    return Fixture(name);
}

struct MemberCase {
    std::string fixture;
    std::string file; // its name on drive C:
    std::string spec;
    Lines lines;
};

const std::vector<MemberCase> kMemberCases = {
    // ZIP: members in folders are compared by their last part and listed whole; a stored
    // folder is compared as an empty name; a lower-case name matches only under '?'.
    {"zip_members.zip",
     "PACK.ZIP",
     "*.TXT",
     {"README.TXT found in C:\\PACK.ZIP", "DOCS/README.TXT found in C:\\PACK.ZIP",
      "BIG.TXT found in C:\\PACK.ZIP"}},
    {"zip_members.zip", "PACK.ZIP", "notes.doc", {"DOCS/SUB/NOTES.DOC found in C:\\PACK.ZIP"}},
    {"zip_members.zip",
     "PACKAGES.ZIP",
     "?????.???",
     {"DOCS/ found in C:\\PACKAGES.ZIP", "DOCS/SUB/NOTES.DOC found in C:\\PACKAGES.ZIP",
      "lower.txt found in C:\\PACKAGES.ZIP", "BIG.TXT found in C:\\PACKAGES.ZIP"}},
    {"zip_members.zip", "PACK.ZIP", "lower.txt", {}},
    {"zip_members.zip", "PACK.ZIP", "P*.*", {"C:\\PACK.ZIP"}}, // the archive's own line
    {"zip_members.zip",
     "PACK.ZIP",
     "*.*",
     {"C:\\PACK.ZIP", "README.TXT found in C:\\PACK.ZIP", "DOCS/ found in C:\\PACK.ZIP",
      "DOCS/README.TXT found in C:\\PACK.ZIP", "DOCS/SUB/NOTES.DOC found in C:\\PACK.ZIP",
      "lower.txt found in C:\\PACK.ZIP", "BIG.TXT found in C:\\PACK.ZIP"}},
    // Sizes deferred behind the data: the walk ends after the first member.
    {"zip_deferred_sizes.zip", "D.ZIP", "*.TXT", {"BIG.TXT found in C:\\D.ZIP"}},
    {"zip_empty.zip", "E.ZIP", "*.TXT", {}},
    // ARC (names as stored, end mark) and PAK in the same layout.
    {"arc_members.arc",
     "PACK.ARC",
     "*.*",
     {"C:\\PACK.ARC", "NOTES.DOC found in C:\\PACK.ARC", "README.TXT found in C:\\PACK.ARC",
      "lower.txt found in C:\\PACK.ARC"}},
    {"arc_empty.arc", "E.ARC", "*.TXT", {}},
    {"pak_members.pak",
     "PACK.PAK",
     "*.*",
     {"C:\\PACK.PAK", "README.TXT found in C:\\PACK.PAK", "readme.doc found in C:\\PACK.PAK",
      "FULLNAMEFIELD found in C:\\PACK.PAK"}},
    {"pak_members.pak", "PACK.PAK", "FULLNAME.IEL", {"FULLNAMEFIELD found in C:\\PACK.PAK"}},
    {"pak_empty.pak", "E.PAK", "*.TXT", {}},
    // LZH: cut at the last '\'; a 14-character stored name keeps the walk in step.
    {"lzh_members.lzh",
     "PACK.LZH",
     "*.TXT",
     {"README.TXT found in C:\\PACK.LZH", "DOCS\\README.TXT found in C:\\PACK.LZH"}},
    {"lzh_fourteen_char_name.lzh",
     "F.LZH",
     "*.TXT",
     {"DOCS\\NOTES.TXT found in C:\\F.LZH", "AFTER.TXT found in C:\\F.LZH"}},
    {"lzh_empty.lzh", "E.LZH", "*.TXT", {}},
    // ZOO names are upper-cased before they are compared and listed.
    {"zoo_members.zoo",
     "PACK.ZOO",
     "*.*",
     {"C:\\PACK.ZOO", "README.TXT found in C:\\PACK.ZOO", "README.DOC found in C:\\PACK.ZOO",
      "FULLNAMEFIELD found in C:\\PACK.ZOO"}},
    {"zoo_members.zoo", "PACK.ZOO", "readme.doc", {"README.DOC found in C:\\PACK.ZOO"}},
    {"zoo_empty.zoo", "E.ZOO", "*.TXT", {}},
    {"zoo_only_eof_last.zoo", "L.ZOO", "*.TXT", {}},
    // DWC: the directory found from the trailer, also with wider entries and bytes after it.
    {"dwc_members.dwc",
     "PACK.DWC",
     "*.*",
     {"C:\\PACK.DWC", "README.TXT found in C:\\PACK.DWC", "readme.doc found in C:\\PACK.DWC",
      "FULLNAMEFIELD found in C:\\PACK.DWC"}},
    {"dwc_bytes_after_trailer.dwc",
     "A.DWC",
     "*.*",
     {"C:\\A.DWC", "README.TXT found in C:\\A.DWC", "readme.doc found in C:\\A.DWC",
      "FULLNAMEFIELD found in C:\\A.DWC"}},
    {"dwc_empty.dwc", "E.DWC", "*.TXT", {}},
    // Entries narrower than the 34 bytes read: the second is read 4 bytes into its name.
    {"dwc_narrow_entries.dwc",
     "N.DWC",
     "*.TXT",
     {"AAAAAAAA.TXT found in C:\\N.DWC", "BBBB.TXT found in C:\\N.DWC"}},
    // ARJ: the main header's archive name is never listed; names cut at the last '/'.
    {"arj_long_fixed_header.arj",
     "PACK.ARJ",
     "*.*",
     {"C:\\PACK.ARJ", "README.TXT found in C:\\PACK.ARJ",
      "DOCS/SUB/NOTES.DOC found in C:\\PACK.ARJ", "lower.txt found in C:\\PACK.ARJ"}},
    {"arj_long_fixed_header.arj",
     "PACK.ARJ",
     "NOTES.DOC",
     {"DOCS/SUB/NOTES.DOC found in C:\\PACK.ARJ"}},
};

class Readers : public SearchTest {};

TEST_F(Readers, EachFindsTheMembersThatMatch) {
    setArchiveSwitches(TRUE);
    for (const MemberCase& c : kMemberCases) {
        SCOPED_TRACE(c.fixture + " as " + c.file + ", spec " + c.spec);
        put(c.file, ArchiveBytes(c.fixture));
        EXPECT_EQ(searchDrive(c.spec), c.lines);
        EXPECT_TRUE(boxTexts().empty());
        std::filesystem::remove(host(c.file));
    }
}

struct KindCase {
    Reader reader;
    BOOL* pbSwitch;
    const char* missing; // a path on C: that does not exist
    const char* message; // what its failed open shows
};

const std::vector<KindCase> kKinds = {
    {processzip, &bSearchZIPFiles, "\\NO.ZIP", "Error in ZIP file \\NO.ZIP"},
    {processarc, &bSearchARCFiles, "\\NO.ARC", "Error in ARC file \\NO.ARC"},
    {processpak, &bSearchPAKFiles, "\\NO.PAK", "Error in PAK file \\NO.PAK"},
    {processlzh, &bSearchLZHFiles, "\\NO.LZH", "Error in LZH file \\NO.LZH"},
    {processzoo, &bSearchZOOFiles, "\\NO.ZOO", "Error in ZOO file \\NO.ZOO"},
    {processdwc, &bSearchDWCFiles, "\\NO.DWC", "Error in DWC file \\NO.DWC"},
    {processarj, &bSearchARJFiles, "\\NO.ARJ", "Error in ARJ file \\NO.ARJ"},
};

TEST_F(Readers, AnArchiveThatCannotBeOpenedGetsItsKindsMessageOnlyWhenTicked) {
    useSpec("NO.*");
    for (const KindCase& k : kKinds) {
        SCOPED_TRACE(k.message);
        setArchiveSwitches(FALSE);
        SendDlgItemMessage(hwDialog, IDC_FOUNDLIST, LB_RESETCONTENT, 0, 0);
        lFound = 0;
        const size_t boxesBefore = plat::script::messageBoxes().size();
        runReader(k.reader, k.missing); // not ticked: not opened, only its own name matches
        EXPECT_EQ(plat::script::messageBoxes().size(), boxesBefore);
        EXPECT_EQ(foundLines(), (Lines{std::string("C:") + k.missing}));
        EXPECT_EQ(lFound, 1);
        *k.pbSwitch = TRUE; // ticked: the message, and nothing else, not even the progress
        useSpec("NOTHING");
        bShowProgress = 1;
        SetDlgItemText(hwDialog, IDC_CURRENT, "before");
        runReader(k.reader, k.missing);
        bShowProgress = 0;
        useSpec("NO.*");
        EXPECT_EQ(fieldText(IDC_CURRENT), "before");
        EXPECT_EQ(foundLines().size(), 1U);
        ASSERT_EQ(plat::script::messageBoxes().size(), boxesBefore + 1);
        const plat::script::MessageBoxRecord& box = plat::script::messageBoxes().back();
        EXPECT_EQ(box.text, k.message);
        EXPECT_EQ(box.owner, hwMainForm);
        EXPECT_EQ(box.caption, szAppName);
        EXPECT_EQ(box.flags, MB_OK | MB_ICONHAND);
        EXPECT_EQ(lArchiveFound, 0);
    }
}

struct ProgressCase {
    std::string bytes;
    std::string file;
    bool progress; // the archive's path is shown after its walk
    bool message;  // the DWC trailer message
};

TEST_F(Readers, ProgressFollowsTheWalkOfEveryKindButPak) {
    const std::vector<ProgressCase> cases = {
        {ArchiveBytes("zip_members.zip"), "A.ZIP", true, false},
        {"", "Z.ZIP", true, false},
        {ArchiveBytes("arc_members.arc"), "A.ARC", true, false},
        {"", "Z.ARC", true, false},
        {ArchiveBytes("pak_members.pak"), "A.PAK", false, false},
        {"", "Z.PAK", false, false},
        {ArchiveBytes("lzh_members.lzh"), "A.LZH", true, false},
        {"", "Z.LZH", true, false},
        {ArchiveBytes("zoo_members.zoo"), "A.ZOO", true, false},
        {ArchiveBytes("zoo_only_eof_last.zoo"), "L.ZOO", true, false},
        {"", "Z.ZOO", false, false},                  // no 0x1A at all
        {"ZOO 2.10 Archive.", "T.ZOO", false, false}, // text and no 0x1A
        {ArchiveBytes("dwc_members.dwc"), "A.DWC", true, false},
        {ArchiveBytes("dwc_empty.dwc"), "E.DWC", true, false},
        {"", "Z.DWC", false, true},
        {handbuilt::DwcTrailer(5001), "M.DWC", false, true},    // more entries than it takes
        {"xxDWC" + std::string(40, 'y'), "N.DWC", false, true}, // no room for the trailer
        {ArchiveBytes("arj_long_fixed_header.arj"), "A.ARJ", true, false},
        {"", "Z.ARJ", true, false},
    };
    setArchiveSwitches(TRUE);
    bShowProgress = 1;
    for (const ProgressCase& c : cases) {
        SCOPED_TRACE(c.file);
        put(c.file, c.bytes);
        SetDlgItemText(hwDialog, IDC_CURRENT, "before");
        const size_t boxesBefore = boxTexts().size();
        searchDrive("NOTHING");
        EXPECT_EQ(fieldText(IDC_CURRENT), c.progress ? "C:\\" + c.file : "before");
        EXPECT_EQ(boxTexts().size() - boxesBefore, c.message ? 1U : 0U);
        std::filesystem::remove(host(c.file));
    }
}

TEST_F(Readers, AnArchiveNotTickedShowsProgressOnlyWhenItsOwnNameMatched) {
    putFixture("zip_members.zip", "PACK.ZIP");
    bShowProgress = 1;
    SetDlgItemText(hwDialog, IDC_CURRENT, "before");
    searchDrive("NOTHING");
    EXPECT_EQ(fieldText(IDC_CURRENT), "before");
    EXPECT_EQ(searchDrive("PACK.*"), (Lines{"C:\\PACK.ZIP"}));
    EXPECT_EQ(fieldText(IDC_CURRENT), "C:\\PACK.ZIP");
}

TEST_F(Readers, AnArchiveCutInsideItsSecondMemberKeepsTheFirst) {
    struct Cut {
        std::string fixture;
        std::string second; // the second member's stored name
        size_t members;
    };
    const std::vector<Cut> cuts = {
        {"zip_members.zip", "DOCS/", 1},      {"arc_members.arc", "README.TXT", 1},
        {"pak_members.pak", "readme.doc", 1}, {"lzh_members.lzh", "DOCS\\", 1},
        {"zoo_members.zoo", "readme.doc", 1}, {"arj_long_fixed_header.arj", "DOCS/", 1},
        {"dwc_members.dwc", "readme.doc", 0}, // the trailer is gone with the end
    };
    setArchiveSwitches(TRUE);
    useSpec("*.*");
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.fixture);
        const std::string bytes = ArchiveBytes(c.fixture);
        const size_t at = bytes.find(c.second);
        ASSERT_NE(at, std::string::npos);
        put("CUT.X", bytes.substr(0, at - 3));
        lArchiveFound = 0;
        runReader(c.fixture.ends_with(".zip")   ? processzip
                  : c.fixture.ends_with(".arc") ? processarc
                  : c.fixture.ends_with(".pak") ? processpak
                  : c.fixture.ends_with(".lzh") ? processlzh
                  : c.fixture.ends_with(".zoo") ? processzoo
                  : c.fixture.ends_with(".arj") ? processarj
                                                : processdwc,
                  "\\CUT.X");
        EXPECT_EQ(lArchiveFound, static_cast<LONG>(c.members));
    }
}

} // namespace
} // namespace searchtest
