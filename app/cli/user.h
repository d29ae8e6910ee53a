// The user that tqwfind-cli plays on the headless display: it fills the main form as a
// person would, gives Start, and closes the program once the run has returned.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/cli/options.h"
#include "app/cli/output.h"

namespace cli {

struct Plan {
    std::vector<char> driveLetters;   // the drives to select; empty: keep the saved selection
    std::optional<unsigned> archives; // ArchiveKind bits to tick; none: keep the saved switches
    std::string spec;                 // in the code page, typed into the search field whole
    Form form = Form::Dos;            // how found lines are written
    std::vector<std::string> notes;   // said before Start, after the drives
};

// Why a folder's entries are left out (SayLeftOut).
enum class LeftOutWhy { NoAlias, PathTooLong };

// The progress line's room: the Current field's text (a scratch buffer's worth) and the counts.
constexpr std::size_t kStatusSize = 256;

enum class Outcome {
    Found,        // the run ended with at least one line
    NothingFound, // the run ended without a line
    Refused,      // the program refused to start the run
    Interrupted,  // Ctrl+C
    Failed,       // the program ended some other way, or the form did not take the settings
};

// What one run keeps, from the plan to the errors said: made by the caller, handed to every
// step of the scripted user and to the observers of the walk.
struct RunState {
    RunState(const Plan& runPlan, Output& runOutput) : plan(&runPlan), output(&runOutput) {}
    const Plan* plan;
    Output* output;
    long lines = 0;
    bool cancelPosted = false;
    bool refused = false;
    bool failed = false;
    bool exitGiven = false;
    int exitDelays = 0;
    int errors = 0;
    std::set<std::string> refusalsTold; // host paths already said to be refused
    std::set<std::pair<LeftOutWhy, std::string>> leftOutTold; // folders said to leave some out
    std::string record; // the record being made, kept for its storage
    std::array<char, kStatusSize> status{};
};

// Sets up the script, runs WinMain on the null display and tells how the run went.
Outcome RunAsUser(RunState& run);

// Set by the SIGINT handler; the next poll of the display turns it into the Cancel command.
void RequestCancel();

// An error was said on standard error (a message of the system, a refused folder or file):
// the exit status is then 2 whatever was found.
void CountError(RunState& run);
bool ErrorsSeen(const RunState& run);
// A folder or archive the host refused: one line for each, naming its host path and the
// reason. The walk skips it as the system does.
void SayRefusal(RunState& run, const char* hostPath, int error);
// Entries of a folder that the search leaves out: one line for each folder and reason, naming
// its host path. Names with no 8.3 alias left are an error (they cannot be found at all);
// entries too deep for a DOS path are a note, as the system's limit is meant.
void SayLeftOut(RunState& run, LeftOutWhy why, const char* hostFolder);

} // namespace cli
