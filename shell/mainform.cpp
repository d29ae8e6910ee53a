// The main form: its dialog procedure (the Drive list, the deferred start-up step, Enter and
// Esc as Start and Cancel, the check boxes, the Progress switch, the mouse capture while
// busy) and the search field's hook that turns the release of Esc into Cancel.
#include "search/search.h"
#include "shell/tqwfind.h"

namespace {

constexpr int16_t kNoPathControl = 0;
constexpr int16_t kFirstItem = 0;

constexpr int16_t kArchiveBoxes[] = {IDC_ARC, IDC_ARJ, IDC_LZH, IDC_PAK, IDC_ZIP, IDC_ZOO, IDC_DWC};

bool bIsArchiveBox(WPARAM wParam) {
    for (int16_t nId : kArchiveBoxes) {
        if (static_cast<WPARAM>(nId) == wParam) {
            return true;
        }
    }
    return false;
}

int16_t nRectHeight(const RECT& rect) {
    return static_cast<int16_t>(rect.bottom - rect.top);
}

// Whole item rows that fit in the Found list's outer height (a partly shown row does not
// count). Should the list report no item height, the system font's line height is used, so
// the division is never by zero.
int16_t nCountFoundBoxRows(HWND hDlg) {
    RECT rectListItem = {};
    RECT rectListBox = {};
    SendDlgItemMessage(hDlg, IDC_FOUNDLIST, LB_GETITEMRECT, kFirstItem,
                       reinterpret_cast<LPARAM>(&rectListItem));
    GetWindowRect(GetDlgItem(hDlg, IDC_FOUNDLIST), &rectListBox);
    int16_t nItemHeight = nRectHeight(rectListItem);
    if (nItemHeight <= 0) {
        nItemHeight = static_cast<int16_t>(HIWORD(GetDialogBaseUnits()));
    }
    if (nItemHeight <= 0) {
        return 0;
    }
    return static_cast<int16_t>(nRectHeight(rectListBox) / nItemHeight);
}

void vInitMainForm(HWND hDlg) {
    char szDriveSpec[] = "*.*";
    DlgDirList(hDlg, szDriveSpec, IDC_DRIVELIST, kNoPathControl, DDL_DRIVES | DDL_EXCLUSIVE);
    PostMessage(hDlg, WM_POSTINIT, 0, 0);
    nFoundBoxRows = nCountFoundBoxRows(hDlg);
}

// Runs from the message loop, once the main window exists and has been shown.
void vPostInit(HWND hDlg) {
    vReadPreferences();
    lpfnSubClassProc = MakeProcInstance(ToFarProc(EditSubClassProc), hInstance);
    LONG_PTR lOldProc = SetWindowLong(GetDlgItem(hDlg, IDC_SEARCHSPEC), GWL_WNDPROC,
                                      reinterpret_cast<LONG_PTR>(lpfnSubClassProc));
    lpfnOldEditProc = reinterpret_cast<FARPROC>(lOldProc);
}

// The boxes are plain check boxes: they change only here, on any notification.
void vToggleBox(HWND hDlg, int16_t nId) {
    CheckDlgButton(hDlg, nId, IsDlgButtonChecked(hDlg, nId) != 0 ? 0 : 1);
}

void vToggleProgress(HWND hDlg) {
    bShowProgress = static_cast<BOOL>(IsDlgButtonChecked(hDlg, IDC_PROGRESS));
    bShowProgress = bShowProgress == 1 ? 0 : 1;
    CheckDlgButton(hDlg, IDC_PROGRESS, static_cast<UINT>(bShowProgress));
    SetDlgItemText(hDlg, IDC_CURRENT, "");
}

BOOL bFormCommand(HWND hDlg, WPARAM wParam, LPARAM lParam) {
    if (wParam == static_cast<WPARAM>(IDOK)) {
        PostMessage(hwMainForm, WM_COMMAND, IDM_START, 0);
        return TRUE;
    }
    if (wParam == static_cast<WPARAM>(IDCANCEL)) {
        PostMessage(hwMainForm, WM_COMMAND, IDM_CANCEL, 0);
        return TRUE;
    }
    if (bIsArchiveBox(wParam)) {
        vToggleBox(hDlg, static_cast<int16_t>(wParam));
        return TRUE;
    }
    if (wParam == static_cast<WPARAM>(IDC_PROGRESS)) {
        vToggleProgress(hDlg);
        return TRUE;
    }
    if (wParam == static_cast<WPARAM>(IDC_FOUNDLIST) && HIWORD(lParam) == LBN_DBLCLK) {
        SendMessage(hwMainForm, WM_COMMAND, wParam, lParam);
        return TRUE;
    }
    return FALSE;
}

// While busy the form holds the mouse as long as the cursor is over the main window's client
// area, so clicks there reach no control; outside it the mouse is let go, so the menu bar
// can be reached.
void vCaptureRule(HWND hDlg, LPARAM lParam) {
    if (bWaitCursorActive != 1) {
        return;
    }
    POINT pntMouse = {static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
    RECT rectThisWindow = {};
    GetClientRect(hwMainForm, &rectThisWindow);
    if (PtInRect(&rectThisWindow, pntMouse)) {
        if (bGotCapture == 0) {
            SetCapture(hDlg);
            bGotCapture = 1;
        }
    } else if (bGotCapture == 1) {
        ReleaseCapture();
        bGotCapture = 0;
    }
}

} // namespace

BOOL DlgProc(HWND hDlg, UINT iMessage, WPARAM wParam, LPARAM lParam) {
    switch (iMessage) {
    case WM_INITDIALOG:
        vInitMainForm(hDlg);
        return TRUE;
    case WM_POSTINIT:
        vPostInit(hDlg);
        return TRUE;
    case WM_COMMAND:
        return bFormCommand(hDlg, wParam, lParam);
    case WM_MOUSEMOVE:
        vCaptureRule(hDlg, lParam);
        return TRUE;
    default:
        return FALSE;
    }
}

// The walk's yield loop gives keys to the focused control without the dialog keys, so this
// hook is how Esc in the search field cancels a running search.
LRESULT EditSubClassProc(HWND hWnd, UINT iMessage, WPARAM wParam, LPARAM lParam) {
    if (iMessage == WM_KEYUP && wParam == VK_ESCAPE) {
        PostMessage(hwMainForm, WM_COMMAND, IDM_CANCEL, 0);
        return 0;
    }
    return CallWindowProc(lpfnOldEditProc, hWnd, iMessage, wParam, lParam);
}
