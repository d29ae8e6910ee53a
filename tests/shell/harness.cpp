/*
 * Runs the whole program inside a test, with a scripted user at its windows. SetUp builds a
 * temporary world and resets the program's globals, the test adds drives, files and steps, and
 * run() hands the first step to the platform script before entering WinMain. From then on the
 * steps run one after another while the program waits or yields. The helpers find the windows
 * through hwDialog and hwMainForm, so they belong in steps, where these are set. Texts and
 * commands are logged by window procedures put in front of the program's own.
 */
#include "tests/shell/harness.h"

#include "infobox/infobox.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace shelltest {

namespace {

namespace fs = std::filesystem;

// The procedure each watched window had before, to which TextLogProc passes its messages on.
std::map<HWND, FARPROC> gTextLogProcs;
std::map<HWND, std::vector<std::string>> gTextLogs;
FARPROC gMainWindowProc = nullptr;
std::vector<CommandRecord> gCommands;

LRESULT TextLogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETTEXT) {
        gTextLogs[hwnd].emplace_back(reinterpret_cast<LPCSTR>(lParam));
    }
    return CallWindowProc(gTextLogProcs[hwnd], hwnd, message, wParam, lParam);
}

LRESULT CommandSpyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        gCommands.push_back({wParam, lParam});
    }
    return CallWindowProc(gMainWindowProc, hwnd, message, wParam, lParam);
}

// WinMain runs many times in one test process, so globals left by the last run must go back to
// their starting values. The logs go too, since a later window could get the same handle as an
// earlier one.
void ResetSystemState() {
    hInstance = 0;
    hwMainForm = 0;
    hwDialog = 0;
    hArrowCursor = 0;
    hWaitCursor = 0;
    hOldCursor = 0;
    bWaitCursorActive = 0;
    bGotCapture = 0;
    nFoundBoxRows = 0;
    szScratchBuffer[0] = 0;
    lpfnDlgProc = nullptr;
    lpfnSubClassProc = nullptr;
    lpfnOldEditProc = nullptr;
    lpfnAboutProc = nullptr;
    hDialogIcon = 0;
    szSearchSpec[0] = 0;
    szTemplate[0] = 0;
    matchname = {};
    tempfullname = {};
    szNewDriveLetter[0] = 0;
    szDriveList[0] = 0;
    bSearchARCFiles = bSearchARJFiles = bSearchDWCFiles = bSearchLZHFiles = 0;
    bSearchPAKFiles = bSearchZIPFiles = bSearchZOOFiles = 0;
    bShowProgress = 0;
    lFound = 0;
    lArchiveFound = 0;
    bBroken = 0;
    lpstrExtension = nullptr;
    nTotalSelected = 0;
    nCurrentSelection = 0;
    ghSelectedList = 0;
    lpintSelectedNumbers = nullptr;
    hwInfoBox = 0;
    lpfnBoxFilter = nullptr;
    lpfnOldHook = nullptr;
    gTextLogProcs.clear();
    gTextLogs.clear();
    gMainWindowProc = nullptr;
    gCommands.clear();
}

std::string MakeFolder(const std::string& path) {
    fs::create_directories(path);
    return path;
}

} // namespace

// ---- User
// -----------------------------------------------------------------------------------------

User& User::then(Action action) {
    // A null condition counts as ready at once.
    return when(nullptr, std::move(action));
}

User& User::when(Condition ready, Action action) {
    entries_.push_back({std::move(ready), std::move(action)});
    return *this;
}

void User::start() {
    if (!entries_.empty()) {
        plat::script::then([this] { runNext(); });
    }
}

void User::runNext() {
    Entry& entry = entries_.front();
    if (entry.ready && !entry.ready()) {
        // Counts checks that failed in a row for this step. Past the limit the remaining steps are
        // dropped, so a condition that never holds fails the test instead of being polled for
        // ever.
        if (++waits_ > kMostWaits) {
            ADD_FAILURE() << "a step's condition never held";
            entries_.clear();
            return;
        }
        plat::script::then([this] { runNext(); });
        return;
    }
    // Moved out first, because pop_front destroys the element that entry refers to.
    Action action = std::move(entry.action);
    entries_.pop_front();
    waits_ = 0;
    // The next step is scheduled before this action runs, so an action that does not return until
    // a later step has acted, as with a modal window, cannot block the queue.
    if (!entries_.empty()) {
        plat::script::then([this] { runNext(); });
    }
    action();
}

// ---- ShellTest
// --------------------------------------------------------------------------------------

void ShellTest::SetUp() {
    root_ = folder_.Path();
    // The assert leaves SetUp, so an empty root cannot turn the paths below into ones like
    // /windows.
    ASSERT_FALSE(root_.empty()) << "no temporary folder";
    setenv("WINDIR", MakeFolder(root_ + "/windows").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", MakeFolder(root_ + "/run").c_str(), 1);
    setenv("XDG_CONFIG_HOME", MakeFolder(root_ + "/config").c_str(), 1);
    setenv("HOME", MakeFolder(root_ + "/home").c_str(), 1);
    plat::ResetUser();
    ResetSystemState();
    plat::dos::SetDriveTable({});
    plat::BindResources(kInstance, TqwfindResources());
    plat::script::setStepsOnlyWhenWaiting(true);
    // Taken last, so that whatever the setup itself created is part of the baseline.
    instancesAtStart_ = plat::LiveProcInstances();
}

void ShellTest::TearDown() {
    // A test that ended early may leave steps queued or a memory limit set, and neither may reach
    // the next test.
    plat::script::clear();
    plat::SetGlobalMemoryLimit(0);
}

std::string ShellTest::makeDrive(char letter) {
    std::string folder = MakeFolder(root_ + "/drives/" + letter);
    // The table is replaced as a whole, so drives_ keeps the earlier drives and they are passed
    // again with the new one.
    drives_.push_back({letter, folder});
    plat::dos::SetDriveTable(drives_);
    return folder;
}

// The path uses forward slashes and may name folders, which are created: 'A' with SUB/F11.TXT goes
// to drives/A/SUB/F11.TXT under the root. The drive table is not touched, so makeDrive is still
// needed.
void ShellTest::makeFile(char letter, const std::string& path, const std::string& content) {
    fs::path file = fs::path(root_) / "drives" / std::string(1, letter) / path;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

std::string ShellTest::iniPath() const {
    return root_ + "/windows/RIDEZUW.INI";
}

void ShellTest::writeIni(const std::string& text) const {
    std::ofstream(iniPath(), std::ios::binary) << text;
}

bool ShellTest::iniExists() const {
    return fs::exists(iniPath());
}

// Sections are ignored: a line without an equals sign is skipped, and of two equal keys the later
// one wins. A missing file gives an empty map.
std::map<std::string, std::string> ShellTest::iniValues() const {
    std::map<std::string, std::string> values;
    std::ifstream in(iniPath(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // The file is read in binary, so getline leaves the CR of a CR LF ending on the line.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        size_t equals = line.find('=');
        if (equals != std::string::npos) {
            values[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return values;
}

int16_t ShellTest::run(HINSTANCE hPrevInstance) {
    // Must come before WinMain, which returns only when the program ends.
    user.start();
    char commandLine[] = "";
    return WinMain(kInstance, hPrevInstance, commandLine, SW_SHOWNORMAL);
}

// ---- What the user sees and does ----------------------------------------------------------------

HWND control(int16_t id) {
    return GetDlgItem(hwDialog, id);
}

std::string textOf(int16_t id) {
    return plat::script::text(control(id));
}

std::vector<std::string> foundLines() {
    return plat::script::listItems(control(IDC_FOUNDLIST));
}

namespace {
// Takes the first character that is neither bracket nor dash, in upper case: [-c-] gives C. An
// entry without one gives 0.
char LetterOf(const std::string& entry) {
    for (char c : entry) {
        if (c != '[' && c != '-') {
            return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
    }
    return 0;
}
} // namespace

std::vector<std::string> selectedDriveLetters() {
    HWND list = control(IDC_DRIVELIST);
    std::vector<std::string> items = plat::script::listItems(list);
    std::vector<std::string> letters;
    for (int16_t index : plat::script::listSelection(list)) {
        letters.emplace_back(1, LetterOf(items.at(static_cast<size_t>(index))));
    }
    return letters;
}

bool isBusy() {
    return bWaitCursorActive == 1;
}

// Clicks just the items whose state differs from the wanted one. With C selected and D wanted,
// both are clicked: C goes off and D on. The letters must be upper case, as LetterOf returns them.
void pickDrives(const std::string& letters) {
    HWND list = control(IDC_DRIVELIST);
    std::vector<std::string> items = plat::script::listItems(list);
    std::vector<int16_t> selection = plat::script::listSelection(list);
    for (size_t i = 0; i < items.size(); ++i) {
        auto index = static_cast<int16_t>(i);
        bool wanted = letters.find(LetterOf(items[i])) != std::string::npos;
        bool selected = std::find(selection.begin(), selection.end(), index) != selection.end();
        if (wanted != selected) {
            plat::script::clickListItem(list, index);
        }
    }
}

void searchFor(User& user, const std::string& spec, const std::string& letters) {
    // The steps run after this function has returned, so the letters and the spec are captured by
    // value. The click gives the field the focus that the typed keys need, and clearing it removes
    // an earlier spec.
    user.then([letters] { pickDrives(letters); })
        .then([] { plat::script::click(control(IDC_SEARCHSPEC)); })
        .then([] { SetDlgItemText(hwDialog, IDC_SEARCHSPEC, ""); })
        .then([spec] { plat::script::type(spec); })
        .then([] { plat::script::key(VK_RETURN); });
}

void exitProgram() {
    EXPECT_TRUE(plat::script::chooseMenu(hwMainForm, "Search", "Exit"));
}

UINT menuState(WORD id) {
    // Gives 0 for an item that can be chosen.
    return plat::script::menuItemState(hwMainForm, id) & (MF_GRAYED | MF_DISABLED);
}

void putOnClipboard(const char* text, std::initializer_list<UINT> formats) {
    ASSERT_TRUE(OpenClipboard(hwMainForm));
    EmptyClipboard();
    for (UINT format : formats) {
        // Each format needs a block of its own, since SetClipboardData hands the block over to the
        // clipboard. The extra byte holds the closing NUL.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(lstrlen(text) + 1));
        lstrcpy(static_cast<LPSTR>(GlobalLock(block)), text);
        GlobalUnlock(block);
        SetClipboardData(format, block);
    }
    CloseClipboard();
}

void openMenuBar() {
    // Windows sends this message before a menu opens, which is a program's chance to update its
    // items; call this before reading menuState.
    SendMessage(hwMainForm, WM_INITMENU, GetMenu(hwMainForm), 0);
}

// Watch a window once per test: a second call would store TextLogProc as its own predecessor, and
// passing a message on would never end.
void TextLog::watch(HWND hwnd) {
    gTextLogs[hwnd];
    gTextLogProcs[hwnd] = reinterpret_cast<FARPROC>(
        SetWindowLong(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&TextLogProc)));
}

const std::vector<std::string>& TextLog::texts(HWND hwnd) const {
    return gTextLogs[hwnd];
}

// Call it once, from a step, when the main window exists. Commands that arrived earlier are not in
// the log.
void spyOnMainWindow() {
    gMainWindowProc = reinterpret_cast<FARPROC>(
        SetWindowLong(hwMainForm, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&CommandSpyProc)));
}

const std::vector<CommandRecord>& commandsSeen() {
    return gCommands;
}

std::vector<WPARAM> commandIdsSeen() {
    std::vector<WPARAM> ids;
    for (const CommandRecord& record : gCommands) {
        ids.push_back(record.wParam);
    }
    return ids;
}

} // namespace shelltest
