// Profile files: lookups, key lists, writes that keep the rest of the file, atomic replace.
#include <fcntl.h>
#include <sys/syscall.h>

#include <csignal>
#include <cstddef>
#include <cstring>
#include <string>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/kernel/kernel.h"
#include "tests/support/seccomp.h"
#include "tests/kernel/support.h"

namespace {

using hostfault::RefuseCall;
using kerneltest::NamesIn;
using kerneltest::ReadWhole;
using kerneltest::ScopedEnv;
using kerneltest::TempFolder;
using kerneltest::WriteWhole;

// A bare name without a folder, so the profile calls look for it in the Windows directory that
// WINDIR names.
constexpr char kIni[] = "TEST.INI";

// Every profile lives in a Windows directory of the test's own, not yet made.
class Profile : public ::testing::Test {
  protected:
    std::string WinDir() const { return temp_ / "windows"; }
    std::string IniPath() const { return WinDir() + "/" + kIni; }
    // Creates the directory first, because the fixture leaves it unmade for the tests about first
    // writes and missing files. Calling it again overwrites the profile, which lets loops start
    // each case from the same text.
    void GiveProfile(std::string_view text) {
        std::filesystem::create_directories(WinDir());
        WriteWhole(IniPath(), text);
    }
    // Reads one value through the real call and checks that the returned length matches the text.
    // The size may be at most 256, the length of the local buffer. The result stops at the first
    // zero, so key lists, which hold zeros, need a buffer of their own.
    std::string Get(const char* section, const char* key, const char* fallback = "dflt",
                    int16_t size = 80) {
        char buffer[256];
        std::memset(buffer, '#', sizeof buffer);
        const int16_t n = GetPrivateProfileString(section, key, fallback, buffer, size, kIni);
        EXPECT_EQ(static_cast<size_t>(n), std::strlen(buffer)) << "result is not the length";
        return buffer;
    }

    // Must stay ahead of windir_, whose initialiser uses the folder's path: members are built in
    // the order of declaration.
    TempFolder temp_;
    ScopedEnv windir_{"WINDIR", temp_ / "windows"};
};

// Sections and keys in every form the reader must accept.
constexpr char kSample[] = "; comment before any section\n"
                           "orphan=not in a section\n"
                           "[Main]\n"
                           "Alpha=one\n"
                           "  Beta =  two words \t\n"
                           "Empty=\n"
                           "Dup=first\n"
                           "Dup=second\n"
                           ";Hidden=in a comment\n"
                           "no separator here\n"
                           "\n"
                           "[  Spaced Name  ]\r\n"
                           "Crlf=ends in cr lf\r\n"
                           "[main]\n"
                           "Alpha=second section of the name\n"
                           "Gamma=only in the second\n"
                           "[Last]\n"
                           "Unended=no line end";

// One lookup and its answer. The size counts the closing zero, so 4 leaves room for three
// characters. Section and fallback may be null, but key may not, because the trace text appends it
// unchecked.
struct LookupCase {
    const char* section;
    const char* key;
    const char* fallback;
    int16_t size;
    const char* expected;
};

TEST_F(Profile, LookupsMatchNamesWithoutCaseTrimBlanksAndCutToTheBuffer) {
    GiveProfile(kSample);
    const LookupCase cases[] = {
        {"Main", "Alpha", "dflt", 80, "one"},
        {"MAIN", "aLPHA", "dflt", 80, "one"},
        {" Main ", " Alpha ", "dflt", 80, "one"},
        {"Main", "Beta", "dflt", 80, "two words"},
        {"Main", "Empty", "dflt", 80, ""}, // present and empty is not absent
        {"Main", "Dup", "dflt", 80, "first"},
        {"Main", "Gamma", "dflt", 80, "dflt"}, // only the first section of a name counts
        {"Main", ";Hidden", "dflt", 80, "dflt"},
        {"Main", "no separator here", "dflt", 80, "dflt"},
        {"Main", "orphan", "dflt", 80, "dflt"},
        {"Spaced Name", "crlf", "dflt", 80, "ends in cr lf"},
        {"Last", "Unended", "dflt", 80, "no line end"},
        {"Missing", "Alpha", "dflt", 80, "dflt"},
        {"Main", "Missing", "with blanks  ", 80, "with blanks"},
        {"Main", "Missing", nullptr, 80, ""},
        {nullptr, "Alpha", "dflt", 80, "dflt"},
        {"Main", "Beta", "dflt", 4, "two"},
        {"Main", "Alpha", "dflt", 1, ""},
        {"Main", "Missing", "dflt", 3, "df"},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(std::string(c.section ? c.section : "(null)") + " / " + c.key);
        // Cutting applies to found values and to fallbacks alike: "two words" in 4 bytes gives
        // "two", "dflt" in 3 gives "df", and 1 byte holds only the closing zero. A fallback also
        // loses its trailing blanks, and a null one counts as empty.
        EXPECT_EQ(Get(c.section, c.key, c.fallback, c.size), c.expected);
    }
}

TEST_F(Profile, MissingFileGivesTheDefaultAndBadBuffersAreRefused) {
    EXPECT_EQ(Get("Main", "Alpha"), "dflt");
    char buffer[4] = "xyz";
    // With a size of 0 there is no room even for a closing zero, so the buffer must keep its old
    // text.
    EXPECT_EQ(GetPrivateProfileString("Main", "Alpha", "dflt", buffer, 0, kIni), 0);
    EXPECT_STREQ(buffer, "xyz");
    EXPECT_EQ(GetPrivateProfileString("Main", "Alpha", "dflt", nullptr, 80, kIni), 0);
    // A null file name is no error for a lookup: the fallback comes back, cut to the 3 characters
    // that fit in 4 bytes.
    EXPECT_EQ(GetPrivateProfileString("Main", "Alpha", "dflt", buffer, 4, nullptr), 3);
    EXPECT_STREQ(buffer, "dfl");
}

// A profile that is a FIFO or a folder reads as missing instead of blocking or failing.
TEST_F(Profile, ProfileThatIsNoRegularFileReadsAsMissing) {
    std::filesystem::create_directories(WinDir());
    // Opening a FIFO for reading normally waits for a writer, and none comes here, so a reader
    // that opened it plainly would hang the test.
    ASSERT_EQ(::mkfifo(IniPath().c_str(), 0600), 0);
    EXPECT_EQ(Get("Main", "Alpha"), "dflt");
}

// The expected bytes are a std::string because a list holds zeros inside it, where a C string
// would end. The result does not count the last zero of the list.
struct ListCase {
    const char* section;
    const char* fallback;
    int16_t size;
    std::string expected; // the zeros included
    int16_t result;
};

TEST_F(Profile, NullKeyListsTheKeysEachEndedByAZeroAndTheListByAnother) {
    GiveProfile(kSample);
    using namespace std::string_literals;
    // The full list counts 6 + 5 + 6 + 4 + 4 = 25 bytes, a zero after each name included. Dup is
    // listed as often as it occurs, while comments, lines without a separator and the second
    // [main] section add nothing. With a size of 7, five characters are left beside the two zeros,
    // just enough for "Alpha".
    const ListCase cases[] = {
        {"main", "", 80, "Alpha\0Beta\0Empty\0Dup\0Dup\0\0"s, 25},
        {"Spaced Name", "", 80, "Crlf\0\0"s, 5},
        {"Missing", "", 80, "\0\0"s, 0},
        {"Missing", "dflt", 80, "dflt\0\0"s, 5},
        // Cut: the last name that fits in part, then the two zeros; the result is size - 2.
        {"Main", "", 10, "Alpha\0Be\0\0"s, 8},
        {"Main", "", 7, "Alpha\0\0"s, 5},
        {"Main", "", 2, "\0\0"s, 0},
        {"Main", "", 1, "\0"s, 0},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " in " + std::to_string(c.size));
        char buffer[100];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(GetPrivateProfileString(c.section, nullptr, c.fallback, buffer, c.size, kIni),
                  c.result);
        // Built with an explicit length so that the zeros inside the list are compared too.
        EXPECT_EQ(std::string(buffer, c.expected.size()), c.expected);
        // The buffer is larger than the largest size passed (80), so the byte just past the
        // permitted part exists and must still hold its fill.
        EXPECT_EQ(buffer[c.size], '#') << "wrote past the buffer";
    }
}

struct WriteCase {
    const char* what;
    const char* section;
    const char* key;
    const char* value;
    const char* expected; // the whole file after the write
};

// A write that changes something puts out the whole file with CR LF line ends, even for lines it
// did not touch; one that finds nothing to delete leaves the LF text alone. A replaced line loses
// its blanks, so "  Y = 2" becomes "Y=9". Deleting a section also takes the comments and blank
// lines inside it.
TEST_F(Profile, WritesKeepEveryOtherLineInItsPlace) {
    constexpr char before[] = "; top comment\n"
                              "[A]\n"
                              "x=1\n"
                              "; note on y\n"
                              "  Y = 2\n"
                              "\n"
                              "[B]\n"
                              "z=3\n";
    const WriteCase cases[] = {
        {"a value is replaced in place, the key keeps its spelling", "a", "y", "9",
         "; top comment\r\n[A]\r\nx=1\r\n; note on y\r\nY=9\r\n\r\n[B]\r\nz=3\r\n"},
        {"a new key goes at the end of its section, before the blank line", "A", "w", "4",
         "; top comment\r\n[A]\r\nx=1\r\n; note on y\r\n  Y = 2\r\nw=4\r\n\r\n[B]\r\nz=3\r\n"},
        {"a new section goes at the end of the file", "C", "k", "v",
         "; top comment\r\n[A]\r\nx=1\r\n; note on y\r\n  Y = 2\r\n\r\n[B]\r\nz=3\r\n"
         "\r\n[C]\r\nk=v\r\n"},
        {"a null value deletes the key", "A", "X", nullptr,
         "; top comment\r\n[A]\r\n; note on y\r\n  Y = 2\r\n\r\n[B]\r\nz=3\r\n"},
        {"a null key deletes the section", "a", nullptr, nullptr,
         "; top comment\r\n[B]\r\nz=3\r\n"},
        {"an empty value is a value", "B", "z", "",
         "; top comment\r\n[A]\r\nx=1\r\n; note on y\r\n  Y = 2\r\n\r\n[B]\r\nz=\r\n"},
        {"deleting what is not there leaves the file as it was", "A", "nothere", nullptr, before},
        {"deleting a missing section leaves the file as it was", "Q", nullptr, nullptr, before},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Restores the same starting text, so no case depends on what an earlier one wrote.
        GiveProfile(before);
        // Deleting a key or section that is not there also counts as success.
        EXPECT_EQ(WritePrivateProfileString(c.section, c.key, c.value, kIni), TRUE);
        EXPECT_EQ(ReadWhole(IniPath()), c.expected);
    }
}

TEST_F(Profile, FirstWriteCreatesTheWindowsDirectoryAndTheFile) {
    ASSERT_FALSE(std::filesystem::exists(WinDir()));
    EXPECT_EQ(WritePrivateProfileString("ZO'd Aroz Adizor", "SearchZIP", "TRUE", kIni), TRUE);
    // In an empty profile the new section starts on the first line; the blank line before a new
    // section appears only when there is text ahead of it.
    EXPECT_EQ(ReadWhole(IniPath()), "[ZO'd Aroz Adizor]\r\nSearchZIP=TRUE\r\n");
    EXPECT_EQ(Get("zo'd aroz adizor", "searchzip"), "TRUE");
}

TEST_F(Profile, DeletingFromAMissingFileCreatesNothing) {
    EXPECT_EQ(WritePrivateProfileString("A", "x", nullptr, kIni), TRUE);
    EXPECT_EQ(WritePrivateProfileString("A", nullptr, nullptr, kIni), TRUE);
    EXPECT_FALSE(std::filesystem::exists(IniPath()));
}

TEST_F(Profile, WindowsProfileIsWinIniInTheWindowsDirectory) {
    EXPECT_EQ(WriteProfileString("EXTENSIONS", "TXT", "VIEWER.EXE ^.TXT"), TRUE);
    EXPECT_EQ(ReadWhole(WinDir() + "/WIN.INI"), "[EXTENSIONS]\r\nTXT=VIEWER.EXE ^.TXT\r\n");
    char buffer[256];
    EXPECT_EQ(GetProfileString("extensions", "txt", "none", buffer, sizeof buffer), 16);
    EXPECT_STREQ(buffer, "VIEWER.EXE ^.TXT");
    EXPECT_EQ(GetProfileString("extensions", "COM", "none", buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "none");
}

TEST_F(Profile, FileNameWithAFolderIsUsedAsItIs) {
    // The path contains a folder, so WINDIR plays no part, and the Windows directory is not even
    // created as a side effect.
    const std::string path = temp_ / "own.ini";
    EXPECT_EQ(WritePrivateProfileString("S", "k", "v", path.c_str()), TRUE);
    EXPECT_EQ(ReadWhole(path), "[S]\r\nk=v\r\n");
    EXPECT_FALSE(std::filesystem::exists(WinDir()));
}

// What the replace hook saw while the new text waited beside the old file.
struct Replacement {
    int calls = 0;
    std::string tempPath;
    std::string tempText;
    std::string profileText;
};
// The hook receives only two paths and returns nothing, so its findings reach the test through
// this global. A test must reset it before it sets the hook.
Replacement seen;

// Reads both files at the moment of the call, when the new text is complete but the rename has not
// happened yet. Reading them after the write would show only the end state.
void RecordReplacement(const char* tempPath, const char* profilePath) {
    ++seen.calls;
    seen.tempPath = tempPath;
    seen.tempText = ReadWhole(tempPath);
    seen.profileText = ReadWhole(profilePath);
}

TEST_F(Profile, WriteGoesToAFileBesideTheProfileThatIsRenamedOverIt) {
    GiveProfile("[A]\nx=old\n");
    seen = Replacement{};
    plat::SetProfileReplaceHook(RecordReplacement);
    const BOOL written = WritePrivateProfileString("A", "x", "new", kIni);
    // Removed before the first check, because a failing ASSERT leaves the test at once and would
    // leave the hook set for later tests.
    plat::SetProfileReplaceHook(nullptr);

    EXPECT_EQ(written, TRUE);
    ASSERT_EQ(seen.calls, 1);
    // The temporary file has to share the profile's folder: a rename is atomic only within one
    // file system and fails across two.
    EXPECT_EQ(std::filesystem::path(seen.tempPath).parent_path(), WinDir());
    EXPECT_EQ(seen.tempText, "[A]\r\nx=new\r\n");
    EXPECT_EQ(seen.profileText, "[A]\nx=old\n") << "the old file changed before the rename";
    EXPECT_EQ(ReadWhole(IniPath()), "[A]\r\nx=new\r\n");
    EXPECT_EQ(NamesIn(WinDir()), std::set<std::string>{kIni}) << "a temporary file was left";
}

TEST_F(Profile, FailedReplaceLeavesNoTemporaryFile) {
    // A file cannot be renamed over a folder, so the replacement cannot succeed, and the folder
    // must be the only name left afterwards.
    std::filesystem::create_directories(IniPath()); // the profile's name is a folder's
    EXPECT_EQ(WritePrivateProfileString("A", "x", "1", kIni), FALSE);
    EXPECT_EQ(NamesIn(WinDir()), std::set<std::string>{kIni});
    // Only a missing Windows directory is created on a write; a missing folder in an explicit path
    // makes the write fail.
    EXPECT_EQ(WritePrivateProfileString("A", "x", "1", (temp_ / "no/such/folder.ini").c_str()),
              FALSE);
    EXPECT_EQ(WritePrivateProfileString(nullptr, "x", "1", kIni), FALSE);
    EXPECT_EQ(WritePrivateProfileString("A", "x", "1", nullptr), FALSE);
}

TEST_F(Profile, ReplaceKeepsTheFileMode) {
    GiveProfile("[A]\nx=1\n");
    // The profile becomes a new file on replacement, so its mode must be carried over from the old
    // one. 0640 differs from the usual creation modes and shows whether that happened.
    ASSERT_EQ(::chmod(IniPath().c_str(), 0640), 0);
    ASSERT_EQ(WritePrivateProfileString("A", "x", "2", kIni), TRUE);
    struct stat st {};
    ASSERT_EQ(::stat(IniPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640U);
}

// Opens of one file, as the host tells them. (Closes are watched too, so that the host does
// not fold repeated opens into one event.)
class OpenWatch {
  public:
    // The watch follows the file itself, not its name: rewriting in place is still seen, but a
    // file renamed over the path would not be. Non-blocking mode lets Opens() stop once the
    // waiting events are used up. A failure is only recorded with EXPECT, since a constructor
    // cannot use ASSERT.
    explicit OpenWatch(const std::string& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(::inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_CLOSE), 0) << path;
    }
    // The destructor closes the descriptor, so a copy would close it a second time.
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    ~OpenWatch() { ::close(fd_); }
    // Drains the waiting events and returns the total since the watch was made, not the number
    // since the last call. The buffer is aligned because the events are read in place as structs.
    int Opens() {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got = 0; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                opens_ += (event->mask & IN_OPEN) != 0 ? 1 : 0;
                // Events vary in length: the fixed header is followed by len bytes of name, and
                // the next event starts after both.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return opens_;
    }

  private:
    int fd_;
    int opens_ = 0;
};

// Gives two versions of a file the same modification time, so that this time cannot reveal the
// change. Setting it also moves the file's change time to the present, and no call can set that
// one back.
void StampLongAgo(const std::string& path) {
    const timespec times[2] = {{946684800, 0}, {946684800, 0}}; // 2000-01-01
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST_F(Profile, AnUnchangedProfileIsReadOnceAndAChangedOneAgain) {
    GiveProfile("[A]\nx=1\ny=2\n");
    StampLongAgo(IniPath());
    // Made after the profile is written and stamped, so the test's own first write is not counted.
    OpenWatch watch(IniPath());
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(Get("A", i % 2 == 0 ? "x" : "y"), i % 2 == 0 ? "1" : "2");
    }
    char keys[16];
    // The list "x", "y" takes 4 bytes with its zeros. It must come from the same single reading as
    // the 20 lookups before it.
    EXPECT_EQ(GetPrivateProfileString("A", nullptr, "", keys, sizeof keys, kIni), 4);
    EXPECT_EQ(watch.Opens(), 1);

    // The same size and the same last write: only the change stamp tells.
    GiveProfile("[A]\nx=3\ny=4\n");
    StampLongAgo(IniPath());
    EXPECT_EQ(Get("A", "x"), "3");
    EXPECT_EQ(Get("A", "y"), "4");
    EXPECT_EQ(watch.Opens(), 3); // the test's own write, then one read
}

TEST_F(Profile, AFileTooLargeForAProfileIsSaidOnceReadAsEmptyAndNeverReplaced) {
    GiveProfile("[A]\nx=1\n");
    constexpr off_t kHundredMiB = off_t{100} * 1024 * 1024;
    ASSERT_EQ(::truncate(IniPath().c_str(), kHundredMiB), 0); // blank after the first lines
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Get("A", "x"), "dflt");
    EXPECT_EQ(Get("A", "x"), "dflt");
    // The refusal matters because the profile reads as empty: a replacement built from that
    // reading would drop the lines it really holds.
    EXPECT_EQ(WritePrivateProfileString("A", "x", "2", kIni), FALSE);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(IniPath() + " is larger than 4 MiB"), std::string::npos) << said;
    // The first and the last place where the path occurs are the same, so it was said once,
    // although two lookups and a write met the large file.
    EXPECT_EQ(said.find(IniPath()), said.rfind(IniPath())) << "said more than once: " << said;
    struct stat st {};
    ASSERT_EQ(::stat(IniPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_size, kHundredMiB);

    // Back to a profile's size, it is read again.
    ASSERT_EQ(::truncate(IniPath().c_str(), 9), 0);
    // The nine bytes are the eight of the first text and one zero byte left from the enlarged
    // file, and the value must still be found.
    EXPECT_EQ(Get("A", "x"), "1");
}

// A writer killed between writing its new text and renaming it over the profile leaves a
// temporary file behind; the next write clears those of writers that are gone.
TEST_F(Profile, TemporaryFilesOfKilledWritersDoNotPileUp) {
    GiveProfile("[A]\nx=0\n");
    constexpr int kKills = 20;
    for (int i = 0; i < kKills; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::alarm(10); // watchdog
            // Set in the child only, so the parent's later write runs without it. The kill comes
            // when the new text is already on disk under its temporary name.
            plat::SetProfileReplaceHook([](const char*, const char*) { ::raise(SIGKILL); });
            WritePrivateProfileString("A", "x", "killed", kIni);
            // Reached only if the hook never ran; the check for SIGKILL then fails in the parent.
            // _exit skips destructors, so the child cannot clean up the folder that the parent
            // still uses.
            _exit(0);
        }
        int status = 0;
        // Waiting also removes the dead child from the process table; until then its process
        // number would still exist when the next writer looks for leftovers.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    }
    // At most the profile and the file of the last killed writer may remain, since each new writer
    // clears what earlier ones left.
    EXPECT_LE(NamesIn(WinDir()).size(), 2U) << "every kill left a file";
    EXPECT_EQ(WritePrivateProfileString("A", "x", "1", kIni), TRUE);
    EXPECT_EQ(NamesIn(WinDir()), std::set<std::string>{kIni});
    EXPECT_EQ(Get("A", "x"), "1");
}

// A process id that names no process here: that of a child that has ended and been collected.
pid_t GonePid() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        _exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

// A temporary file whose name gives a writer that is gone from here is still in use when its
// writer's lock is held (a writer in another PID namespace or on another machine that shares
// the folder): it stays until the lock is let go. One that nobody holds is removed.
TEST_F(Profile, ATemporaryFileStaysWhileItsWritersLockIsHeldWhateverItsName) {
    GiveProfile("[A]\nx=0\n");
    const pid_t gone = GonePid();
    ASSERT_NE(::kill(gone, 0), 0);
    const std::string held = IniPath() + ".~" + std::to_string(gone) + ".1";
    const std::string left = IniPath() + ".~" + std::to_string(gone) + ".2";
    WriteWhole(held, "[A]\nx=being written\n");
    WriteWhole(left, "[A]\nx=left behind\n");

    // The holder locks the file as a writer does, says so, and lets go when the pipe closes.
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::alarm(20); // watchdog
        ::close(ready[0]);
        ::close(release[1]);
        const int fd = ::open(held.c_str(), O_WRONLY | O_CLOEXEC);
        const char locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &locked, 1);
        char byte = 0;
        (void)!::read(release[0], &byte, 1);
        _exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char locked = 0;
    ASSERT_EQ(::read(ready[0], &locked, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(locked, 'y');

    EXPECT_EQ(WritePrivateProfileString("A", "x", "1", kIni), TRUE);
    EXPECT_EQ(NamesIn(WinDir()),
              (std::set<std::string>{kIni, std::filesystem::path(held).filename().string()}));
    EXPECT_EQ(ReadWhole(held), "[A]\nx=being written\n");

    ::close(release[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_EQ(WritePrivateProfileString("A", "x", "2", kIni), TRUE);
    EXPECT_EQ(NamesIn(WinDir()), std::set<std::string>{kIni});
    EXPECT_EQ(Get("A", "x"), "2");
}

// One missing ability of the host, imitated by refusing a system call with the given error. For
// openat, arg 2 is the flags argument, counted from 0, and only opens with O_TMPFILE are to fail,
// because the fallback needs ordinary opens to go on working.
struct HostLackCase {
    const char* what;
    long call;
    int error;
    unsigned arg;
    std::uint32_t flags;
    bool (*refused)(const std::string& folder); // the call, made once: true when it failed
};

// Tells whether the refusal is really in force. Another error than the expected one gives false,
// and a descriptor that was opened after all is closed first.
bool UnnamedFileRefused(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    return fd < 0 ? errno == EOPNOTSUPP : (::close(fd), false);
}

// Needs the profile to exist already: with both the file and the folder there, ENOENT can come
// only from the refusal. A link that was made is removed again, so it does not show up among the
// folder's names.
bool LinkRefused(const std::string& folder) {
    const std::string probe = folder + "/probe";
    if (::linkat(AT_FDCWD, (folder + "/" + kIni).c_str(), AT_FDCWD, probe.c_str(), 0) == 0) {
        ::unlink(probe.c_str());
        return false;
    }
    return errno == ENOENT;
}

// Where the host cannot make a file without a name, or cannot give it one (no /proc and no
// right to link a descriptor), the new text is written under a temporary name instead, and
// the write still ends with the new profile and no other file beside it.
TEST_F(Profile, AHostWithoutUnnamedFilesOrTheirLinkingStillReplacesTheProfile) {
    const HostLackCase cases[] = {
        {"no unnamed files", SYS_openat, EOPNOTSUPP, 2, O_TMPFILE, UnnamedFileRefused},
        {"unnamed files that cannot be linked", SYS_linkat, ENOENT, 0, 0, LinkRefused},
    };
    constexpr int kPassed = 0;
    constexpr int kFailed = 1;
    constexpr int kNoFilter = 2;
    for (const HostLackCase& c : cases) {
        SCOPED_TRACE(c.what);
        GiveProfile("[A]\nx=old\n");
        // A system call filter cannot be taken off a process again, so it is installed in a child
        // that ends with the case.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::alarm(10); // watchdog
            if (!RefuseCall(c.call, c.error, c.arg, c.flags) || !c.refused(WinDir())) {
                _exit(kNoFilter);
            }
            // The child makes the checks itself and reports by exit status, because a failed
            // EXPECT there would be recorded only in its own copy of the test.
            const bool replaced = WritePrivateProfileString("A", "x", "new", kIni) == TRUE &&
                                  ReadWhole(IniPath()) == "[A]\r\nx=new\r\n" &&
                                  NamesIn(WinDir()) == std::set<std::string>{kIni};
            _exit(replaced ? kPassed : kFailed);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
        if (WEXITSTATUS(status) == kNoFilter) {
            // Skipping returns from the whole test, so the cases that follow are not tried either.
            GTEST_SKIP() << "this host cannot be made to refuse a call";
        }
        EXPECT_EQ(WEXITSTATUS(status), kPassed)
            << "the profile was not replaced, or a file was left";
    }
}

// What makes a profile that is there unreadable, done in a child process of the test: false
// when this host cannot do it.
using MakeUnreadable = bool (*)();

// Opening the file still works and only reading it fails, so the profile is found but its content
// is out of reach. From here on the child cannot read any file, which leaves the checks on files
// to the parent.
bool EveryReadFails() {
    return RefuseCall(SYS_read, EIO);
}

bool ReadsAsNobody() {
    constexpr uid_t kNobody = 65534;
    // The group goes first, because a process that has given up root as its user may no longer
    // change its group. Setting the real, effective and saved ids together leaves no way back.
    // Without root at the start this gives false.
    return ::geteuid() == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
           ::setresuid(kNobody, kNobody, kNobody) == 0;
}

struct UnreadableCase {
    const char* what;
    MakeUnreadable make;
};

// A profile that is there but cannot be read (an I/O error, no right to read it) reads as
// empty, but is never replaced by a text made from that empty reading: every line of it
// would be lost. That is said once on standard error.
TEST_F(Profile, AProfileThatCannotBeReadIsNeverReplaced) {
    const UnreadableCase cases[] = {
        {"every read fails", EveryReadFails},
        {"no right to read it", ReadsAsNobody},
    };
    constexpr char kText[] = "[A]\nx=1\n[B]\ny=2\n";
    constexpr int kKept = 0;
    constexpr int kReplaced = 1;
    constexpr int kCannotMake = 2;
    for (const UnreadableCase& c : cases) {
        SCOPED_TRACE(c.what);
        GiveProfile(kText);
        // Anyone may replace the file, only its owner may read it.
        ASSERT_EQ(::chmod(temp_.Path().c_str(), 0777), 0);
        // Replacing a file by rename needs write permission on its folder, not on the file. With
        // the folder open to all, the system would allow the replacement, and only the profile
        // code's own refusal keeps the old text.
        ASSERT_EQ(::chmod(WinDir().c_str(), 0777), 0);
        ASSERT_EQ(::chmod(IniPath().c_str(), 0600), 0);
        // Kept beside the Windows directory and not in it, so the check for stray files there does
        // not find it.
        const std::string saidPath = temp_ / "said";
        const int said = ::open(saidPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(said, 0);
        // Output still buffered here would be copied into the child by the fork and could come out
        // twice.
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::alarm(10); // watchdog
            ::dup2(said, STDERR_FILENO);
            if (!c.make()) {
                _exit(kCannotMake);
            }
            char value[8];
            // Only the fallback "none" with its length 4 proves the empty reading; a real value
            // would be "2" with length 1.
            const bool readAsEmpty =
                GetPrivateProfileString("B", "y", "none", value, sizeof value, kIni) == 4 &&
                std::strcmp(value, "none") == 0;
            const bool replaced = WritePrivateProfileString("A", "x", "3", kIni) != FALSE;
            // kReplaced also covers a lookup that did not give the fallback, so this status means
            // either of the two promises was broken.
            _exit(readAsEmpty && !replaced ? kKept : kReplaced);
        }
        ::close(said);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
        if (WEXITSTATUS(status) == kCannotMake) {
            // Goes on with the next case instead of skipping the test, since the two ways depend
            // on different abilities of the host.
            continue; // not on this host
        }
        EXPECT_EQ(WEXITSTATUS(status), kKept) << "the write was not refused";
        // Read after the child has ended, so its messages are complete. One message is expected
        // although both a lookup and a write met the unreadable file.
        const std::string told = ReadWhole(saidPath);
        EXPECT_NE(told.find(IniPath() + " cannot be read"), std::string::npos) << told;
        EXPECT_EQ(told.find(IniPath()), told.rfind(IniPath())) << "said more than once: " << told;
        EXPECT_EQ(ReadWhole(IniPath()), kText);
        EXPECT_EQ(NamesIn(WinDir()), std::set<std::string>{kIni});
    }
}

// An absent optional stands for a variable that is not set at all, which is a different input from
// an empty string.
struct WinDirCase {
    std::optional<std::string> windir;
    std::optional<std::string> configHome;
    std::optional<std::string> home;
    std::string expected;
};

// WINDIR is used as the directory itself and loses a trailing slash, while a configuration folder
// gets "tqwfind" added. Without WINDIR, XDG_CONFIG_HOME goes before HOME, so "/cfg" wins over
// "/home/ann"; HOME alone gives "/home/ann/.config/tqwfind".
TEST(WindowsDirectory, ComesFromWindirElseTheUsersConfigurationFolder) {
    const WinDirCase cases[] = {
        {"/srv/win", "/cfg", "/home/ann", "/srv/win"},
        {"/srv/win/", std::nullopt, "/home/ann", "/srv/win"},
        {std::nullopt, "/cfg", "/home/ann", "/cfg/tqwfind"},
        {"", "/cfg", "/home/ann", "/cfg/tqwfind"}, // empty is unset
        {std::nullopt, std::nullopt, "/home/ann", "/home/ann/.config/tqwfind"},
        {std::nullopt, "", "/home/ann", "/home/ann/.config/tqwfind"},
    };
    for (const WinDirCase& c : cases) {
        SCOPED_TRACE(c.expected);
        // All three variables are set for each case, so a value from the environment of the test
        // run cannot decide the result.
        ScopedEnv windir("WINDIR", c.windir);
        ScopedEnv config("XDG_CONFIG_HOME", c.configHome);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(std::string(plat::WindowsDirectory()), c.expected);
    }
}

} // namespace
