// Message boxes: modal, the owner's top-level window disabled while the box is up. Every box
// is shown to the display, which says what it waits for: its first button at once (a headless
// user that answers every box), or its own modal loop (hook code MSGF_MESSAGEBOX) until the
// user answers it with a button, Enter or Esc.
#include <string>
#include <vector>

#include "platform/user/manager.h"
#include "platform/user/state.h"

namespace plat::user {
namespace {

MessageBoxState& Boxes() {
    return State().boxes;
}

const char kMessageBoxClassName[] = "#MessageBox";
constexpr UINT kButtonsMask = 0x000F;

int16_t FirstButton(UINT flags) {
    return (flags & kButtonsMask) == MB_YESNO ? IDYES : IDOK;
}

bool HasCancel(UINT flags) {
    return (flags & kButtonsMask) == MB_OKCANCEL;
}

OpenMessageBox* BoxOf(HWND hwnd) {
    for (OpenMessageBox& box : Boxes().open) {
        if (box.hwnd == hwnd) {
            return &box;
        }
    }
    return nullptr;
}

LRESULT MessageBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    OpenMessageBox* box = BoxOf(hwnd);
    if (box != nullptr && msg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_SPACE)) {
        box->answered = true;
        box->result = FirstButton(box->flags);
        return 0;
    }
    if (box != nullptr && (msg == WM_CLOSE || (msg == WM_KEYDOWN && wParam == VK_ESCAPE))) {
        if (HasCancel(box->flags)) {
            box->answered = true;
            box->result = IDCANCEL;
        }
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// The box window: it takes the focus, so keys reach it and not the disabled owner.
HWND ShowBoxWindow(HWND owner, const char* caption) {
    constexpr int16_t kBoxWidth = 320;
    constexpr int16_t kBoxHeight = 120;
    const int16_t x = static_cast<int16_t>((GetSystemMetrics(SM_CXSCREEN) - kBoxWidth) / 2);
    const int16_t y = static_cast<int16_t>((GetSystemMetrics(SM_CYSCREEN) - kBoxHeight) / 2);
    const HWND hwnd = CreateWindow(kMessageBoxClassName, caption, WS_POPUP | WS_CAPTION, x, y,
                                   kBoxWidth, kBoxHeight, owner, 0, 0, nullptr);
    if (hwnd != 0) {
        ShowWindow(hwnd, SW_SHOWNORMAL);
    }
    return hwnd;
}

int16_t RunBoxLoop(HWND owner, const plat::MessageBoxShown& shown, UINT flags) {
    Boxes().open.push_back(OpenMessageBox{0, flags, false, 0});
    const size_t index = Boxes().open.size() - 1;
    const HWND hwnd = ShowBoxWindow(owner, shown.caption.c_str());
    Boxes().open[index].hwnd = hwnd;
    RunModalLoop(MSGF_MESSAGEBOX, 0, [index] { return Boxes().open[index].answered; });
    const int16_t result = Boxes().open[index].answered ? Boxes().open[index].result : 0;
    Boxes().open.pop_back();
    DestroyWindow(hwnd);
    return result;
}

} // namespace

bool MessageBoxOpen() {
    return !Boxes().open.empty();
}

void AnswerMessageBox(int16_t result) {
    if (!Boxes().open.empty()) {
        Boxes().open.back().answered = true;
        Boxes().open.back().result = result;
        // Wakes the box's loop, which may be waiting for input, so that it ends now.
        PostMessage(0, WM_NULL, 0, 0);
    }
}

void RegisterMessageBoxClass() {
    WNDCLASS wc{};
    wc.lpfnWndProc = MessageBoxProc;
    wc.hbrBackground = GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = kMessageBoxClassName;
    RegisterClass(&wc);
}

} // namespace plat::user

int16_t MessageBox(HWND hWndParent, LPCSTR lpText, LPCSTR lpCaption, UINT wType) {
    using namespace plat::user;
    const HWND owner = TopLevelOf(hWndParent);
    const HWND previousFocus = GetFocus();
    const bool ownerWasEnabled = owner != 0 && IsWindowEnabled(owner) != FALSE;
    if (owner != 0) {
        EnableWindow(owner, FALSE);
    }
    const plat::MessageBoxShown shown{hWndParent, lpText != nullptr ? lpText : "",
                                      lpCaption != nullptr ? lpCaption : "", wType,
                                      owner != 0 && IsWindowEnabled(owner) == FALSE};
    const int16_t result =
        plat::CurrentDisplay().messageBoxShown(shown) == plat::BoxWait::FirstButton
            ? FirstButton(wType)
            : RunBoxLoop(owner, shown, wType);
    if (ownerWasEnabled && IsWindow(owner)) {
        EnableWindow(owner, TRUE);
    }
    RestoreFocusAfterModal(owner, previousFocus);
    return result;
}
