// The search engine's surroundings.
#include "surroundings.h"

#include <stdlib.h>

#include <cctype>
#include <filesystem>

#include "platform/display/display.h"
#include "platform/dos/dos.h"
#include "platform/user/resource.h"
#include "search/search.h"
#include "shell/tqwfind.h"

namespace surroundings {
namespace {

// Gives the search engine a drive, a main window and a form to run against, all reached through
// the engine's own globals. WalkDrive sends WM_SEARCHDIR to the main window, whose procedure hands
// the pattern to vSearchDir. A walk therefore needs UseDriveC, MakeWindows and UseSpec to have run
// first. The globals outlive a walk, so ResetSearchState must come between runs that should not
// see each other's counts or cancel flag.
constexpr HINSTANCE kInstance = 1;
constexpr char kWindowClass[] = "SEARCHTEST";
constexpr char kFormName[] = "TESTFORM";
constexpr int16_t kFoundBoxRows = 10;
constexpr unsigned kDriveC = 3;

int gCountedMessages = 0;

// The pattern travels as a pointer in lParam, so WM_SEARCHDIR has to be sent, not posted, unless
// the text outlives the queue. Once Cancel has set bBroken, later walk requests return 0 without
// walking.
LRESULT TestWndProc(HWND hWnd, UINT iMessage, WPARAM wParam, LPARAM lParam) {
    switch (iMessage) {
    case WM_SEARCHDIR:
        if (bBroken != 1) {
            vSearchDir(reinterpret_cast<LPCSTR>(lParam));
        }
        return 0;
    case WM_COMMAND:
        if (wParam == IDM_CANCEL) {
            bBroken = 1;
        }
        return 0;
    case kCountedMessage:
        ++gCountedMessages;
        return 0;
    default:
        return DefWindowProc(hWnd, iMessage, wParam, lParam);
    }
}

BOOL TestDlgProc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// The list has no LBS_SORT, so lines stay in the order the walk adds them. SS_NOPREFIX lets a path
// holding '&' show unchanged.
const plat::DlgItemTemplate kFormItems[] = {
    {"LISTBOX", "", IDC_FOUNDLIST, 4, 4, 200, 100,
     kChild | WS_VSCROLL | WS_BORDER | LBS_MULTIPLESEL | LBS_NOTIFY},
    {"STATIC", "", IDC_CURRENT, 4, 110, 200, 10, kChild | SS_LEFT | SS_NOPREFIX},
    {"STATIC", "0", IDC_FILESFOUND, 4, 124, 40, 10, kChild | SS_LEFT},
    {"STATIC", "0", IDC_ARCHIVESFOUND, 50, 124, 40, 10, kChild | SS_LEFT},
};
const plat::DlgTemplate kForm = {
    kFormName, kChild, 0, 0, 288, 185, "", kFormItems, sizeof(kFormItems) / sizeof(kFormItems[0])};
const plat::ResourceSet kResources = {&kForm, 1, nullptr, 0, nullptr, 0, nullptr, 0};

} // namespace

int CountedMessages() {
    return gCountedMessages;
}

// mkdtemp replaces the six X's in place, so after success pattern itself is the folder's name.
// With TMPDIR unset or empty, prefix "walk" starts as "/tmp/walk-XXXXXX".
std::string MakeTempFolder(std::string_view prefix) {
    const char* base = getenv("TMPDIR"); // NOLINT(concurrency-mt-unsafe)
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" +
                          std::string(prefix) + "-XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// A folder that cannot be made is passed over, and its variable is set all the same. The change
// holds for the whole process.
void UseEnvironmentBelow(const std::string& base) {
    for (const char* name : {"WINDIR", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "HOME"}) {
        const std::string folder = base + "/" + name;
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        setenv(name, folder.c_str(), 1); // NOLINT(concurrency-mt-unsafe)
    }
}

void UseDriveC(const std::string& hostFolder) {
    plat::dos::SetDriveTable({{'C', hostFolder}});
    plat::dos::SetFindDetail(plat::dos::FindDetail::NamesOnly);
    unsigned drives = 0;
    // Drives count from 1 for A:, so 3 is C:. The table must already hold C: when it is made
    // current.
    _dos_setdrive(kDriveC, &drives);
    lstrcpy(szNewDriveLetter, "C:");
}

bool MakeWindows() {
    // Bound before CreateDialog, which looks the form up by name.
    plat::BindResources(kInstance, kResources);
    WNDCLASS wndclass = {};
    wndclass.lpfnWndProc = TestWndProc;
    wndclass.hInstance = kInstance;
    wndclass.lpszClassName = kWindowClass;
    if (RegisterClass(&wndclass) == 0) {
        return false;
    }
    hInstance = kInstance;
    hwMainForm = CreateWindow(kWindowClass, "test", WS_OVERLAPPED | WS_CAPTION, 0, 0, 600, 400, 0,
                              0, kInstance, nullptr);
    // The form is a WS_CHILD dialog, so it is not attempted without a parent window.
    hwDialog = hwMainForm == 0
                   ? 0
                   : CreateDialog(kInstance, kFormName, hwMainForm, ToFarProc(TestDlgProc));
    hArrowCursor = LoadCursor(0, IDC_ARROW);
    hWaitCursor = LoadCursor(0, IDC_WAIT);
    nFoundBoxRows = kFoundBoxRows;
    return hwMainForm != 0 && hwDialog != 0;
}

// Clearing bBroken matters most: left at 1 after a cancelled run, it would make the next
// WM_SEARCHDIR do nothing. Of the form, only the list is emptied; the text fields keep what they
// last showed.
void ResetSearchState() {
    lFound = 0;
    lArchiveFound = 0;
    bBroken = 0;
    bShowProgress = 0;
    SetArchiveSwitches(FALSE);
    bWaitCursorActive = 0;
    bGotCapture = 0;
    hOldCursor = 0;
    gCountedMessages = 0;
    if (hwDialog != 0) {
        SendDlgItemMessage(hwDialog, IDC_FOUNDLIST, LB_RESETCONTENT, 0, 0);
    }
}

void UseSpec(std::string_view spec) {
    // Cut to leave room for the terminator, which copy below does not write.
    std::string upper(spec.substr(0, sizeof(szSearchSpec) - 1));
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    upper.copy(szSearchSpec, upper.size());
    szSearchSpec[upper.size()] = '\0';
    maketemplate();
    makefullname(&matchname, szTemplate);
}

void SetArchiveSwitches(BOOL on) {
    bSearchARCFiles = bSearchARJFiles = bSearchDWCFiles = bSearchLZHFiles = on;
    bSearchPAKFiles = bSearchZIPFiles = bSearchZOOFiles = on;
}

void WalkDrive() {
    // SendMessage returns only when the walk is over, so callers can read the counts and the list
    // at once.
    SendMessage(hwMainForm, WM_SEARCHDIR, 0, reinterpret_cast<LPARAM>(kRootPattern));
}

} // namespace surroundings
