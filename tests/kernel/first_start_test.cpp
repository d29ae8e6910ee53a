// The first WIN.INI: written once with its sections, never over an existing file.
#include <fcntl.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/kernel/first_start.h"
#include "platform/kernel/kernel.h"
#include "tests/kernel/support.h"

namespace {

using kerneltest::NamesIn;
using kerneltest::ReadWhole;
using kerneltest::ScopedEnv;
using kerneltest::TempFolder;
using kerneltest::WriteWhole;

// The Windows directory of the test's own, not yet made; the home folder beside it.
class FirstWinIni : public ::testing::Test {
  protected:
    std::string WinDir() const { return temp_ / "windows"; }
    std::string IniPath() const { return WinDir() + "/WIN.INI"; }
    std::string Profile(const char* section, const char* key) {
        char buffer[256];
        GetProfileString(section, key, "(none)", buffer, sizeof buffer);
        return buffer;
    }

    TempFolder temp_;
    ScopedEnv windir_{"WINDIR", temp_ / "windows"};
    ScopedEnv home_{"HOME", temp_ / "home"};
};

TEST_F(FirstWinIni, IsWrittenWithItsSectionsWhenMissing) {
    ASSERT_EQ(plat::WriteFirstWinIni(), plat::FirstStart::Written);
    EXPECT_EQ(NamesIn(WinDir()), std::set<std::string>{"WIN.INI"}) << "no temporary file left";
    const std::string text = ReadWhole(IniPath());
    EXPECT_EQ(text.substr(0, 9), "; WIN.INI") << "a comment line says what it is";
    EXPECT_NE(text.find("\r\n[Drives]\r\nC="), std::string::npos);
    EXPECT_EQ(Profile("Drives", "C"), temp_ / "home");
    for (const char* kind : {"TXT", "DOC", "PDF", "HTM", "BMP", "GIF", "JPG", "PNG", "WRI", "INI",
                             "ZIP", "RTF", "CSV", "XLS", "NFO", "DIZ", "PCX", "WAV", "MP3"}) {
        EXPECT_EQ(Profile("EXTENSIONS", kind), std::string("xdg-open ^.") + kind);
    }
    EXPECT_EQ(Profile("EXTENSIONS", "EXE"), "(none)") << "programs start directly";
    EXPECT_EQ(Profile("EXTENSIONS", "COM"), "(none)");
}

// A home folder that a profile line cannot hold (a line break would start lines of its own,
// blanks at its ends would be dropped) is left out: the drive table's own default holds.
TEST_F(FirstWinIni, AHomeFolderNoProfileLineCanHoldIsLeftOut) {
    for (const std::string& home :
         {temp_ / "home\r\n[EXTENSIONS]\r\nTXT=evil ^.TXT", temp_ / "home\nD=/etc", temp_ / "home ",
          " " + temp_ / "home"}) {
        SCOPED_TRACE(home);
        ScopedEnv odd("HOME", home);
        std::filesystem::remove(IniPath());
        ASSERT_EQ(plat::WriteFirstWinIni(), plat::FirstStart::Written);
        EXPECT_EQ(ReadWhole(IniPath()).find("[Drives]"), std::string::npos);
        EXPECT_EQ(Profile("Drives", "C"), "(none)");
        EXPECT_EQ(Profile("Drives", "D"), "(none)");
        EXPECT_EQ(Profile("EXTENSIONS", "TXT"), "xdg-open ^.TXT");
    }
}

TEST_F(FirstWinIni, IsNeverRewritten) {
    ASSERT_EQ(plat::WriteFirstWinIni(), plat::FirstStart::Written);
    WriteWhole(IniPath(), "[EXTENSIONS]\r\nTXT=my-editor ^.TXT\r\n"); // the user's own edit
    struct stat before {};
    ASSERT_EQ(::stat(IniPath().c_str(), &before), 0);
    EXPECT_EQ(plat::WriteFirstWinIni(), plat::FirstStart::AlreadyThere);
    struct stat after {};
    ASSERT_EQ(::stat(IniPath().c_str(), &after), 0);
    EXPECT_EQ(ReadWhole(IniPath()), "[EXTENSIONS]\r\nTXT=my-editor ^.TXT\r\n");
    EXPECT_EQ(after.st_ino, before.st_ino);
}

// Whatever WIN.INI already holds, even nothing or no valid profile, stays byte for byte.
TEST_F(FirstWinIni, LeavesAnExistingFileAsItWas) {
    const std::string kinds[] = {
        "", "[Drives]\nD=/media/cdrom\n", std::string("no profile \0 at all\xff", 20),
        "[windows]\r\nload=\r\n[EXTENSIONS]\r\nTXT=notepad.exe ^.TXT", // no last line end
    };
    std::filesystem::create_directories(WinDir());
    for (const std::string& existing : kinds) {
        WriteWhole(IniPath(), existing);
        EXPECT_EQ(plat::WriteFirstWinIni(), plat::FirstStart::AlreadyThere);
        EXPECT_EQ(ReadWhole(IniPath()), existing);
        EXPECT_EQ(NamesIn(WinDir()), std::set<std::string>{"WIN.INI"});
    }
}

// A WIN.INI that cannot be written is said in one line on standard error, with its path and
// the host's reason: Run finds no associations without it.
TEST_F(FirstWinIni, OneThatCannotBeWrittenIsSaidOnStandardError) {
    struct Case {
        const char* what;
        std::string windir;
        const char* reason; // nullptr: the host's own
    };
    const std::string file = temp_ / "file";
    WriteWhole(file, "no folder");
    const Case cases[] = {
        {"below a file", file + "/windows", "Not a directory"},
        {"a file", file, "Not a directory"},
        {"a folder of the host's own", "/proc", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv windir("WINDIR", c.windir);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(plat::WriteFirstWinIni(), plat::FirstStart::Failed);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_TRUE(said.ends_with('\n')) << said;
        EXPECT_NE(said.find("WIN.INI could not be written: " + c.windir + "/WIN.INI: "),
                  std::string::npos)
            << said;
        if (c.reason != nullptr) {
            EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        }
    }
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(plat::WriteFirstWinIni(), plat::FirstStart::Written);
    EXPECT_EQ(plat::WriteFirstWinIni(), plat::FirstStart::AlreadyThere);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "only a failure is said";
}

// Another start's WIN.INI, and the text this one had on disk when that one appeared.
constexpr char kOtherStartsText[] = "[EXTENSIONS]\r\nTXT=other-editor ^.TXT\r\n";
std::string waitingText;

void AnotherStartWritesWinIni(const char* writtenPath, const char* iniPath) {
    waitingText = ReadWhole(writtenPath);
    WriteWhole(iniPath, kOtherStartsText);
}

TEST_F(FirstWinIni, OneThatAppearsWhileItIsWrittenIsNeverReplaced) {
    waitingText.clear();
    plat::SetFirstWinIniHook(AnotherStartWritesWinIni);
    const plat::FirstStart result = plat::WriteFirstWinIni();
    plat::SetFirstWinIniHook(nullptr);

    EXPECT_EQ(result, plat::FirstStart::AlreadyThere);
    EXPECT_EQ(ReadWhole(IniPath()), kOtherStartsText);
    EXPECT_EQ(NamesIn(WinDir()), std::set<std::string>{"WIN.INI"}) << "a temporary file was left";
    std::filesystem::remove(IniPath());
    ASSERT_EQ(plat::WriteFirstWinIni(), plat::FirstStart::Written);
    EXPECT_EQ(waitingText, ReadWhole(IniPath())) << "the text was not whole on disk first";
}

// Whether the host makes unnamed files in the folder (O_TMPFILE).
bool HasUnnamedFiles(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

// A start killed just before its WIN.INI takes its name leaves no file at all where the host
// makes unnamed files; elsewhere the next start removes the temporary files it left.
TEST_F(FirstWinIni, StartsKilledWhileWritingLeaveNothingBehind) {
    constexpr int kKills = 5;
    for (int i = 0; i < kKills; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::alarm(10); // watchdog
            plat::SetFirstWinIniHook([](const char*, const char*) { ::raise(SIGKILL); });
            plat::WriteFirstWinIni();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    }
    if (HasUnnamedFiles(WinDir())) {
        EXPECT_EQ(NamesIn(WinDir()), std::set<std::string>{});
    }
    EXPECT_EQ(plat::WriteFirstWinIni(), plat::FirstStart::Written);
    EXPECT_EQ(NamesIn(WinDir()), std::set<std::string>{"WIN.INI"});
}

} // namespace
