// A window's state as programs change it: shown, minimized, enabled, its text, and the
// values of SetWindowLong (the procedure, the style, the control id).
#include "platform/display/display.h"
#include "platform/user/manager.h"

namespace plat::user {
namespace {

// Changes and reports a window's state through the record that FindWindow gives for its handle. A
// setter first updates the record, then sends the matching message, so a handler that asks already
// sees the new state. Because SendMessage runs the target's procedure before returning, a handler
// may destroy the window; ShowWindow and EnableWindow therefore test IsWindow again before later
// steps. Text is not touched here: it travels by message to the window's procedure. The three
// predicates sort ShowWindow's commands, and one command may satisfy two: SW_SHOWMINIMIZED both
// minimizes and activates, SW_MINIMIZE only minimizes.
bool Activates(int16_t cmd) {
    return cmd == SW_SHOWNORMAL || cmd == SW_SHOW || cmd == SW_SHOWMAXIMIZED || cmd == SW_RESTORE ||
           cmd == SW_SHOWMINIMIZED;
}

bool Minimizes(int16_t cmd) {
    return cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE;
}

bool Restores(int16_t cmd) {
    return cmd == SW_SHOWNORMAL || cmd == SW_RESTORE || cmd == SW_SHOWMAXIMIZED;
}

// The handle must name a live window, since the record is used without a null test; ShowWindow has
// made that test. No message goes out when the visibility is already as asked.
void SetShown(HWND hwnd, bool shown) {
    Window* w = FindWindow(hwnd);
    const bool was = (w->style & WS_VISIBLE) != 0;
    if (was == shown) {
        return;
    }
    if (shown) {
        w->style |= WS_VISIBLE;
    } else {
        w->style &= ~WS_VISIBLE;
    }
    SendMessage(hwnd, WM_SHOWWINDOW, shown ? TRUE : FALSE, 0);
}

void SetMinimized(HWND hwnd, bool minimized) {
    Window* w = FindWindow(hwnd);
    // The record can be gone by now: the WM_SHOWWINDOW sent just before may have destroyed the
    // window.
    if (w == nullptr || w->minimized == minimized) {
        return;
    }
    w->minimized = minimized;
    if (minimized) {
        w->style |= WS_MINIMIZE;
    } else {
        w->style &= ~WS_MINIMIZE;
    }
    // Measured after the flag changes. Width goes in the low word and height in the high: a client
    // area of 300 by 200 gives lParam 0x00C8012C.
    RECT client{};
    GetClientRect(hwnd, &client);
    SendMessage(hwnd, WM_SIZE, minimized ? SIZE_MINIMIZED : SIZE_RESTORED,
                MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
}

} // namespace
} // namespace plat::user

using plat::user::FindWindow;
using plat::user::Window;

BOOL ShowWindow(HWND hWnd, int16_t nCmdShow) {
    Window* w = FindWindow(hWnd);
    if (w == nullptr) {
        return FALSE;
    }
    const BOOL wasVisible = (w->style & WS_VISIBLE) != 0 ? TRUE : FALSE;
    // Kept in a local because the record may not outlive the messages sent below.
    const bool topLevel = plat::user::IsTopLevel(*w);
    if (nCmdShow == SW_HIDE) {
        plat::user::SetShown(hWnd, false);
    } else {
        plat::user::SetShown(hWnd, true);
        if (topLevel && plat::user::Minimizes(nCmdShow)) {
            // Child windows skip this and the raising and activation below; for them a command
            // other than SW_HIDE just shows.
            plat::user::SetMinimized(hWnd, true);
        } else if (topLevel && plat::user::Restores(nCmdShow)) {
            plat::user::SetMinimized(hWnd, false);
        }
        if (topLevel && IsWindow(hWnd)) {
            plat::user::BringToTop(hWnd);
            if (plat::user::Activates(nCmdShow)) {
                plat::user::Activate(hWnd);
            }
        }
    }
    if (IsWindow(hWnd)) {
        if (topLevel) {
            plat::user::TellDisplayWindowChanged(hWnd);
        }
        InvalidateRect(hWnd, nullptr, TRUE);
    }
    return wasVisible;
}

BOOL IsWindowVisible(HWND hWnd) {
    return plat::user::IsShownOnScreen(hWnd) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hWnd) {
    const Window* w = FindWindow(hWnd);
    return (w != nullptr && w->minimized) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
    Window* w = FindWindow(hWnd);
    if (w == nullptr) {
        return FALSE;
    }
    const bool wasDisabled = (w->style & WS_DISABLED) != 0;
    const bool enable = bEnable != FALSE;
    // Already in the wanted state, so nothing is sent or redrawn: a disabled window with bEnable 0
    // compares true with true and answers TRUE.
    if (wasDisabled == !enable) {
        return wasDisabled ? TRUE : FALSE;
    }
    if (enable) {
        w->style &= ~WS_DISABLED;
    } else {
        w->style |= WS_DISABLED;
        // A disabled window keeps no focus: the keyboard has nowhere to go until another
        // window takes it.
        if (plat::user::IsDescendant(hWnd, GetFocus())) {
            SetFocus(0);
        }
        if (GetCapture() == hWnd) {
            ReleaseCapture(); // as cancelling its mode does; a child's capture stays
        }
    }
    // Giving up the focus above sends messages too, so the window may be gone before WM_ENABLE.
    if (IsWindow(hWnd)) {
        SendMessage(hWnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    }
    if (IsWindow(hWnd)) {
        if (plat::user::IsTopLevel(*w)) {
            plat::user::TellDisplayWindowChanged(hWnd);
        }
        InvalidateRect(hWnd, nullptr, TRUE);
    }
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hWnd) {
    // Looks at the window's own style bit alone, not at its parents'; an unknown handle counts as
    // not enabled.
    const Window* w = FindWindow(hWnd);
    return (w != nullptr && (w->style & WS_DISABLED) == 0) ? TRUE : FALSE;
}

void SetWindowText(HWND hWnd, LPCSTR lpString) {
    SendMessage(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString != nullptr ? lpString : ""));
}

int16_t GetWindowText(HWND hWnd, LPSTR lpString, int16_t nMaxCount) {
    if (lpString == nullptr || nMaxCount <= 0) {
        return 0;
    }
    // Leaves a valid empty string if the procedure writes nothing.
    lpString[0] = '\0';
    const LRESULT copied = SendMessage(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount),
                                       reinterpret_cast<LPARAM>(lpString));
    // nMaxCount includes the ending zero, so with 10 an answer of 10 or more is cut to 9
    // characters, with the zero at index 9. A negative answer counts as 0.
    if (copied < 0 || copied >= nMaxCount) {
        lpString[nMaxCount - 1] = '\0';
        return copied < 0 ? 0 : static_cast<int16_t>(nMaxCount - 1);
    }
    return static_cast<int16_t>(copied);
}

int16_t GetWindowTextLength(HWND hWnd) {
    const LRESULT length = SendMessage(hWnd, WM_GETTEXTLENGTH, 0, 0);
    return length < 0 ? 0 : static_cast<int16_t>(length);
}

// A result of 0 is ambiguous: it may be the old value, an unknown window or index, or a refused
// null procedure.
LONG_PTR SetWindowLong(HWND hWnd, int16_t nIndex, LONG_PTR dwNewLong) {
    Window* w = FindWindow(hWnd);
    if (w == nullptr) {
        return 0;
    }
    switch (nIndex) {
    case GWL_WNDPROC: {
        if (dwNewLong == 0) {
            return 0; // a window always has a procedure
        }
        const auto previous = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(dwNewLong);
        return previous;
    }
    case GWL_STYLE: {
        const LONG_PTR previous = w->style;
        // Stored as given, with no message or repaint. Setting WS_MINIMIZE here does not change
        // what IsIconic reports, as that reads the separate minimized flag.
        w->style = static_cast<DWORD>(dwNewLong);
        return previous;
    }
    case GWW_ID: {
        const LONG_PTR previous = w->id;
        w->id = static_cast<WORD>(dwNewLong);
        plat::user::NoteFamilyChange();
        return previous;
    }
    default:
        return 0;
    }
}

LONG_PTR GetWindowLong(HWND hWnd, int16_t nIndex) {
    const Window* w = FindWindow(hWnd);
    if (w == nullptr) {
        return 0;
    }
    switch (nIndex) {
    case GWL_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_STYLE:
        return w->style;
    case GWW_ID:
        return w->id;
    default:
        return 0;
    }
}

LRESULT CallWindowProc(FARPROC lpPrevWndFunc, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (lpPrevWndFunc == nullptr) {
        return DefWindowProc(hWnd, msg, wParam, lParam);
    }
    // Calls the procedure directly, not through the window's record, so a replacement procedure
    // can pass messages on to the one it replaced without being entered again itself. The pointer
    // must have been made from a WNDPROC.
    return FromFarProc<WNDPROC>(lpPrevWndFunc)(hWnd, msg, wParam, lParam);
}
