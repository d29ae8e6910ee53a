// The archive readers: what each finds in real and hand-built archives, the frame around
// their walks (own-name match, gate, open failure, progress), and each format's stops.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/handbuilt.h"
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
    // folder is no member; names are compared without regard to case and listed as stored.
    {"zip_members.zip",
     "PACK.ZIP",
     "*.TXT",
     {"README.TXT found in C:\\PACK.ZIP", "DOCS/README.TXT found in C:\\PACK.ZIP",
      "lower.txt found in C:\\PACK.ZIP", "BIG.TXT found in C:\\PACK.ZIP"}},
    {"zip_members.zip", "PACK.ZIP", "notes.doc", {"DOCS/SUB/NOTES.DOC found in C:\\PACK.ZIP"}},
    {"zip_members.zip",
     "PACKAGES.ZIP",
     "?????.???",
     {"DOCS/SUB/NOTES.DOC found in C:\\PACKAGES.ZIP", "lower.txt found in C:\\PACKAGES.ZIP",
      "BIG.TXT found in C:\\PACKAGES.ZIP"}},
    {"zip_members.zip", "PACK.ZIP", "LOWER.TXT", {"lower.txt found in C:\\PACK.ZIP"}},
    {"zip_members.zip", "PACK.ZIP", "lower.txt", {"lower.txt found in C:\\PACK.ZIP"}},
    {"zip_members.zip", "PACK.ZIP", "P*.*", {"C:\\PACK.ZIP"}}, // the archive's own line
    {"zip_members.zip",
     "PACK.ZIP",
     "*.*",
     {"C:\\PACK.ZIP", "README.TXT found in C:\\PACK.ZIP", "DOCS/README.TXT found in C:\\PACK.ZIP",
      "DOCS/SUB/NOTES.DOC found in C:\\PACK.ZIP", "lower.txt found in C:\\PACK.ZIP",
      "BIG.TXT found in C:\\PACK.ZIP"}},
    // Where the local headers cannot lead from one member to the next, the rest comes from
    // the central directory (each listing as unzip -Z1 gives it, less the folders).
    {"zip_deferred_sizes.zip",
     "D.ZIP",
     "*.TXT",
     {"BIG.TXT found in C:\\D.ZIP", "README.TXT found in C:\\D.ZIP"}},
    // An APK's first local header is a nameless entry of padding that the central directory
    // does not list: every member comes from the directory.
    {"zip_apk_nameless_alignment_entry.zip",
     "APP.ZIP",
     "*.XML",
     {"AndroidManifest.xml found in C:\\APP.ZIP", "res/layout/main.xml found in C:\\APP.ZIP"}},
    {"zip_apk_nameless_alignment_entry.zip",
     "APP.ZIP",
     "*.*",
     {"C:\\APP.ZIP", "AndroidManifest.xml found in C:\\APP.ZIP", "classes.dex found in C:\\APP.ZIP",
      "resources.arsc found in C:\\APP.ZIP", "res/layout/main.xml found in C:\\APP.ZIP",
      "lib/arm64-v8a/libfoo.so found in C:\\APP.ZIP", "META-INF/MANIFEST.MF found in C:\\APP.ZIP"}},
    {"zip_zip64_forced.zip",
     "Z.ZIP",
     "*.*",
     {"C:\\Z.ZIP", "README.TXT found in C:\\Z.ZIP", "DOCS/README.TXT found in C:\\Z.ZIP",
      "BIG.TXT found in C:\\Z.ZIP"}},
    {"zip_encrypted_descriptors.zip",
     "E.ZIP",
     "*.TXT",
     {"README.TXT found in C:\\E.ZIP", "BIG.TXT found in C:\\E.ZIP",
      "DOCS/README.TXT found in C:\\E.ZIP"}},
    {"zip_bsdtar_descriptors.zip",
     "B.ZIP",
     "*.*",
     {"C:\\B.ZIP", "README.TXT found in C:\\B.ZIP", "TREE/Alpha.txt found in C:\\B.ZIP",
      "TREE/SUB/beta.doc found in C:\\B.ZIP"}},
    {"zip_jar_descriptors.zip",
     "J.ZIP",
     "*.*",
     {"C:\\J.ZIP", "META-INF/MANIFEST.MF found in C:\\J.ZIP", "README.TXT found in C:\\J.ZIP",
      "TREE/Alpha.txt found in C:\\J.ZIP", "TREE/SUB/beta.doc found in C:\\J.ZIP"}},
    {"zip_self_extracting.zip",
     "S.ZIP",
     "*.*",
     {"C:\\S.ZIP", "README.TXT found in C:\\S.ZIP", "TREE/Alpha.txt found in C:\\S.ZIP",
      "BIG.TXT found in C:\\S.ZIP"}},
    // Names flagged UTF-8, and a Unicode Path field that belongs to the stored name, are
    // shown in the ANSI code page ('?' for a character it lacks).
    {"zip_python_unseekable_utf8.zip",
     "U.ZIP",
     "*.*",
     {"C:\\U.ZIP", "caf\xE9.txt found in C:\\U.ZIP", "TREE/Alpha.txt found in C:\\U.ZIP",
      "\x80 uro?.txt found in C:\\U.ZIP"}},
    {"zip_python_unseekable_utf8.zip", "U.ZIP", "CAF\xC9.TXT", {}}, // no case beyond a to z
    // A folder entry flagged UTF-8 is a folder also where its name gets shorter in the code
    // page.
    {"zip_python_utf8_folders.zip",
     "F.ZIP",
     "*.*",
     {"C:\\F.ZIP",
      "\xDC"
      "ber/m\xE4rz.txt found in C:\\F.ZIP",
      "LAST.TXT found in C:\\F.ZIP"}},
    // The end record is the one whose comment ends with the file, not a signature inside the
    // comment (which misleads unzip itself).
    {"zip_python_comment_with_end_signature.zip",
     "C.ZIP",
     "*.TXT",
     {"README.TXT found in C:\\C.ZIP", "BIG.TXT found in C:\\C.ZIP"}},
    {"zip_unicode_path_field.zip",
     "P.ZIP",
     "*.TXT",
     {"caf\xE9.txt found in C:\\P.ZIP", "stale.txt found in C:\\P.ZIP",
      "plain.txt found in C:\\P.ZIP"}},
    {"zip_empty.zip", "E.ZIP", "*.TXT", {}},
    // ARC (names as stored, end mark) and PAK in the same layout.
    {"arc_members.arc",
     "PACK.ARC",
     "*.*",
     {"C:\\PACK.ARC", "NOTES.DOC found in C:\\PACK.ARC", "README.TXT found in C:\\PACK.ARC",
      "lower.txt found in C:\\PACK.ARC"}},
    {"arc_empty.arc", "E.ARC", "*.TXT", {}},
    // A header of method 1 is 25 bytes long: the member after it is read right.
    {"arc_method1_header.arc",
     "M.ARC",
     "*.TXT",
     {"OLDEST.TXT found in C:\\M.ARC", "AFTER.TXT found in C:\\M.ARC"}},
    {"pak_members.pak",
     "PACK.PAK",
     "*.*",
     {"C:\\PACK.PAK", "README.TXT found in C:\\PACK.PAK", "readme.doc found in C:\\PACK.PAK",
      "FULLNAMEFIELD found in C:\\PACK.PAK"}},
    // A name longer than 8.3 is compared as its alias, never as a cut of its letters.
    {"pak_members.pak", "PACK.PAK", "FULLNA~1", {"FULLNAMEFIELD found in C:\\PACK.PAK"}},
    {"pak_members.pak", "PACK.PAK", "FULLNAME.IEL", {}},
    {"pak_empty.pak", "E.PAK", "*.TXT", {}},
    // LZH: cut at the last '\'; a 14-character stored name keeps the walk in step.
    {"lzh_members.lzh",
     "PACK.LZH",
     "*.TXT",
     {"README.TXT found in C:\\PACK.LZH", "DOCS\\README.TXT found in C:\\PACK.LZH",
      "lower.txt found in C:\\PACK.LZH"}},
    // Levels 1, 2 (jLHA's default) and 3: folders from their extended headers shown with
    // '\', -lhd- folder entries no members (each as lsar lists it, less the folders).
    {"lzh_level1_folders.lzh",
     "L1.LZH",
     "*.*",
     {"C:\\L1.LZH", "README.TXT found in C:\\L1.LZH", "TREE\\Alpha.txt found in C:\\L1.LZH",
      "TREE\\SUB\\beta.doc found in C:\\L1.LZH"}},
    {"lzh_level2_folders.lzh",
     "L2.LZH",
     "*.*",
     {"C:\\L2.LZH", "README.TXT found in C:\\L2.LZH", "TREE\\Alpha.txt found in C:\\L2.LZH",
      "TREE\\SUB\\beta.doc found in C:\\L2.LZH"}},
    {"lzh_level3_folders.lzh", "L3.LZH", "BETA.DOC", {"TREE\\SUB\\beta.doc found in C:\\L3.LZH"}},
    // A level-1 header may leave its own name empty and carry it in an extended header.
    {"lzh_level1_name_in_extended_header.lzh",
     "N1.LZH",
     "*.*",
     {"C:\\N1.LZH", "README.TXT found in C:\\N1.LZH",
      "LONG\\a_member_name_of_more_than_seventy-five_characters_kept_by_jlha_in_an_extended_"
      "header.txt found in C:\\N1.LZH",
      "AFTER.TXT found in C:\\N1.LZH"}},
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
    // Entries with long names, followed by their next pointers; deleted ones are no members.
    {"zoo_long_names_deleted.zoo",
     "D.ZOO",
     "*.*",
     {"C:\\D.ZOO", "README.TXT found in C:\\D.ZOO", "NOTES.DOC found in C:\\D.ZOO",
      "OLD.TXT found in C:\\D.ZOO"}},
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
    // Folder entries and chapter labels are no members (as lsar lists them, less those).
    {"arj_folder_entries.arj",
     "F.ARJ",
     "*.*",
     {"C:\\F.ARJ", "TREE/SUB/beta.doc found in C:\\F.ARJ", "TREE/Alpha.txt found in C:\\F.ARJ"}},
    {"arj_chapters.arj",
     "C.ARJ",
     "*.*",
     {"C:\\C.ARJ", "README.TXT found in C:\\C.ARJ", "TREE/Alpha.txt found in C:\\C.ARJ"}},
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
        {"ZOO 2.10 Archive...." + std::string("\x1A"), "B.ZOO", false,
         false}, // 0x1A beyond the text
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
