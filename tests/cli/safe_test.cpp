// tqwfind-cli end to end: names holding control characters, in real archives and on disk,
// never reach a terminal as such and never split a record; code page text leaves as UTF-8.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/cli/harness.h"

namespace clitest {
namespace {

// Member names with ESC (a terminal title sequence), BEL, CR and LF, made by the real zip
// from files of those names.
const std::string kTitleMember = "TITLE\x1B]0;OWNED\x07.TXT";
const std::string kLineMember = "TWO\r\nLINES.TXT";
const std::string kColourMember = "RED\x1B[31m.TXT";
// The same names as a terminal shows them.
const std::string kTitleShown = "TITLE\\e]0;OWNED\\a.TXT";
const std::string kLineShown = "TWO\\r\\nLINES.TXT";
const std::string kColourShown = "RED\\e[31m.TXT";
// A host file whose name holds a newline and an ESC.
const std::string kHostName = "evil\nname\x1B.txt";

class CliSafe : public ::testing::Test {
  protected:
    void SetUp() override {
        MakeTree(drive_, {{kHostName, "x", ""}});
        MakeArchive(drive_ + "/bad.zip", "zip",
                    {{kTitleMember, "t"}, {kLineMember, "l"}, {kColourMember, "c"}});
        env_.home = home_.Path();
    }
    CliRun search(std::vector<std::string> args, Terminal terminal) {
        args.insert(args.begin(), {"--drive", "C=" + drive_, "--archives", "zip"});
        Env env = env_;
        env.terminal = terminal;
        return RunCli(args, env);
    }
    TempDir home_;
    TempDir tree_;
    std::string drive_ = tree_ / "c";
    Env env_;
};

// Every byte below a blank or DEL, other than the line ends and the progress line's own
// erase sequence, is one the program let through.
std::string StrayControls(std::string text) {
    for (const std::string ours : {"\r\x1B[K", "\n"}) {
        for (size_t at = text.find(ours); at != std::string::npos; at = text.find(ours, at)) {
            text.erase(at, ours.size());
        }
    }
    std::string stray;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            stray += c;
        }
    }
    return stray;
}

std::string Member(const std::string& name, const std::string& archive) {
    return name + " found in C:\\" + archive;
}

TEST_F(CliSafe, ControlCharactersAreShownEscapedOnATerminal) {
    struct FormCase {
        const char* option;
        std::string ours; // the control characters that end or split its five records
    };
    const std::vector<FormCase> forms{
        {"--host", ""}, {"--both", std::string(5, '\t')}, {"--print0", std::string(5, '\0')}};
    for (const Terminal terminal : {Terminal::Stdout, Terminal::Both}) {
        SCOPED_TRACE(terminal == Terminal::Both ? "both outputs on the terminal" : "stdout");
        for (const FormCase& form : forms) {
            SCOPED_TRACE(form.option);
            const CliRun run = search({form.option, "*.*"}, terminal);
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(StrayControls(run.out), form.ours) << run.out;
            EXPECT_EQ(StrayControls(run.err), "");
        }
        const std::vector<std::string> lines = Lines(search({"*.*"}, terminal).out);
        for (const std::string& line :
             {Member(kTitleShown, "BAD.ZIP"), Member(kLineShown, "BAD.ZIP"),
              Member(kColourShown, "BAD.ZIP")}) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
        }
    }
}

// What standard error says about the user's own words and the host's names is escaped too: an
// unknown option, a bad --drive, the note on a SPEC with a folder part, the line that says
// where a drive leads, all holding ESC, BEL and a newline.
TEST_F(CliSafe, MessagesOnATerminalEscapeWhatTheyQuote) {
    const std::string odd = "x\x1B]0;OWNED\x07\ny";
    const std::string folder = tree_ / odd;
    MakeTree(folder, {{"ONE.TXT", "1", ""}});
    const std::vector<std::vector<std::string>> cases{
        {"--" + odd, "*.TXT"},
        {"--drive", odd, "*.TXT"},
        {"--drive", "D=" + folder + "/gone", "*.TXT"},
        {"-a", odd, "*.TXT"},
        {odd + "\\*.TXT", folder},
        {"*.TXT", folder},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(args.front());
        Env env = env_;
        env.terminal = Terminal::Stderr;
        const CliRun run = RunCli(args, env);
        EXPECT_NE(run.err, "");
        EXPECT_EQ(StrayControls(run.err), "") << run.err;
    }
}

// Into a pipe, a newline-ended record is escaped as on a terminal; with --print0 each name
// goes out whole, as the archive and the file system hold it.
TEST_F(CliSafe, RecordsStayWholeInAPipe) {
    CliRun run = search({"*.*"}, Terminal::None);
    EXPECT_EQ(Lines(run.out).size(), 5U) << run.out;
    EXPECT_EQ(StrayControls(run.out), "");
    EXPECT_NE(run.out.find(Member(kLineShown, "BAD.ZIP") + "\n"), std::string::npos);

    run = search({"--print0", "*.*"}, Terminal::None);
    const std::vector<std::string> records = Lines(run.out, '\0');
    EXPECT_EQ(records.size(), 5U);
    for (const std::string& name : {kTitleMember, kLineMember, kColourMember}) {
        EXPECT_NE(std::find(records.begin(), records.end(), Member(name, "BAD.ZIP")),
                  records.end());
    }

    run = search({"--print0", "--host", "*.*"}, Terminal::None);
    const std::vector<std::string> hostRecords = Lines(run.out, '\0');
    ASSERT_NE(std::find(hostRecords.begin(), hostRecords.end(), drive_ + "/" + kHostName),
              hostRecords.end());
    EXPECT_EQ(RunTool({"cat", drive_ + "/" + kHostName}).out, "x");
    EXPECT_NE(
        std::find(hostRecords.begin(), hostRecords.end(), drive_ + "/bad.zip//" + kLineMember),
        hostRecords.end());

    run = search({"--host", "*.*"}, Terminal::None);
    EXPECT_NE(run.out.find(drive_ + "/evil\\nname\\e.txt\n"), std::string::npos) << run.out;
}

// Member names are code page 1252 inside the system and leave it as UTF-8.
TEST_F(CliSafe, CodePageNamesLeaveAsUtf8) {
    MakeArchive(drive_ + "/cp.zip", "zip", {{"CAF\xE9.TXT", "e"}, {"EUR\x80.TXT", "x"}});
    for (const char* mode : {"--host", "--print0"}) {
        const CliRun run = search({mode, "*.TXT"}, Terminal::None);
        EXPECT_NE(run.out.find("CAF\xC3\xA9.TXT"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("EUR\xE2\x82\xAC.TXT"), std::string::npos) << run.out;
    }
}

// The 8-bit controls: a host name's lone 0x9B (no UTF-8, and a control introducer to an
// 8-bit terminal) and its UTF-8 form, and a member's byte that code page 1252 leaves
// undefined, are escaped; a member's 0x9B, which the code page has as a quote mark, is not.
TEST_F(CliSafe, EightBitControlsAreEscapedAndCodePageTextIsNot) {
    MakeTree(drive_, {{"lone\x9B.txt", "", ""}, {"utf\xC2\x9B.txt", "", ""}});
    MakeArchive(drive_ + "/eight.zip", "zip", {{"UNDEF\x81.TXT", "u"}, {"QUOTE\x9B.TXT", "q"}});
    CliRun run = search({"--host", "*.TXT"}, Terminal::Stdout);
    for (const std::string& shown :
         {drive_ + "/lone\\x9B.txt", drive_ + "/utf\\xC2\\x9B.txt",
          drive_ + "/eight.zip//UNDEF\\x81.TXT", drive_ + "/eight.zip//QUOTE\xE2\x80\xBA.TXT"}) {
        EXPECT_NE(run.out.find(shown + "\n"), std::string::npos) << shown << "\n" << run.out;
    }
    run = search({"--host", "-0", "*.TXT"}, Terminal::None);
    for (const std::string& raw : {drive_ + "/lone\x9B.txt", drive_ + "/utf\xC2\x9B.txt",
                                   drive_ + "/eight.zip//UNDEF\xC2\x81.TXT"}) {
        EXPECT_NE(run.out.find(raw + '\0'), std::string::npos) << raw;
    }
}

} // namespace
} // namespace clitest
