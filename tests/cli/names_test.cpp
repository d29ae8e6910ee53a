// tqwfind-cli end to end: member names leave as the archive stores them (UTF-8 where the
// archive flags it), in the code page chosen with --codepage, and as JSON objects with --json.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/harness.h"

namespace clitest {
namespace {

bool Holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Runs a shell command line (the real archivers in a folder of staged files).
void Shell(const std::string& command) {
    const ToolRun run = RunTool({"sh", "-c", command});
    ASSERT_EQ(run.status, 0) << command << "\n" << run.out;
}

// A ZIP written by Python's zipfile, which flags every name that is not ASCII as UTF-8.
void PythonZip(const std::string& archive, const std::vector<std::string>& names) {
    std::string script = "import sys, zipfile\n"
                         "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                         "    for name in sys.argv[2:]:\n"
                         "        z.writestr(name, 'x')\n";
    std::vector<std::string> argv{"python3", "-c", script, archive};
    argv.insert(argv.end(), names.begin(), names.end());
    ASSERT_EQ(RunTool(argv).status, 0);
}

class CliNames : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(drive_);
        env_.home = home_.Path();
    }
    CliRun search(std::vector<std::string> args, std::vector<std::string> extraEnv = {}) {
        args.insert(args.begin(), {"--drive", "C=" + drive_, "--archives", "all"});
        Env env = env_;
        env.extra = std::move(extraEnv);
        return RunCli(args, env);
    }
    TempDir home_;
    TempDir tree_;
    std::string drive_ = tree_ / "c";
    Env env_;
};

const std::string kCafe = "CAF\xC3\x89.TXT";               // "CAFÉ.TXT"
const std::string kNihon = "\xE6\x97\xA5\xE6\x9C\xAC.TXT"; // two kanji, no place in 1252

// The found line shows a UTF-8 name in the code page ('?' where it has no character); the
// host form gives it as the archive stores it, and so does -0 into a pipe. A long name that
// gave up its front in the line is whole there.
TEST_F(CliNames, UnicodeNamesLeaveAsStored) {
    const std::string longName = std::string(240, 'D') + "/LONG.TXT";
    PythonZip(drive_ + "/u.zip", {kCafe, kNihon, longName});
    CliRun run = search({"--both", "*.TXT"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    const std::string archive = drive_ + "/u.zip//";
    EXPECT_TRUE(Holds(lines, "CAF\xC3\x89.TXT found in C:\\U.ZIP\t" + archive + kCafe)) << run.out;
    EXPECT_TRUE(Holds(lines, "??.TXT found in C:\\U.ZIP\t" + archive + kNihon)) << run.out;
    const auto cut = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("/LONG.TXT found in") != std::string::npos;
    });
    ASSERT_NE(cut, lines.end());
    EXPECT_EQ(cut->substr(cut->find('\t') + 1), archive + longName);
    EXPECT_LT(cut->find(" found in "), longName.size()); // the line holds its tail only

    run = search({"--host", "-0", "*.TXT"});
    const std::vector<std::string> records = Lines(run.out, '\0');
    EXPECT_TRUE(Holds(records, archive + kNihon)) << run.out;
    EXPECT_TRUE(Holds(records, archive + kCafe)) << run.out;
}

std::string Hex(std::string_view bytes) {
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        hex += kDigits[static_cast<unsigned char>(c) >> 4];
        hex += kDigits[static_cast<unsigned char>(c) & 0xF];
    }
    return hex;
}

// Python's json module reads every object strictly (the file as UTF-8, each line one object,
// the fields in their order) and prints kind|line|member|member_bytes|host_path|size|modified,
// the texts as the hex of their UTF-8, member_bytes decoded from base64.
const char kJsonCheck[] = R"(import base64, json, sys
FILE = ['line', 'kind', 'drive', 'dos_path', 'host_path', 'image', 'path_in_image',
        'catalogued_path', 'offline', 'size', 'modified']
MEMBER = FILE[:9] + ['member', 'member_bytes', 'archive_kind'] + FILE[9:]
for text in open(sys.argv[1], encoding='utf-8', errors='strict', newline='\n'):
    o = json.loads(text)
    assert list(o) == (MEMBER if o['kind'] == 'member' else FILE), list(o)
    assert o['drive'] == 'C' and o['dos_path'].startswith('C:')
    assert o['image'] is None and o['path_in_image'] is None
    assert o['catalogued_path'] is None and o['offline'] is None
    print(o['kind'], o['line'].encode().hex(), o.get('member', '').encode().hex(),
          base64.b64decode(o.get('member_bytes', '')).hex(), o['host_path'].encode().hex(),
          o['size'], o['modified'], sep='|')
)";

std::string Row(const std::string& kind, const std::string& line, const std::string& member,
                const std::string& bytes, const std::string& host, const std::string& size,
                const std::string& modified) {
    return kind + "|" + Hex(line) + "|" + Hex(member) + "|" + Hex(bytes) + "|" + Hex(host) + "|" +
           size + "|" + modified;
}

// One object per found line, in the order found, valid UTF-8 JSON whatever the names hold:
// control characters in the text fields as JSON escapes (the line shows their stand-ins), a
// host name's byte that is no UTF-8 as U+FFFD, every stored byte in member_bytes; a member's
// size and stamp are its archive's, with the local offset.
TEST_F(CliNames, JsonGivesEveryLineAsOneObject) {
    const std::string title = "TITLE\x1B]0;OWNED\x07.TXT";
    const std::string lines = "TWO\r\nLINES.TXT";
    MakeArchive(drive_ + "/bad.zip", "zip", {{title, "t"}, {lines, "l"}, {"CAF\xE9.TXT", "e"}});
    PythonZip(drive_ + "/u.zip", {kNihon});
    MakeTree(drive_, {{"odd\xFF.txt", "four", ""}});
    const std::vector<std::string> tz{"TZ=XYZ-2"};
    for (const char* file : {"bad.zip", "u.zip", "odd\xFF.txt"}) {
        ASSERT_EQ(RunTool({"env", tz[0], "touch", "-d", "1994-04-07 16:30:08", drive_ + "/" + file})
                      .status,
                  0);
    }
    const CliRun run = search({"--json", "*.*"}, tz);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string objects = tree_ / "objects.json";
    WriteFile(objects, run.out);

    const ToolRun jq = RunTool({"jq", "-c", ".", objects});
    EXPECT_EQ(jq.status, 0) << run.out;
    EXPECT_EQ(Lines(jq.out).size(), 7U); // the two archives' own lines too
    EXPECT_EQ(RunTool({"jq", "-r", "select(.kind == \"member\") | .archive_kind", objects}).out,
              "ZIP\nZIP\nZIP\nZIP\n");

    const ToolRun python = RunTool({"python3", "-c", kJsonCheck, objects});
    ASSERT_EQ(python.status, 0) << run.out;
    const std::string stamp = "1994-04-07T16:30:08+02:00";
    const std::string bad = drive_ + "/bad.zip";
    const std::string badSize = std::to_string(std::filesystem::file_size(bad));
    const std::string u = drive_ + "/u.zip";
    const std::string uSize = std::to_string(std::filesystem::file_size(u));
    const std::vector<std::string> rows = Lines(python.out);
    for (const std::string& row : {
             Row("member", "TITLE\\e]0;OWNED\\a.TXT found in C:\\BAD.ZIP", title, title, bad,
                 badSize, stamp),
             Row("member", "TWO\\r\\nLINES.TXT found in C:\\BAD.ZIP", lines, lines, bad, badSize,
                 stamp),
             Row("member", "CAF\xC3\xA9.TXT found in C:\\BAD.ZIP", "CAF\xC3\xA9.TXT", "CAF\xE9.TXT",
                 bad, badSize, stamp),
             Row("member", "??.TXT found in C:\\U.ZIP", kNihon, kNihon, u, uSize, stamp),
             Row("file", "C:\\ODD~1.TXT", "", "", drive_ + "/odd\xEF\xBF\xBD.txt", "4", stamp),
             Row("file", "C:\\U.ZIP", "", "", u, uSize, stamp),
         }) {
        EXPECT_TRUE(Holds(rows, row)) << row << "\n" << python.out;
    }
}

// --json leaves standard output to the objects: it goes with none of the other forms.
TEST_F(CliNames, JsonWithAnotherFormIsAUsageError) {
    for (const char* other : {"-0", "--print0", "--host", "--both"}) {
        SCOPED_TRACE(other);
        const CliRun run = search({"--json", other, "*.TXT"});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("--json"), std::string::npos) << run.err;
    }
}

// Archives whose names hold code page bytes, made by the real tools: zip on a C locale stores
// the bytes of the staged names as they are (CP437's u-umlaut 0x81 and cent 0x9B, and 0x82
// before a dot, which begins no Shift-JIS character); jLHA's y option writes the UTF-8 names
// of the staged files in Shift-JIS.
class CliCodePages : public CliNames {
  protected:
    void SetUp() override {
        CliNames::SetUp();
        const std::string stage = tree_ / "stage";
        std::filesystem::create_directories(stage);
        for (const std::string& name :
             {std::string(kUber), std::string(kCent), std::string(kCutShiftJis), kNihon}) {
            WriteFile(stage + "/" + name, "x");
        }
        Shell("cd '" + stage + "' && LC_ALL=C zip -q -X '" + drive_ + "/dos.zip' -- '" + kUber +
              "' '" + kCent + "' '" + kCutShiftJis + "'");
        Shell("cd '" + stage + "' && LC_ALL=C.UTF-8 jlha a0qy '" + drive_ + "/jp.lzh' '" + kNihon +
              "'");
        PythonZip(drive_ + "/u.zip", {kCafe});
    }
    std::vector<std::string> lines(std::vector<std::string> args,
                                   std::vector<std::string> extraEnv = {}) {
        const CliRun run = search(std::move(args), std::move(extraEnv));
        EXPECT_EQ(run.status, 0) << run.err;
        return Lines(run.out);
    }
    static constexpr const char* kUber = "\x81"
                                         "BER.TXT";
    static constexpr const char* kCent = "\x9B"
                                         "CENT.TXT";
    static constexpr const char* kCutShiftJis = "BAD\x82.TXT";
};

struct CodePageCase {
    std::vector<std::string> options;
    std::vector<std::string> environment;
    std::vector<std::string> lines; // some of the lines written
};

// The DOS line, the host form and the JSON member all read stored names in the code page
// chosen; TQWFIND_CODEPAGE gives the default and --codepage wins over it; a name flagged
// UTF-8 stays UTF-8; a byte that begins no character is shown as \xHH, as a control is.
TEST_F(CliCodePages, StoredNamesAreReadInTheCodePageChosen) {
    const std::string dos = drive_ + "/dos.zip//";
    const std::string jp = drive_ + "/jp.lzh//";
    const std::vector<CodePageCase> cases{
        {{},
         {},
         {"\\x81BER.TXT found in C:\\DOS.ZIP",
          "\xE2\x80\xBA"
          "CENT.TXT found in C:\\DOS.ZIP",
          "\xE2\x80\x9C\xC3\xBA\xE2\x80\x93{.TXT found in C:\\JP.LZH"}},
        {{"--codepage", "437"},
         {},
         {"\xC3\xBC"
          "BER.TXT found in C:\\DOS.ZIP",
          "\xC2\xA2"
          "CENT.TXT found in C:\\DOS.ZIP",
          "CAF\xC3\x89.TXT found in C:\\U.ZIP"}},
        {{"--codepage=932", "--host"},
         {},
         {jp + kNihon, dos + "BAD\\x82.TXT", drive_ + "/u.zip//" + kCafe}},
        {{"--host"}, {"TQWFIND_CODEPAGE=SHIFT_JIS"}, {jp + kNihon}},
        {{"--codepage", "850", "--host"},
         {"TQWFIND_CODEPAGE=932"},
         {dos + "\xC3\xBC"
                "BER.TXT"}},
    };
    for (const CodePageCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options) + ::testing::PrintToString(c.environment));
        std::vector<std::string> args = c.options;
        args.push_back("*.TXT");
        const std::vector<std::string> written = lines(args, c.environment);
        for (const std::string& line : c.lines) {
            EXPECT_TRUE(Holds(written, line)) << line;
        }
    }
}

// In JSON a byte that begins no character is U+FFFD in the member's text and kept in its
// bytes.
TEST_F(CliCodePages, JsonKeepsTheBytesTheCodePageCannotRead) {
    const std::string objects = tree_ / "objects.json";
    WriteFile(objects, search({"--json", "--codepage", "932", "*.TXT"}).out);
    const ToolRun jq = RunTool({"jq", "-r", ".member // empty | @base64", objects});
    EXPECT_TRUE(Holds(Lines(jq.out), "QkFE77+9LlRYVA==")) << jq.out; // "BAD\uFFFD.TXT"
    const ToolRun bytes = RunTool({"jq", "-r", ".member_bytes // empty", objects});
    EXPECT_TRUE(Holds(Lines(bytes.out), "QkFEgi5UWFQ=")) << bytes.out; // "BAD\x82.TXT"
}

TEST_F(CliNames, AnUnknownCodePageIsAUsageErrorNamingIt) {
    for (const CodePageCase& c : std::vector<CodePageCase>{
             {{"--codepage", "NO-SUCH-PAGE"}, {}, {"'NO-SUCH-PAGE'"}},
             {{}, {"TQWFIND_CODEPAGE=99999"}, {"TQWFIND_CODEPAGE", "'99999'"}},
             {{"--codepage"}, {}, {"--codepage wants a value"}}}) {
        std::vector<std::string> args = c.options;
        if (args.size() != 1) {
            args.push_back("*.TXT");
        }
        const CliRun run = search(args, c.environment);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        for (const std::string& text : c.lines) {
            EXPECT_NE(run.err.find(text), std::string::npos) << run.err;
        }
    }
}

} // namespace
} // namespace clitest
