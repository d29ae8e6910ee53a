// WinExec: starts a program from a command line, without a shell.
//
// The line is split into words at blanks; double quotes group blanks into a word and are
// themselves dropped. A word that is a DOS path on a drive ("C:\DOCS\README.TXT") becomes
// the host path of that file; every other word is passed exactly as written, so shell
// syntax (";", "$(...)", "|", "*") is just text. The first word names the program: a host
// path, or a bare name that is looked up on PATH.
#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "platform/dos/dos.h"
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
constexpr size_t kDriveLetterLength = 3; // "C:\"
constexpr int kFirstOwnDescriptor = 3;   // after standard input, output and error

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
    if (!ToHostWord(words[0])) {
        return kExecFileNotFound;
    }
    for (size_t i = 1; i < words.size(); ++i) {
        ToHostWord(words[i]); // an argument that names nothing stays as written
    }
    pid_t pid = 0;
    const int error = Spawn(words, pid);
    if (error != 0) {
        return ErrorCodeOf(error);
    }
    ReapWhenDone(pid);
    return kExecStarted;
}
