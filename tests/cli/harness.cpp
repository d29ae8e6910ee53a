/*
 * Builds file trees and archives on disk, starts programs with posix_spawn and gathers their
 * output for comparison. A tested run gets an environment put together for it and writes to pipes
 * or a pseudo-terminal; a poll loop reads both outputs as they arrive, so neither can fill up and
 * block the child. The loops that read output end at end of file or at a deadline, after which the
 * child is killed, and the child is reaped only after its loop. Set-up that cannot be done throws
 * rather than letting a test go on with half a tree.
 */
#include "tests/cli/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

// RunQuietly and RunTool pass this on, so archivers and tools inherit the test's own environment;
// RunCli builds a separate one.
extern char** environ;

namespace clitest {

namespace fs = std::filesystem;

namespace {

// A hang guard, not a speed check: sanitizer builds on two cores are slow.
constexpr auto kWatchdog = std::chrono::seconds(120);
// Bounds each wait in poll, so a silent child still has its deadline checked about ten times a
// second.
constexpr int kPollMs = 100;
// Given to each staged member as access and modification time, so the dates in an archive do not
// depend on when the test runs.
constexpr time_t kMemberStamp = 700000000;

void Fail(const std::string& what) {
    throw std::runtime_error(what);
}

// Builds the null-terminated array that posix_spawn expects. The pointers lead into the strings of
// texts, so texts must outlive the result and stay unchanged until the spawn is done.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Runs a program in a folder with its output thrown away; its exit status.
int RunQuietly(std::vector<std::string> argv, const std::string& folder) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The folder changes in the child only; the test process keeps its own working directory.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> args = Pointers(argv);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        Fail("cannot run " + argv[0]);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by a signal gives -1, which no exit status can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The fixed start of the command line. The archive comes after the options and member names are
// appended by the caller, so nothing may follow them here.
std::vector<std::string> ArchiverCommand(const std::string& tool, const std::string& archive) {
    if (tool == "zip") {
        return {"zip", "-q", "-X", archive, "--"}; // a member name may begin with '-'
    }
    if (tool == "arc") {
        return {"arc", "a", archive};
    }
    if (tool == "arj") {
        return {"arj", "a", "-y", archive, "--"};
    }
    if (tool == "jlha") {
        return {"jlha", "a0q", archive};
    }
    Fail("no archiver " + tool);
    // Not reached, as Fail throws; it is here because Fail is not declared as never returning.
    return {};
}

// Takes one chunk of at most 4096 bytes, so the caller polls again for the rest. An interrupted
// read leaves open as it was. Any other error counts as the end: on Linux a terminal's master
// reports EIO, not end of file, once the last slave is closed.
void Drain(int fd, std::string& into, bool& open) {
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
        into.append(buffer, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
        open = false;
    }
}

} // namespace

TempDir::TempDir() : TempFolder("tqwfind-cli-test") {
    // With an empty path, joined names such as home + "/windows" would land in the root of the
    // file system.
    if (Path().empty()) {
        Fail("no temporary folder");
    }
}

void WriteFile(const std::string& path, const std::string& contents) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

void MakeTree(const std::string& root, const std::vector<Entry>& entries) {
    fs::create_directories(root);
    for (const Entry& entry : entries) {
        const std::string path = root + "/" + entry.path;
        // A link target wins over the other forms, and contents is then ignored. The target is
        // stored as written, so a relative one resolves from the link's own folder and may lead
        // nowhere.
        if (!entry.linkTo.empty()) {
            fs::create_directories(fs::path(path).parent_path());
            fs::create_symlink(entry.linkTo, path);
        } else if (entry.path.back() == '/') {
            fs::create_directories(path);
        } else {
            WriteFile(path, entry.contents);
        }
    }
}

void MakeArchive(const std::string& archivePath, const std::string& tool,
                 const std::vector<Member>& members) {
    const TempDir staging;
    // The archiver runs inside the staging folder, so a relative archive path has to be made
    // absolute first. Member names stay relative to that folder and are passed as given.
    std::vector<std::string> argv = ArchiverCommand(tool, fs::absolute(archivePath).string());
    for (const Member& member : members) {
        const std::string path = staging / member.name;
        WriteFile(path, member.contents);
        // Set after the file is written, since writing would move the modification time again.
        const timespec times[2] = {{kMemberStamp, 0}, {kMemberStamp, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
        argv.push_back(member.name);
    }
    fs::create_directories(fs::path(archivePath).parent_path());
    const int status = RunQuietly(argv, staging.Path());
    // The file is looked for as well, so a tool that reports success without writing an archive
    // still fails the test.
    if (status != 0 || !fs::exists(archivePath)) {
        Fail(tool + " could not make " + archivePath);
    }
}

std::string WindowsDir(const Env& env) {
    const std::string dir = env.home + "/windows";
    fs::create_directories(dir);
    return dir;
}

namespace {

// A pseudo-terminal in raw mode, both ends closed on exec (the child gets the slave by dup2).
void OpenTerminal(int& master, int& slave) {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        Fail("openpty failed");
    }
    // Raw mode turns off output processing; otherwise each "\n" would arrive as "\r\n" and
    // comparisons by line would differ from those on a pipe.
    termios modes{};
    tcgetattr(slave, &modes);
    cfmakeraw(&modes);
    tcsetattr(slave, TCSANOW, &modes);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
}

void CloseIfOpen(int fd) {
    if (fd >= 0) {
        close(fd);
    }
}

} // namespace

CliRun RunCli(const std::vector<std::string>& args, const Env& env, OutputWatcher watcher,
              size_t stdoutPipeBytes) {
    // The wrapper's words come first, so its first word is the program started. posix_spawn does
    // not search PATH, so that word has to be a path.
    std::vector<std::string> argv = env.wrapper;
    argv.emplace_back(TQW_BINARY_DIR "/tqwfind-cli");
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envp{"WINDIR=" + WindowsDir(env),
                                  "XDG_CONFIG_HOME=" + env.home + "/config",
                                  "XDG_RUNTIME_DIR=" + env.home + "/run",
                                  "HOME=" + env.home,
                                  "PATH=/usr/bin:/bin",
                                  "LC_ALL=C"};
    // The sanitizers' options, and the read-ahead setting a whole run of the tests is made with
    // (the ThreadSanitizer build forces the workers on), unless the test sets its own.
    for (const char* inherited :
         {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS", "TQWFIND_READAHEAD"}) {
        // The "=" belongs to the prefix, so a longer name that merely begins the same way does not
        // count as set.
        const std::string prefix = std::string(inherited) + "=";
        const bool setHere = std::any_of(env.extra.begin(), env.extra.end(),
                                         [&](const auto& e) { return e.starts_with(prefix); });
        if (const char* value = getenv(inherited); value != nullptr && !setHere) {
            envp.push_back(prefix + value);
        }
    }
    envp.insert(envp.end(), env.extra.begin(), env.extra.end());
    fs::create_directories(env.home + "/run");

    int outPipe[2];
    int errPipe[2];
    // Close-on-exec drops the original descriptors in the child; the copies made by dup2 do not
    // carry the flag and stay open.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        Fail("pipe failed");
    }
    if (stdoutPipeBytes > 0) {
        fcntl(outPipe[1], F_SETPIPE_SZ, static_cast<int>(stdoutPipeBytes));
    }
    int master = -1;
    int slave = -1;
    const bool outToTerminal = env.terminal == Terminal::Stdout || env.terminal == Terminal::Both;
    const bool errToTerminal = env.terminal == Terminal::Stderr || env.terminal == Terminal::Both;
    if (env.terminal != Terminal::None) {
        OpenTerminal(master, slave);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outToTerminal ? slave : outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errToTerminal ? slave : errPipe[1], STDERR_FILENO);
    // The child starts with the default SIGINT action, whatever the test runner has.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // A blocked signal stays blocked across exec, so without an empty mask a signal sent by the
    // watcher could stay pending.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::vector<char*> args_ = Pointers(argv);
    std::vector<char*> env_ = Pointers(envp);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, args_[0], &actions, &attributes, args_.data(), env_.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent must give up its write ends and the slave, or reading would never reach the end
    // after the child exits.
    close(outPipe[1]);
    close(errPipe[1]);
    CloseIfOpen(slave);
    // Each output is read from its pipe or from the terminal; one terminal serving both is
    // read once, into out.
    const int outFd = outToTerminal ? master : outPipe[0];
    // With both outputs on the terminal this is -1, so errOpen starts false and the loop waits for
    // the master alone.
    const int errFd = errToTerminal ? (outToTerminal ? -1 : master) : errPipe[0];
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        CloseIfOpen(master);
        Fail("cannot run tqwfind-cli");
    }

    CliRun run;
    bool outOpen = true;
    bool errOpen = errFd >= 0;
    const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
    while (outOpen || errOpen) {
        if (std::chrono::steady_clock::now() > deadline) {
            run.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        // poll skips a negative descriptor and clears its revents, so an output that has ended is
        // no longer read.
        pollfd fds[2] = {{outOpen ? outFd : -1, POLLIN, 0}, {errOpen ? errFd : -1, POLLIN, 0}};
        // Covers a timeout and an interrupted call; both go back to the deadline check.
        if (poll(fds, 2, kPollMs) <= 0) {
            continue;
        }
        if (fds[0].revents != 0) {
            const size_t before = run.out.size();
            Drain(outFd, run.out, outOpen);
            // Called only when output grew. The child is not reaped until after the loop, so pid
            // still belongs to it even if it has already exited.
            if (watcher && run.out.size() != before) {
                watcher(run.out, pid);
            }
        }
        if (fds[1].revents != 0) {
            Drain(errFd, run.err, errOpen);
        }
    }
    close(outPipe[0]);
    close(errPipe[0]);
    CloseIfOpen(master);
    int status = 0;
    waitpid(pid, &status, 0);
    // A run ended by SIGINT (2) gives 130, and one killed by the watchdog (SIGKILL, 9) gives 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

ToolRun RunTool(const std::vector<std::string>& argv) {
    int outPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        Fail("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Pointers needs strings it can point into as writable, and argv is const.
    std::vector<std::string> words = argv;
    std::vector<char*> args = Pointers(words);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    if (spawned != 0) {
        close(outPipe[0]);
        Fail("cannot run " + argv[0]);
    }
    ToolRun run;
    bool open = true;
    const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
    while (open) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            break;
        }
        pollfd fd{outPipe[0], POLLIN, 0};
        if (poll(&fd, 1, kPollMs) > 0) {
            Drain(outPipe[0], run.out, open);
        }
    }
    close(outPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // After a watchdog kill the status is -1, and out keeps what had been read by then.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Splits so that a missing last terminator shows up in a comparison: "a\nb" gives "a" and
// "b<unterminated>", "a\n\n" gives "a" and an empty line, and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text, char terminator) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find(terminator, start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start) + "<unterminated>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace clitest
