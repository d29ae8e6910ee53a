// The stored form of each found member's name, told to the host edge beside its line: as the
// archive holds it, with its UTF-8 flag, while the line holds the name in the code page.
#include <optional>
#include <string>
#include <vector>

#include "tests/support/handbuilt.h"
#include "harness.h"

namespace searchtest {
namespace {

// One line added to the Found list, paired with the stored name pending at that moment; stored is
// empty for a line that names a plain file.
struct Told {
    std::string line;
    std::optional<plat::StoredMemberName> stored;
    bool operator==(const Told& other) const {
        // The has_value comparison comes first, so other.stored is dereferenced below only when
        // both sides hold a name.
        return line == other.line && stored.has_value() == other.stored.has_value() &&
               (!stored ||
                (stored->bytes == other.stored->bytes && stored->utf8 == other.stored->utf8));
    }
};

// Lets a failed expectation print the line with its stored bytes and flag instead of a raw dump of
// the object.
std::ostream& operator<<(std::ostream& os, const Told& told) {
    os << told.line;
    if (told.stored) {
        os << " [" << told.stored->bytes << (told.stored->utf8 ? ", UTF-8]" : "]");
    }
    return os;
}

std::optional<plat::StoredMemberName> StoredAs(std::string bytes, bool utf8) {
    return plat::StoredMemberName{std::move(bytes), utf8};
}

// An unknown name gives an empty string, which shows up in the test as missing member lines.
std::string HandBuilt(const std::string& name) {
    for (const handbuilt::Fixture& f : handbuilt::Fixtures()) {
        if (f.name == name) {
            return f.bytes;
        }
    }
    return {};
}

using StoredNames = SearchTest;

TEST_F(StoredNames, EachMemberLineComesWithItsNameAsStored) {
    putFixture("zip_python_unseekable_utf8.zip", "U.ZIP");
    put("P.ZIP", HandBuilt("zip_unicode_path_field.zip"));
    putFixture("arc_members.arc", "PACK.ARC");
    put("PLAIN.TXT");
    std::vector<Told> told;
    plat::ObserveListBox(
        GetDlgItem(hwDialog, IDC_FOUNDLIST),
        [&told](const char* line) {
            // The pending name has to be read inside the callback, while the line is being added;
            // after the walk none is left.
            told.push_back({line, plat::PendingStoredMemberName()});
        },
        plat::ListItems::Keep);
    setArchiveSwitches(TRUE);
    searchDrive("*.TXT");
    // The euro sign is stored as E2 82 AC but shown as the single byte 80, and E2 98 83, which the
    // code page lacks, is shown as '?'.
    const std::vector<Told> expected{
        {"README.TXT found in C:\\PACK.ARC", StoredAs("README.TXT", false)},
        {"lower.txt found in C:\\PACK.ARC", StoredAs("lower.txt", false)},
        {"caf\xE9.txt found in C:\\P.ZIP", StoredAs("caf\xC3\xA9.txt", true)},
        {"stale.txt found in C:\\P.ZIP", StoredAs("stale.txt", false)},
        {"plain.txt found in C:\\P.ZIP", StoredAs("plain.txt", false)},
        {"C:\\PLAIN.TXT", std::nullopt},
        {"caf\xE9.txt found in C:\\U.ZIP", StoredAs("caf\xC3\xA9.txt", true)},
        {"TREE/Alpha.txt found in C:\\U.ZIP", StoredAs("TREE/Alpha.txt", false)},
        {"\x80 uro?.txt found in C:\\U.ZIP", StoredAs("\xE2\x82\xAC uro\xE2\x98\x83.txt", true)},
    };
    // The expected entries all differ, so equal sizes plus finding each one rule out extra or
    // repeated lines, whatever order the walk took.
    EXPECT_EQ(told.size(), expected.size()) << ::testing::PrintToString(told);
    for (const Told& want : expected) {
        EXPECT_NE(std::find(told.begin(), told.end(), want), told.end()) << want;
    }
    EXPECT_FALSE(plat::PendingStoredMemberName().has_value());
}

} // namespace
} // namespace searchtest
