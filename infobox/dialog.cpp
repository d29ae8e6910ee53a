// The information box: the selected Found list lines one at a time, Previous and Next through
// them in list order, Run, OK, and help on F1 through the message-filter hook.
#include "infobox/infobox.h"
#include "shell/tqwfind.h"

int16_t nTotalSelected = 0;
int16_t nCurrentSelection = 0;
HGLOBAL ghSelectedList = 0;
int16_t* lpintSelectedNumbers = nullptr;
HWND hwInfoBox = 0;
FARPROC lpfnBoxFilter = nullptr;
FARPROC lpfnOldHook = nullptr;

namespace {

constexpr int16_t kInfoTextSize = 132; // the stamp and size texts
constexpr char szMarker[] = " found in ";
constexpr int16_t kMarkerLength = 10;
constexpr WPARAM kSystemCommandMask = 0xFFF0;
constexpr char szNoText[] = "";

struct HelpContext {
    int16_t nControl;
    LONG lContext;
};

constexpr HelpContext kHelpContexts[] = {
    {IDC_INFOPREVIOUS, 11001},
    {IDC_INFONEXT, 11002},
    {IDC_INFORUN, 11003},
    {IDC_INFOOK, 11004},
};

LRESULT lFoundList(UINT iMessage, WPARAM wParam, LPARAM lParam) {
    return SendDlgItemMessage(hwDialog, IDC_FOUNDLIST, iMessage, wParam, lParam);
}

void vNoMemory() {
    MessageBox(hwMainForm, "Couldn't Get Memory!", szAppName, MB_ICONHAND | MB_OK);
}

// Previous and Next by the first case that holds: a single line, the last, the first, any
// other.
void vEnableSteps(HWND hwParent) {
    BOOL bPrevious = TRUE;
    BOOL bNext = TRUE;
    if (nTotalSelected == 1) {
        bPrevious = FALSE;
        bNext = FALSE;
    } else if (nCurrentSelection == nTotalSelected - 1) {
        bNext = FALSE;
    } else if (nCurrentSelection == 0) {
        bPrevious = FALSE;
    }
    EnableWindow(GetDlgItem(hwParent, IDC_INFOPREVIOUS), bPrevious);
    EnableWindow(GetDlgItem(hwParent, IDC_INFONEXT), bNext);
}

// The first " found in " of the line, or none.
LPSTR lpstrFindMarker(LPSTR lpstrLine) {
    for (LPSTR lpstr = lpstrLine; *lpstr != '\0'; ++lpstr) {
        int16_t n = 0;
        while (n < kMarkerLength && lpstr[n] == szMarker[n]) {
            ++n;
        }
        if (n == kMarkerLength) {
            return lpstr;
        }
    }
    return nullptr;
}

// A file's line: its name, size and stamp; the archive fields empty; Run enabled.
void vShowFileLine(HWND hwParent, LPSTR szInfoBuffer, LPSTR szLenBuffer) {
    SetDlgItemText(hwParent, IDC_INFOFILENAME, szScratchBuffer);
    vGetFileInfo(szInfoBuffer, szLenBuffer, szScratchBuffer);
    SetDlgItemText(hwParent, IDC_INFOSTAMP, szInfoBuffer);
    SetDlgItemText(hwParent, IDC_INFOFILESIZE, szLenBuffer);
    SetDlgItemText(hwParent, IDC_INFOARCNAME, szNoText);
    SetDlgItemText(hwParent, IDC_INFOARCSIZE, szNoText);
    SetDlgItemText(hwParent, IDC_INFOARCSTAMP, szNoText);
    EnableWindow(GetDlgItem(hwParent, IDC_INFORUN), TRUE);
}

// A member's line: the member's name, and the archive's name, size and stamp; the member's
// own size and stamp are never shown; Run disabled.
void vShowMemberLine(HWND hwParent, LPSTR lpstrTerminate, LPSTR szInfoBuffer, LPSTR szLenBuffer) {
    *lpstrTerminate = '\0';
    lpstrTerminate += kMarkerLength;
    SetDlgItemText(hwParent, IDC_INFOFILESIZE, szNoText);
    SetDlgItemText(hwParent, IDC_INFOSTAMP, szNoText);
    SetDlgItemText(hwParent, IDC_INFOFILENAME, szScratchBuffer);
    SetDlgItemText(hwParent, IDC_INFOARCNAME, lpstrTerminate);
    vGetFileInfo(szInfoBuffer, szLenBuffer, lpstrTerminate);
    SetDlgItemText(hwParent, IDC_INFOARCSTAMP, szInfoBuffer);
    SetDlgItemText(hwParent, IDC_INFOARCSIZE, szLenBuffer);
    EnableWindow(GetDlgItem(hwParent, IDC_INFORUN), FALSE);
}

LONG lHelpContextOf(int16_t nControl) {
    for (const HelpContext& entry : kHelpContexts) {
        if (entry.nControl == nControl) {
            return entry.lContext;
        }
    }
    return 0;
}

// Help on the focused button; nothing for a control without a topic.
void vBoxHelp(HWND hDlg) {
    int16_t nCurrentFocus = GetDlgCtrlID(GetFocus());
    if (nCurrentFocus == 0) {
        MessageBox(hDlg, "No HELP for that item.", szAppName, MB_ICONASTERISK | MB_OK);
        return;
    }
    LONG lHelpContext = lHelpContextOf(nCurrentFocus);
    if (lHelpContext != 0) {
        WinHelp(hwMainForm, szHelpFileName, HELP_CONTEXT, static_cast<DWORD>(lHelpContext));
    }
}

void vInitBox(HWND hDlg) {
    nCurrentSelection = 0;
    hwInfoBox = hDlg;
    vGetSelection(hDlg);
    lpfnBoxFilter = MakeProcInstance(ToFarProc(InfoBoxFilter), hInstance);
    lpfnOldHook = SetWindowsHook(WH_MSGFILTER, lpfnBoxFilter);
}

void vRun(HWND hDlg) {
    if (bRunFile(hDlg) == 1) {
        SendMessage(hDlg, WM_COMMAND, IDC_INFOOK, 0);
        ShowWindow(hwMainForm, SW_MINIMIZE);
    }
}

// IDOK and IDCANCEL (what Enter and Esc give without a push button to press) do nothing.
BOOL bBoxCommand(HWND hDlg, WPARAM wParam) {
    switch (wParam) {
    case IDC_INFONEXT:
        ++nCurrentSelection;
        vGetSelection(hDlg);
        return TRUE;
    case IDC_INFOPREVIOUS:
        --nCurrentSelection;
        vGetSelection(hDlg);
        return TRUE;
    case IDC_INFOOK:
        EndDialog(hDlg, 0);
        return TRUE;
    case IDC_INFORUN:
        vRun(hDlg);
        return TRUE;
    case IDM_INFOHELP:
        vBoxHelp(hDlg);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

void vDoGetInfo() {
    nTotalSelected = static_cast<int16_t>(lFoundList(LB_GETSELCOUNT, 0, 0));
    if (nTotalSelected == 0) {
        return; // a double-click can leave no line selected
    }
    // Two bytes per line, the product taken in 16 bits.
    ghSelectedList =
        GlobalAlloc(GMEM_MOVEABLE, static_cast<WORD>(static_cast<WORD>(nTotalSelected) * 2));
    if (ghSelectedList == 0) {
        vNoMemory();
        return;
    }
    lpintSelectedNumbers = static_cast<int16_t*>(GlobalLock(ghSelectedList));
    if (lpintSelectedNumbers == nullptr) {
        GlobalFree(ghSelectedList);
        vNoMemory();
        return;
    }
    lFoundList(LB_GETSELITEMS, static_cast<WPARAM>(nTotalSelected),
               reinterpret_cast<LPARAM>(lpintSelectedNumbers));
    FARPROC lpfnInfoProc = MakeProcInstance(ToFarProc(GetInfoDlgProc), hInstance);
    DialogBox(hInstance, "INFOBOX", hwMainForm, lpfnInfoProc);
    FreeProcInstance(lpfnInfoProc);
    GlobalUnlock(ghSelectedList);
    GlobalFree(ghSelectedList);
}

BOOL GetInfoDlgProc(HWND hDlg, UINT iMessage, WPARAM wParam, LPARAM /*lParam*/) {
    switch (iMessage) {
    case WM_INITDIALOG:
        vInitBox(hDlg);
        return TRUE;
    case WM_COMMAND:
        return bBoxCommand(hDlg, wParam);
    case WM_SYSCOMMAND:
        if ((wParam & kSystemCommandMask) == SC_CLOSE) {
            SendMessage(hDlg, WM_COMMAND, IDC_INFOOK, 0);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        UnhookWindowsHook(WH_MSGFILTER, lpfnBoxFilter);
        FreeProcInstance(lpfnBoxFilter);
        return TRUE;
    default:
        return FALSE;
    }
}

void vGetSelection(HWND hwParent) {
    char szInfoBuffer[kInfoTextSize];
    char szLenBuffer[kInfoTextSize];
    vEnableSteps(hwParent);
    wsprintf(szScratchBuffer, "%d of %d", static_cast<int16_t>(nCurrentSelection + 1),
             nTotalSelected);
    SetDlgItemText(hwParent, IDC_INFOPOSITION, szScratchBuffer);
    lFoundList(LB_GETTEXT, static_cast<WPARAM>(lpintSelectedNumbers[nCurrentSelection]),
               reinterpret_cast<LPARAM>(szScratchBuffer));
    LPSTR lpstrTerminate = lpstrFindMarker(szScratchBuffer);
    if (lpstrTerminate == nullptr) {
        vShowFileLine(hwParent, szInfoBuffer, szLenBuffer);
    } else {
        vShowMemberLine(hwParent, lpstrTerminate, szInfoBuffer, szLenBuffer);
    }
}

DWORD InfoBoxFilter(int16_t nCode, WPARAM wParam, LPARAM lParam) {
    const auto* lpMsg = reinterpret_cast<const MSG*>(lParam);
    if (nCode == MSGF_DIALOGBOX && lpMsg->message == WM_KEYUP && lpMsg->wParam == VK_F1) {
        PostMessage(hwInfoBox, WM_COMMAND, IDM_INFOHELP, 0);
    }
    return DefHookProc(nCode, wParam, lParam, &lpfnOldHook);
}
