// A corruption sweep over every fixture, with a fixed seed: each one cut at every offset and
// changed at every byte. No reader may crash, hang or read out of bounds (the sanitizer
// build sees to the last), and none may list more members than the bytes could hold.
#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "harness.h"
#include "tests/support/handbuilt.h"
#include "tests/support/param_names.h"

namespace searchtest {
namespace {

struct Kind {
    std::string extension;
    Reader reader;
    size_t shortestMember; // the fewest bytes of the file one listed member takes
};

const std::vector<Kind> kKinds = {
    {".zip", processzip, 31}, {".arc", processarc, 25}, {".pak", processpak, 25},
    {".lzh", processlzh, 23}, {".zoo", processzoo, 37}, {".dwc", processdwc, 34},
    {".arj", processarj, 40},
};

const std::vector<std::string> kCommitted = {
    "zip_members.zip",
    "zip_deferred_sizes.zip",
    "zip_empty.zip",
    "zip_zip64_forced.zip",
    "zip_encrypted_descriptors.zip",
    "zip_bsdtar_descriptors.zip",
    "zip_python_unseekable_utf8.zip",
    "zip_python_utf8_folders.zip",
    "zip_python_comment_with_end_signature.zip",
    "zip_self_extracting.zip",
    "zip_jar_descriptors.zip",
    "arc_members.arc",
    "arc_empty.arc",
    "arj_long_fixed_header.arj",
    "arj_folder_entries.arj",
    "arj_chapters.arj",
    "lzh_members.lzh",
    "lzh_fourteen_char_name.lzh",
    "lzh_level1_folders.lzh",
    "lzh_level1_name_in_extended_header.lzh",
    "lzh_level2_folders.lzh",
    "lzh_empty.lzh",
};

class Sweep : public SearchTest {
  protected:
    LONG run(const Kind& kind, const std::string& bytes) {
        put("SWEPT.X", bytes);
        SendDlgItemMessage(hwDialog, IDC_FOUNDLIST, LB_RESETCONTENT, 0, 0);
        lFound = 0;
        lArchiveFound = 0;
        runReader(kind.reader, "\\SWEPT.X");
        // The counts always equal the lines: the archive's own line and one per member.
        EXPECT_EQ(SendDlgItemMessage(hwDialog, IDC_FOUNDLIST, LB_GETCOUNT, 0, 0),
                  lFound + lArchiveFound);
        return lArchiveFound;
    }
};

// Each fixture by name: hand-built ones from their generator, the others as committed.
std::vector<std::string> FixtureNames() {
    std::vector<std::string> names = kCommitted;
    for (const handbuilt::Fixture& f : handbuilt::Fixtures()) {
        names.push_back(f.name);
    }
    return names;
}

std::string BytesOf(const std::string& name) {
    for (const handbuilt::Fixture& f : handbuilt::Fixtures()) {
        if (f.name == name) {
            return f.bytes;
        }
    }
    return Fixture(name);
}

class SweepOf : public Sweep, public ::testing::WithParamInterface<std::string> {};

TEST_P(SweepOf, CutAndChangedArchivesNeverGiveMoreMembersThanTheyHold) {
    const Kind* kind = nullptr;
    for (const Kind& k : kKinds) {
        if (GetParam().ends_with(k.extension)) {
            kind = &k;
        }
    }
    ASSERT_NE(kind, nullptr);
    const std::string whole = BytesOf(GetParam());
    setArchiveSwitches(TRUE);
    useSpec("*.*");
    const LONG holds = run(*kind, whole);
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        ASSERT_LE(run(*kind, whole.substr(0, cut)), holds) << "cut at " << cut;
    }
    const LONG most = std::max(holds, static_cast<LONG>(whole.size() / kind->shortestMember + 1));
    std::mt19937 random(20010203);
    for (size_t at = 0; at < whole.size(); ++at) {
        std::string changed = whole;
        changed[at] = static_cast<char>(changed[at] ^ (1U << (random() % 8)));
        ASSERT_LE(run(*kind, changed), most) << "bit flipped at " << at;
        changed[at] = static_cast<char>(random());
        const size_t more = random() % whole.size();
        changed[more] = static_cast<char>(random() % 2 == 0 ? 0xFF : 0x00);
        ASSERT_LE(run(*kind, changed), most) << "bytes changed at " << at;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SweepOf, ::testing::ValuesIn(FixtureNames()),
                         testsupport::NameByValue());

} // namespace
} // namespace searchtest
