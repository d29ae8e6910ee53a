// Name templates: the table of typed specs, splitting, and the comparison's rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/search.h"

namespace {

// Checks the three steps from a typed spec to a match: maketemplate expands the spec, makefullname
// splits a path into a blank-filled name and extension, and comparenames compares two such
// records. UseSpec leaves its result in the global matchname, which Matches then reads, so a test
// must call UseSpec before Matches. SplitName shows a split as one string with '|' between the
// parts, which makes the blanks visible in the expected values.
std::string SplitName(const char* path) {
    fullfilename ffn;
    makefullname(&ffn, path);
    return std::string(ffn.filename) + "|" + ffn.fileextension;
}

// The candidate goes on the left and the template on the right; the order matters because
// comparenames treats the two sides differently when their lengths differ. 0 means they agree.
bool Matches(const char* name) {
    fullfilename candidate;
    makefullname(&candidate, name);
    return comparenames(&candidate, &matchname) == 0;
}

// Takes the spec exactly as given, with no upper-casing, so a lower-case spec would give a
// lower-case template.
void UseSpec(const std::string& spec) {
    spec.copy(szSearchSpec, spec.size());
    szSearchSpec[spec.size()] = '\0';
    maketemplate();
    makefullname(&matchname, szTemplate);
}

// One spec followed through each stage: templ is szTemplate, filename and fileextension are the
// split matchname, and the two lists are names that must and must not match.
struct TemplateCase {
    std::string spec; // as the run leaves it, upper-cased
    std::string templ;
    std::string filename;
    std::string fileextension;
    std::vector<const char*> matching;
    std::vector<const char*> missing;
};

const std::vector<TemplateCase> kTemplateCases = {
    {"*.ZIP", "\\????????.ZIP", "????????", "ZIP", {"A.ZIP", "PACKAGES.ZIP"}, {"A.ZI", "ZIP"}},
    {"*.*", "\\????????.???", "????????", "???", {"A", "README.TXT", "X.Y"}, {}},
    {"**", "\\????????.???", "????????", "???", {"A", "README.TXT"}, {}},
    {"*", "\\????????.", "????????", "   ", {"A", "ABCDEFGH"}, {"A.B", "README.TXT"}},
    {"READ.ME", "\\READ.ME", "READ    ", "ME ", {"READ.ME"}, {"READ.MEX", "README", "read.me"}},
    {"NAME", "\\NAME", "NAME    ", "   ", {"NAME"}, {"NAMES", "NAME.TXT"}},
    {"NAME.*", "\\NAME.???", "NAME    ", "???", {"NAME", "NAME.TXT"}, {"NAMES.TXT"}},
    {"A*", "\\A???????.", "A???????", "   ", {"A", "ABCDEFGH"}, {"A.TXT", "B"}},
    {"A*B.C", "\\A???????.B.C", "A???????", "B.C", {}, {"AB.C", "A.B", "A"}},
    {"*A", "\\????????.A", "????????", "A  ", {"X.A", "README.A"}, {"A", "X.AB"}},
    {"??.?", "\\??.?", "??      ", "?  ", {"A", "XX", "A.B", "XX.Y"}, {"XXX", "A.BC"}},
    {"ABC*.*", "\\ABC?????.???", "ABC?????", "???", {"ABC", "ABCDEFGH.TXT"}, {"AB.TXT"}},
    {"LONGFILENAME",
     "\\LONGFILENAME",
     "LONGFILE",
     "AME",
     {"LONGFILE.AME"},
     {"LONGFILE", "LONGFILE.NAM"}},
    {"ABCDEFGHIJ.TXT", "\\ABCDEFGHIJ.TX", "ABCDEFGH", "J.T", {}, {"ABCDEFGH.TXT", "ABCDEFGH.J"}},
    {"ABCDEFGHIJKLMNOPQ", "\\ABCDEFGHIJKLM", "ABCDEFGH", "JKL", {"ABCDEFGH.JKL"}, {"ABCDEFGH"}},
    {"ABCDEFGHI*",
     "\\ABCDEFGHI???",
     "ABCDEFGH",
     "???",
     {"ABCDEFGH", "ABCDEFGH.TXT"},
     {"ABCDEFG.TXT"}},
    {"A.B.C.D.E", "\\A.B.C.D.", "A       ", "B.C", {}, {"A.B", "A"}},
    {"*.ZIPX", "\\????????.ZIPX", "????????", "ZIP", {"A.ZIP"}, {"A.ZI"}},
    {".TXT", "\\.TXT", "        ", "TXT", {}, {"A.TXT", "README.TXT"}},
    {"C:\\DOS\\*.COM",
     "\\C:\\DOS\\?.COM",
     "?       ",
     "COM",
     {"A.COM", "\\DOS\\X.COM"},
     {"COMMAND.COM"}},
    {"C:NAME.TXT", "\\C:NAME.TXT", "C:NAME  ", "TXT", {}, {"NAME.TXT"}},
};

TEST(Templates, EveryTypedSpecGivesItsTemplateAndMatchesExactlyItsNames) {
    for (const TemplateCase& c : kTemplateCases) {
        // Names the spec in each failure, since all rows share one test.
        SCOPED_TRACE("spec " + c.spec);
        UseSpec(c.spec);
        EXPECT_EQ(std::string(szTemplate), c.templ);
        EXPECT_EQ(std::string(matchname.filename), c.filename);
        EXPECT_EQ(std::string(matchname.fileextension), c.fileextension);
        for (const char* name : c.matching) {
            EXPECT_TRUE(Matches(name)) << name;
        }
        for (const char* name : c.missing) {
            EXPECT_FALSE(Matches(name)) << name;
        }
    }
}

TEST(Templates, ABlankSpecMatchesNothingOnDisk) {
    UseSpec("   ");
    EXPECT_FALSE(Matches("A"));
    EXPECT_FALSE(Matches("README.TXT"));
}

TEST(Templates, SplittingCutsTheLastComponentIntoBlankFilledParts) {
    // The split drops the character that ends the name, whether or not it is a dot: in
    // "ABCDEFGHI.TXT" that is the 'I', which leaves ".TX" as the extension. For ".." the first dot
    // ends an empty name and the second becomes the extension.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"\\DOS\\COMMAND.COM", "COMMAND |COM"},
        {"README", "README  |   "},
        {".", "        |   "},
        {"..", "        |.  "},
        {"ABCDEFGH.TXT", "ABCDEFGH|TXT"},
        {"ABCDEFGHI.TXT", "ABCDEFGH|.TX"},
        {"\\DIR\\", "        |   "},
        {"", "        |   "},
        {"DIR/SUB/NAME.EXT", "DIR/SUB/|AME"}, // only the backslash separates
        {"A.B.C.D", "A       |B.C"},
        {"X.ABCDE", "X       |ABC"},
    };
    for (const auto& [path, split] : cases) {
        EXPECT_EQ(SplitName(path), split) << path;
    }
}

TEST(Templates, ComparisonRules) {
    // '?' agrees with anything on either side; letter case counts.
    UseSpec("README.TXT");
    // Here the '?' stands in the candidate, on the left, and the template is all letters.
    EXPECT_TRUE(Matches("READ?E.T?T"));
    EXPECT_FALSE(Matches("readme.txt"));
    UseSpec("R?????.???");
    // 'R' is the template's only letter, so the case of the rest does not matter; below, the small
    // 'r' alone fails.
    EXPECT_TRUE(Matches("Readme.txt"));
    EXPECT_FALSE(Matches("readme.txt"));

    // Records not made by splitting: a shorter left part never matches, a longer one is
    // compared over the right's length only.
    const fullfilename shortLeft = {"AB", "TXT"};
    const fullfilename right = {"ABC", "TXT"};
    const fullfilename longLeft = {"ABCDE", "TXT"};
    // "AB" runs out before the third character of "ABC", which counts as a difference.
    EXPECT_EQ(comparenames(&shortLeft, &right), 1);
    // Only "ABC" of "ABCDE" is compared. With the arguments exchanged the left would be the
    // shorter one, and the result would be 1.
    EXPECT_EQ(comparenames(&longLeft, &right), 0);
    const fullfilename shortExtension = {"ABC", "TX"};
    EXPECT_EQ(comparenames(&shortExtension, &right), 1);
}

} // namespace
