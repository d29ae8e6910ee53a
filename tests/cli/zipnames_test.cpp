// tqwfind-cli with ZIP containers by other names: jars, wheels and documents made by the real
// tools, read as ZIP archives when ZIP is ticked and their extension is listed by --zip-names,
// TQWFIND_ZIP_NAMES or ZipNames= of WIN.INI; none are unless asked for.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/harness.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

const std::string kLicense = "Permission is granted.\n";

// A jar made by the JDK's jar or fastjar where one is installed, else by zip (a jar is a ZIP).
void MakeJar(const std::string& jarPath) {
    for (const char* tool : {"/usr/bin/fastjar", "/usr/bin/jar"}) {
        if (fs::exists(tool)) {
            const TempDir staging;
            WriteFile(staging / "LICENSE", kLicense);
            fs::create_directories(fs::path(jarPath).parent_path());
            ASSERT_EQ(RunTool({tool, "cf", jarPath, "-C", staging.Path(), "LICENSE"}).status, 0);
            return;
        }
    }
    MakeArchive(jarPath, "zip", {{"LICENSE", kLicense}});
}

// A wheel as Python's own zipfile module writes one.
void MakeWheel(const std::string& wheelPath) {
    const TempDir staging;
    fs::create_directories(staging / "tool-1.0.dist-info");
    WriteFile(staging / "tool-1.0.dist-info/LICENSE", kLicense);
    fs::create_directories(fs::path(wheelPath).parent_path());
    ASSERT_EQ(RunTool({"python3", "-m", "zipfile", "-c", wheelPath, staging / "tool-1.0.dist-info"})
                  .status,
              0);
}

// C:\DOCS\ANNUAL~1.DOC is a document made by zip; C:\DOCS\OLD.DOC is a Word 97 file in
// kind: it begins with the compound-file signature (written here, as no packaged tool writes
// such files) and holds no ZIP record, so the ZIP reader ends on it without a word.
void MakeDriveC(const std::string& root) {
    MakeTree(root,
             {{"LICENSE", kLicense, ""},
              {"docs/old.doc",
               std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'), ""},
              {"docs/empty.xls", "", ""}});
    MakeArchive(root + "/docs/Annual Report.docx", "zip", {{"LICENSE", kLicense}});
    MakeArchive(root + "/pack.zip", "zip", {{"LICENSE", kLicense}});
    MakeJar(root + "/lib/foo.jar");
    MakeWheel(root + "/lib/tool-1.0-py3-none-any.whl");
}

const std::string kInDocx = "LICENSE found in C:\\DOCS\\ANNUAL~1.DOC";
const std::string kInJar = "LICENSE found in C:\\LIB\\FOO.JAR";
const std::string kInWheel = "tool-1.0.dist-info/LICENSE found in C:\\LIB\\TOOL-1~1.WHL";
const std::string kPlain = "C:\\LICENSE";
const std::string kInZip = "LICENSE found in C:\\PACK.ZIP";

struct ZipNamesCase {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> environment; // NAME=VALUE
    std::string winIni;                   // the whole WIN.INI; empty: none
    std::vector<std::string> lines;
};

class CliZipNames : public ::testing::Test {
  protected:
    void SetUp() override { MakeDriveC(drive_); }
    CliRun search(const ZipNamesCase& c) {
        const TempDir home;
        Env env;
        env.home = home.Path();
        env.extra = c.environment;
        if (!c.winIni.empty()) {
            WriteFile(WindowsDir(env) + "/WIN.INI", c.winIni);
        }
        std::vector<std::string> args{"--drive", "C=" + drive_};
        args.insert(args.end(), c.args.begin(), c.args.end());
        return RunCli(args, env);
    }
    TempDir tree_;
    std::string drive_ = tree_ / "c";
};

TEST_F(CliZipNames, ListedExtensionsAreReadAsZipWhenZipIsTicked) {
    const std::vector<ZipNamesCase> cases{
        {"off by default: .ZIP only", {"-a", "zip", "LICENSE"}, {}, "", {kPlain, kInZip}},
        {"a jar", {"-a", "zip", "--zip-names", "jar", "LICENSE"}, {}, "", {kInJar, kPlain, kInZip}},
        {"the usual containers",
         {"-a", "zip", "--zip-names=common", "LICENSE"},
         {},
         "",
         {kInDocx, kInJar, kInWheel, kPlain, kInZip}},
        {"docx stands for .DOC",
         {"-a", "all", "--zip-names", "DOCX", "LICENSE"},
         {},
         "",
         {kInDocx, kPlain, kInZip}},
        {"from the environment",
         {"-a", "zip", "LICENSE"},
         {"TQWFIND_ZIP_NAMES=whl"},
         "",
         {kInWheel, kPlain, kInZip}},
        {"from WIN.INI",
         {"-a", "zip", "LICENSE"},
         {},
         "[tqwfind]\nZipNames=jar, .whl\n",
         {kInJar, kInWheel, kPlain, kInZip}},
        {"the environment before WIN.INI",
         {"-a", "zip", "LICENSE"},
         {"TQWFIND_ZIP_NAMES=jar"},
         "[tqwfind]\nZipNames=whl\n",
         {kInJar, kPlain, kInZip}},
        {"an empty variable leaves WIN.INI's list",
         {"-a", "zip", "LICENSE"},
         {"TQWFIND_ZIP_NAMES="},
         "[tqwfind]\nZipNames=whl\n",
         {kInWheel, kPlain, kInZip}},
        {"the option before both",
         {"-a", "zip", "--zip-names", "docx", "LICENSE"},
         {"TQWFIND_ZIP_NAMES=jar"},
         "[tqwfind]\nZipNames=whl\n",
         {kInDocx, kPlain, kInZip}},
        {"none turns a saved list off",
         {"-a", "zip", "--zip-names", "none", "LICENSE"},
         {"TQWFIND_ZIP_NAMES=common"},
         "",
         {kPlain, kInZip}},
        {"ZIP not ticked: no members",
         {"-a", "arc,arj", "--zip-names", "common", "LICENSE"},
         {},
         "",
         {kPlain}},
        {"the container's own name matches, ZIP ticked or not",
         {"-a", "zip", "--zip-names", "common", "*.JAR"},
         {},
         "",
         {"C:\\LIB\\FOO.JAR"}},
        {"own name with ZIP not ticked",
         {"-a", "none", "--zip-names", "common", "*.DOC"},
         {},
         "",
         {"C:\\DOCS\\ANNUAL~1.DOC", "C:\\DOCS\\OLD.DOC"}},
    };
    for (const ZipNamesCase& c : cases) {
        const CliRun run = search(c);
        EXPECT_EQ(Lines(run.out), c.lines) << c.what;
        EXPECT_EQ(run.err, "") << c.what;
        EXPECT_EQ(run.status, 0) << c.what;
    }
}

TEST_F(CliZipNames, ABadListIsAUsageError) {
    const std::string noExtension =
        " is no file extension (letters, digits and !#$%&'()-@^_`{}~ only)\n";
    const std::string tryHelp = "Try 'tqwfind-cli --help'.\n";
    const std::vector<ZipNamesCase> cases{
        {"not an extension",
         {"--zip-names", "tar.gz", "X"},
         {},
         "",
         {"tqwfind-cli: --zip-names: 'tar.gz'" + noExtension}},
        {"another archive kind",
         {"--zip-names=jar,arj", "X"},
         {},
         "",
         {"tqwfind-cli: --zip-names: 'arj' is read as ARJ (tick that archive kind)\n"}},
        {"empty", {"--zip-names=", "X"}, {}, "", {"tqwfind-cli: --zip-names: ''" + noExtension}},
        {"no value", {"X", "--zip-names"}, {}, "", {"tqwfind-cli: --zip-names wants a value\n"}},
        {"the environment's",
         {"X"},
         {"TQWFIND_ZIP_NAMES=jar,*"},
         "",
         {"tqwfind-cli: TQWFIND_ZIP_NAMES: '*'" + noExtension}},
        {"WIN.INI's",
         {"X"},
         {},
         "[tqwfind]\nZipNames=jar;whl\n",
         {"tqwfind-cli: ZipNames= of [tqwfind] in WIN.INI: 'jar;whl'" + noExtension}},
    };
    for (const ZipNamesCase& c : cases) {
        const CliRun run = search(c);
        EXPECT_EQ(run.status, 2) << c.what;
        EXPECT_EQ(run.out, "") << c.what;
        EXPECT_EQ(run.err, c.lines.front() + tryHelp) << c.what;
    }
}

// The desktop program reads the same key; without a display it still says a bad list, before
// it says that no window can be opened.
TEST(DesktopZipNames, ABadListInWinIniIsSaid) {
    const TempDir home;
    Env env;
    env.home = home.Path();
    WriteFile(WindowsDir(env) + "/WIN.INI", "[tqwfind]\nZipNames=jar,zoo\n");
    const std::string program = TQW_BINARY_DIR "/tqwfind";
    const std::string script = "exec env -u DISPLAY -u WAYLAND_DISPLAY -u TQWFIND_ZIP_NAMES "
                               "WINDIR=\"$1\" HOME=\"$2\" XDG_RUNTIME_DIR=\"$2\" \"$0\" 2>&1";
    const ToolRun run = RunTool({"sh", "-c", script, program, WindowsDir(env), env.home});
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "tqwfind: ZipNames= of [tqwfind] in WIN.INI: 'zoo' is read as ZOO "
                             "(tick that archive kind); only .ZIP files are read as ZIP archives");
}

} // namespace
} // namespace clitest
