// The list of extensions whose files the ZIP reader reads besides .ZIP: how a list is parsed,
// what "common" stands for, and which DOS extensions the walk then hands to the ZIP reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/zipnames.h"

namespace {

using plat::dos::ParseZipNames;
using plat::dos::ZipNamesSource;

// One good list and the exact DOS extensions it must yield, in order; the comparison is on whole
// vectors, so a duplicate or a changed order fails too.
struct ListCase {
    const char* text;
    std::vector<std::string> dosExtensions;
};

TEST(ZipNames, EntriesStandForTheirDosExtension) {
    const std::vector<ListCase> cases{
        {"jar,whl", {"JAR", "WHL"}},
        {"JAR", {"JAR"}},
        {".jar,.Whl", {"JAR", "WHL"}},   // a leading dot is taken
        {" jar , whl ", {"JAR", "WHL"}}, // blanks around entries, as WIN.INI lines have
        {"docx", {"DOC"}},               // Report.docx shows as REPORT~1.DOC
        {"docx,docm,doc", {"DOC"}},      // each DOS extension once
        {"nupkg,3mf", {"NUP", "3MF"}},   // digits are name characters
        {"zip,jar", {"JAR"}},            // .ZIP is read anyway
        {"none", {}},
        {"NONE", {}},
    };
    for (const ListCase& c : cases) {
        // The output starts with a leftover entry, so a parser that appended would fail. It must
        // replace what was there, which "none" shows best: its result is an empty vector.
        std::vector<std::string> got{"STALE"};
        std::string error;
        EXPECT_TRUE(ParseZipNames(c.text, ZipNamesSource::Option, got, error)) << c.text;
        EXPECT_EQ(got, c.dosExtensions) << c.text;
        EXPECT_EQ(error, "") << c.text;
    }
}

TEST(ZipNames, CommonHoldsTheUsualContainersAndJoinsOtherEntries) {
    std::vector<std::string> common;
    std::string error;
    ASSERT_TRUE(ParseZipNames("common", ZipNamesSource::Option, common, error));
    // These are the names as DOS shows them, cut to three characters, so EPU is looked for and not
    // EPUB.
    for (const char* extension :
         {"JAR", "WAR", "EAR", "WHL", "EGG", "APK", "AAR", "EPU", "DOC", "XLS",
          "PPT", "ODT", "ODS", "ODP", "XPI", "CBZ", "NUP", "VSI", "KMZ", "3MF"}) {
        EXPECT_NE(std::find(common.begin(), common.end(), extension), common.end()) << extension;
    }
    std::vector<std::string> more;
    ASSERT_TRUE(ParseZipNames("Common,sb3", ZipNamesSource::Option, more, error));
    // Exactly one more entry means that SB3 is not already part of "common", and its place at the
    // back means that entries are kept in the order of the list. The capital in "Common" shows
    // that the word is matched in either case.
    EXPECT_EQ(more.size(), common.size() + 1);
    EXPECT_EQ(more.back(), "SB3");
}

struct FaultCase {
    const char* text;
    ZipNamesSource source;
    std::string error;
};

TEST(ZipNames, ABadEntryRefusesTheWholeListWithItsReason) {
    const std::string noExtension =
        " is no file extension (letters, digits and !#$%&'()-@^_`{}~ only)";
    // The message opens with the setting the list came from and quotes the entry as written, with
    // unprintable bytes as \xNN. An empty entry counts as bad wherever it stands, so "jar," fails
    // on its last one. The clash with an archive kind is judged after shortening: LZHX becomes
    // LZH.
    const std::vector<FaultCase> cases{
        {"", ZipNamesSource::Option, "--zip-names: ''" + noExtension},
        {"jar,", ZipNamesSource::Option, "--zip-names: ''" + noExtension},
        {"jar,,whl", ZipNamesSource::Option, "--zip-names: ''" + noExtension},
        {".", ZipNamesSource::Option, "--zip-names: '.'" + noExtension},
        {"tar.gz", ZipNamesSource::Option, "--zip-names: 'tar.gz'" + noExtension},
        {"j*r", ZipNamesSource::Option, "--zip-names: 'j*r'" + noExtension},
        {"a b", ZipNamesSource::Environment, "TQWFIND_ZIP_NAMES: 'a b'" + noExtension},
        {"jar,\xe9t\x1b", ZipNamesSource::WinIni,
         "ZipNames= of [tqwfind] in WIN.INI: '\\xE9t\\x1B'" + noExtension},
        {"jar,arc", ZipNamesSource::Option,
         "--zip-names: 'arc' is read as ARC (tick that archive kind)"},
        {"LZHX", ZipNamesSource::Option,
         "--zip-names: 'LZHX' is read as LZH (tick that archive kind)"},
    };
    for (const FaultCase& c : cases) {
        std::vector<std::string> got;
        std::string error;
        EXPECT_FALSE(ParseZipNames(c.text, c.source, got, error)) << c.text;
        // In "jar,arc" the first entry is good, yet it must not be left in the output once the
        // second is refused.
        EXPECT_TRUE(got.empty()) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(ZipNames, TheWalkAsksByDosExtensionWithItsDot) {
    // The list belongs to the whole process, so the test empties it before it starts and again at
    // its end; otherwise JAR and DOC would stay set for whatever test runs next.
    plat::dos::SetZipNames({});
    EXPECT_EQ(IsZipName(".JAR"), FALSE); // none unless a front end set the list
    plat::dos::SetZipNames({"JAR", "DOC"});
    EXPECT_EQ(IsZipName(".JAR"), TRUE);
    EXPECT_EQ(IsZipName(".DOC"), TRUE);
    EXPECT_EQ(IsZipName(".WHL"), FALSE);
    // The dot is part of the question: a bare name, a lone dot and a null pointer each get FALSE,
    // even with JAR in the list.
    EXPECT_EQ(IsZipName("JAR"), FALSE);
    EXPECT_EQ(IsZipName("."), FALSE);
    EXPECT_EQ(IsZipName(nullptr), FALSE);
    plat::dos::SetZipNames({});
}

} // namespace
