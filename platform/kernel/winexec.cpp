// WinExec: starts a program from a command line, without a shell.
//
// The line is split into words at blanks; double quotes group blanks into a word and are
// themselves dropped. A word that is a DOS path on a drive ("C:\DOCS\README.TXT") becomes
// the host path of that file; every other word is passed exactly as written, so shell
// syntax (";", "$(...)", "|", "*") is just text. The first word names the program: a host
// path, or a bare name that is looked up on PATH. A DOS or Windows program (a file that
// begins with "MZ"), which the host cannot start by itself, goes to an emulator: a Windows
// program to wine, a DOS program to dosbox; without one installed the start fails.
#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <string_view>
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

// What the file at hostPath holds: a DOS program, a Windows program, or anything else (a host
// program, or a file that is none, which the host itself refuses).
ProgramKind KindOf(const std::string& hostPath) {
    const plat::kernel::UniqueFd fd = OpenRegularFile(hostPath);
    if (!fd.Valid()) {
        return ProgramKind::Host;
    }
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

// A DOS or Windows program is handed to its emulator, which is itself found on PATH.
// NOTE: a DOS program gets no arguments: the host paths of the line mean nothing inside the
// emulator's own drives.
void HandToEmulator(std::vector<std::string>& words) {
    const std::string program = FindOnPath(words[0]);
    if (program.empty()) {
        return;
    }
    switch (KindOf(program)) {
    case ProgramKind::Host:
        return;
    case ProgramKind::Windows:
        words[0] = program;
        words.insert(words.begin(), kWindowsEmulator);
        return;
    case ProgramKind::Dos:
        words = {kDosEmulator, program, kDosEmulatorEndsWithProgram};
        return;
    }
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

// The program runs on its own; a thread waits for its end so that no zombie stays behind.
// Without a thread the child is left to be collected when this process ends.
void ReapWhenDone(pid_t pid) {
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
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
    if (!ToHostWord(words[0])) {
        return kExecFileNotFound;
    }
    for (size_t i = 1; i < words.size(); ++i) {
        ToHostWord(words[i]); // an argument that names nothing stays as written
    }
    HandToEmulator(words);
    pid_t pid = 0;
    const int error = Spawn(words, pid);
    if (error != 0) {
        return ErrorCodeOf(error);
    }
    ReapWhenDone(pid);
    return kExecStarted;
}
