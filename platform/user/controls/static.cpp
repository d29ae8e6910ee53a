// The "STATIC" class: a line of text (left, centred or right-aligned) that takes no input.
// The mouse passes through it to the window beneath, and it never takes the focus; the
// dialog manager reads its text for the '&' mnemonic that moves to the next control.
#include "platform/user/controls.h"
#include "platform/user/controls/common.h"
#include "platform/user/internal.h"
#include "platform/user/manager.h"

namespace plat::user {
namespace {

// The text is the window manager's own (the default procedure keeps it and asks for the
// repaint): the walk sets the Current field for every file it passes, and one copy of it
// allocates nothing once it has room.
LRESULT OtherStaticMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
    case WM_DESTROY:
        return 0;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_NCHITTEST:
        return HTTRANSPARENT;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    default:
        return controls::DefControlProc(hwnd, msg, wParam, lParam);
    }
}

// The messages the walk brings about for every file come first (a new text, its paint and
// the erasing that the paint asks for); the rest are rare.
LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_SETTEXT) {
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    if (msg == WM_PAINT) {
        return controls::PaintNothing(hwnd);
    }
    if (msg == WM_ERASEBKGND) {
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    return OtherStaticMessage(hwnd, msg, wParam, lParam);
}

} // namespace

void RegisterStaticClass() {
    controls::RegisterControlClass("STATIC", StaticProc);
}

} // namespace plat::user
