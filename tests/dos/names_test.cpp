// The 8.3 names of host entries: valid names shown upper-cased, aliases for everything else,
// the same names on every run, and every name leading back to its host entry.
#include <algorithm>
#include <utility>

#include "host_tree.h"
#include "tests/support/param_names.h"

namespace {

using dostest::FindAll;
using dostest::HostTree;
using dostest::NamesOf;

constexpr unsigned kEveryKind = _A_SUBDIR | _A_HIDDEN | _A_SYSTEM;

struct NameCase {
    const char* label;
    std::vector<std::pair<std::string, std::string>> hostToDos;
};

std::vector<std::pair<std::string, std::string>> NumberedLongNames() {
    std::vector<std::pair<std::string, std::string>> names;
    for (int i = 1; i <= 11; ++i) {
        const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
        const std::string tail = "~" + std::to_string(i);
        const std::string base = std::string("LONGNAME").substr(0, 8 - tail.size());
        names.emplace_back("longname " + number + ".txt", base + tail + ".TXT");
    }
    return names;
}

// Upper-case host names sort before all lower-case ones, while their DOS names interleave:
// the DOS order is far from the host order.
std::vector<std::pair<std::string, std::string>> NamesOfBothCases() {
    std::vector<std::pair<std::string, std::string>> names;
    constexpr int kEachCase = 40;
    for (int i = 0; i < kEachCase; ++i) {
        const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
        names.emplace_back("B" + number, "B" + number);
        names.emplace_back("a" + number + ".txt", "A" + number + ".TXT");
    }
    return names;
}

// Two bases that differ only in their sixth character share the five-character stem of every
// tail from ~10 on, and a host name that is already one of those aliases keeps it: each name
// gets the lowest tail no other name shows.
std::vector<std::pair<std::string, std::string>> NamesCompetingForAStem() {
    std::vector<std::pair<std::string, std::string>> names = {{"abcde~14.txt", "ABCDE~14.TXT"}};
    int sharedTail = 10;
    for (const char sixth : {'a', 'b'}) {
        for (int i = 1; i <= 12; ++i) {
            const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
            std::string dos = std::string("ABCDE") + static_cast<char>(sixth - 'a' + 'A') + "~" +
                              std::to_string(i);
            if (i >= 10) {
                sharedTail += sharedTail == 14 ? 1 : 0;
                dos = "ABCDE~" + std::to_string(sharedTail++);
            }
            names.emplace_back(std::string("abcde") + sixth + " " + number + ".txt", dos + ".TXT");
        }
    }
    return names;
}

const NameCase kNameCases[] = {
    {"valid names are shown upper-cased",
     {{"readme.txt", "README.TXT"},
      {"Makefile", "MAKEFILE"},
      {"x.c", "X.C"},
      {"12345678.123", "12345678.123"},
      {"ok!#$.%&'", "OK!#$.%&'"},
      {"{a}~b.()", "{A}~B.()"}}},
    {"long names, blanks and several dots get aliases",
     {{"Annual Report.docx", "ANNUAL~1.DOC"},
      {"Annual Review.docx", "ANNUAL~2.DOC"},
      {"archive.tar.gz", "ARCHIV~1.GZ"},
      {"toolongname", "TOOLON~1"},
      {"README.", "README~1"},
      {"a b", "AB~1"},
      {"123456789.1234", "123456~1.123"}}},
    {"a case clash goes to the later host name in byte order",
     {{"README.TXT", "README.TXT"},
      {"ReadMe.txt", "README~1.TXT"},
      {"readme.txt", "README~2.TXT"}}},
    {"leading dots are no extension",
     {{".bashrc", "BASHRC~1"}, {".config.json", "CONFIG~1.JSO"}, {"...", "_~1"}}},
    {"characters DOS refuses and non-ASCII bytes are dropped",
     {{"a+b.txt", "AB~1.TXT"},
      {"caf\xc3\xa9.txt", "CAF~1.TXT"},
      {"\xe6\x97\xa5\xe6\x9c\xac.txt", "_~1.TXT"},
      {"x[1].c", "X1~1.C"},
      {"semi;colon=", "SEMICO~1"}}},
    {"tails from ten on cut the base", NumberedLongNames()},
    {"bases cut to the same stem share its tails", NamesCompetingForAStem()},
    {"the DOS order of names in both cases", NamesOfBothCases()},
    {"a host name that is already 8.3 keeps it before any alias",
     {{"long name.txt", "LONGNA~2.TXT"}, {"longna~1.txt", "LONGNA~1.TXT"}}},
};

class Names : public ::testing::TestWithParam<NameCase> {
  protected:
    void SetUp() override { plat::dos::SetDriveTable({{'C', tree.Root()}}); }
    HostTree tree;
};

TEST_P(Names, ListedSortedAndEachLeadsBackToItsHostEntry) {
    const NameCase& c = GetParam();
    std::vector<std::string> expected;
    for (const auto& [host, dos] : c.hostToDos) {
        tree.File(host);
        expected.push_back(dos);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(NamesOf(FindAll("C:\\*.*", kEveryKind)), expected);

    for (const auto& [host, dos] : c.hostToDos) {
        std::string dosPath;
        ASSERT_TRUE(plat::dos::HostToDos(tree.Path(host), dosPath)) << host;
        EXPECT_EQ(dosPath, "C:\\" + dos);
        std::string hostPath;
        ASSERT_TRUE(plat::dos::DosToHost(dosPath, hostPath)) << dosPath;
        EXPECT_EQ(hostPath, tree.Path(host));
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, Names, ::testing::ValuesIn(kNameCases),
                         testsupport::NameBy<&NameCase::label>());

TEST(NamesAcrossRuns, SameAliasesWhateverTheOrderOfCreation) {
    const std::vector<std::string> hostNames = {
        "Zeta long.txt", "alpha long.txt", "Alpha Long.txt", "ALPHA LONG.TXT",
        "beta.txt",      "BETA.TXT",       "Beta.Txt"};
    HostTree first;
    HostTree second;
    for (const std::string& name : hostNames) {
        first.File(name);
    }
    for (auto it = hostNames.rbegin(); it != hostNames.rend(); ++it) {
        second.File(*it);
    }
    plat::dos::SetDriveTable({{'C', first.Root()}, {'D', second.Root()}});
    const std::vector<std::string> names = NamesOf(FindAll("C:\\*.*", 0));
    EXPECT_EQ(names, NamesOf(FindAll("D:\\*.*", 0)));
    EXPECT_EQ(names.size(), hostNames.size());
}

TEST(NamesAfterChange, AFolderThatChangedIsListedAgain) {
    HostTree tree;
    plat::dos::SetDriveTable({{'C', tree.Root()}});
    tree.Folder("sub");
    tree.File("sub/long name b.txt");
    tree.Stamp("sub", dostest::LocalTime(2000, 1, 1, 0, 0, 0)); // long settled
    std::string host;
    ASSERT_TRUE(plat::dos::DosToHost("C:\\SUB\\LONGNA~1.TXT", host));
    EXPECT_EQ(host, tree.Path("sub/long name b.txt"));

    // A new name that sorts first takes the first alias.
    tree.File("sub/long name a.txt");
    ASSERT_TRUE(plat::dos::DosToHost("C:\\SUB\\LONGNA~1.TXT", host));
    EXPECT_EQ(host, tree.Path("sub/long name a.txt"));
    ASSERT_TRUE(plat::dos::DosToHost("C:\\SUB\\LONGNA~2.TXT", host));
    EXPECT_EQ(host, tree.Path("sub/long name b.txt"));
}

// A folder's last write is the user's to set: a tool that copies a tree and then gives each
// folder its source's stamp (tar, rsync -t, cp -p) puts it back where it was. The change is
// still seen: the change stamp (ctime), which no one can set, tells.
TEST(NamesAfterChange, AChangeWhoseFolderStampIsPutBackIsSeen) {
    HostTree tree;
    plat::dos::SetDriveTable({{'C', tree.Root()}});
    tree.Folder("sub");
    tree.File("sub/a.txt");
    const std::time_t longAgo = dostest::LocalTime(2000, 1, 1, 0, 0, 0);
    tree.Stamp("sub", longAgo);
    ASSERT_EQ(NamesOf(FindAll("C:\\SUB\\*.*", 0)), std::vector<std::string>{"A.TXT"});

    tree.File("sub/b.txt");
    tree.Stamp("sub", longAgo);
    EXPECT_EQ(NamesOf(FindAll("C:\\SUB\\*.*", 0)), (std::vector<std::string>{"A.TXT", "B.TXT"}));
    std::string host;
    EXPECT_TRUE(plat::dos::DosToHost("C:\\SUB\\B.TXT", host));
}

} // namespace
