// Times a group of commands side by side: a warm-up run of each (which also counts its
// output lines), then rounds in which every command runs once, in an order that turns with
// each round, so that the machine's drift falls on all alike. Prints each median wall time,
// the ratio of the first command (the reference) to it with its goal, and peak memory.
//
//   measure [--runs N] [--rss-goal-mib M] [--before SHELL-COMMAND] FILE
//
// --before runs a command (untimed, under /bin/sh) before every run of every command: the
// cold-cache groups drop the page cache there.
//
// FILE has one command a line: LABEL <tab> GOAL <tab> MOST-RUNS <tab> SHELL COMMAND.
// GOAL is the largest allowed ratio reference/command, or '-'; MOST-RUNS caps the rounds of
// a slow command ('-' for all). Commands run under /bin/sh with output to a scratch file.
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
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr double kKiBPerMiB = 1024.0;
constexpr double kNsPerSecond = 1e9;
constexpr int kWorstStatusOfSuccess = 1; // grep and tqwfind-cli answer 1 for "none found"

struct Command {
    std::string label;
    double goal = 0;  // 0: none
    int mostRuns = 0; // 0: every round
    std::string shell;
    std::vector<double> seconds;
    long peakKiB = 0;
    long lines = -1;
    bool failed = false;
};

struct RunResult {
    double seconds;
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
    return {seconds, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128};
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
        command.goal = goal == "-" ? 0 : std::atof(goal.c_str());
        command.mostRuns = mostRuns == "-" ? 0 : std::atoi(mostRuns.c_str());
        commands.push_back(command);
    }
    return commands;
}

void Record(Command& command, const RunResult& result, const char* errorPath) {
    command.seconds.push_back(result.seconds);
    command.peakKiB = std::max(command.peakKiB, result.peakKiB);
    if (result.status > kWorstStatusOfSuccess && !command.failed) {
        command.failed = true;
        std::fprintf(stderr, "  %s: exit status %d: %s\n", command.label.c_str(), result.status,
                     FirstLine(errorPath).c_str());
    }
}

void Report(const std::vector<Command>& commands, double rssGoalMiB) {
    const double reference = Median(commands.front().seconds);
    std::printf("  %-34s %9s %7s %22s %10s\n", "command", "median", "lines", "tqwfind-cli / this",
                "peak RSS");
    for (size_t i = 0; i < commands.size(); ++i) {
        const Command& command = commands[i];
        const double median = Median(command.seconds);
        std::string ratio = "-";
        if (i > 0) {
            char text[64];
            const double value = reference / median;
            if (command.goal > 0) {
                std::snprintf(text, sizeof text, "%.2f (goal %.2f: %s)", value, command.goal,
                              value <= command.goal ? "met" : "MISSED");
            } else {
                std::snprintf(text, sizeof text, "%.2f", value);
            }
            ratio = text;
        }
        std::printf("  %-34s %8.3fs %7ld %22s %7.1f MiB%s\n", command.label.c_str(), median,
                    command.lines, ratio.c_str(), static_cast<double>(command.peakKiB) / kKiBPerMiB,
                    command.failed ? "  (failed)" : "");
    }
    if (rssGoalMiB > 0) {
        const double peak = static_cast<double>(commands.front().peakKiB) / kKiBPerMiB;
        std::printf("  peak memory of %s: %.1f MiB (goal %.0f MiB: %s)\n",
                    commands.front().label.c_str(), peak, rssGoalMiB,
                    peak <= rssGoalMiB ? "met" : "MISSED");
    }
}

} // namespace

int main(int argc, char** argv) {
    int runs = 5;
    double rssGoalMiB = 0;
    std::string before;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--rss-goal-mib" && i + 1 < argc) {
            rssGoalMiB = std::atof(argv[++i]);
        } else if (arg == "--before" && i + 1 < argc) {
            before = argv[++i];
        } else {
            file = argv[i];
        }
    }
    std::vector<Command> commands = file != nullptr ? ReadCommands(file) : std::vector<Command>{};
    if (commands.empty()) {
        std::fprintf(stderr,
                     "usage: measure [--runs N] [--rss-goal-mib M] [--before COMMAND] FILE\n");
        return 2;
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
    Report(commands, rssGoalMiB);
    return 0;
}
