// WinExec: starts a program from a command line, without a shell.
//
// The line is split into words at blanks; double quotes group blanks into a word and are
// themselves dropped. A word that is a DOS path on a drive ("C:\DOCS\README.TXT") becomes
// the host path of that file; every other word is passed exactly as written, so shell
// syntax (";", "$(...)", "|", "*") is just text. The first word names the program: a host
// path, or a bare name that is looked up on PATH. A DOS or Windows program (a file that
// begins with "MZ"), which the host cannot start by itself, goes to an emulator: a Windows
// program to wine, a DOS program to dosbox; without one installed the start fails.
//
// A program named as a DOS program is (".EXE", ".COM", ".BAT" or ".PIF", in any case) is
// started only as one, never as a host program: file systems that give every file the execute
// bit would otherwise run a host script named SETUP.EXE. An ".EXE" must begin with "MZ"; a
// ".COM" or ".BAT" without it (a plain memory image, a batch file) goes to dosbox; a ".PIF"
// (settings for a DOS program, no program itself) is refused. The emulator gets a copy of the
// very file that was looked at, made from the descriptor that was checked, in a folder only
// this user can change, and the copy is judged again: a file swapped in behind the name, or
// changed in place, meanwhile is never started.
#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/kernel/internal.h"
#include "platform/kernel/kernel.h"

extern char** environ; // the host's environment, handed to the program

namespace {

// Results, as Windows gives them: above 32 for a started program, else an error code.
constexpr UINT kExecEmptyLine = 0;    // nothing to run
constexpr UINT kExecFileNotFound = 2; // no such program (or its DOS path does not resolve)
constexpr UINT kExecOutOfMemory = 8;  // the host could not make the process
constexpr UINT kExecBadProgram = 11;  // the file is no program (not executable, bad format)
constexpr UINT kExecStarted = 33;

constexpr std::string_view kBlanks = " \t";
constexpr char kQuote = '"';
constexpr size_t kDriveLetterLength = 3;         // "C:\"
constexpr int kFirstOwnDescriptor = 3;           // after standard input, output and error
constexpr char kDefaultPath[] = "/bin:/usr/bin"; // the search path when PATH is unset

// The executable header of DOS and Windows programs: "MZ" at 0; the 32-bit offset of a
// Windows program's own header ("NE" or "PE") at 0x3C.
constexpr std::string_view kDosSignature = "MZ";
constexpr off_t kNewHeaderOffsetAt = 0x3C;
constexpr std::string_view kNewExecutableSignature = "NE";
constexpr std::string_view kPortableExecutableSignature = "PE";
constexpr size_t kSignatureLength = 2;
constexpr char kWindowsEmulator[] = "wine";
constexpr char kDosEmulator[] = "dosbox";
constexpr char kDosEmulatorEndsWithProgram[] = "-exit";

// The extensions that name DOS and Windows programs, and what each must hold to be started.
enum class Claim {
    None,        // any other name: a host program, or a file that begins with "MZ"
    Executable,  // ".EXE": a DOS or Windows program, which begins with "MZ"
    DosProgram,  // ".COM", ".BAT": as ".EXE", or without "MZ" a DOS program for dosbox
    ProgramInfo, // ".PIF": no program; refused
};
constexpr char kCopyFolderPattern[] = "/tqwfind-run-XXXXXX"; // below $TMPDIR, else /tmp
constexpr char kDefaultTemporaryFolder[] = "/tmp";
constexpr size_t kCopyStep = size_t{1} << 20U;

bool IsBlank(char c) {
    return kBlanks.find(c) != std::string_view::npos;
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::vector<std::string> SplitWords(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (const char c : line) {
        if (c == kQuote) {
            quoted = !quoted;
            inWord = true; // "" is an empty word
        } else if (IsBlank(c) && !quoted) {
            if (inWord) {
                words.push_back(std::move(word));
                word.clear();
            }
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) {
        words.push_back(std::move(word));
    }
    return words;
}

bool IsDosPathOnDrive(std::string_view word) {
    return word.size() >= kDriveLetterLength && IsLetter(word[0]) && word[1] == ':' &&
           word[2] == '\\';
}

// A DOS path word becomes its host path; false when it names nothing on a mapped drive.
bool ToHostWord(std::string& word) {
    if (!IsDosPathOnDrive(word)) {
        return true;
    }
    std::string host;
    if (!plat::dos::DosToHost(word, host)) {
        return false;
    }
    word = std::move(host);
    return true;
}

enum class ProgramKind { Host, Dos, Windows };

bool ReadAt(int fd, off_t offset, void* dest, size_t size) {
    ssize_t got = 0;
    while ((got = ::pread(fd, dest, size, offset)) < 0 && errno == EINTR) {
    }
    return got == static_cast<ssize_t>(size);
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The regular file at hostPath opened for reading; nothing else is ever opened (a device
// whose open does something, a FIFO that would release its writer). The name is first only
// looked up (O_PATH opens nothing); only a regular file is then opened, through its descriptor
// in /proc, so that it is that very file, or without /proc by its name again, kept only when
// it is still the same file (there, a device put in its place meanwhile is opened before it
// is refused).
plat::kernel::UniqueFd OpenRegularFile(const std::string& hostPath) {
    using plat::kernel::UniqueFd;
    constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const UniqueFd named(::open(hostPath.c_str(), O_PATH | O_CLOEXEC));
    struct stat looked {};
    if (!named.Valid() || ::fstat(named.Get(), &looked) != 0 || !S_ISREG(looked.st_mode)) {
        return UniqueFd();
    }
    UniqueFd fd(::open(("/proc/self/fd/" + std::to_string(named.Get())).c_str(), kReadFlags));
    if (fd.Valid() || errno != ENOENT) {
        return fd;
    }
    fd = UniqueFd(::open(hostPath.c_str(), kReadFlags));
    struct stat opened {};
    if (!fd.Valid() || ::fstat(fd.Get(), &opened) != 0 || !SameFile(looked, opened)) {
        return UniqueFd();
    }
    return fd;
}

// What the open file holds: a DOS program, a Windows program, or anything else (a host
// program, or a file that is none, which the host itself refuses).
ProgramKind KindOf(const plat::kernel::UniqueFd& fd) {
    std::array<char, kSignatureLength> signature{};
    if (!ReadAt(fd.Get(), 0, signature.data(), signature.size()) ||
        std::string_view(signature.data(), signature.size()) != kDosSignature) {
        return ProgramKind::Host;
    }
    std::array<unsigned char, 4> offsetBytes{};
    if (!ReadAt(fd.Get(), kNewHeaderOffsetAt, offsetBytes.data(), offsetBytes.size())) {
        return ProgramKind::Dos;
    }
    const off_t newHeader =
        static_cast<off_t>(offsetBytes[0] | (offsetBytes[1] << 8) | (offsetBytes[2] << 16)) |
        (static_cast<off_t>(offsetBytes[3]) << 24);
    if (newHeader == 0 || !ReadAt(fd.Get(), newHeader, signature.data(), signature.size())) {
        return ProgramKind::Dos;
    }
    const std::string_view own(signature.data(), signature.size());
    return own == kNewExecutableSignature || own == kPortableExecutableSignature
               ? ProgramKind::Windows
               : ProgramKind::Dos;
}

// The file a bare program name starts, as the search of PATH finds it; "" when none does.
std::string FindOnPath(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        return name;
    }
    const char* path = std::getenv("PATH");
    const std::string_view folders = path != nullptr ? path : kDefaultPath;
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string_view::npos) {
            end = folders.size();
        }
        std::string candidate(folders.substr(start, end - start));
        candidate = (candidate.empty() ? std::string(".") : candidate) + '/' + name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return {};
}

// The own name of a path, DOS or host: what follows its last separator.
std::string_view OwnName(std::string_view path) {
    const size_t separator = path.find_last_of("\\/");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

Claim ClaimOf(std::string_view path) {
    const std::string_view name = OwnName(path);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return Claim::None;
    }
    const std::string_view extension = name.substr(dot + 1);
    using plat::kernel::SameTextIgnoringCase;
    if (SameTextIgnoringCase(extension, "EXE")) {
        return Claim::Executable;
    }
    if (SameTextIgnoringCase(extension, "COM") || SameTextIgnoringCase(extension, "BAT")) {
        return Claim::DosProgram;
    }
    return SameTextIgnoringCase(extension, "PIF") ? Claim::ProgramInfo : Claim::None;
}

// How the program is started: the words of its command line, and for a DOS or Windows program
// the private folder of the copy its emulator gets, removed once the emulator has ended.
struct Launch {
    std::vector<std::string> words;
    std::string copyFolder;
    UINT refusal = 0; // not 0: nothing is started, this is the answer
};

void RemoveCopyFolder(const std::string& folder) {
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

bool CopyWhole(int from, int to) {
    off_t offset = 0;
    for (;;) {
        const ssize_t sent = ::sendfile(to, from, &offset, kCopyStep);
        if (sent == 0) {
            return true;
        }
        if (sent < 0 && errno != EINTR) {
            return false;
        }
    }
}

// A copy of the checked file, named by its own name in a new folder that only this user can
// change, and left open in copyFd; "" when it could not be made whole.
std::string CopyIntoPrivateFolder(const plat::kernel::UniqueFd& checked, std::string_view name,
                                  std::string& folder, plat::kernel::UniqueFd& copyFd) {
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern =
        std::string(temporary != nullptr && *temporary != '\0' ? temporary
                                                               : kDefaultTemporaryFolder) +
        kCopyFolderPattern;
    if (::mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    folder = pattern;
    const std::string copy = folder + '/' + std::string(name);
    copyFd = plat::kernel::UniqueFd(
        ::open(copy.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!copyFd.Valid() || !CopyWhole(checked.Get(), copyFd.Get())) {
        return {};
    }
    return copy;
}

// How a file of that kind and name starts: a ".COM" or ".BAT" without "MZ" as a DOS program.
ProgramKind StartedAs(ProgramKind kind, Claim claim) {
    return kind == ProgramKind::Host && claim == Claim::DosProgram ? ProgramKind::Dos : kind;
}

// A DOS or Windows program is handed to its emulator, which is itself found on PATH, as a
// copy named dosName (the program's name as the line wrote it); a program that claims to be
// one and is none is refused.
// NOTE: a DOS program gets no arguments: the host paths of the line mean nothing inside the
// emulator's own drives.
Launch PlanLaunch(std::vector<std::string> words, Claim claim, std::string_view dosName) {
    Launch launch;
    const std::string program = FindOnPath(words[0]);
    const plat::kernel::UniqueFd checked =
        program.empty() ? plat::kernel::UniqueFd() : OpenRegularFile(program);
    if (claim == Claim::None && !checked.Valid()) {
        launch.words = std::move(words); // the host's own start reports what is wrong
        return launch;
    }
    if (!checked.Valid()) {
        launch.refusal = program.empty() || ::access(program.c_str(), F_OK) != 0 ? kExecFileNotFound
                                                                                 : kExecBadProgram;
        return launch;
    }
    const ProgramKind kind = StartedAs(KindOf(checked), claim);
    if (claim == Claim::ProgramInfo || (claim != Claim::None && kind == ProgramKind::Host)) {
        launch.refusal = kExecBadProgram;
        return launch;
    }
    if (kind == ProgramKind::Host) {
        launch.words = std::move(words);
        return launch;
    }
    plat::kernel::UniqueFd copyFd;
    const std::string copy = CopyIntoPrivateFolder(checked, dosName, launch.copyFolder, copyFd);
    if (copy.empty()) {
        RemoveCopyFolder(launch.copyFolder);
        launch.copyFolder.clear();
        launch.refusal = kExecOutOfMemory;
        return launch;
    }
    // The copy is what starts, so the copy is what is judged: the file may have changed in
    // place between the look at it and the copy.
    if (StartedAs(KindOf(copyFd), claim) != kind) {
        RemoveCopyFolder(launch.copyFolder);
        launch.copyFolder.clear();
        launch.refusal = kExecBadProgram;
        return launch;
    }
    if (kind == ProgramKind::Windows) {
        words[0] = copy;
        words.insert(words.begin(), kWindowsEmulator);
    } else {
        words = {kDosEmulator, copy, kDosEmulatorEndsWithProgram};
    }
    launch.words = std::move(words);
    return launch;
}

UINT ErrorCodeOf(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return kExecFileNotFound;
    case ENOMEM:
    case EAGAIN:
        return kExecOutOfMemory;
    default:
        return kExecBadProgram;
    }
}

// The program runs on its own; a thread waits for its end so that no zombie stays behind,
// and then removes the folder of the copy an emulator ran. Without a thread the child is left
// to be collected when this process ends, and the folder stays in the temporary folder.
void ReapWhenDone(pid_t pid, std::string copyFolder) {
    try {
        std::thread([pid, folder = std::move(copyFolder)] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            RemoveCopyFolder(folder);
        }).detach();
    } catch (...) { // no thread: the child is collected when this process ends
    }
}

// The program starts with the default action for every signal and none blocked, whatever
// this process has set for itself, and with only the three standard descriptors: no file
// or lock of this process stays open in it (the instance lock would outlive this copy).
int Spawn(const std::vector<std::string>& words, pid_t& pid) {
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (const std::string& w : words) {
        argv.push_back(const_cast<char*>(w.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return ENOMEM;
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, kFirstOwnDescriptor);
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return ENOMEM;
    }
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const int error = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

} // namespace

UINT WinExec(LPCSTR lpCmdLine, UINT /*nCmdShow: the host's window manager places windows*/) {
    if (lpCmdLine == nullptr) {
        return kExecEmptyLine;
    }
    std::vector<std::string> words = SplitWords(lpCmdLine);
    if (words.empty() || words[0].empty()) {
        return words.empty() ? kExecEmptyLine : kExecFileNotFound;
    }
    // A file inside a disk image has no host path a program could open (nothing is
    // extracted), so a line that names one starts nothing.
    if (std::any_of(words.begin(), words.end(), [](const std::string& w) {
            return IsDosPathOnDrive(w) && plat::dos::IsServedPath(w);
        })) {
        return kExecFileNotFound;
    }
    const std::string written = words[0];
    Claim claim = ClaimOf(written);
    if (!ToHostWord(words[0])) {
        return kExecFileNotFound;
    }
    claim = claim != Claim::None ? claim : ClaimOf(words[0]);
    for (size_t i = 1; i < words.size(); ++i) {
        ToHostWord(words[i]); // an argument that names nothing stays as written
    }
    Launch launch = PlanLaunch(std::move(words), claim, OwnName(written));
    if (launch.refusal != 0) {
        return launch.refusal;
    }
    pid_t pid = 0;
    const int error = Spawn(launch.words, pid);
    if (error != 0) {
        RemoveCopyFolder(launch.copyFolder);
        return ErrorCodeOf(error);
    }
    ReapWhenDone(pid, std::move(launch.copyFolder));
    return kExecStarted;
}
