// How soon a walk stopped in its middle lets go: Ctrl+C (SIGINT) to tqwfind-cli, and Esc or
// Alt+F4 (the Close command) in the desktop program's window, with the read-ahead workers
// forced on. Each run starts the program on the tree, waits until it walks (tqwfind-cli: its
// first found line; the window: the workers show up in /proc), waits a little longer (a delay
// that turns with the runs, so the stop comes at different points of the walk), counts the
// workers alive and stops the walk. It then watches the process's threads until no worker is
// left, and the process until it ends.
//
// Prints, for each kind of stop, the median and worst time from the stop to the last worker
// gone and (Ctrl+C, Alt+F4) to the process's end, against the goal of 50 ms, and checks the
// exit status: 130 after Ctrl+C (the status tqwfind-cli gives when interrupted), 0 after
// Alt+F4; after Esc the program is still up. The window's times run from the start of the
// xdotool that sends the key, so they hold its start too (shown beside them). Before every
// run the page cache is dropped when this process may (root), else the runs are on a warm
// cache; the output says which.
//
//   stop_time [--warm] cli BUILD_DIR TREE_ROOT [RUNS]
//   stop_time [--warm] window BUILD_DIR TREE_ROOT [RUNS]   (DISPLAY set: under xvfb-run)
//
// --warm keeps the page cache (the runs are on a warm cache even as root).
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The name the DOS layer gives its read-ahead threads (/proc/PID/task/TID/comm).
constexpr const char* kWorkerName = "dos-readahead";
constexpr double kGoalMs = 50.0;
// Found all along the walk, and never so often that the window's Found list fills.
constexpr const char* kPattern = "*.PAS";
constexpr int kStatusInterrupted = 130;
constexpr int kDelaysMs[] = {0, 20, 50, 100, 200};
constexpr double kWatchdogSeconds = 20.0; // a stop that takes longer is reported as a hang
constexpr double kStartLimitSeconds = 60.0;

double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void SleepMs(double ms) {
    const auto ns = static_cast<long>(ms * 1e6);
    timespec t{ns / 1000000000L, ns % 1000000000L};
    nanosleep(&t, nullptr);
}

// Read-ahead workers of a process now.
int WorkersOf(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) {
        return 0;
    }
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream comm(tasks + "/" + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        count += name == kWorkerName ? 1 : 0;
    }
    closedir(dir);
    return count;
}

bool StillRunning(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

bool CanDropCaches() {
    return access("/proc/sys/vm/drop_caches", W_OK) == 0;
}

void DropCaches() {
    sync();
    const int fd = open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (fd < 0 || write(fd, "3\n", 2) != 2) {
        std::perror("stop_time: drop_caches");
        std::exit(2);
    }
    close(fd);
}

// The children's environment: ours, with the program's own settings replaced.
std::vector<std::string> ChildEnvironment(const std::string& work) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const char* name : {"WINDIR=", "XDG_CONFIG_HOME=", "XDG_RUNTIME_DIR=",
                                 "TQWFIND_READAHEAD=", "TQWFIND_SCALE="}) {
            replaced = replaced || entry.starts_with(name);
        }
        if (!replaced) {
            env.push_back(entry);
        }
    }
    env.push_back("WINDIR=" + work + "/win");
    env.push_back("XDG_CONFIG_HOME=" + work + "/config");
    env.push_back("XDG_RUNTIME_DIR=" + work + "/runtime");
    env.push_back("TQWFIND_READAHEAD=on");
    env.push_back("TQWFIND_SCALE=1");
    return env;
}

// Starts a program with its standard output to *outFd (a pipe; -1: /dev/null) and its
// standard error to errPath.
pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& errPath, int* outFd) {
    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (outFd != nullptr) {
        if (pipe2(pipeFds, O_CLOEXEC) != 0) {
            std::perror("stop_time: pipe");
            std::exit(2);
        }
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);
    // The child starts with SIGINT's default action whatever ours is.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data()) != 0) {
        std::fprintf(stderr, "stop_time: cannot start %s\n", argv[0]);
        std::exit(2);
    }
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (outFd != nullptr) {
        close(pipeFds[1]);
        fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
        *outFd = pipeFds[0];
    }
    return pid;
}

// Reads what is there; false at the end of the output.
bool Drain(int fd, bool* sawLine) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            *sawLine = *sawLine || std::memchr(buffer, '\n', static_cast<size_t>(got)) != nullptr;
            continue;
        }
        return got < 0 && (errno == EAGAIN || errno == EINTR);
    }
}

// Reads until the first whole line; false when the output ended or the limit passed first.
bool WaitForFirstLine(int fd) {
    const double limit = Now() + kStartLimitSeconds;
    bool sawLine = false;
    while (!sawLine && Now() < limit) {
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 100);
        if (!Drain(fd, &sawLine)) {
            return sawLine;
        }
    }
    return sawLine;
}

// One stop: the times from it to the last worker gone and to the process's end (negative:
// not seen), the workers alive when it came, and the exit status (-1: still running).
struct Sample {
    double workersGoneMs = -1;
    double endMs = -1;
    int workersAtStop = 0;
    int status = -1;
    double keyMs = -1;   // the window: a whole run of xdotool without a key
    std::string trouble; // why the run does not count, or what went wrong
};

// Watches the process after the stop at `stoppedAt`: drains its output (outFd, or -1), notes
// when no worker is left and, when `untilEnd`, waits for its end.
void WatchAfterStop(pid_t pid, int outFd, double stoppedAt, bool untilEnd, Sample* sample) {
    const double limit = stoppedAt + kWatchdogSeconds;
    bool open = outFd >= 0;
    bool sawLine = false;
    while (Now() < limit) {
        if (open) {
            open = Drain(outFd, &sawLine);
        }
        if (sample->workersGoneMs < 0 && WorkersOf(pid) == 0) {
            sample->workersGoneMs = (Now() - stoppedAt) * 1e3;
        }
        if (untilEnd && !StillRunning(pid)) {
            sample->endMs = (Now() - stoppedAt) * 1e3;
            break;
        }
        if (!untilEnd && sample->workersGoneMs >= 0) {
            return;
        }
        SleepMs(0.2);
    }
    if (untilEnd && sample->endMs < 0) {
        sample->trouble = "did not end within the watchdog";
        kill(pid, SIGKILL);
    } else if (sample->workersGoneMs < 0) {
        sample->trouble = "workers still alive after the watchdog";
    }
}

int Reap(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Bench {
    std::string build;
    std::string root;
    std::string work; // the programs' Windows directory, config and runtime folders
    int runs = 10;
    bool cold = false;
};

Sample CtrlCInTheCli(const Bench& bench, int run) {
    Sample sample;
    if (bench.cold) {
        DropCaches();
    }
    int outFd = -1;
    const pid_t pid = Start(
        {bench.build + "/tqwfind-cli", "--drive", "C=" + bench.root, "--archives", "all", kPattern},
        ChildEnvironment(bench.work), bench.work + "/stderr", &outFd);
    if (!WaitForFirstLine(outFd)) {
        sample.trouble = "no line found";
    }
    SleepMs(kDelaysMs[static_cast<size_t>(run) % std::size(kDelaysMs)]);
    if (sample.trouble.empty() && !StillRunning(pid)) {
        sample.trouble = "the walk ended before the signal";
    }
    if (sample.trouble.empty()) {
        sample.workersAtStop = WorkersOf(pid);
        const double stoppedAt = Now();
        kill(pid, SIGINT);
        WatchAfterStop(pid, outFd, stoppedAt, true, &sample);
    } else {
        kill(pid, SIGKILL);
    }
    close(outFd);
    sample.status = Reap(pid);
    if (sample.trouble.empty() && sample.status != kStatusInterrupted) {
        sample.trouble = "exit status " + std::to_string(sample.status) + ", not 130";
    }
    return sample;
}

// ---- The desktop program ---------------------------------------------------------------
std::string Output(const std::string& command) {
    std::string text;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p) != nullptr) {
            text += buffer;
        }
        pclose(p);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

bool Xdotool(const std::string& arguments) {
    return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

// How long xdotool takes to start, ask the X server one thing and end.
double XdotoolStartMs(const Bench& bench) {
    const double start = Now();
    Reap(Start({"xdotool", "getdisplaygeometry"}, ChildEnvironment(bench.work), "/dev/null",
               nullptr));
    return (Now() - start) * 1e3;
}

// Closes the program (Alt+F4), or kills it when it is not gone within the limit.
void EndWithin(pid_t pid, double seconds) {
    Xdotool("key alt+F4");
    const double limit = Now() + seconds;
    while (Now() < limit && StillRunning(pid)) {
        SleepMs(10);
    }
    kill(pid, SIGKILL);
}

// Waits until the workers show up (the walk has begun); false after the limit.
bool WaitForWorkers(pid_t pid) {
    const double limit = Now() + kStartLimitSeconds;
    while (Now() < limit && StillRunning(pid)) {
        if (WorkersOf(pid) > 0) {
            return true;
        }
        SleepMs(0.5);
    }
    return false;
}

// How a key stops the walk in the window. Esc cancels when it is let go (the search field's
// hook sends Cancel on the key's release; its press reaches the field as any key does), and
// the program stays; Alt+F4 is the Close command as soon as it is pressed, and the program
// ends.
struct KeyStop {
    const char* label;
    const char* before;      // xdotool's command sent first, untimed ("" for none)
    const char* timedAction; // the command that stops the walk: keydown or keyup
    const char* timedKeys;
    const char* after; // sent once it was watched ("" for none)
    bool ends;
};
constexpr KeyStop kEsc{"Esc", "keydown Escape", "keyup", "Escape", "", false};
constexpr KeyStop kAltF4{"Alt+F4 (Close)", "", "keydown", "alt+F4", "keyup alt+F4", true};

// One search in a fresh window, stopped by the key given.
Sample KeyInTheWindow(const Bench& bench, int run, const KeyStop& stop) {
    Sample sample;
    if (bench.cold) {
        DropCaches();
    }
    const pid_t pid = Start({bench.build + "/tqwfind"}, ChildEnvironment(bench.work),
                            bench.work + "/stderr", nullptr);
    const std::string window = Output("timeout 20 xdotool search --sync --onlyvisible --pid " +
                                      std::to_string(pid) + " 2>/dev/null | head -n1");
    if (window.empty()) {
        sample.trouble = "the window did not appear";
    } else {
        SleepMs(300); // the form takes the focus
        Xdotool("windowfocus --sync " + window);
        Xdotool(std::string("type --delay 20 '") + kPattern + "'");
        Xdotool("key Return");
        if (!WaitForWorkers(pid)) {
            sample.trouble = "no worker showed up";
        }
    }
    SleepMs(kDelaysMs[static_cast<size_t>(run) % std::size(kDelaysMs)]);
    const bool ends = stop.ends;
    if (sample.trouble.empty()) {
        sample.keyMs = XdotoolStartMs(bench);
        if (*stop.before != '\0') {
            Xdotool(stop.before);
        }
        sample.workersAtStop = WorkersOf(pid);
        // The stop is timed from xdotool's start (it sends the key once it has connected), so
        // the figures hold xdotool's own start: at most keyMs, its whole run without a key.
        const double stoppedAt = Now();
        const pid_t sender = Start({"xdotool", stop.timedAction, stop.timedKeys},
                                   ChildEnvironment(bench.work), "/dev/null", nullptr);
        WatchAfterStop(pid, -1, stoppedAt, ends, &sample);
        Reap(sender);
        if (*stop.after != '\0') {
            Xdotool(stop.after);
        }
        if (!ends && !StillRunning(pid)) {
            sample.trouble = "the program ended on Esc";
        }
        if (sample.workersAtStop == 0) {
            sample.trouble = "the walk ended before the key";
        }
    }
    if (!ends || !sample.trouble.empty()) {
        EndWithin(pid, 2.0);
    }
    sample.status = Reap(pid);
    if (sample.trouble.empty() && ends && sample.status != 0) {
        sample.trouble = "exit status " + std::to_string(sample.status) + ", not 0";
    }
    return sample;
}

// ---- Report ------------------------------------------------------------------------------
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void ReportTimes(const char* what, const std::vector<double>& ms) {
    if (ms.empty()) {
        return;
    }
    const double worst = *std::max_element(ms.begin(), ms.end());
    std::printf("    %-26s median %7.2f ms  worst %7.2f ms  (goal < %.0f ms: %s)\n", what,
                Median(ms), worst, kGoalMs, worst < kGoalMs ? "met" : "MISSED");
}

void Report(const char* label, const std::vector<Sample>& samples) {
    std::vector<double> gone;
    std::vector<double> end;
    int fewest = 1 << 30;
    int most = 0;
    for (const Sample& s : samples) {
        if (!s.trouble.empty()) {
            continue;
        }
        gone.push_back(s.workersGoneMs);
        if (s.endMs >= 0) {
            end.push_back(s.endMs);
        }
        fewest = std::min(fewest, s.workersAtStop);
        most = std::max(most, s.workersAtStop);
    }
    std::printf("  %s: %zu of %zu runs counted", label, gone.size(), samples.size());
    if (!gone.empty()) {
        std::printf(", %d to %d workers alive at the stop", fewest, most);
    }
    std::printf("\n");
    ReportTimes("stop to the last worker:", gone);
    ReportTimes("stop to the process's end:", end);
    std::vector<double> key;
    for (const Sample& s : samples) {
        if (s.trouble.empty() && s.keyMs >= 0) {
            key.push_back(s.keyMs);
        }
    }
    if (!key.empty()) {
        std::printf(
            "    (the times hold xdotool's start: a whole run of it takes %.2f ms, median)\n",
            Median(key));
    }
    for (size_t i = 0; i < samples.size(); ++i) {
        if (!samples[i].trouble.empty()) {
            std::printf("    run %zu: %s\n", i + 1, samples[i].trouble.c_str());
        }
    }
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The programs' own Windows directory: the tree as drive C, every archive kind searched.
std::string PrepareWork(const std::string& root) {
    char pattern[] = "/tmp/tqwfind-stop-time.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("stop_time: mkdtemp");
        std::exit(2);
    }
    const std::string work = pattern;
    for (const char* sub : {"/win", "/config", "/runtime"}) {
        mkdir((work + sub).c_str(), 0700);
    }
    WriteFile(work + "/win/WIN.INI", "[Drives]\r\nC=" + root + "\r\n");
    std::string preferences = "[ZO'd Aroz Adizor]\r\n";
    for (const char* kind : {"ARC", "DWC", "ARJ", "ZIP", "ZOO", "PAK", "LZH"}) {
        preferences += std::string("Search") + kind + "=TRUE\r\n";
    }
    WriteFile(work + "/win/RIDEZUW.INI", preferences + "Progress=TRUE\r\nDriveList=C\r\n");
    return work;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool warm = std::erase(args, "--warm") > 0;
    if (args.size() < 3 || (args[0] != "cli" && args[0] != "window")) {
        std::fprintf(stderr, "usage: stop_time [--warm] cli|window BUILD_DIR TREE_ROOT [RUNS]\n");
        return 2;
    }
    Bench bench;
    bench.build = args[1];
    bench.root = args[2];
    bench.runs = args.size() > 3 ? std::max(1, std::atoi(args[3].c_str())) : bench.runs;
    bench.cold = !warm && CanDropCaches();
    bench.work = PrepareWork(bench.root);
    const char* cache = bench.cold ? "cold cache (dropped before every run)"
                        : warm     ? "warm cache"
                                   : "warm cache (dropping the page cache needs root)";
    if (args[0] == "cli") {
        std::vector<Sample> samples;
        for (int run = 0; run < bench.runs; ++run) {
            samples.push_back(CtrlCInTheCli(bench, run));
        }
        std::printf("  tqwfind-cli --archives all '%s', read-ahead on, %s\n", kPattern, cache);
        Report("Ctrl+C", samples);
    } else {
        std::vector<Sample> esc;
        std::vector<Sample> close;
        for (int run = 0; run < bench.runs; ++run) {
            esc.push_back(KeyInTheWindow(bench, run, kEsc));
            close.push_back(KeyInTheWindow(bench, run, kAltF4));
        }
        std::printf("  the window, every kind ticked, '%s', read-ahead on, %s\n", kPattern, cache);
        Report(kEsc.label, esc);
        Report(kAltF4.label, close);
    }
    std::filesystem::remove_all(bench.work);
    return 0;
}
