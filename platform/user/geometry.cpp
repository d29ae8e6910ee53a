// Where windows are: window and client rectangles, screen and client points, the system's
// metrics and the dialog base units.
#include "platform/display/display.h"
#include "platform/user/internal.h"
#include "platform/user/manager.h"

namespace plat::user {
namespace {

// These three sizes feed both the rectangle arithmetic below and GetSystemMetrics, so a change
// here keeps what callers are told in step with where client areas really lie.
constexpr int16_t kCaptionHeight = 20;
constexpr int16_t kMenuBarHeight = 20;
constexpr int16_t kBorder = 1;

} // namespace

// WS_CAPTION is made of two bits, one of them WS_BORDER, so the test compares against the whole
// mask; a window with WS_BORDER alone gets no caption height.
int16_t CaptionHeight(const Window& w) {
    return (w.parent == 0 && (w.style & WS_CAPTION) == WS_CAPTION) ? kCaptionHeight : 0;
}

int16_t MenuBarHeight(const Window& w) {
    return (w.parent == 0 && w.menu != 0) ? kMenuBarHeight : 0;
}

int16_t BorderWidth(const Window& w) {
    return (w.parent != 0 && (w.style & WS_BORDER) != 0) ? kBorder : 0;
}

// The result is relative to the client area itself, so left and top are 0. A top-level window of
// 200 by 100 with caption and menu bar yields 200 by 60; a bordered child of 100 by 20 yields 98
// by 18. A window smaller than its own frame gives 0, not a negative size.
RECT ClientRectOf(const Window& w) {
    const int16_t border = BorderWidth(w);
    const int width = w.cx - 2 * border;
    const int height = w.cy - 2 * border - CaptionHeight(w) - MenuBarHeight(w);
    return RECT{0, 0, static_cast<int16_t>(width > 0 ? width : 0),
                static_cast<int16_t>(height > 0 ? height : 0)};
}

// Walks from the window up through its parents, adding each one's position and frame, until
// FindWindow returns null. A bordered child at (10, 5) adds (11, 6); its top-level parent at (100,
// 50) with caption and menu bar adds (100, 90), so the origin is (111, 96).
POINT ClientOriginOnScreen(HWND hwnd) {
    POINT origin{0, 0};
    for (const Window* w = FindWindow(hwnd); w != nullptr; w = FindWindow(w->parent)) {
        const int16_t border = BorderWidth(*w);
        origin.x = static_cast<int16_t>(origin.x + w->x + border);
        origin.y =
            static_cast<int16_t>(origin.y + w->y + border + CaptionHeight(*w) + MenuBarHeight(*w));
    }
    return origin;
}

RECT WindowRectOnScreen(HWND hwnd) {
    const Window* w = FindWindow(hwnd);
    if (w == nullptr) {
        return RECT{0, 0, 0, 0};
    }
    POINT origin{w->x, w->y};
    // A child's x and y count from its parent's client origin. The window's own border is not
    // added, since the window rectangle includes it.
    if (w->parent != 0) {
        const POINT parentOrigin = ClientOriginOnScreen(w->parent);
        origin.x = static_cast<int16_t>(origin.x + parentOrigin.x);
        origin.y = static_cast<int16_t>(origin.y + parentOrigin.y);
    }
    return RECT{origin.x, origin.y, static_cast<int16_t>(origin.x + w->cx),
                static_cast<int16_t>(origin.y + w->cy)};
}

} // namespace plat::user

using plat::user::FindWindow;
using plat::user::Window;

void GetClientRect(HWND hWnd, RECT* lpRect) {
    if (lpRect == nullptr) {
        return;
    }
    const Window* w = FindWindow(hWnd);
    *lpRect = w != nullptr ? plat::user::ClientRectOf(*w) : RECT{0, 0, 0, 0};
}

void GetWindowRect(HWND hWnd, RECT* lpRect) {
    if (lpRect != nullptr) {
        *lpRect = plat::user::WindowRectOnScreen(hWnd);
    }
}

void ClientToScreen(HWND hWnd, POINT* lpPoint) {
    // For a null point or an unknown window the caller's point stays as it was.
    if (lpPoint == nullptr || FindWindow(hWnd) == nullptr) {
        return;
    }
    const POINT origin = plat::user::ClientOriginOnScreen(hWnd);
    lpPoint->x = static_cast<int16_t>(lpPoint->x + origin.x);
    lpPoint->y = static_cast<int16_t>(lpPoint->y + origin.y);
}

void ScreenToClient(HWND hWnd, POINT* lpPoint) {
    if (lpPoint == nullptr || FindWindow(hWnd) == nullptr) {
        return;
    }
    // Subtracts the same origin that ClientToScreen adds, so the two undo each other.
    const POINT origin = plat::user::ClientOriginOnScreen(hWnd);
    lpPoint->x = static_cast<int16_t>(lpPoint->x - origin.x);
    lpPoint->y = static_cast<int16_t>(lpPoint->y - origin.y);
}

BOOL PtInRect(const RECT* lpRect, POINT pt) {
    if (lpRect == nullptr) {
        return FALSE;
    }
    // Right and bottom are exclusive: a rectangle from 0 to 10 holds 9 but not 10, so adjoining
    // rectangles share no point.
    return (pt.x >= lpRect->left && pt.x < lpRect->right && pt.y >= lpRect->top &&
            pt.y < lpRect->bottom)
               ? TRUE
               : FALSE;
}

int16_t GetSystemMetrics(int16_t nIndex) {
    switch (nIndex) {
    case SM_CXSCREEN:
        return plat::CurrentDisplay().screenSize().cx;
    case SM_CYSCREEN:
        return plat::CurrentDisplay().screenSize().cy;
    case SM_CYCAPTION:
        return plat::user::kCaptionHeight;
    case SM_CYMENU:
        return plat::user::kMenuBarHeight;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return plat::user::kBorder;
    default:
        return 0;
    }
}

LONG GetDialogBaseUnits() {
    // The width goes in the low word and the height in the high word.
    return MAKELONG(static_cast<WORD>(plat::user::kCharWidth),
                    static_cast<WORD>(plat::user::kCharHeight));
}
