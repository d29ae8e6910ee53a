// End-to-end harness for tqwfind-cli: a declared tree of paths built in a fresh temporary
// folder (with archives made by the real archivers), and the real binary run on it with a
// watchdog, its exit status, standard output and standard error kept for comparison.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace clitest {

// A temporary folder of the end-to-end tests, removed with everything in it when the object
// goes.
class TempDir : public testsupport::TempFolder {
  public:
    TempDir(); // throws when no folder could be made
};

// One entry of a declared tree: a folder (path ending in '/'), a file with its contents, or
// a symbolic link (linkTo set).
struct Entry {
    std::string path;
    std::string contents;
    std::string linkTo;
};
void MakeTree(const std::string& root, const std::vector<Entry>& entries);

// An archive made by a real archiver from members staged with the given names and contents:
// tool "zip", "arc", "arj" or "jlha" (level 0 headers). Members are added in the order given.
struct Member {
    std::string name;
    std::string contents;
};
void MakeArchive(const std::string& archivePath, const std::string& tool,
                 const std::vector<Member>& members);

struct CliRun {
    int status = -1; // exit status; 128 + signal when killed by one
    std::string out;
    std::string err;
    bool timedOut = false;
};

// Which of the run's outputs are a pseudo-terminal (raw mode: bytes pass unchanged) instead
// of a pipe. What the terminal received is kept as standard output, or as standard error
// when both go to it.
enum class Terminal { None, Stdout, Stderr, Both };

// The environment of a run: the Windows directory, the config, runtime and home folders
// all inside home, which the caller owns.
struct Env {
    std::string home;
    std::vector<std::string> extra;   // NAME=VALUE
    std::vector<std::string> wrapper; // a command the binary runs under (setpriv ...)
    Terminal terminal = Terminal::None;
};

// Called with everything read from standard output so far; may send the child a signal.
using OutputWatcher = std::function<void(const std::string& outSoFar, int pid)>;

CliRun RunCli(const std::vector<std::string>& args, const Env& env, OutputWatcher watcher = {},
              size_t stdoutPipeBytes = 0);

std::vector<std::string> Lines(const std::string& text, char terminator = '\n');

// Runs another program (stat, cat, unzip) with a watchdog; its status and standard output.
struct ToolRun {
    int status = -1;
    std::string out;
};
ToolRun RunTool(const std::vector<std::string>& argv);

// Opens a temporary folder to every user (mkdtemp makes it the owner's only), for runs of a
// user without rights.
using testsupport::OpenToAll;

// The folder of the Windows directory in env (created), for RIDEZUW.INI and WIN.INI.
std::string WindowsDir(const Env& env);
void WriteFile(const std::string& path, const std::string& contents);

} // namespace clitest
