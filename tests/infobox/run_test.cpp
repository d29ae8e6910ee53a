// Run in the information box with real associations in a test WIN.INI that start a real
// program: the recorder writes the arguments it got, so the test sees the exact host paths.
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/kernel/first_start.h"
#include "tests/infobox/box_harness.h"

namespace infoboxtest {
namespace {

namespace fs = std::filesystem;
using shelltest::exitProgram;

// Only a limit for a start that fails: recorded() returns as soon as the output file exists, so a
// passing case does not wait this long.
constexpr auto kWatchdog = std::chrono::seconds(20);
constexpr auto kPollStep = std::chrono::milliseconds(5);
// Spent in full by each case that must start nothing, since absence can only be seen by waiting.
// Seven such cases in the table take about 1.4 seconds together.
constexpr auto kNoStartWait = std::chrono::milliseconds(200);

// Its own path, then its arguments, one per line, into $RUN_OUT (whole, by a rename).
constexpr char kRecorder[] = "#!/bin/sh\n"
                             "{ printf '%s\\n' \"$0\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; "
                             "done; } > \"$RUN_OUT.part\"\n"
                             "mv \"$RUN_OUT.part\" \"$RUN_OUT\"\n";

// The DOS emulator's stand-in: its own path, the own name of the program it got, and the
// rest of its arguments.
constexpr char kEmulator[] = "#!/bin/sh\n"
                             "{ printf '%s\\n' \"$0\" \"${1##*/}\"; shift; for a in \"$@\"; do "
                             "printf '%s\\n' \"$a\"; done; } > \"$RUN_OUT.part\"\n"
                             "mv \"$RUN_OUT.part\" \"$RUN_OUT\"\n";

// A DOS program: the "MZ" signature and no header of a Windows program.
std::string DosProgram() {
    // The 64 bytes reach to the end of the field at 0x3C, where a Windows program keeps the offset
    // of its newer header. Here that field is zero.
    std::string bytes(0x40, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    return bytes;
}

// Without blanks the padding stays a single argument, so the recorder writes it as one line.
std::string Padding(size_t length) {
    return std::string(length, 'A');
}

// The cut name C:\DOCS\X has 9 characters: the LNG line comes to 255, the LNH line to 256.
const std::string kAlmostLong = "C:\\BIN\\REC.SH " + Padding(247 - 14 - 6) + " ^.LNG";
// The pattern has 14 + 228 + 6 = 248 characters. Its one caret gives way to the nine of the cut
// name: 248 - 1 + 9 = 256, one more than may pass.
const std::string kTooLong = "C:\\BIN\\REC.SH " + Padding(248 - 14 - 6) + " ^.LNH";

class RunTest : public InfoBoxTest {
  protected:
    void SetUp() override {
        InfoBoxTest::SetUp();
        out_ = root_ + "/run.out";
        // The scripts learn where to write from this variable, which they inherit through the
        // program under test; it must be set before anything is started.
        setenv("RUN_OUT", out_.c_str(), 1);
        makeProgram("BIN/REC.SH");
        makeProgram("UTIL/PROG.EXE", DosProgram());
        // Holds the recorder script in spite of its name, so it lacks the "MZ" signature. If it
        // were started after all, it would leave an output file and the case would fail.
        makeProgram("UTIL/SETUP.EXE");
        makeProgram("EMU/dosbox", kEmulator);
        const char* path = std::getenv("PATH");
        oldPath_ = path != nullptr ? path : "/usr/bin:/bin";
        setenv("PATH", (drive_ + "/EMU:" + oldPath_).c_str(), 1);
        // BIN/NOPE.SH, which the BAT association names, is left out on purpose: GO.BAT exists, but
        // its program does not.
        for (const char* file :
             {"DOCS/README.TXT", "OLD.DIR/NOTES.TXT", "OLD.DIR/README", "UTIL/README",
              "UTIL/LIST.EXE", "DOCS/Annual Report.doc", "DOCS/GO.BAT", "DOCS/X.LNG", "DOCS/X.LNH",
              "DOCS/X.ZOD", "DOCS/X.PAS", "DOCS/-RF.TXT", "DOCS/A^B.TXT"}) {
            makeFile('C', file, "text");
        }
        // Each line serves a case of the table below: "exe" in lower case has to match LIST.Exe,
        // PAS has no caret to replace, and COM is absent so that LIST.COM has no association.
        std::ofstream(root_ + "/windows/WIN.INI", std::ios::binary)
            << "[Extensions]\r\n"
               "TXT=C:\\BIN\\REC.SH ^.TXT and ^.TXT\r\n"
               "DOC=C:\\BIN\\REC.SH ^.DOC\r\n"
               "exe=C:\\BIN\\REC.SH by-profile ^.EXE\r\n"
               "BAT=C:\\BIN\\NOPE.SH ^.BAT\r\n"
               "PAS=C:\\BIN\\REC.SH no-caret\r\n"
               "ZOD=ZO'd Aroz Adizor\r\n"
               "LNG="
            << kAlmostLong << "\r\nLNH=" << kTooLong << "\r\n";
    }
    void TearDown() override {
        unsetenv("RUN_OUT");
        // If PATH was unset at the start, this leaves it at the fallback chosen in SetUp.
        setenv("PATH", oldPath_.c_str(), 1);
        InfoBoxTest::TearDown();
    }
    // The execute bits matter: without them a case would fail to start for the wrong reason. The
    // ASSERT leaves only this helper, not the SetUp that called it.
    void makeProgram(const std::string& path, const std::string& content = kRecorder) {
        makeFile('C', path, content);
        ASSERT_EQ(::chmod((drive_ + "/" + path).c_str(), 0755), 0);
    }
    std::string host(const std::string& path) const { return drive_ + "/" + path; }

    // The recorder's lines once it has written them; nothing after the watchdog.
    std::optional<std::vector<std::string>> recorded(std::chrono::milliseconds wait) const {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        // Existence is enough to wait for: the scripts write to a ".part" file and rename it when
        // done, so a half-written list is never read.
        while (!fs::exists(out_) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(kPollStep);
        }
        if (!fs::exists(out_)) {
            return std::nullopt;
        }
        std::vector<std::string> lines;
        std::ifstream in(out_);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        // Removing the file makes the next call wait for a new start instead of reading this one's
        // lines again.
        fs::remove(out_);
        return lines;
    }

    std::string out_;
    std::string oldPath_;
};

// Empty arguments with a null message describe a start that fails silently; empty arguments with a
// message, a refusal. Where arguments are given, the box must close and the main window be
// minimized.
struct RunCase {
    const char* what;
    std::string line;                   // the Found list line shown
    std::vector<std::string> arguments; // the recorder's own path first; empty: nothing starts
    const char* message;                // the refusal shown, or none
};

TEST_F(RunTest, StartsTheShownFileDirectlyOrThroughItsAssociation) {
    const std::string rec = host("BIN/REC.SH");
    // For README.TXT the association becomes REC.SH, the path, "and", the path again, so four
    // lines are expected. Annual Report.doc has a blank in its name and must still arrive as one
    // argument.
    const std::vector<RunCase> cases = {
        {"every caret replaced",
         "C:\\DOCS\\README.TXT",
         {rec, host("DOCS/README.TXT"), "and", host("DOCS/README.TXT")},
         nullptr},
        {"a '.' in a folder's name",
         "C:\\OLD.DIR\\NOTES.TXT",
         {rec, host("OLD.DIR/NOTES.TXT"), "and", host("OLD.DIR/NOTES.TXT")},
         nullptr},
        // A found name can neither become an option of the program nor more carets.
        {"a name that begins with '-' reaches the program as a path",
         "C:\\DOCS\\-RF.TXT",
         {rec, host("DOCS/-RF.TXT"), "and", host("DOCS/-RF.TXT")},
         nullptr},
        {"a caret in the file's own name stays as it is",
         "C:\\DOCS\\A^B.TXT",
         {rec, host("DOCS/A^B.TXT"), "and", host("DOCS/A^B.TXT")},
         nullptr},
        {"an alias leads back to the host file",
         "C:\\DOCS\\ANNUAL~1.DOC",
         {rec, host("DOCS/Annual Report.doc")},
         nullptr},
        {".EXE starts directly, a DOS program in its emulator",
         "C:\\UTIL\\PROG.EXE",
         {host("EMU/dosbox"), "PROG.EXE", "-exit"},
         nullptr},
        {"a host program named .EXE starts nothing", "C:\\UTIL\\SETUP.EXE", {}, nullptr},
        {".Exe goes through the profile",
         "C:\\UTIL\\LIST.Exe",
         {rec, "by-profile", host("UTIL/LIST.EXE")},
         nullptr},
        {"no caret: the association alone", "C:\\DOCS\\X.PAS", {rec, "no-caret"}, nullptr},
        {"a line of 255 characters",
         "C:\\DOCS\\X.LNG",
         {rec, Padding(247 - 14 - 6), host("DOCS/X.LNG")},
         nullptr},
        {"no extension", "C:\\UTIL\\README", {}, "Can't run a file without an extension."},
        {"no extension, a '.' in a folder's name",
         "C:\\OLD.DIR\\README",
         {},
         "Can't run a file without an extension."},
        {"an unknown extension", "C:\\UTIL\\LIST.COM", {}, "Unrecognized extension."},
        {"an association that is the application's name",
         "C:\\DOCS\\X.ZOD",
         {},
         "Unrecognized extension."},
        {"an association that names a missing program", "C:\\DOCS\\GO.BAT", {}, nullptr},
        {"a line that would pass 255 characters", "C:\\DOCS\\X.LNH", {}, nullptr},
    };
    // The lines go in by table order, so the list index i used below stands for case i; the check
    // of the shown name would reveal a mismatch.
    user.then([&] {
        for (const RunCase& c : cases) {
            AddFoundLine(c.line);
        }
    });
    // Counts the message boxes expected so far, because the script's list keeps growing over the
    // cases. It is captured by reference and must outlive run().
    size_t messages = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const RunCase& c = cases[i];
        // The index is copied because the loop has moved on by the time the step runs. The case
        // itself can be held by reference, as the table lives until the end of the test.
        user.then([i] {
            const HWND found = shelltest::control(IDC_FOUNDLIST);
            // An index of -1 clears the selection of every line, so the box opens on the one line
            // selected next.
            SendMessage(found, LB_SETSEL, FALSE, -1); // the list has more lines than it shows
            SendMessage(found, LB_SETSEL, TRUE, static_cast<LPARAM>(i));
        });
        user.then(OpenGetInfo);
        user.then([&c] {
            ASSERT_NE(InfoBox(), 0) << c.what;
            ASSERT_EQ(ShownInBox().name, c.line);
            ClickBox(IDC_INFORUN);
        });
        user.then([&] {
            SCOPED_TRACE(c.what);
            const bool starts = !c.arguments.empty();
            const auto got = recorded(starts ? kWatchdog : kNoStartWait);
            EXPECT_FALSE(shelltest::isBusy());
            const auto& boxes = plat::script::messageBoxes();
            if (c.message != nullptr) {
                ASSERT_EQ(boxes.size(), ++messages);
                EXPECT_EQ(boxes.back().text, c.message);
                EXPECT_EQ(boxes.back().caption, szAppName);
                EXPECT_EQ(boxes.back().flags, MB_ICONHAND);
                EXPECT_EQ(boxes.back().owner, InfoBox());
            } else {
                EXPECT_EQ(boxes.size(), messages) << "a failed start shows nothing";
            }
            if (starts) {
                // A start that never came gives nullopt, which is unequal to any vector, so a
                // timeout fails here too.
                EXPECT_EQ(got, c.arguments);
                EXPECT_EQ(InfoBox(), 0) << "a successful Run ends the box";
                EXPECT_TRUE(plat::script::isMinimized(hwMainForm));
                // A later case that starts nothing checks that the main window is not minimized,
                // so the effect of this start has to be undone.
                ShowWindow(hwMainForm, SW_RESTORE);
                return;
            }
            EXPECT_EQ(got, std::nullopt) << "nothing may start";
            ASSERT_NE(InfoBox(), 0) << "a failed Run leaves the box open";
            EXPECT_EQ(ShownInBox().name, c.line) << "on the same line";
            EXPECT_FALSE(plat::script::isMinimized(hwMainForm));
            // Run left the box open; it must be closed before the next case opens its own.
            ClickBox(IDC_INFOOK);
        });
    }
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

// A fresh start's WIN.INI hands a .TXT to the desktop's default opener, found on PATH.
TEST_F(RunTest, TheFirstWinIniOpensATextWithTheDesktopOpener) {
    // WriteFirstWinIni leaves an existing file alone, so the one from SetUp has to go for Written
    // to be returned.
    fs::remove(root_ + "/windows/WIN.INI");
    ASSERT_EQ(plat::WriteFirstWinIni(), plat::FirstStart::Written);
    const std::string bin = root_ + "/bin";
    fs::create_directories(bin);
    std::ofstream(bin + "/xdg-open") << kRecorder;
    ASSERT_EQ(::chmod((bin + "/xdg-open").c_str(), 0755), 0);
    // Copied into a string before setenv, which may invalidate the pointer getenv returned.
    const std::string path = getenv("PATH") != nullptr ? getenv("PATH") : "";
    // The recorder named xdg-open comes first, so a real opener on the machine is not started;
    // /usr/bin and /bin remain for the script's mv.
    setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
    user.then([] {
        AddFoundLine("C:\\DOCS\\README.TXT");
        plat::script::clickListItem(shelltest::control(IDC_FOUNDLIST), 0);
    });
    user.then(OpenGetInfo);
    user.then([] { ClickBox(IDC_INFORUN); });
    user.then([&] {
        // The first WIN.INI holds "xdg-open ^.TXT", so the recorder reports its own full path, as
        // found on PATH, and then the host file.
        EXPECT_EQ(recorded(kWatchdog),
                  (std::vector<std::string>{bin + "/xdg-open", host("DOCS/README.TXT")}));
        EXPECT_EQ(InfoBox(), 0);
        EXPECT_TRUE(plat::script::isMinimized(hwMainForm));
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
    // Gives back the path SetUp made; TearDown then restores the one from before the test.
    setenv("PATH", path.c_str(), 1);
}

} // namespace
} // namespace infoboxtest
