// Each format's stops and edges, on real archives changed at a known place, on archives made
// by the real archivers at test time, and on hand-built ones.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/handbuilt.h"
#include "harness.h"
#include "tests/support/seccomp.h"

namespace searchtest {
namespace {

using Lines = std::vector<std::string>;

void Put16At(std::string& bytes, size_t at, unsigned value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// Runs a command of the real archivers in a folder; false when it failed.
bool RunIn(const std::string& folder, const std::string& command) {
    const std::string line = "cd '" + folder + "' && " + command + " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0; // NOLINT(concurrency-mt-unsafe)
}

class Edges : public SearchTest {
  protected:
    static constexpr int kMostLines = 6000;
    // A watchdog: a walk that turned back would list the same members for ever. (The list
    // hands each line to a copy of the observer, so the count lives here.)
    void SetUp() override {
        SearchTest::SetUp();
        plat::ObserveListBox(
            GetDlgItem(hwDialog, IDC_FOUNDLIST),
            [this](const char*) {
                if (++lines_ > kMostLines) {
                    std::fputs("Edges: the walk lists members without end\n", stderr);
                    std::abort();
                }
            },
            plat::ListItems::Keep);
    }
    int lines_ = 0;

    // The members of one archive that match *.* (its own line counts in lFound instead).
    LONG members(const std::string& file, const std::string& bytes) {
        put(file, bytes);
        setArchiveSwitches(TRUE);
        searchDrive("*.*");
        std::filesystem::remove(host(file));
        return lArchiveFound;
    }
};

TEST_F(Edges, ZipNameTooLongForTheBufferEndsTheWalk) {
    std::string bytes = Fixture("zip_members.zip");
    const size_t second = bytes.find("PK\x03\x04", 4);
    ASSERT_NE(second, std::string::npos);
    Put16At(bytes, second + 26, 4096);
    EXPECT_EQ(members("P.ZIP", bytes), 1);
    EXPECT_EQ(members("N.ZIP", "not an archive at all"), 0);
    EXPECT_TRUE(boxTexts().empty());
}

TEST_F(Edges, ASizeWithItsTopBitSetNeverTurnsTheWalkBack) {
    // A compressed size that, taken as a signed offset, would lead back to the header itself:
    // the skip goes forward past the end, and the other five members (one a folder) come from
    // the central directory.
    std::string bytes = Fixture("zip_members.zip");
    const auto fnlength = static_cast<unsigned char>(bytes[26]);
    const auto extralength = static_cast<unsigned char>(bytes[28]);
    const uint32_t back = 0U - (30U + fnlength + extralength);
    Put16At(bytes, 18, back & 0xFFFF);
    Put16At(bytes, 20, back >> 16);
    EXPECT_EQ(members("B.ZIP", bytes), 5);
}

TEST_F(Edges, ALongMemberNameGivesUpItsFrontSoThatTheLineStillOpens) {
    TempDir work;
    const std::string stored = std::string(100, 'A') + "/" + std::string(100, 'B') + "/" +
                               std::string(60, 'C') + "/LONGNAME.TXT";
    WriteFile(work.path() + "/" + stored, "x");
    ASSERT_TRUE(RunIn(work.path(), "zip -X -q long.zip '" + stored + "'"));
    put("LONG.ZIP", ReadFile(work.path() + "/long.zip"));
    setArchiveSwitches(TRUE);
    const Lines lines = searchDrive("LONGNAME.TXT");
    ASSERT_EQ(lines.size(), 1U);
    const std::string tail = " found in C:\\LONG.ZIP";
    EXPECT_EQ(lines[0], stored.substr(stored.size() - (255 - tail.size())) + tail);
    EXPECT_EQ(lines[0].find(" found in "), 255 - tail.size());
}

TEST_F(Edges, ZipWithMoreThanFiveThousandMembers) {
    TempDir work;
    constexpr int kCount = 5001;
    for (int n = 0; n < kCount; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "M%04d.TXT", n);
        WriteFile(work.path() + "/" + name, "");
    }
    ASSERT_TRUE(RunIn(work.path(), "zip -X -q -0 many.zip M*.TXT"));
    EXPECT_EQ(members("MANY.ZIP", ReadFile(work.path() + "/many.zip")), kCount);
    EXPECT_EQ(foundLines().size(), static_cast<size_t>(kCount) + 1); // and its own line
}

TEST_F(Edges, ArcEndMarkEndsTheWalkWhateverFollowsOrPrecedes) {
    const std::string arc = Fixture("arc_members.arc");
    EXPECT_EQ(members("A.ARC", arc + arc), 3);
    EXPECT_EQ(members("B.ARC", std::string("\x1A\x00", 2) + arc), 0);
    EXPECT_EQ(members("C.ARC", std::string("\x00\x00", 2) + arc), 0);
}

TEST_F(Edges, EachFormatsStopsAndWhatFollowsThem) {
    struct Case {
        std::string file;
        std::string bytes;
        LONG members;
    };
    std::vector<Case> cases;
    // ZIP: an empty name in the second header ends the walk there when no central directory
    // follows; with one, the rest of the members come from it.
    std::string zip = Fixture("zip_members.zip");
    Put16At(zip, zip.find("PK\x03\x04", 4) + 26, 0);
    cases.push_back({"E.ZIP", zip.substr(0, zip.find("PK\x01\x02")), 1});
    cases.push_back({"D.ZIP", zip, 5});
    // ZOO: a name that begins with a zero byte ends the walk, though members follow.
    std::string zoo = handbuilt::ZooArchive({{"A.TXT", "a"}, {"B.TXT", "b"}, {"C.TXT", "c"}});
    zoo[zoo.find("B.TXT")] = '\0';
    cases.push_back({"E.ZOO", zoo, 1});
    // ARC and PAK: a header that does not begin with the marker ends the walk (a game's .PAK,
    // another archiver's .ARC), also behind members.
    const std::string arc = Fixture("arc_members.arc");
    cases.push_back({"G.PAK", "PACK" + std::string(60, '\x01') + arc, 0});
    cases.push_back({"B.ARC", arc.substr(0, arc.size() - 2) + "\x1B" + arc.substr(1), 3});
    // LZH: the closing zero byte ends the walk, whatever follows it.
    const std::string lzh = Fixture("lzh_members.lzh");
    ASSERT_EQ(lzh.back(), '\0');
    cases.push_back({"M.LZH", lzh + std::string(20, '\0') + "\x01" + "A", 3});
    cases.push_back({"T.LZH", lzh.substr(0, lzh.size() - 1) + lzh, 6});
    // LZH: junk behind the last member whose checksum byte does not match is no header.
    std::string junk = lzh.substr(0, lzh.size() - 1) + lzh.substr(0, 40);
    junk[lzh.size()] = static_cast<char>(junk[lzh.size()] + 1);
    cases.push_back({"J.LZH", junk, 3});
    // ARJ: the end-of-archive header ends the walk, also when a whole header follows it.
    const std::string arj = Fixture("arj_long_fixed_header.arj");
    const size_t firstMember = arj.find("\x60\xEA", 2);
    const size_t secondMember = arj.find("\x60\xEA", firstMember + 2);
    ASSERT_EQ(arj.substr(arj.size() - 4), std::string("\x60\xEA\x00\x00", 4));
    cases.push_back(
        {"M.ARJ", arj + std::string(30, '\0') + arj.substr(firstMember, secondMember - firstMember),
         3});
    // DWC: the last "DWC" in the bytes searched ends the trailer, and one that begins 2515
    // bytes before the end of the file is still found.
    const std::vector<handbuilt::Member> dwcMembers = {{"A.TXT", "a"}, {"B.TXT", "b"}};
    cases.push_back({"L.DWC", handbuilt::DwcArchive(dwcMembers, 34, handbuilt::DwcTrailer(0)), 0});
    cases.push_back(
        {"F.DWC", handbuilt::DwcArchive(dwcMembers, 34, std::string(2515 - 3, 'x')), 2});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(members(c.file, c.bytes), c.members);
    }
    EXPECT_TRUE(boxTexts().empty());
}

TEST_F(Edges, LzhFindsTheNextHeaderFromTheSizeByte) {
    const std::string lzh = Fixture("lzh_members.lzh");
    ASSERT_EQ(static_cast<unsigned char>(lzh[0]), 22U + 10U); // README.TXT, no extension
    // Three extension bytes behind the first header's CRC, counted by its size byte.
    std::string extended = lzh;
    extended.insert(22 + 10 + 2, "\x00\x00\x00", 3);
    extended[0] = static_cast<char>(lzh[0] + 3);
    EXPECT_EQ(members("X.LZH", extended), 3);
    // A size byte that makes a header end before its name: its checksum no longer matches,
    // and the walk ends before it.
    std::string shortened = lzh;
    const size_t second = lzh.find("DOCS\\") - 22;
    shortened[second] = 5;
    EXPECT_EQ(members("S.LZH", shortened), 1);
}

TEST_F(Edges, LzhNamesAreCutAtBackslashOnly) {
    std::string slashed = Fixture("lzh_members.lzh");
    slashed.replace(slashed.find("DOCS\\"), 5, "DOCS/");
    put("S.LZH", slashed);
    setArchiveSwitches(TRUE);
    EXPECT_EQ(searchDrive("README.TXT"), (Lines{"README.TXT found in C:\\S.LZH"}));
}

TEST_F(Edges, DwcTakesFiveThousandEntriesAndRefusesMore) {
    std::vector<handbuilt::Member> many;
    for (int n = 0; n < 5001; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "M%04d.TXT", n);
        many.push_back({name, ""});
    }
    const std::vector<handbuilt::Member> fiveThousand(many.begin(), many.end() - 1);
    EXPECT_EQ(members("F.DWC", handbuilt::DwcArchive(fiveThousand)), 5000);
    EXPECT_TRUE(boxTexts().empty());
    EXPECT_EQ(members("M.DWC", handbuilt::DwcArchive(many)), 0);
    EXPECT_EQ(boxTexts(), (Lines{"Error in DWC file \\M.DWC"}));
}

TEST_F(Edges, DwcTrailerThatCannotBeReadGetsTheMessage) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"N.DWC", "xxDWC" + std::string(40, 'y')}, // the trailer would begin before the file
        {"S.DWC", "DW"},
        // The trailer's "DWC" begins 2516 bytes before the end: beyond the last window.
        {"F.DWC", handbuilt::DwcArchive({{"A.TXT", "a"}}, 34, std::string(2516 - 3, 'x'))},
    };
    for (const auto& [file, bytes] : cases) {
        SCOPED_TRACE(file);
        EXPECT_EQ(members(file, bytes), 0);
        ASSERT_FALSE(boxTexts().empty());
        EXPECT_EQ(boxTexts().back(), "Error in DWC file \\" + file);
    }
}

TEST_F(Edges, ArjHeadersThatCannotHoldTheirNameEndTheWalk) {
    const std::string arj = Fixture("arj_long_fixed_header.arj");
    const size_t first = arj.find("\x60\xEA", 2);
    const size_t second = arj.find("\x60\xEA", first + 2);
    ASSERT_NE(second, std::string::npos);
    ASSERT_EQ(static_cast<unsigned char>(arj[second + 4]), 46U); // the fixed part of today
    struct Patch {
        size_t offset;
        unsigned value;
        bool word;
    };
    const std::vector<Patch> patches = {
        {4, 29, false},       // bFirstHeaderSize below 30
        {2, 45, true},        // wBasicHeaderSize smaller than the fixed part
        {2, 46 + 4096, true}, // a name part too long for the buffer
    };
    for (const Patch& p : patches) {
        std::string bytes = arj;
        if (p.word) {
            Put16At(bytes, second + p.offset, p.value);
        } else {
            bytes[second + p.offset] = static_cast<char>(p.value);
        }
        EXPECT_EQ(members("P.ARJ", bytes), 1) << p.offset << "=" << p.value;
    }
}

TEST_F(Edges, AFileWhoseReadsFailEndsEveryWalk) {
    // A file whose every read fails with an I/O error, none reaching the end of the file: the
    // host is made to refuse the reads, in a child process of the test, which reports how the
    // readers ended by its exit status.
    constexpr int kPassed = 0;
    constexpr int kFailed = 1;
    constexpr int kNoFilter = 2;
    constexpr int kReadsWork = 3;
    put("BAD.X", std::string(65536, 'Z'));
    setArchiveSwitches(TRUE);
    useSpec("*.*");
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(60); // watchdog: a reader that never ends is killed
        // The lowest free descriptor, whichever of the standard ones are closed (dup(0) would
        // find none with no standard input, and the test would pass without running).
        const int lowest = open("/", O_PATH | O_CLOEXEC);
        close(lowest);
        if (lowest < 0 || !hostfault::RefuseReadsFrom(lowest, EIO)) {
            _exit(kNoFilter);
        }
        DOSFILE* probe = dos_fopen("\\BAD.X", "rb");
        char byte = 0;
        const bool bFails =
            probe != nullptr && dos_fread(&byte, 1, 1, probe) == 0 && dos_ferror(probe) != 0;
        dos_fclose(probe);
        if (!bFails) {
            _exit(kReadsWork);
        }
        for (const Reader reader :
             {processzip, processarc, processpak, processlzh, processzoo, processdwc, processarj}) {
            runReader(reader, "\\BAD.X");
        }
        const bool bAsExpected =
            lArchiveFound == 0 && boxTexts() == Lines{"Error in DWC file \\BAD.X"}; // no trailer
        _exit(bAsExpected ? kPassed : kFailed);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == kNoFilter) {
        GTEST_SKIP() << "this host cannot be made to refuse reads";
    }
    EXPECT_NE(WEXITSTATUS(status), kReadsWork) << "the reads did not fail";
    EXPECT_EQ(WEXITSTATUS(status), kPassed) << "a reader found members, or the messages differ";
}

} // namespace
} // namespace searchtest
