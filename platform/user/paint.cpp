// Painting: windows that need it, WM_PAINT through BeginPaint and EndPaint, and icons drawn
// (handed to the display, which draws the rest from the windows' state).
#include <algorithm>
#include <vector>

#include "platform/display/display.h"
#include "platform/user/manager.h"
#include "platform/user/state.h"

namespace plat::user {
namespace {

PaintState& Paint() {
    return State().paint;
}

void MarkInvalid(HWND hwnd, bool erase) {
    if (Window* w = FindWindow(hwnd)) {
        InvalidateWhole(*w, erase);
    }
}

// A window is on the list exactly while it is invalid, once, so it is taken off here and
// nowhere else (a window that goes is validated first).
void ValidateWindow(Window& w) {
    w.erase = false;
    if (w.invalid) {
        w.invalid = false;
        std::vector<HWND>& invalid = Paint().invalid;
        if (auto it = std::find(invalid.begin(), invalid.end(), w.hwnd); it != invalid.end()) {
            invalid.erase(it);
        }
    }
}

} // namespace

void InvalidateWhole(Window& w, bool erase) {
    if (erase) {
        w.erase = true;
    }
    if (!w.invalid) {
        w.invalid = true;
        Paint().invalid.push_back(w.hwnd);
    }
    plat::CurrentDisplay().invalidate(w.hwnd);
}

HWND NextInvalidWindow() {
    for (HWND hwnd : Paint().invalid) {
        if (IsShownOnScreen(hwnd)) {
            return hwnd;
        }
    }
    return 0;
}

void Validate(HWND hwnd) {
    if (Window* w = FindWindow(hwnd)) {
        ValidateWindow(*w);
    }
}

} // namespace plat::user

void InvalidateRect(HWND hWnd, const RECT* /*lpRect*/, BOOL bErase) {
    // The whole client area: the null display keeps no pixels, and a later display repaints
    // whole windows, coalesced.
    using plat::user::FindWindow;
    if (hWnd == 0) {
        for (HWND top : plat::user::TopLevelWindows()) {
            plat::user::MarkInvalid(top, bErase != FALSE);
        }
        return;
    }
    plat::user::MarkInvalid(hWnd, bErase != FALSE);
}

void UpdateWindow(HWND hWnd) {
    const plat::user::Window* w = plat::user::FindWindow(hWnd);
    if (w != nullptr && w->invalid && plat::user::IsShownOnScreen(hWnd)) {
        SendMessage(hWnd, WM_PAINT, 0, 0);
        plat::user::Validate(hWnd);
    }
}

HDC BeginPaint(HWND hWnd, PAINTSTRUCT* lpPaint) {
    plat::user::Window* w = plat::user::FindWindow(hWnd);
    if (w == nullptr || lpPaint == nullptr) {
        return 0;
    }
    const bool erase = w->erase;
    const RECT client = plat::user::ClientRectOf(*w);
    plat::user::ValidateWindow(*w);
    plat::CurrentDisplay().paintStarted(hWnd);
    *lpPaint = PAINTSTRUCT{};
    // A device context here is the window it paints: DrawIcon finds the window by it.
    lpPaint->hdc = hWnd;
    lpPaint->rcPaint = client;
    lpPaint->fErase = FALSE;
    if (erase) {
        lpPaint->fErase = SendMessage(hWnd, WM_ERASEBKGND, hWnd, 0) != 0 ? FALSE : TRUE;
    }
    return hWnd;
}

void EndPaint(HWND /*hWnd*/, const PAINTSTRUCT* /*lpPaint*/) {}

BOOL DrawIcon(HDC hDC, int16_t x, int16_t y, HICON hIcon) {
    if (!IsWindow(hDC) || plat::user::IconData(hIcon) == nullptr) {
        return FALSE;
    }
    plat::CurrentDisplay().iconDrawn(hDC, x, y, hIcon);
    return TRUE;
}
