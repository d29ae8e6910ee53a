// The default window procedure: what a window does with a message its own procedure leaves.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "platform/user/internal.h"
#include "platform/user/manager.h"

namespace plat::user {
namespace {

constexpr WORD kSystemCommandMask = 0xFFF0;
constexpr LPARAM kContextBit = LPARAM{1} << 29;

// Whether text points into the window's own text (a caller may hand part of it back).
bool InsideOwnText(const Window& w, const char* text) {
    const std::less_equal<const char*> notAfter;
    return notAfter(w.text.data(), text) && notAfter(text, w.text.data() + w.text.size());
}

LRESULT SetTextOf(Window& w, LPARAM lParam) {
    const auto* text = reinterpret_cast<const char*>(lParam);
    if (text == nullptr) {
        w.text.clear();
    } else if (InsideOwnText(w, text)) {
        w.text.assign(std::string(text));
    } else {
        // In place, by appending to the emptied text: the walk sets a field's text for every
        // file, and this is the shortest copy the string offers.
        w.text.clear();
        w.text.append(text, std::strlen(text));
    }
    InvalidateWhole(w, true);
    return TRUE;
}

LRESULT GetTextOf(const Window& w, WPARAM size, LPARAM lParam) {
    auto* out = reinterpret_cast<char*>(lParam);
    if (out == nullptr || size == 0) {
        return 0;
    }
    const size_t count = std::min<size_t>(w.text.size(), size - 1);
    std::memcpy(out, w.text.data(), count);
    out[count] = '\0';
    return static_cast<LRESULT>(count);
}

// The menu bar's popup under a screen point (a click's lParam), -2 for none.
int PopupAtScreenPoint(HWND hwnd, LPARAM lParam) {
    const Window* w = FindWindow(hwnd);
    if (w == nullptr) {
        return -2;
    }
    const RECT rect = WindowRectOnScreen(hwnd);
    const POINT pt{
        static_cast<int16_t>(static_cast<int16_t>(LOWORD(lParam)) - rect.left),
        static_cast<int16_t>(static_cast<int16_t>(HIWORD(lParam)) - rect.top - CaptionHeight(*w))};
    return MenuBarItemAt(hwnd, pt);
}

LRESULT SystemCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    switch (static_cast<WORD>(wParam & kSystemCommandMask)) {
    case SC_CLOSE:
        SendMessage(hwnd, WM_CLOSE, 0, 0);
        break;
    case SC_MINIMIZE:
        ShowWindow(hwnd, SW_MINIMIZE);
        break;
    case SC_RESTORE:
        ShowWindow(hwnd, SW_RESTORE);
        break;
    case SC_MOVE:
        RunMoveLoop(hwnd);
        break;
    case SC_KEYMENU:
        RunMenuLoop(hwnd, static_cast<char>(lParam));
        break;
    case SC_MOUSEMENU:
        RunMenuLoopFromMouse(hwnd, PopupAtScreenPoint(hwnd, lParam));
        break;
    default:
        break; // sizing and maximizing have no meaning on this screen
    }
    return 0;
}

// The parent decides first (a dialog's owner may set one cursor for all its controls); the
// window under the cursor then takes its class cursor, or the arrow.
LRESULT SetCursorFor(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    const Window* w = FindWindow(hwnd);
    if (w->parent != 0 && SendMessage(w->parent, WM_SETCURSOR, wParam, lParam) != 0) {
        return TRUE;
    }
    if (static_cast<HWND>(wParam) != hwnd) {
        return FALSE;
    }
    w = FindWindow(hwnd);
    if (w == nullptr) {
        return FALSE;
    }
    const auto hit = static_cast<int16_t>(LOWORD(lParam));
    const HCURSOR classCursor = w->cls->wc.hCursor;
    if (hit == HTCLIENT && classCursor != 0) {
        SetCursor(classCursor);
    } else {
        SetCursor(LoadCursor(0, IDC_ARROW));
    }
    return FALSE;
}

LRESULT HitTest(HWND hwnd, LPARAM lParam) {
    const Window* w = FindWindow(hwnd);
    const POINT pt{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
    const RECT rect = WindowRectOnScreen(hwnd);
    if (PtInRect(&rect, pt) == FALSE) {
        return HTNOWHERE;
    }
    const int16_t border = BorderWidth(*w);
    if (pt.x < rect.left + border || pt.x >= rect.right - border || pt.y < rect.top + border ||
        pt.y >= rect.bottom - border) {
        return HTBORDER;
    }
    const int captionEnd = rect.top + CaptionHeight(*w);
    if (pt.y < captionEnd) {
        return HTCAPTION;
    }
    if (pt.y < captionEnd + MenuBarHeight(*w)) {
        return HTMENU;
    }
    return HTCLIENT;
}

bool HasMenuMnemonic(HWND hwnd, char character) {
    const Window* w = FindWindow(hwnd);
    const Menu* menu = w != nullptr ? FindMenu(w->menu) : nullptr;
    if (menu == nullptr) {
        return false;
    }
    const char wanted = MnemonicKey(character);
    for (const MenuItem& item : menu->items) {
        if (MnemonicOf(item.text.c_str()) == wanted) {
            return true;
        }
    }
    return false;
}

// Alt+F4 closes; Alt released alone or F10 opens the menu bar; Alt+letter opens a popup.
// A child hands these keys up to its parent, so they reach the top-level window.
LRESULT SystemKey(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const Window* w = FindWindow(hwnd);
    if (w->parent != 0) {
        return SendMessage(w->parent, msg, wParam, lParam);
    }
    if (msg == WM_SYSKEYDOWN && wParam == VK_F4 && (lParam & kContextBit) != 0) {
        SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    } else if (msg == WM_SYSKEYUP &&
               ((wParam == VK_MENU && AltAloneDownIn(hwnd)) || wParam == VK_F10)) {
        SendMessage(hwnd, WM_SYSCOMMAND, SC_KEYMENU, 0);
    } else if (msg == WM_SYSCHAR) {
        const auto character = static_cast<char>(wParam);
        if (character == ' ' || HasMenuMnemonic(hwnd, character)) {
            SendMessage(hwnd, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(character));
        }
    }
    return 0;
}

LRESULT OtherDefaultMessage(const Window& w, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_GETTEXT:
        return GetTextOf(w, wParam, lParam);
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w.text.size());
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_SYSCOMMAND:
        return SystemCommand(hWnd, wParam, lParam);
    case WM_SETCURSOR:
        return SetCursorFor(hWnd, wParam, lParam);
    case WM_NCHITTEST:
        return HitTest(hWnd, lParam);
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        BeginPaint(hWnd, &ps);
        EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && HIWORD(lParam) == 0 &&
            !IsDescendant(hWnd, GetFocus())) {
            SetFocus(hWnd);
        }
        return 0;
    case WM_NCLBUTTONDOWN:
        if (static_cast<int16_t>(wParam) == HTMENU) {
            SendMessage(hWnd, WM_SYSCOMMAND, SC_MOUSEMENU, lParam);
        }
        return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
        return SystemKey(hWnd, msg, wParam, lParam);
    default:
        return 0;
    }
}

} // namespace
} // namespace plat::user

// The two messages a control passes on for every file the walk shows come first.
LRESULT DefWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    using namespace plat::user;
    Window* w = FindWindow(hWnd);
    if (w == nullptr) {
        return 0;
    }
    if (msg == WM_SETTEXT) {
        return SetTextOf(*w, lParam);
    }
    if (msg == WM_ERASEBKGND) {
        return 1;
    }
    return OtherDefaultMessage(*w, hWnd, msg, wParam, lParam);
}
