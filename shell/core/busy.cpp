// The busy state, the yield loop, the flush of waiting walks and the fatal report.
#include "shell/tqwfind.h"

namespace {

constexpr int kFatalTextSize = 256; // cause, ": " and problem: 255 characters at most
constexpr char kCauseSeparator[] = ": ";

// Appends as much of lpstrSource as fits a buffer of nSize characters with its zero.
int nAppendCut(LPSTR lpstrDest, int nUsed, int nSize, LPCSTR lpstrSource) {
    while (nUsed < nSize - 1 && *lpstrSource != '\0') {
        lpstrDest[nUsed++] = *lpstrSource++;
    }
    lpstrDest[nUsed] = '\0';
    return nUsed;
}

void vBusyOn() {
    // Not while the main window is still being made.
    if (bWaitCursorActive == 1 || hwMainForm == 0) {
        return;
    }
    bWaitCursorActive = 1;
    hOldCursor = SetCursor(hWaitCursor);
    SetCapture(hwDialog);
    ShowCursor(TRUE);
    bGotCapture = 1;
}

void vBusyOff() {
    if (bWaitCursorActive != 1) {
        return;
    }
    bWaitCursorActive = 0;
    SetCursor(hOldCursor);
    bGotCapture = 0;
    ShowCursor(FALSE);
    ReleaseCapture();
}

} // namespace

// A switch, not a counter: only 1 turns it on, any other value off.
void vWaitCursor(int16_t bDisplayIt) {
    if (bDisplayIt == 1) {
        vBusyOn();
    } else {
        vBusyOff();
    }
}

// Lets every waiting message run, for any window; no accelerators, no dialog keys.
void vYieldTime() {
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE) != 0) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

// Drops the walks still waiting in the queue; every other message keeps its place.
void vFlushPending() {
    MSG msg;
    while (PeekMessage(&msg, 0, WM_SEARCHDIR, WM_SEARCHDIR, PM_REMOVE) != 0) {
    }
}

// Tells the user, then asks the main window to close; the caller goes on until that request
// is handled. The busy state stays as it is.
void vFatal(LPCSTR szCause, LPCSTR szProblem) {
    char szBigOne[kFatalTextSize];
    int nUsed = nAppendCut(szBigOne, 0, kFatalTextSize, szCause);
    nUsed = nAppendCut(szBigOne, nUsed, kFatalTextSize, kCauseSeparator);
    nAppendCut(szBigOne, nUsed, kFatalTextSize, szProblem);
    MessageBox(hwMainForm, szBigOne, szAppName, MB_OK | MB_ICONHAND);
    PostMessage(hwMainForm, WM_CLOSE, 0, 0);
}
