// WinExec: words, DOS paths made host paths, no shell, the result codes, no zombies.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos/dos.h"
#include "platform/kernel/kernel.h"
#include "tests/kernel/support.h"

namespace {

using kerneltest::ScopedEnv;
using kerneltest::TempFolder;
using kerneltest::WriteWhole;

constexpr UINT kShow = 5;            // SW_SHOW
constexpr int kWatchdogSteps = 1000; // polls of 10 ms: a program that never reports fails
constexpr auto kPollStep = std::chrono::milliseconds(10);

// The recorder writes its arguments, one per line, to $ARGV_OUT (whole, by a rename).
constexpr char kRecorder[] =
    "#!/bin/sh\n"
    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$ARGV_OUT.part\"\n"
    "mv \"$ARGV_OUT.part\" \"$ARGV_OUT\"\n";

// Drive C: holds the recorder ARGV.SH, a text file DATA\NOTE.TXT and a file that is kept
// to show that no word reached a shell.
class WinExecTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteWhole(Recorder(), kRecorder);
        ASSERT_EQ(::chmod(Recorder().c_str(), 0755), 0);
        std::filesystem::create_directories(drive_ / "DATA");
        WriteWhole(drive_ / "DATA/NOTE.TXT", "note");
        WriteWhole(drive_ / "KEEP", "keep");
        plat::dos::SetDriveTable({{'C', drive_.Path()}});
    }
    std::string Recorder() const { return drive_ / "ARGV.SH"; }
    std::string OutPath() const { return out_ / "argv"; }

    // The recorder's arguments once it has written them; empty after the watchdog.
    std::vector<std::string> RecordedArguments() {
        for (int step = 0; step < kWatchdogSteps && !std::filesystem::exists(OutPath()); ++step) {
            std::this_thread::sleep_for(kPollStep);
        }
        std::vector<std::string> args;
        std::ifstream in(OutPath());
        for (std::string line; std::getline(in, line);) {
            args.push_back(line);
        }
        EXPECT_TRUE(std::filesystem::exists(OutPath())) << "the program never reported";
        std::filesystem::remove(OutPath());
        return args;
    }

    TempFolder drive_;
    TempFolder out_;
    ScopedEnv argvOut_{"ARGV_OUT", out_ / "argv"};
};

struct ArgvCase {
    const char* what;
    std::string commandTail; // after the program's word
    std::vector<std::string> expected;
};

TEST_F(WinExecTest, DosPathsBecomeHostPathsAndShellSyntaxStaysPlainWords) {
    const std::string keep = drive_ / "KEEP";
    const std::string note = drive_ / "DATA/NOTE.TXT";
    const std::string pwned = drive_ / "PWNED";
    const std::string annual = drive_ / "DATA/Annual Report.txt";
    WriteWhole(annual, "report");
    const ArgvCase cases[] = {
        {"a DOS path on a mapped drive", "C:\\DATA\\NOTE.TXT", {note}},
        {"plain words and blanks", "  one\ttwo   three ", {"one", "two", "three"}},
        {"double quotes group and vanish",
         "\"two words\" a\"b c\"d \"\" end",
         {"two words", "ab cd", "", "end"}},
        {"a quoted DOS path", "\"C:\\DATA\\NOTE.TXT\"", {note}},
        {"an alias leads back to its host file", "C:\\DATA\\ANNUAL~1.TXT", {annual}},
        {"an unmapped drive stays as written", "Q:\\NOTE.TXT", {"Q:\\NOTE.TXT"}},
        {"a missing file stays as written", "C:\\NOPE.TXT", {"C:\\NOPE.TXT"}},
        {"no drive letter is no DOS path",
         "\\DATA\\NOTE.TXT C: 1:\\X",
         {"\\DATA\\NOTE.TXT", "C:", "1:\\X"}},
        {"shell syntax is text",
         "\";rm -f " + keep + "\" $(touch " + pwned + ") `id` a|b >x &",
         {";rm -f " + keep, "$(touch", pwned + ")", "`id`", "a|b", ">x", "&"}},
    };
    for (const ArgvCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string line = "C:\\ARGV.SH " + c.commandTail;
        ASSERT_GT(WinExec(line.c_str(), kShow), 32U);
        EXPECT_EQ(RecordedArguments(), c.expected);
    }
    EXPECT_TRUE(std::filesystem::exists(keep));
    EXPECT_FALSE(std::filesystem::exists(pwned));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "x"));
}

TEST_F(WinExecTest, ProgramNamedByHostPathOrOnThePath) {
    ASSERT_GT(WinExec((Recorder() + " by-host-path").c_str(), kShow), 32U);
    EXPECT_EQ(RecordedArguments(), std::vector<std::string>{"by-host-path"});

    ScopedEnv path("PATH", drive_.Path() + ":/usr/bin:/bin");
    ASSERT_GT(WinExec("ARGV.SH on-the-path", kShow), 32U);
    EXPECT_EQ(RecordedArguments(), std::vector<std::string>{"on-the-path"});
}

struct ResultCase {
    const char* what;
    const char* line;
    UINT expected; // 33 for "above 32"
};

TEST_F(WinExecTest, ResultTellsStartedNotFoundAndOtherFailures) {
    const ResultCase cases[] = {
        {"a real program", "/bin/true", 33},
        {"a bare name on PATH", "true", 33},
        {"a null line", nullptr, 0},
        {"an empty line", "", 0},
        {"a blank line", " \t ", 0},
        {"an empty program word", "\"\" x", 2},
        {"no such program", "no-such-program-tqw", 2},
        {"no such host path", "/no/such/program", 2},
        {"a DOS path that does not resolve", "C:\\NOPE.EXE", 2},
        {"an unmapped drive", "Q:\\UTIL\\LIST.EXE", 2},
        {"a file that is no program", "C:\\DATA\\NOTE.TXT", 11},
        {"a folder", "C:\\DATA", 11},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.what);
        const UINT result = WinExec(c.line, kShow);
        if (c.expected > 32) {
            EXPECT_GT(result, 32U);
        } else {
            EXPECT_EQ(result, c.expected);
        }
    }
}

// A descriptor of this process left open across exec (as another layer's might be) must
// not reach the program: the instance lock would otherwise outlive this copy.
TEST_F(WinExecTest, ProgramGetsOnlyTheStandardDescriptors) {
    const std::string lister = drive_ / "FDS.SH";
    WriteWhole(lister, "#!/bin/sh\n"
                       "ls /proc/self/fd > \"$ARGV_OUT.part\"\n"
                       "mv \"$ARGV_OUT.part\" \"$ARGV_OUT\"\n");
    ASSERT_EQ(::chmod(lister.c_str(), 0755), 0);
    constexpr int kStray = 100;
    const int stray = ::fcntl(STDERR_FILENO, F_DUPFD, kStray); // no close-on-exec
    ASSERT_GE(stray, kStray);
    const UINT result = WinExec("C:\\FDS.SH", kShow);
    ::close(stray);
    ASSERT_GT(result, 32U);
    const std::vector<std::string> open = RecordedArguments();
    EXPECT_NE(std::find(open.begin(), open.end(), "0"), open.end()) << "standard input kept";
    EXPECT_EQ(std::find(open.begin(), open.end(), std::to_string(stray)), open.end());
}

// Children of this process that have ended and wait to be collected.
int ZombieChildren() {
    int zombies = 0;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return 0;
    }
    const std::string me = std::to_string(::getpid());
    while (const dirent* entry = ::readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line)) {
            continue;
        }
        // pid (comm) state ppid ...: the name may hold blanks, so read after its ')'.
        const size_t close = line.rfind(')');
        if (close == std::string::npos || close + 2 >= line.size()) {
            continue;
        }
        char state = 0;
        char parent[32] = {};
        if (std::sscanf(line.c_str() + close + 2, "%c %31s", &state, parent) == 2 && state == 'Z' &&
            me == parent) {
            ++zombies;
        }
    }
    ::closedir(proc);
    return zombies;
}

TEST_F(WinExecTest, EndedProgramsAreCollected) {
    for (int i = 0; i < 5; ++i) {
        ASSERT_GT(WinExec("/bin/true", kShow), 32U);
    }
    int step = 0;
    while (ZombieChildren() > 0 && step++ < kWatchdogSteps) {
        std::this_thread::sleep_for(kPollStep);
    }
    EXPECT_EQ(ZombieChildren(), 0);
}

// A DOS or Windows program (MZ) goes to its emulator, found on PATH: a Windows program, whose
// header at the offset stored at 0x3C begins "NE" or "PE", to wine with the arguments; a DOS
// program to dosbox, which ends with it. Without an emulator the start fails.
std::string MzProgram(std::string_view ownHeader) {
    std::string bytes(0x80, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    if (!ownHeader.empty()) {
        bytes[0x3C] = 0x40; // the own header's offset, 32-bit little-endian
        bytes.replace(0x40, ownHeader.size(), ownHeader);
    }
    return bytes;
}

// The emulator stand-in first overwrites the program the line named with a host script (as
// a file swapped in after the look at its header would be), then records the own name of the
// program it got, whether that still holds what was looked at, the program's folder and the
// other arguments.
constexpr char kEmulator[] =
    "#!/bin/sh\n"
    "cp \"$SWAP_WITH\" \"$PROGRAM\"\n"
    "given=\"$1\"; shift\n"
    "{ printf '%s\\n' \"${given##*/}\"\n"
    "  if cmp -s \"$given\" \"$CHECKED\"; then echo checked; else echo swapped; fi\n"
    "  printf '%s\\n' \"${given%/*}\"\n"
    "  for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$ARGV_OUT.part\"\n"
    "mv \"$ARGV_OUT.part\" \"$ARGV_OUT\"\n";

constexpr char kHostScript[] = "#!/bin/sh\ntouch \"$MARKER\"\n";

// Drive C: as above, with emulator stand-ins for wine and dosbox first on PATH.
class EmulatorTest : public WinExecTest {
  protected:
    void SetUp() override {
        WinExecTest::SetUp();
        for (const char* name : {"wine", "dosbox"}) {
            WriteWhole(emulators_ / name, kEmulator);
            ASSERT_EQ(::chmod((emulators_ / name).c_str(), 0755), 0);
        }
        WriteWhole(swapWith_, kHostScript);
        ASSERT_EQ(::chmod(swapWith_.c_str(), 0755), 0);
    }

    // Writes the program, starts the line and answers what the emulator recorded, with the
    // program's folder (which must be gone once the emulator has ended) taken out; {} when
    // nothing started.
    std::vector<std::string> StartRecorded(const std::string& program, const std::string& content,
                                           const std::string& line) {
        WriteWhole(program, content);
        EXPECT_EQ(::chmod(program.c_str(), 0755), 0); // as every file of some file systems
        WriteWhole(checked_, content);
        ScopedEnv named("PROGRAM", program);
        if (WinExec(line.c_str(), kShow) <= 32) {
            return {};
        }
        std::vector<std::string> recorded = RecordedArguments();
        if (recorded.size() < 3) {
            ADD_FAILURE() << "the emulator recorded too little";
            return recorded;
        }
        const std::string folder = recorded[2];
        recorded.erase(recorded.begin() + 2);
        EXPECT_NE(folder, std::filesystem::path(program).parent_path().string());
        for (int step = 0; step < kWatchdogSteps && std::filesystem::exists(folder); ++step) {
            std::this_thread::sleep_for(kPollStep);
        }
        EXPECT_FALSE(std::filesystem::exists(folder)) << "the copy's folder stayed";
        return recorded;
    }

    TempFolder emulators_;
    TempFolder kept_;
    std::string swapWith_ = kept_ / "swap";
    std::string checked_ = kept_ / "checked";
    std::string marker_ = kept_ / "ran-on-the-host";
    ScopedEnv path_{"PATH", emulators_.Path() + ":/usr/bin:/bin"};
    ScopedEnv swap_{"SWAP_WITH", swapWith_};
    ScopedEnv checkedEnv_{"CHECKED", checked_};
    ScopedEnv markerEnv_{"MARKER", marker_};
};

struct EmulatorCase {
    const char* what;
    std::string content;
    std::vector<std::string> expected; // "%n" stands for NOTE.TXT's host path
};

// The emulator gets the very file that was looked at, by the name the line gave it: a copy
// in a folder of its own, which a swap of the named file does not reach.
TEST_F(EmulatorTest, DosAndWindowsProgramsGoToTheirEmulatorAsTheCheckedFile) {
    const EmulatorCase cases[] = {
        {"a Windows program (NE)",
         MzProgram(std::string("NE\x05\x0A", 4)),
         {"PROG.EXE", "checked", "one", "%n"}},
        {"a Windows program (PE)",
         MzProgram(std::string("PE\0\0", 4)),
         {"PROG.EXE", "checked", "one", "%n"}},
        {"a DOS program", MzProgram(""), {"PROG.EXE", "checked", "-exit"}},
        {"a DOS program with another header", MzProgram("LE"), {"PROG.EXE", "checked", "-exit"}},
        {"an offset past the end",
         [] {
             std::string bytes = MzProgram("");
             bytes[0x3F] = 0x7F;
             return bytes;
         }(),
         {"PROG.EXE", "checked", "-exit"}},
        {"too short for the offset", "MZ", {"PROG.EXE", "checked", "-exit"}},
    };
    const std::string note = drive_ / "DATA/NOTE.TXT";
    for (const EmulatorCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> expected;
        for (const std::string& word : c.expected) {
            expected.push_back(word == "%n" ? note : word);
        }
        EXPECT_EQ(
            StartRecorded(drive_ / "PROG.EXE", c.content, "C:\\PROG.EXE one C:\\DATA\\NOTE.TXT"),
            expected);
    }
}

struct ClaimCase {
    const char* what;
    const char* name;    // on drive C:
    std::string content; // "%link" makes the name a link to the host script
    const char* line;
    std::vector<std::string> expected; // what the emulator recorded; {} for a refused start
};

// A file named as a DOS or Windows program is started only as one: a host script or a link
// to one under such a name never runs on the host, whatever its execute bit says.
TEST_F(EmulatorTest, AFileNamedAsADosProgramStartsOnlyAsOne) {
    const std::string script = kHostScript;
    const ClaimCase cases[] = {
        {"a host script named .EXE", "SETUP.EXE", script, "C:\\SETUP.EXE", {}},
        {"a host program named .EXE", "TRUE.EXE", "%true", "C:\\TRUE.EXE", {}},
        {"a link to a host script named .EXE", "LINK.EXE", "%link", "C:\\LINK.EXE", {}},
        {"a host script named .exe, by its host path", "setup.exe", script, "%path", {}},
        {"a host script named .Exe", "Setup.Exe", script, "C:\\SETUP.EXE", {}},
        {"program settings (.PIF)", "SETUP.PIF", script, "C:\\SETUP.PIF", {}},
        {"a .PIF that begins with MZ", "MZ.PIF", MzProgram(""), "C:\\MZ.PIF", {}},
        {"a .COM without MZ goes to dosbox",
         "SETUP.COM",
         script,
         "C:\\SETUP.COM",
         {"SETUP.COM", "checked", "-exit"}},
        {"a .BAT goes to dosbox",
         "SETUP.BAT",
         "@echo off\r\n",
         "C:\\SETUP.BAT",
         {"SETUP.BAT", "checked", "-exit"}},
        {"a .COM that is a Windows program goes to wine",
         "WIN.COM",
         MzProgram("PE"),
         "C:\\WIN.COM",
         {"WIN.COM", "checked"}},
    };
    for (const ClaimCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string program = drive_ / c.name;
        std::string line = c.line;
        if (line == "%path") {
            line = program;
        }
        if (c.content == "%link" || c.content == "%true") {
            ASSERT_EQ(
                ::symlink(c.content == "%link" ? swapWith_.c_str() : "/bin/true", program.c_str()),
                0);
            EXPECT_EQ(WinExec(line.c_str(), kShow), 11U);
        } else {
            EXPECT_EQ(StartRecorded(program, c.content, line), c.expected);
        }
        std::filesystem::remove(program);
    }
    EXPECT_FALSE(std::filesystem::exists(marker_)) << "a host program ran";
    ASSERT_GT(WinExec((drive_ / "ARGV.SH").c_str(), kShow), 32U) << "host programs still start";
    EXPECT_EQ(RecordedArguments(), std::vector<std::string>{});
}

// Looking at a program's header opens nothing but a regular file: a FIFO in a program's place
// (or a link to one) is not opened, so a writer waiting for a reader stays waiting.
TEST_F(WinExecTest, NothingButARegularFileIsOpenedToLookAtIt) {
    const std::string fifo = drive_ / "PIPE.EXE";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0755), 0);
    ASSERT_EQ(::symlink(fifo.c_str(), (drive_ / "LINK.EXE").c_str()), 0);
    std::atomic<bool> writerOpened = false;
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC); // waits for a reader
        writerOpened = true;
        if (fd >= 0) {
            ::close(fd);
        }
    });
    for (const char* line : {"C:\\PIPE.EXE", "C:\\LINK.EXE"}) {
        SCOPED_TRACE(line);
        EXPECT_LE(WinExec(line, kShow), 32U);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(writerOpened) << "the FIFO was opened";
    // Releases the writer (the watchdog of this test: the open below never waits).
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    if (reader >= 0) {
        ::close(reader);
    }
}

TEST_F(WinExecTest, WithoutAnEmulatorAnMzProgramDoesNotStart) {
    TempFolder nothing;
    ScopedEnv path("PATH", nothing.Path());
    for (const std::string& content : {MzProgram(""), MzProgram("PE")}) {
        WriteWhole(drive_ / "PROG.EXE", content);
        ASSERT_EQ(::chmod((drive_ / "PROG.EXE").c_str(), 0755), 0);
        EXPECT_LE(WinExec("C:\\PROG.EXE", kShow), 32U);
    }
}

} // namespace
