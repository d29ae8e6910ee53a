// The About box: its caption, the icon drawn into it, OK and Close, and the joke message on
// a double-click at one small spot.
#include "shell/tqwfind.h"

namespace {

constexpr int16_t kIconX = 60;
constexpr int16_t kIconY = 120;
// The spot of the joke, in client pixels of the box, bounds included.
constexpr WORD kJokeLeft = 96;
constexpr WORD kJokeRight = 118;
constexpr WORD kJokeTop = 60;
constexpr WORD kJokeBottom = 76;
constexpr WPARAM kSystemCommandMask = 0xFFF0;

void vInitAboutBox(HWND hDlg) {
    lstrcpy(szScratchBuffer, "About ");
    lstrcat(szScratchBuffer, szAppName);
    SetWindowText(hDlg, szScratchBuffer);
    hDialogIcon = LoadIcon(hInstance, "RUD");
}

// An icon that could not be loaded is not drawn.
void vPaintAboutBox(HWND hDlg) {
    PAINTSTRUCT ps = {};
    BeginPaint(hDlg, &ps);
    if (hDialogIcon != 0) {
        DrawIcon(ps.hdc, kIconX, kIconY, hDialogIcon);
    }
    EndPaint(hDlg, &ps);
}

void vJokeRule(HWND hDlg, LPARAM lParam) {
    WORD x = LOWORD(lParam);
    WORD y = HIWORD(lParam);
    if (x >= kJokeLeft && x <= kJokeRight && y >= kJokeTop && y <= kJokeBottom) {
        MessageBox(hDlg, "Windows hackers Unite!\nBoycott non-caffinated sodas!",
                   "Political Opinion", MB_OK);
    }
}

} // namespace

BOOL AboutDlgProc(HWND hDlg, UINT iMessage, WPARAM wParam, LPARAM lParam) {
    switch (iMessage) {
    case WM_INITDIALOG:
        vInitAboutBox(hDlg);
        return TRUE;
    case WM_PAINT:
        vPaintAboutBox(hDlg);
        return TRUE;
    case WM_COMMAND:
        if (wParam == static_cast<WPARAM>(IDC_ABOUTOK)) {
            EndDialog(hDlg, 0);
            return TRUE;
        }
        return FALSE;
    case WM_SYSCOMMAND:
        if ((wParam & kSystemCommandMask) == SC_CLOSE) {
            SendMessage(hDlg, WM_COMMAND, IDC_ABOUTOK, 0);
            return TRUE;
        }
        return FALSE;
    case WM_LBUTTONDBLCLK:
        vJokeRule(hDlg, lParam);
        return TRUE;
    default:
        return FALSE;
    }
}
