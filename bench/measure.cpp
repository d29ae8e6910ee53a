// Times a group of commands side by side: a warm-up run of each (which also counts its
// output lines), then rounds in which every command runs once, in an order that turns with
// each round, so that the machine's drift falls on all alike. Prints for each command the
// median wall time, the median processor time (user and system time of every thread of the
// command and of every process it waited for, from wait4), the median context switches
// (voluntary and involuntary, from the same rusage), the ratios of the first command (the
// reference) to it, and peak memory; then every goal with whether it was met.
//
//   measure [--runs N] [--rss-goal-mib M] [--before SHELL-COMMAND] [--files N]
//           [--verdicts PATH] FILE
//
// --before runs a command (untimed, under /bin/sh) before every run of every command: the
// cold-cache groups drop the page cache there. --files gives the number of files in the tree
// searched, for context switches per 100,000 files. --verdicts appends a line for each goal
// ("met" or "MISSED", a tab, the goal) to PATH, for a summary of many groups.
//
// FILE has one command a line: LABEL <tab> GOALS <tab> MOST-RUNS <tab> SHELL COMMAND.
// GOALS is '-' for none, or goals apart by blanks: a bare number is the largest allowed ratio
// of wall times reference/command; "cpu=R" the largest allowed ratio of processor times
// reference/command; "switches=N" the most context switches per 100,000 files this command
// may make (any command, the reference too; needs --files). MOST-RUNS caps the rounds of a
// slow command ('-' for all). Commands run under /bin/sh with output to a scratch file.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr double kKiBPerMiB = 1024.0;
constexpr double kNsPerSecond = 1e9;
constexpr int kWorstStatusOfSuccess = 1; // grep and tqwfind-cli answer 1 for "none found"
constexpr double kSwitchFiles = 100000;  // context switches are counted per this many files

// What a command must reach; 0 for a goal it does not have.
struct Goals {
    double wallRatio = 0;        // reference's wall time / this one's, at most
    double cpuRatio = 0;         // reference's processor time / this one's, at most
    double switchesPerFiles = 0; // context switches per kSwitchFiles files, at most
};

struct Command {
    std::string label;
    Goals goals;
    int mostRuns = 0; // 0: every round
    std::string shell;
    std::vector<double> seconds;
    std::vector<double> cpuSeconds;
    std::vector<double> switches;
    long peakKiB = 0;
    long lines = -1;
    bool failed = false;
};

struct RunResult {
    double seconds;
    double cpuSeconds;
    long switches;
    long peakKiB;
    int status;
};

// The untimed command run before each timed one (empty for none); a failure ends the group.
void RunBefore(const std::string& before) {
    if (before.empty()) {
        return;
    }
    const int status = std::system(before.c_str());
    if (status != 0) {
        std::fprintf(stderr, "measure: the command before each run failed: %s\n", before.c_str());
        std::exit(2);
    }
}

double SecondsOf(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

RunResult RunOnce(const std::string& shell, const char* outputPath, const char* errorPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath,
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath,
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const char* argv[] = {"sh", "-c", shell.c_str(), nullptr};
    timespec start{};
    timespec end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = 0;
    if (posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
        std::perror("posix_spawn");
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    clock_gettime(CLOCK_MONOTONIC, &end);
    const double seconds = static_cast<double>(end.tv_sec - start.tv_sec) +
                           static_cast<double>(end.tv_nsec - start.tv_nsec) / kNsPerSecond;
    return {seconds, SecondsOf(usage.ru_utime) + SecondsOf(usage.ru_stime),
            usage.ru_nvcsw + usage.ru_nivcsw, usage.ru_maxrss,
            WIFEXITED(status) ? WEXITSTATUS(status) : 128};
}

long CountLines(const char* path) {
    std::ifstream in(path, std::ios::binary);
    long lines = 0;
    char c = 0;
    while (in.get(c)) {
        lines += (c == '\n' || c == '\0') ? 1 : 0;
    }
    return lines;
}

std::string FirstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A positive number, the whole of text.
bool ParsePositive(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && value > 0;
}

// "-", or goals apart by blanks: "0.25", "cpu=1.3", "switches=1000".
bool ParseGoals(const std::string& text, Goals& goals) {
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        if (word == "-") {
            continue;
        }
        const size_t equals = word.find('=');
        const std::string name = equals == std::string::npos ? "" : word.substr(0, equals);
        const std::string value = equals == std::string::npos ? word : word.substr(equals + 1);
        double* goal = name.empty()         ? &goals.wallRatio
                       : name == "cpu"      ? &goals.cpuRatio
                       : name == "switches" ? &goals.switchesPerFiles
                                            : nullptr;
        if (goal == nullptr || !ParsePositive(value, *goal)) {
            return false;
        }
    }
    return true;
}

std::vector<Command> ReadCommands(const char* path) {
    std::vector<Command> commands;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        Command command;
        std::string goal;
        std::string mostRuns;
        std::getline(fields, command.label, '\t');
        std::getline(fields, goal, '\t');
        std::getline(fields, mostRuns, '\t');
        std::getline(fields, command.shell);
        if (!ParseGoals(goal, command.goals)) {
            std::fprintf(stderr, "measure: %s: goals not understood: %s\n", command.label.c_str(),
                         goal.c_str());
            std::exit(2);
        }
        command.mostRuns = mostRuns == "-" ? 0 : std::atoi(mostRuns.c_str());
        commands.push_back(command);
    }
    return commands;
}

void Record(Command& command, const RunResult& result, const char* errorPath) {
    command.seconds.push_back(result.seconds);
    command.cpuSeconds.push_back(result.cpuSeconds);
    command.switches.push_back(static_cast<double>(result.switches));
    command.peakKiB = std::max(command.peakKiB, result.peakKiB);
    if (result.status > kWorstStatusOfSuccess && !command.failed) {
        command.failed = true;
        std::fprintf(stderr, "  %s: exit status %d: %s\n", command.label.c_str(), result.status,
                     FirstLine(errorPath).c_str());
    }
}

// Where each goal's verdict goes: printed under the group, and appended to a file if asked.
class Verdicts {
  public:
    explicit Verdicts(const std::string& path) {
        if (!path.empty()) {
            file_ = std::fopen(path.c_str(), "a");
        }
    }
    Verdicts(const Verdicts&) = delete;
    Verdicts& operator=(const Verdicts&) = delete;
    ~Verdicts() {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }

    // "goal: WHAT: VALUE, at most GOAL: met" (or MISSED).
    void Judge(const std::string& what, double value, double goal, const char* format) {
        char figures[96];
        std::snprintf(figures, sizeof figures, format, value, goal);
        const char* verdict = value <= goal ? "met" : "MISSED";
        std::printf("  goal: %s: %s: %s\n", what.c_str(), figures, verdict);
        if (file_ != nullptr) {
            std::fprintf(file_, "%s\t%s: %s\n", verdict, what.c_str(), figures);
        }
    }

  private:
    std::FILE* file_ = nullptr;
};

std::string Figure(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void PrintTable(const std::vector<Command>& commands, double files) {
    const Command& reference = commands.front();
    const double referenceWall = Median(reference.seconds);
    const double referenceCpu = Median(reference.cpuSeconds);
    std::printf("  %-34s %8s %8s %9s %7s %7s %10s %10s %10s\n", "command", "wall", "cpu",
                "switches", "per 100k", "lines", "wall ratio", "cpu ratio", "peak RSS");
    for (size_t i = 0; i < commands.size(); ++i) {
        const Command& command = commands[i];
        const double wall = Median(command.seconds);
        const double cpu = Median(command.cpuSeconds);
        const double switches = Median(command.switches);
        const std::string perFiles =
            files > 0 ? Figure("%.0f", switches * kSwitchFiles / files) : "-";
        const std::string wallRatio = i > 0 ? Figure("%.2f", referenceWall / wall) : "-";
        const std::string cpuRatio = i > 0 && cpu > 0 ? Figure("%.2f", referenceCpu / cpu) : "-";
        std::printf("  %-34s %7.3fs %7.3fs %9.0f %7s %7ld %10s %10s %6.1f MiB%s\n",
                    command.label.c_str(), wall, cpu, switches, perFiles.c_str(), command.lines,
                    wallRatio.c_str(), cpuRatio.c_str(),
                    static_cast<double>(command.peakKiB) / kKiBPerMiB,
                    command.failed ? "  (failed)" : "");
    }
}

void JudgeGoals(const std::vector<Command>& commands, double files, double rssGoalMiB,
                Verdicts& verdicts) {
    const Command& reference = commands.front();
    const double referenceWall = Median(reference.seconds);
    const double referenceCpu = Median(reference.cpuSeconds);
    for (const Command& command : commands) {
        const std::string versus = reference.label + " / " + command.label;
        if (command.goals.wallRatio > 0) {
            verdicts.Judge(versus + ", wall time", referenceWall / Median(command.seconds),
                           command.goals.wallRatio, "%.2f, at most %.2f");
        }
        if (command.goals.cpuRatio > 0) {
            const double cpu = Median(command.cpuSeconds);
            verdicts.Judge(versus + ", processor time",
                           cpu > 0 ? referenceCpu / cpu : std::numeric_limits<double>::infinity(),
                           command.goals.cpuRatio, "%.2f, at most %.2f");
        }
        if (command.goals.switchesPerFiles > 0) {
            verdicts.Judge(command.label + ", context switches per 100,000 files",
                           Median(command.switches) * kSwitchFiles / files,
                           command.goals.switchesPerFiles, "%.0f, at most %.0f");
        }
    }
    if (rssGoalMiB > 0) {
        verdicts.Judge("peak memory of " + reference.label,
                       static_cast<double>(reference.peakKiB) / kKiBPerMiB, rssGoalMiB,
                       "%.1f MiB, at most %g MiB");
    }
}

} // namespace

int main(int argc, char** argv) {
    int runs = 5;
    double rssGoalMiB = 0;
    double files = 0;
    std::string before;
    std::string verdictsPath;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--rss-goal-mib" && i + 1 < argc) {
            rssGoalMiB = std::atof(argv[++i]);
        } else if (arg == "--before" && i + 1 < argc) {
            before = argv[++i];
        } else if (arg == "--files" && i + 1 < argc) {
            files = std::atof(argv[++i]);
        } else if (arg == "--verdicts" && i + 1 < argc) {
            verdictsPath = argv[++i];
        } else {
            file = argv[i];
        }
    }
    std::vector<Command> commands = file != nullptr ? ReadCommands(file) : std::vector<Command>{};
    if (commands.empty()) {
        std::fprintf(stderr, "usage: measure [--runs N] [--rss-goal-mib M] [--before COMMAND] "
                             "[--files N] [--verdicts PATH] FILE\n");
        return 2;
    }
    for (const Command& command : commands) {
        if (command.goals.switchesPerFiles > 0 && !(files > 0)) {
            std::fprintf(stderr, "measure: %s: a goal of switches per files needs --files\n",
                         command.label.c_str());
            return 2;
        }
    }
    char outputPath[] = "/tmp/tqwfind-measure-out-XXXXXX";
    char errorPath[] = "/tmp/tqwfind-measure-err-XXXXXX";
    close(mkstemp(outputPath));
    close(mkstemp(errorPath));
    // Warm-up of the commands that run every round; a slow one is timed from its first run,
    // the cache being warm from the others by then.
    for (Command& command : commands) {
        if (command.mostRuns == 0) {
            RunBefore(before);
            const RunResult result = RunOnce(command.shell, outputPath, errorPath);
            command.lines = CountLines(outputPath);
            command.failed = result.status > kWorstStatusOfSuccess;
            if (command.failed) {
                std::fprintf(stderr, "  %s: exit status %d: %s\n", command.label.c_str(),
                             result.status, FirstLine(errorPath).c_str());
            }
        }
    }
    for (int round = 0; round < runs; ++round) {
        for (size_t k = 0; k < commands.size(); ++k) {
            Command& command = commands[(k + static_cast<size_t>(round)) % commands.size()];
            if (command.mostRuns != 0 && round >= command.mostRuns) {
                continue;
            }
            RunBefore(before);
            Record(command, RunOnce(command.shell, outputPath, errorPath), errorPath);
            if (command.lines < 0) {
                command.lines = CountLines(outputPath);
            }
        }
    }
    unlink(outputPath);
    unlink(errorPath);
    PrintTable(commands, files);
    Verdicts verdicts(verdictsPath);
    JudgeGoals(commands, files, rssGoalMiB, verdicts);
    return 0;
}
