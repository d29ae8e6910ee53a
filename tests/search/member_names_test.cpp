// Member names as the template sees them: a name that is no 8.3 name is compared as the alias
// a long host name gets, and a '?' that a conversion into the code page put for a character
// it lacks agrees only with a '?' of the template. The archives are made by zip and by
// python3's zipfile (which flags names of more than ASCII as UTF-8) at test time.
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"

namespace searchtest {
namespace {

using Lines = std::vector<std::string>;

bool RunIn(const std::string& folder, const std::string& command) {
    const std::string line = "cd '" + folder + "' && " + command + " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0; // NOLINT(concurrency-mt-unsafe)
}

struct MemberCase {
    const char* spec;
    Lines members; // the member lines found, in archive order, without " found in C:\..."
};

class MemberNames : public SearchTest {
  protected:
    // The member lines that spec finds in the archives of drive C:, their tails cut off.
    Lines membersFound(const char* spec) {
        Lines members;
        for (const std::string& line : searchDrive(spec)) {
            const size_t tail = line.find(" found in ");
            if (tail != std::string::npos) {
                members.push_back(line.substr(0, tail));
            }
        }
        return members;
    }

    void check(const std::vector<MemberCase>& cases) {
        setArchiveSwitches(TRUE);
        for (const MemberCase& c : cases) {
            SCOPED_TRACE(c.spec);
            EXPECT_EQ(membersFound(c.spec), c.members);
        }
    }
};

TEST_F(MemberNames, ALongNameIsComparedAsItsAliasAndAnEightThreeNameAsItIs) {
    TempDir work;
    const Lines stored = {"my long notes.txt",
                          "src/AbstractList.java",
                          "Report.2020.final.doc",
                          "README.TXT",
                          "readme.me",
                          "Makefile",
                          "notes.t xt"};
    std::string names;
    for (const std::string& name : stored) {
        WriteFile(work.Path() + "/" + name, "x");
        names += " '" + name + "'";
    }
    ASSERT_TRUE(RunIn(work.Path(), "zip -X -q -D long.zip" + names));
    put("LONG.ZIP", ReadFile(work.Path() + "/long.zip"));
    check({
        {"*.TXT", {"my long notes.txt", "README.TXT", "notes.t xt"}}, // blanks left out
        {"NOTES~1.TXT", {"notes.t xt"}},
        {"*.T X", {}},
        {"MYLONG~1.*", {"my long notes.txt"}},
        {"MYLONG~1.TXT", {"my long notes.txt"}},
        {"MY*.*", {"my long notes.txt"}},
        {"*.JAVA", {"src/AbstractList.java"}}, // the template keeps three: *.JAV
        {"ABSTRA~1.JAV", {"src/AbstractList.java"}},
        {"*.IST", {}},
        {"ABSTRACT.IST", {}},
        {"*.DOC", {"Report.2020.final.doc"}},
        {"REPORT~1.DOC", {"Report.2020.final.doc"}},
        {"*.FIN", {}},
        {"README.*", {"README.TXT", "readme.me"}},
        {"MAKEFILE", {"Makefile"}},
        {"*.", {"Makefile"}},
    });
}

TEST_F(MemberNames, ACharacterTheCodePageLacksAgreesOnlyWithAWildcard) {
    TempDir work;
    ASSERT_TRUE(RunIn(work.Path(), "python3 -c '"
                                   "import zipfile,sys\n"
                                   "with zipfile.ZipFile(\"utf8.zip\", \"w\") as z:\n"
                                   "    for n in sys.argv[1:]: z.writestr(n, \"x\")\n"
                                   "' '日本語.txt' 'café.txt' 'A日B.TXT' 'Q?.TXT' "
                                   "'日本語日本語日本語 notes.txt'"));
    put("UTF8.ZIP", ReadFile(work.Path() + "/utf8.zip"));
    check({
        {"*.TXT", {"???.txt", "caf\xE9.txt", "A?B.TXT", "Q?.TXT", "????????? notes.txt"}},
        {"ABC.TXT", {}},
        {".TXT", {}},
        {"???.TXT", {"???.txt", "A?B.TXT", "Q?.TXT"}},
        {"A?B.TXT", {"A?B.TXT"}},
        {"AXB.TXT", {}},
        {"CAF?.TXT", {"caf\xE9.txt"}},
        {"Q?.TXT", {"Q?.TXT"}},
        {"QZ.TXT", {"Q?.TXT"}}, // a '?' of the name itself agrees with anything, as on disk
        {"??????~1.TXT", {"????????? notes.txt"}},
        {"ABCDEF~1.TXT", {}},
    });
}

} // namespace
} // namespace searchtest
