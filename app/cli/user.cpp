// The scripted user. Its steps run only while the program waits idle (never inside the
// walk's yield loop): the first fills the main form, the next click the Drive list's
// entries one by one, then one checks what the form shows and gives Start, the last gives
// Exit once the run has returned. Found lines stream out through an observer of the Found
// list that keeps nothing.
#include "app/cli/user.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "app/cli/records.h"
#include "app/cli/text.h"
#include "platform/display/display.h"
#include "platform/display/null/null_display.h"
#include "platform/display/null/script.h"
#include "platform/dos/dos.h"
#include "search/search.h"
#include "shell/tqwfind.h"

namespace cli {

namespace {

constexpr HINSTANCE kInstance = 1;
// Waits at which the Exit step found a message box still up or the run still busy, before
// it gives Exit all the same.
constexpr int kMostExitDelays = 1000;
// No one sees the windows: their paints during a walk come at a screen's frame rate, as on a
// display, not for every file.
constexpr std::chrono::milliseconds kPaintInterval{16};

struct CheckBox {
    unsigned kind;
    int16_t id;
};
constexpr std::array<CheckBox, 7> kCheckBoxes{{{kArc, IDC_ARC},
                                               {kArj, IDC_ARJ},
                                               {kLzh, IDC_LZH},
                                               {kDwc, IDC_DWC},
                                               {kPak, IDC_PAK},
                                               {kZip, IDC_ZIP},
                                               {kZoo, IDC_ZOO}}};

// The texts with which the program refuses to start a run.
constexpr std::array<std::string_view, 3> kRefusals{
    "Please supply a filename to search for.", "Select at least one drive to search.",
    "Please select at least one drive to search on."};

static_assert(kStatusSize == sizeof szScratchBuffer);

// Set by the SIGINT handler (RequestCancel): the one thing the run shares with a signal.
volatile std::sig_atomic_t gCancelRequested = 0;

// The letter of a Drive list entry: its first character that is neither '[' nor '-'.
char DriveLetterOf(const std::string& entry) {
    for (const char c : entry) {
        if (c != '[' && c != '-') {
            return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        }
    }
    return 0;
}

bool Wanted(const std::vector<char>& letters, char letter) {
    for (const char wanted : letters) {
        if (wanted == letter) {
            return true;
        }
    }
    return false;
}

bool IsSelected(const std::vector<int16_t>& selection, int16_t index) {
    for (const int16_t selected : selection) {
        if (selected == index) {
            return true;
        }
    }
    return false;
}

bool BoxWanted(const RunState& run, unsigned kind) {
    return (*run.plan->archives & kind) != 0;
}

// The Drive list shows a few entries at a time: each entry to change is scrolled into view
// and clicked in a step of its own, so that the click lands while the list shows it.
void ClickDriveEntry(int16_t index) {
    const HWND driveList = GetDlgItem(hwDialog, IDC_DRIVELIST);
    SendMessage(driveList, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
    plat::script::clickListItem(driveList, index);
}

void SelectDrives(const RunState& run, HWND driveList) {
    const std::vector<std::string> entries = plat::script::listItems(driveList);
    const std::vector<int16_t> selection = plat::script::listSelection(driveList);
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto index = static_cast<int16_t>(i);
        if (Wanted(run.plan->driveLetters, DriveLetterOf(entries[i])) !=
            IsSelected(selection, index)) {
            plat::script::then([index] { ClickDriveEntry(index); });
        }
    }
}

std::vector<char> SelectedLetters(HWND driveList) {
    const std::vector<std::string> entries = plat::script::listItems(driveList);
    std::vector<char> letters;
    for (const int16_t index : plat::script::listSelection(driveList)) {
        letters.push_back(DriveLetterOf(entries[static_cast<size_t>(index)]));
    }
    return letters;
}

// "searching C: (/home/ann), D: (/media/cdrom)": where the selected drives lead.
void SayDrives(const RunState& run) {
    std::string text;
    for (const char letter : SelectedLetters(GetDlgItem(hwDialog, IDC_DRIVELIST))) {
        for (const plat::dos::Drive& drive : plat::dos::DriveTable()) {
            if (drive.letter == letter) {
                text += text.empty() ? "searching " : ", ";
                text += std::string{letter, ':'} + " (" + Shown(drive.root, Source::Host) + ")";
            }
        }
    }
    if (!text.empty()) {
        run.output->say(text);
    }
}

void SayNotes(const RunState& run) {
    for (const std::string& note : run.plan->notes) {
        run.output->say("note: " + note);
    }
}

void TickArchiveBoxes(const RunState& run) {
    for (const CheckBox& box : kCheckBoxes) {
        if (BoxWanted(run, box.kind) != (IsDlgButtonChecked(hwDialog, box.id) != 0)) {
            plat::script::click(GetDlgItem(hwDialog, box.id));
        }
    }
}

bool DrivesAsPlanned(const RunState& run, HWND driveList) {
    const std::vector<std::string> entries = plat::script::listItems(driveList);
    const std::vector<int16_t> selection = plat::script::listSelection(driveList);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (Wanted(run.plan->driveLetters, DriveLetterOf(entries[i])) !=
            IsSelected(selection, static_cast<int16_t>(i))) {
            return false;
        }
    }
    return true;
}

bool FormAsPlanned(const RunState& run) {
    if (!run.plan->driveLetters.empty() &&
        !DrivesAsPlanned(run, GetDlgItem(hwDialog, IDC_DRIVELIST))) {
        return false;
    }
    if (run.plan->archives) {
        for (const CheckBox& box : kCheckBoxes) {
            if (BoxWanted(run, box.kind) != (IsDlgButtonChecked(hwDialog, box.id) != 0)) {
                return false;
            }
        }
    }
    return plat::script::text(GetDlgItem(hwDialog, IDC_SEARCHSPEC)) == run.plan->spec;
}

void OnFoundLine(RunState& run, const char* text) {
    ++run.lines;
    std::string error;
    const bool whole =
        MakeRecord(text, plat::PendingStoredMemberName(), run.plan->form,
                   run.output->recordControls(), run.output->terminator(), run.record, error);
    if (whole || run.plan->form == Form::Json) {
        run.output->record(run.record);
    }
    if (!whole) {
        run.output->say(error);
        CountError(run);
    }
    if (run.output->writeFailed()) {
        RequestCancel();
    }
}

void GiveExit(RunState& run);
void GiveStart(RunState& run);

// Step 1: the drives, the archive boxes and the search spec, as the user sets them; the
// Drive list's clicks follow in steps of their own, then Start.
void FillForm(RunState& run) {
    if (hwDialog == 0 || hwMainForm == 0) {
        run.output->say("the program did not open its window");
        run.failed = true;
        return; // no further step: the program starves and ends
    }
    plat::ObserveListBox(
        GetDlgItem(hwDialog, IDC_FOUNDLIST), [&run](const char* text) { OnFoundLine(run, text); },
        plat::ListItems::Drop);
    if (!run.plan->driveLetters.empty()) {
        SelectDrives(run, GetDlgItem(hwDialog, IDC_DRIVELIST));
    }
    if (run.plan->archives) {
        TickArchiveBoxes(run);
    }
    // The search spec goes in whole, as pasted: typing could not carry every byte of it.
    SendDlgItemMessage(hwDialog, IDC_SEARCHSPEC, WM_SETTEXT, 0,
                       reinterpret_cast<LPARAM>(run.plan->spec.c_str()));
    plat::script::then([&run] { GiveStart(run); });
}

// Step 2: Start, once the form shows what was asked for.
void GiveStart(RunState& run) {
    if (gCancelRequested != 0) {
        GiveExit(run);
        return;
    }
    if (!FormAsPlanned(run)) {
        run.output->say("the program did not take the drives, archive kinds and name");
        run.failed = true;
        GiveExit(run);
        return;
    }
    if (run.output->stderrIsTerminal()) {
        SayDrives(run);
    }
    SayNotes(run);
    PostMessage(hwMainForm, WM_COMMAND, IDM_START, 0);
    plat::script::then([&run] { GiveExit(run); });
}

// Last step: Exit, once the run has returned.
void GiveExit(RunState& run) {
    const bool runStillUp = plat::script::messageBoxOpen() || bWaitCursorActive != 0;
    if (runStillUp && run.exitDelays < kMostExitDelays) {
        ++run.exitDelays;
        plat::script::then([&run] { GiveExit(run); });
        return;
    }
    run.exitGiven = true;
    PostMessage(hwMainForm, WM_COMMAND, IDM_EXIT, 0);
}

// A message's text on one line, with the current drive's letter before a path that has
// none ("Error in ZIP file \TOOLS\PACK.ZIP" names a file of the drive being searched).
std::string MessageLine(std::string_view text) {
    std::string line;
    const char drive = plat::dos::CurrentDriveLetter();
    for (size_t i = 0; i < text.size(); ++i) {
        const bool startsWord = i == 0 || text[i - 1] == ' ';
        if (text[i] == '\\' && startsWord && drive != 0) {
            line += drive;
            line += ':';
        }
        line += text[i] == '\n' ? ' ' : text[i];
    }
    return line;
}

void OnMessageBox(RunState& run, const plat::script::MessageBoxRecord& box) {
    run.output->say(Shown(MessageLine(box.text), Source::Ansi));
    CountError(run);
    for (const std::string_view refusal : kRefusals) {
        if (box.text == refusal) {
            run.refused = true;
        }
    }
}

// The progress line: the Current field's drive and folder, and the two counts.
const char* Status(void* context) {
    RunState& run = *static_cast<RunState*>(context);
    char current[sizeof szScratchBuffer] = {};
    if (hwDialog != 0 && IsWindow(hwDialog)) {
        GetDlgItemText(hwDialog, IDC_CURRENT, current, sizeof current);
    }
    if (current[0] == '\0') {
        return ""; // no run under way yet
    }
    char* lastBackslash = nullptr;
    for (char* c = current; *c != '\0'; ++c) {
        if (*c == '\\') {
            lastBackslash = c;
        }
    }
    // "C:\DIR\FILE.TXT" shows as its folder "C:\DIR", the root as "C:\".
    if (lastBackslash != nullptr) {
        constexpr ptrdiff_t kRootBackslash = 2;
        lastBackslash[lastBackslash - current == kRootBackslash ? 1 : 0] = '\0';
    }
    std::snprintf(run.status.data(), run.status.size(), "%s  %ld files, %ld archive members",
                  current, static_cast<long>(lFound), static_cast<long>(lArchiveFound));
    return run.status.data();
}

void OnPoll(RunState& run) {
    if (gCancelRequested != 0 && !run.cancelPosted && hwMainForm != 0) {
        run.cancelPosted = true;
        PostMessage(hwMainForm, WM_COMMAND, IDM_CANCEL, 0);
    }
    run.output->tick(Status, &run);
}

Outcome OutcomeOf(const RunState& run, int16_t result) {
    if (gCancelRequested != 0 && !run.output->writeFailed()) {
        return Outcome::Interrupted;
    }
    if (run.refused) {
        return Outcome::Refused;
    }
    if (run.failed || run.output->writeFailed()) {
        return Outcome::Failed;
    }
    if (!run.exitGiven || result != 0) {
        run.output->say(result == plat::script::kStarvedExitCode
                            ? "the program stopped before the run ended"
                            : "the program ended before the run did");
        return Outcome::Failed;
    }
    return run.lines > 0 ? Outcome::Found : Outcome::NothingFound;
}

} // namespace

void RequestCancel() {
    gCancelRequested = 1;
}

void CountError(RunState& run) {
    ++run.errors;
}

bool ErrorsSeen(const RunState& run) {
    return run.errors > 0;
}

void SayRefusal(RunState& run, const char* hostPath, int error) {
    if (run.output == nullptr || !run.refusalsTold.insert(hostPath).second) {
        return;
    }
    run.output->say(Shown(hostPath, Source::Host) + ": " + std::strerror(error));
    CountError(run);
}

void SayLeftOut(RunState& run, LeftOutWhy why, const char* hostFolder) {
    if (run.output == nullptr || !run.leftOutTold.emplace(why, hostFolder).second) {
        return;
    }
    const std::string folder = Shown(hostFolder, Source::Host);
    if (why == LeftOutWhy::NoAlias) {
        run.output->say(folder + ": some names here are left out: every 8.3 alias of their "
                                 "base is taken by another name of the folder");
        CountError(run);
        return;
    }
    run.output->say("note: " + folder +
                    ": some entries here are left out: their DOS path with its drive would "
                    "pass 255 characters");
}

Outcome RunAsUser(RunState& run) {
    Output& output = *run.output;
    plat::ResetUser();
    plat::BindResources(kInstance, TqwfindResources());
    plat::script::setStepsOnlyWhenWaiting(true);
    plat::script::setPaintInterval(kPaintInterval);
    plat::script::setMessageBoxObserver(
        [&run](const plat::script::MessageBoxRecord& box) { OnMessageBox(run, box); });
    plat::script::setPollHook([&run] { OnPoll(run); });
    plat::script::then([&run] { FillForm(run); });

    char commandLine[] = "";
    // No earlier instance: the front end never takes the single-instance lock.
    const int16_t result = WinMain(kInstance, 0, commandLine, SW_SHOWNORMAL);
    output.finish();
    if (output.writeFailed()) {
        output.say("could not write the found lines");
    }
    return OutcomeOf(run, result);
}

} // namespace cli
