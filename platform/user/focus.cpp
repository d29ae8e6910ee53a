// The keyboard focus, the active top-level window and the mouse capture.
#include "platform/user/manager.h"

namespace plat::user {
namespace {

HWND gFocus = 0;
HWND gActive = 0;
HWND gCapture = 0;

} // namespace

HWND ActiveWindow() {
    return gActive;
}

void Activate(HWND hwnd) {
    const HWND top = TopLevelOf(hwnd);
    if (top == 0) {
        return;
    }
    const HWND previous = gActive;
    const bool changed = previous != top;
    if (changed) {
        gActive = top;
        BringToTop(top);
        if (previous != 0 && IsWindow(previous)) {
            SendMessage(previous, WM_ACTIVATE, WA_INACTIVE, MAKELPARAM(top, 0));
        }
    }
    if (IsWindow(top) && (changed || !IsDescendant(top, gFocus))) {
        SendMessage(top, WM_ACTIVATE, WA_ACTIVE, MAKELPARAM(previous, IsIconic(top)));
    }
}

void ForgetWindow(HWND hwnd) {
    if (gFocus == hwnd) {
        gFocus = 0;
    }
    if (gCapture == hwnd) {
        gCapture = 0;
    }
    if (gActive == hwnd) {
        gActive = 0;
    }
}

void RestoreFocusAfterModal(HWND owner, HWND previousFocus) {
    if (previousFocus != 0 && CanTakeInput(previousFocus)) {
        SetFocus(previousFocus);
    } else if (owner != 0 && IsWindow(owner)) {
        Activate(owner);
    }
}

void ResetFocus() {
    gFocus = 0;
    gActive = 0;
    gCapture = 0;
}

} // namespace plat::user

HWND SetFocus(HWND hWnd) {
    using namespace plat::user;
    const HWND previous = gFocus;
    if (hWnd != 0 && FindWindow(hWnd) == nullptr) {
        return 0;
    }
    if (hWnd == previous) {
        return previous;
    }
    if (hWnd != 0) {
        const HWND top = TopLevelOf(hWnd);
        if (top != gActive) {
            gActive = top;
            BringToTop(top);
        }
    }
    if (previous != 0 && IsWindow(previous)) {
        SendMessage(previous, WM_KILLFOCUS, hWnd, 0);
    }
    // WM_KILLFOCUS may have moved the focus itself, or destroyed the window to be focused.
    if (gFocus != previous || (hWnd != 0 && FindWindow(hWnd) == nullptr)) {
        return IsWindow(previous) ? previous : 0;
    }
    gFocus = hWnd;
    if (hWnd != 0) {
        NoteFocusInDialog(hWnd);
        SendMessage(hWnd, WM_SETFOCUS, previous, 0);
    }
    return IsWindow(previous) ? previous : 0;
}

HWND GetFocus() {
    return plat::user::gFocus;
}

HWND SetCapture(HWND hWnd) {
    const HWND previous = plat::user::gCapture;
    if (IsWindow(hWnd)) {
        plat::user::gCapture = hWnd;
    }
    return previous;
}

void ReleaseCapture() {
    plat::user::gCapture = 0;
}

HWND GetCapture() {
    return plat::user::gCapture;
}
