// The "STATIC" class: a line of text (left, centred or right-aligned) that takes no input.
// The mouse passes through it to the window beneath, and it never takes the focus; the
// dialog manager reads its text for the '&' mnemonic that moves to the next control.
#include "platform/user/controls.h"
#include "platform/user/controls/common.h"
#include "platform/user/internal.h"
#include "platform/user/manager.h"
#include "platform/user/state.h"

namespace plat::user {
namespace {

using controls::StateTable;

using controls::StaticState;

// The class's table of per-window state, part of the window manager's state (reset with it).
StateTable<StaticState>& Statics() {
    return State().controls.statics;
}

LRESULT OnCreate(HWND hwnd) {
    Statics().create(hwnd).text = controls::CreationText(hwnd);
    return 0;
}

// The walk sets the Current field for every file it passes, so this path allocates nothing
// once the text has room. The default procedure keeps the window manager's copy the same and
// asks for the repaint; the control's own copy is taken from there, its length known.
LRESULT OnSetText(HWND hwnd, LPARAM lParam) {
    std::string& text = Statics().findOrCreate(hwnd).text;
    DefWindowProc(hwnd, WM_SETTEXT, 0, lParam);
    if (const Window* w = FindWindow(hwnd)) {
        text.assign(w->text);
    } else {
        controls::SetTextFromParam(text, lParam);
    }
    return TRUE;
}

LRESULT OtherStaticMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        return OnCreate(hwnd);
    case WM_DESTROY:
        Statics().erase(hwnd);
        return 0;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
        LRESULT result = 0;
        controls::HandleTextMessage(Statics().findOrCreate(hwnd).text, msg, wParam, lParam, result);
        return result;
    }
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
        return OnSetText(hwnd, lParam);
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
