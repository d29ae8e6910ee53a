// The first WIN.INI: written once with its sections, never over an existing file.
#include <string>
#include <sys/stat.h>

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

} // namespace
