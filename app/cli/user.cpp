// The scripted user. Its steps run only while the program waits idle (never inside the
// walk's yield loop): the first fills the main form, the next click the Drive list's
// entries one by one, then one checks what the form shows and gives Start, the last gives
// Exit once the run has returned. Found lines stream out through an observer of the Found
// list that keeps nothing.
#include "app/cli/user.h"

#include <array>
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

volatile std::sig_atomic_t gCancelRequested = 0;

struct RunState {
    const Plan* plan = nullptr;
    Output* output = nullptr;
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
    std::array<char, sizeof szScratchBuffer> status{};
};
RunState gRun;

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

bool BoxWanted(unsigned kind) {
    return (*gRun.plan->archives & kind) != 0;
}

// The Drive list shows a few entries at a time: each entry to change is scrolled into view
// and clicked in a step of its own, so that the click lands while the list shows it.
void ClickDriveEntry(int16_t index) {
    const HWND driveList = GetDlgItem(hwDialog, IDC_DRIVELIST);
    SendMessage(driveList, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
    plat::script::clickListItem(driveList, index);
}

void SelectDrives(HWND driveList) {
    const std::vector<std::string> entries = plat::script::listItems(driveList);
    const std::vector<int16_t> selection = plat::script::listSelection(driveList);
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto index = static_cast<int16_t>(i);
        if (Wanted(gRun.plan->driveLetters, DriveLetterOf(entries[i])) !=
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
void SayDrives() {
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
        gRun.output->say(text);
    }
}

void SayNotes() {
    for (const std::string& note : gRun.plan->notes) {
        gRun.output->say("note: " + note);
    }
}

void TickArchiveBoxes() {
    for (const CheckBox& box : kCheckBoxes) {
        if (BoxWanted(box.kind) != (IsDlgButtonChecked(hwDialog, box.id) != 0)) {
            plat::script::click(GetDlgItem(hwDialog, box.id));
        }
    }
}

bool DrivesAsPlanned(HWND driveList) {
    const std::vector<std::string> entries = plat::script::listItems(driveList);
    const std::vector<int16_t> selection = plat::script::listSelection(driveList);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (Wanted(gRun.plan->driveLetters, DriveLetterOf(entries[i])) !=
            IsSelected(selection, static_cast<int16_t>(i))) {
            return false;
        }
    }
    return true;
}

bool FormAsPlanned() {
    if (!gRun.plan->driveLetters.empty() && !DrivesAsPlanned(GetDlgItem(hwDialog, IDC_DRIVELIST))) {
        return false;
    }
    if (gRun.plan->archives) {
        for (const CheckBox& box : kCheckBoxes) {
            if (BoxWanted(box.kind) != (IsDlgButtonChecked(hwDialog, box.id) != 0)) {
                return false;
            }
        }
    }
    return plat::script::text(GetDlgItem(hwDialog, IDC_SEARCHSPEC)) == gRun.plan->spec;
}

void OnFoundLine(const char* text) {
    ++gRun.lines;
    std::string error;
    const bool whole =
        MakeRecord(text, plat::PendingStoredMemberName(), gRun.plan->form,
                   gRun.output->recordControls(), gRun.output->terminator(), gRun.record, error);
    if (whole || gRun.plan->form == Form::Json) {
        gRun.output->record(gRun.record);
    }
    if (!whole) {
        gRun.output->say(error);
        CountError();
    }
    if (gRun.output->writeFailed()) {
        RequestCancel();
    }
}

void GiveExit();
void GiveStart();

// Step 1: the drives, the archive boxes and the search spec, as the user sets them; the
// Drive list's clicks follow in steps of their own, then Start.
void FillForm() {
    if (hwDialog == 0 || hwMainForm == 0) {
        gRun.output->say("the program did not open its window");
        gRun.failed = true;
        return; // no further step: the program starves and ends
    }
    plat::ObserveListBox(GetDlgItem(hwDialog, IDC_FOUNDLIST), OnFoundLine, plat::ListItems::Drop);
    if (!gRun.plan->driveLetters.empty()) {
        SelectDrives(GetDlgItem(hwDialog, IDC_DRIVELIST));
    }
    if (gRun.plan->archives) {
        TickArchiveBoxes();
    }
    // The search spec goes in whole, as pasted: typing could not carry every byte of it.
    SendDlgItemMessage(hwDialog, IDC_SEARCHSPEC, WM_SETTEXT, 0,
                       reinterpret_cast<LPARAM>(gRun.plan->spec.c_str()));
    plat::script::then(GiveStart);
}

// Step 2: Start, once the form shows what was asked for.
void GiveStart() {
    if (gCancelRequested != 0) {
        GiveExit();
        return;
    }
    if (!FormAsPlanned()) {
        gRun.output->say("the program did not take the drives, archive kinds and name");
        gRun.failed = true;
        GiveExit();
        return;
    }
    if (gRun.output->stderrIsTerminal()) {
        SayDrives();
    }
    SayNotes();
    PostMessage(hwMainForm, WM_COMMAND, IDM_START, 0);
    plat::script::then(GiveExit);
}

// Last step: Exit, once the run has returned.
void GiveExit() {
    const bool runStillUp = plat::script::messageBoxOpen() || bWaitCursorActive != 0;
    if (runStillUp && gRun.exitDelays < kMostExitDelays) {
        ++gRun.exitDelays;
        plat::script::then(GiveExit);
        return;
    }
    gRun.exitGiven = true;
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

void OnMessageBox(const plat::script::MessageBoxRecord& box) {
    gRun.output->say(Shown(MessageLine(box.text), Source::Ansi));
    CountError();
    for (const std::string_view refusal : kRefusals) {
        if (box.text == refusal) {
            gRun.refused = true;
        }
    }
}

// The progress line: the Current field's drive and folder, and the two counts.
const char* Status() {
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
    std::snprintf(gRun.status.data(), gRun.status.size(), "%s  %ld files, %ld archive members",
                  current, static_cast<long>(lFound), static_cast<long>(lArchiveFound));
    return gRun.status.data();
}

void OnPoll() {
    if (gCancelRequested != 0 && !gRun.cancelPosted && hwMainForm != 0) {
        gRun.cancelPosted = true;
        PostMessage(hwMainForm, WM_COMMAND, IDM_CANCEL, 0);
    }
    gRun.output->tick(Status);
}

Outcome OutcomeOf(int16_t result) {
    if (gCancelRequested != 0 && !gRun.output->writeFailed()) {
        return Outcome::Interrupted;
    }
    if (gRun.refused) {
        return Outcome::Refused;
    }
    if (gRun.failed || gRun.output->writeFailed()) {
        return Outcome::Failed;
    }
    if (!gRun.exitGiven || result != 0) {
        gRun.output->say(result == plat::script::kStarvedExitCode
                             ? "the program stopped before the run ended"
                             : "the program ended before the run did");
        return Outcome::Failed;
    }
    return gRun.lines > 0 ? Outcome::Found : Outcome::NothingFound;
}

} // namespace

void RequestCancel() {
    gCancelRequested = 1;
}

void CountError() {
    ++gRun.errors;
}

bool ErrorsSeen() {
    return gRun.errors > 0;
}

void SayRefusal(const char* hostPath, int error) {
    if (gRun.output == nullptr || !gRun.refusalsTold.insert(hostPath).second) {
        return;
    }
    gRun.output->say(Shown(hostPath, Source::Host) + ": " + std::strerror(error));
    CountError();
}

void SayLeftOut(LeftOutWhy why, const char* hostFolder) {
    if (gRun.output == nullptr || !gRun.leftOutTold.emplace(why, hostFolder).second) {
        return;
    }
    const std::string folder = Shown(hostFolder, Source::Host);
    if (why == LeftOutWhy::NoAlias) {
        gRun.output->say(folder + ": some names here are left out: every 8.3 alias of their "
                                  "base is taken by another name of the folder");
        CountError();
        return;
    }
    gRun.output->say("note: " + folder +
                     ": some entries here are left out: their DOS path with its drive would "
                     "pass 255 characters");
}

Outcome RunAsUser(const Plan& plan, Output& output) {
    gRun.plan = &plan;
    gRun.output = &output;
    plat::ResetUser();
    plat::BindResources(kInstance, TqwfindResources());
    plat::script::setStepsOnlyWhenWaiting(true);
    plat::script::setMessageBoxObserver(OnMessageBox);
    plat::script::setPollHook(OnPoll);
    plat::script::then(FillForm);

    char commandLine[] = "";
    // No earlier instance: the front end never takes the single-instance lock.
    const int16_t result = WinMain(kInstance, 0, commandLine, SW_SHOWNORMAL);
    output.finish();
    if (output.writeFailed()) {
        output.say("could not write the found lines");
    }
    return OutcomeOf(result);
}

} // namespace cli
