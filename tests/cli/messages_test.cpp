// tqwfind-cli end to end: the notes on a SPEC that the system reads otherwise than a Linux
// user may mean it, and the lines for folders and archives that the host refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/cli/harness.h"

namespace clitest {
namespace {

constexpr char kNote[] = "tqwfind-cli: note: ";

std::vector<std::string> NotesOf(const std::string& err) {
    std::vector<std::string> notes;
    for (const std::string& line : Lines(err)) {
        if (line.rfind(kNote, 0) == 0) {
            notes.push_back(line.substr(sizeof kNote - 1));
        }
    }
    return notes;
}

struct NoteCase {
    std::string spec;
    std::vector<std::string> says;  // parts of the one note expected; none: no note
    std::vector<std::string> lines; // what the search finds all the same
};

TEST(CliNotes, SpecsReadOtherwiseThanTypedGetOneNoteEach) {
    const TempDir tree;
    const TempDir home;
    MakeTree(tree.Path(), {{"abc.txt", "", ""},
                           {"docs/readme.txt", "", ""},
                           {"x.a", "", ""},
                           {"Annual Report.docx", "", ""},
                           {"noext", "", ""}});
    const std::vector<NoteCase> cases{
        {"*.TXT", {}, {"C:\\ABC.TXT", "C:\\DOCS\\README.TXT"}},
        {"*.*",
         {},
         {"C:\\ABC.TXT", "C:\\ANNUAL~1.DOC", "C:\\DOCS\\README.TXT", "C:\\NOEXT", "C:\\X.A"}},
        {"**",
         {},
         {"C:\\ABC.TXT", "C:\\ANNUAL~1.DOC", "C:\\DOCS\\README.TXT", "C:\\NOEXT", "C:\\X.A"}},
        {"ANNUAL~1.DOC", {}, {"C:\\ANNUAL~1.DOC"}},
        {"caf\xC3\xA9.txt", {}, {}},
        {"docs\\*.txt",
         {"SPEC is a name, not a path",
          "'docs\\*.txt' is read as name '\?\?\?' and extension 'TXT'"},
         {"C:\\ABC.TXT"}},
        {"/usr/*.txt", {"SPEC is a name, not a path"}, {}},
        {"Annual Report.docx", {"read as name 'ANNUAL R' and extension 'POR'"}, {}},
        {"A.B.C", {"an 8.3 name has one dot"}, {}},
        {"*A", {"'*' fills the rest of its part and stops at the dot"}, {"C:\\X.A"}},
        {"*", {"without a dot, '*' matches names that have no extension only"}, {"C:\\NOEXT"}},
        {"\xD1\x84*.txt",
         {"outside the Windows code page (1252)"},
         {"C:\\ABC.TXT", "C:\\DOCS\\README.TXT"}},
    };
    for (const NoteCase& c : cases) {
        SCOPED_TRACE(c.spec);
        const CliRun run =
            RunCli({"-a", "none", c.spec, tree.Path()}, {home.Path(), {}, {}, Terminal::None});
        const std::vector<std::string> notes = NotesOf(run.err);
        ASSERT_EQ(notes.size(), c.says.empty() ? 0U : 1U) << run.err;
        for (const std::string& part : c.says) {
            EXPECT_NE(notes.front().find(part), std::string::npos) << notes.front();
        }
        EXPECT_EQ(Lines(run.err).size(), notes.size()) << run.err;
        EXPECT_EQ(Lines(run.out), c.lines);
        EXPECT_EQ(run.status, c.lines.empty() ? 1 : 0);
    }
}

// A folder and an archive that the host refuses to the user: one line each, naming the host
// path and the reason, the system's own message for the archive with its drive letter, the
// walk going on past both, and status 2 although lines were found. Root reads everything, so
// the run is made as a user without rights.
TEST(CliRefusals, UnreadableFolderAndArchiveAreToldAndGiveTwo) {
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "needs root and setpriv to run as a user without rights";
    }
    const TempDir tree;
    const TempDir home;
    OpenToAll(tree.Path());
    OpenToAll(home.Path());
    const std::string drive = tree / "c";
    MakeTree(drive, {{"before.txt", "", ""}, {"locked/inner.txt", "", ""}, {"zlast.txt", "", ""}});
    MakeArchive(drive + "/sealed.zip", "zip", {{"IN.TXT", "in"}});
    MakeArchive(drive + "/open.zip", "zip", {{"OUT.TXT", "out"}});
    chmod((drive + "/locked").c_str(), 0);
    chmod((drive + "/sealed.zip").c_str(), 0);

    Env env{home.Path(),
            {},
            {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"},
            Terminal::None};
    const CliRun run = RunCli({"--archives", "zip", "*.TXT", drive}, env);
    EXPECT_EQ(Lines(run.out),
              (std::vector<std::string>{"C:\\BEFORE.TXT", "OUT.TXT found in C:\\OPEN.ZIP",
                                        "C:\\ZLAST.TXT"}))
        << run.err;
    const std::vector<std::string> said = Lines(run.err);
    for (const std::string& line : {"tqwfind-cli: " + drive + "/locked: Permission denied",
                                    "tqwfind-cli: " + drive + "/sealed.zip: Permission denied",
                                    std::string("tqwfind-cli: Error in ZIP file C:\\SEALED.ZIP")}) {
        EXPECT_EQ(std::count(said.begin(), said.end(), line), 1) << line << "\n" << run.err;
    }
    EXPECT_EQ(said.size(), 3U) << run.err;
    EXPECT_EQ(run.status, 2);
}

// A disk that fails in the middle of an archive: the members before the failure are found,
// one line names the archive and the error, the walk goes on past it, and the status is 2.
TEST(CliRefusals, AReadErrorInTheMiddleOfAnArchiveIsToldAndGivesTwo) {
    const TempDir tree;
    const TempDir home;
    const std::string drive = tree / "c";
    MakeTree(drive, {{"before.txt", "", ""}, {"zlast.txt", "", ""}});
    // Members that do not compress, so that each fills its share of the archive.
    std::uint32_t seed = 12345;
    auto noise = [&seed](std::size_t bytes) {
        std::string text(bytes, '\0');
        for (char& c : text) {
            seed = seed * 1103515245u + 12345u;
            c = static_cast<char>(seed >> 24);
        }
        return text;
    };
    constexpr std::size_t kMemberBytes = std::size_t{24} * 1024;
    MakeArchive(drive + "/mid.arc", "arc",
                {{"M1.TXT", noise(kMemberBytes)},
                 {"M2.TXT", noise(kMemberBytes)},
                 {"M3.TXT", noise(kMemberBytes)},
                 {"M4.TXT", noise(kMemberBytes)}});
    // Reads from 64 KiB on fail: in the third member's data, before the fourth's header.
    const Env env{home.Path(), {}, {TQW_BINARY_DIR "/read_fault", "65536"}, Terminal::None};
    const CliRun run = RunCli({"--drive", "C=" + drive, "--archives", "arc", "*.TXT"}, env);
    if (run.status == 125) {
        GTEST_SKIP() << "this host cannot be made to fail reads";
    }
    EXPECT_EQ(Lines(run.out),
              (std::vector<std::string>{"C:\\BEFORE.TXT", "M1.TXT found in C:\\MID.ARC",
                                        "M2.TXT found in C:\\MID.ARC",
                                        "M3.TXT found in C:\\MID.ARC", "C:\\ZLAST.TXT"}))
        << run.err;
    const std::vector<std::string> said = Lines(run.err);
    const std::string told = "tqwfind-cli: " + drive + "/mid.arc: Input/output error";
    EXPECT_EQ(std::count(said.begin(), said.end(), told), 1) << run.err;
    EXPECT_EQ(run.status, 2) << run.err;
}

// A file too deep for a DOS path is not found, and a note names the folder whose entries were
// left out, once, whatever the read-ahead; the status is what the lines make it.
TEST(CliNotes, EntriesTooDeepForADosPathAreNotedByTheirFolder) {
    const TempDir tree;
    const TempDir home;
    const std::string drive = tree / "c";
    // "C:" and 30 times "\DDDDDDDD" make 272 characters; 28 levels make 254, and a folder on
    // the 29th would not fit a line.
    std::string relative;
    std::string noted;
    for (int level = 1; level <= 30; ++level) {
        relative += "dddddddd/";
        if (level == 28) {
            noted = drive + "/" + relative.substr(0, relative.size() - 1);
        }
    }
    MakeTree(drive, {{"dddddddd/deepfile.txt", "", ""}, {relative + "deepfile.txt", "", ""}});
    for (const char* setting : {"off", "on", "one"}) {
        SCOPED_TRACE(std::string("read-ahead ") + setting);
        const Env env{
            home.Path(), {std::string("TQWFIND_READAHEAD=") + setting}, {}, Terminal::None};
        const CliRun run = RunCli({"--drive", "C=" + drive, "DEEPFILE.TXT"}, env);
        EXPECT_EQ(run.out, "C:\\DDDDDDDD\\DEEPFILE.TXT\n");
        EXPECT_EQ(run.err, "tqwfind-cli: note: " + noted +
                               ": some entries here are left out: their DOS path with its drive "
                               "would pass 255 characters\n");
        EXPECT_EQ(run.status, 0);
    }
}

} // namespace
} // namespace clitest
