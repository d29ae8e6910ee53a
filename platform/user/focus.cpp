// The keyboard focus, the active top-level window and the mouse capture.
#include "platform/display/display.h"
#include "platform/user/manager.h"
#include "platform/user/state.h"

namespace plat::user {
namespace {

// Holds one shared record of the focus, active and capture windows, and sends the messages that go
// with their changes. Activate changes the active window and sends WM_ACTIVATE, whose handler may
// then call SetFocus; SetFocus sends WM_KILLFOCUS, stores the new focus, then sends WM_SETFOCUS.
// Handlers can change this state or destroy windows, so it is checked again after such calls.
FocusState& Focus() {
    return State().focus;
}

} // namespace

HWND ActiveWindow() {
    return Focus().active;
}

void Activate(HWND hwnd) {
    const HWND top = TopLevelOf(hwnd);
    if (top == 0) {
        return;
    }
    const HWND previous = Focus().active;
    const bool changed = previous != top;
    if (changed) {
        Focus().active = top;
        BringToTop(top);
        if (previous != 0 && IsWindow(previous)) {
            SendMessage(previous, WM_ACTIVATE, WA_INACTIVE, MAKELPARAM(top, 0));
        }
    }
    // Also sent when top was active already but the focus lies outside it, which gives its handler
    // the chance to bring the focus back.
    if (IsWindow(top) && (changed || !IsDescendant(top, Focus().focus))) {
        SendMessage(top, WM_ACTIVATE, WA_ACTIVE, MAKELPARAM(previous, IsIconic(top)));
    }
}

// Clears the handles without sending messages, so that none keeps naming a window that is going
// away.
void ForgetWindow(HWND hwnd) {
    if (Focus().focus == hwnd) {
        Focus().focus = 0;
    }
    if (Focus().capture == hwnd) {
        Focus().capture = 0;
    }
    if (Focus().active == hwnd) {
        Focus().active = 0;
    }
}

void RestoreFocusAfterModal(HWND owner, HWND previousFocus) {
    if (previousFocus != 0 && CanTakeInput(previousFocus)) {
        SetFocus(previousFocus);
    } else if (owner != 0 && IsWindow(owner)) {
        Activate(owner);
    }
}

} // namespace plat::user

HWND SetFocus(HWND hWnd) {
    using namespace plat::user;
    const HWND previous = Focus().focus;
    if (hWnd != 0 && FindWindow(hWnd) == nullptr) {
        return 0;
    }
    if (hWnd == previous) {
        return previous;
    }
    if (hWnd != 0) {
        const HWND top = TopLevelOf(hWnd);
        // Unlike Activate, this changes the active window without sending WM_ACTIVATE.
        if (top != Focus().active) {
            Focus().active = top;
            BringToTop(top);
        }
    }
    if (previous != 0 && IsWindow(previous)) {
        SendMessage(previous, WM_KILLFOCUS, hWnd, 0);
    }
    // WM_KILLFOCUS may have moved the focus itself, or destroyed the window to be focused.
    if (Focus().focus != previous || (hWnd != 0 && FindWindow(hWnd) == nullptr)) {
        return IsWindow(previous) ? previous : 0;
    }
    Focus().focus = hWnd;
    if (hWnd != 0) {
        // Comes before WM_SETFOCUS, so the dialog has the new saved focus and default button when
        // the control's handler runs.
        NoteFocusInDialog(hWnd);
        SendMessage(hWnd, WM_SETFOCUS, previous, 0);
    }
    return IsWindow(previous) ? previous : 0;
}

HWND GetFocus() {
    return plat::user::Focus().focus;
}

HWND SetCapture(HWND hWnd) {
    const HWND previous = plat::user::Focus().capture;
    // A handle that names no window, 0 included, leaves the capture as it was; ReleaseCapture is
    // the way to end it.
    if (IsWindow(hWnd)) {
        plat::user::Focus().capture = hWnd;
        plat::CurrentDisplay().captureChanged(hWnd);
    }
    return previous;
}

void ReleaseCapture() {
    if (plat::user::Focus().capture != 0) {
        plat::user::Focus().capture = 0;
        plat::CurrentDisplay().captureChanged(0);
    }
}

HWND GetCapture() {
    return plat::user::Focus().capture;
}
