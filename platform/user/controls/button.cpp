// The "BUTTON" class: push buttons (plain and default), check boxes (plain and automatic),
// radio buttons and group boxes.
//
// A click is a left-button press and release inside the button, with the mouse captured in
// between; the space bar on the focused button and UM_PRESS from the dialog manager count
// as clicks too. A click sends BN_CLICKED to the parent. Only the automatic check box
// changes its own check state; every other check box changes only by BM_SETCHECK.
#include "platform/user/controls.h"
#include "platform/user/controls/common.h"
#include "platform/user/internal.h"
#include "platform/user/state.h"

namespace plat::user {
namespace {

using controls::StateTable;

// BM_GETSTATE bits beyond the check state.
constexpr LRESULT kStatePushed = 0x0004;
constexpr LRESULT kStateFocused = 0x0008;
// The low bits of the window style that say which kind of button it is.
constexpr DWORD kKindMask = 0x000F;

enum class Kind { Push, DefaultPush, CheckBox, AutoCheckBox, Radio, GroupBox };

using controls::ButtonState;

// The class's table of per-window state, part of the window manager's state (reset with it).
StateTable<ButtonState>& Buttons() {
    return State().controls.buttons;
}

Kind KindOf(HWND hwnd) {
    switch (static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & kKindMask) {
    case BS_DEFPUSHBUTTON:
        return Kind::DefaultPush;
    case BS_CHECKBOX:
        return Kind::CheckBox;
    case BS_AUTOCHECKBOX:
        return Kind::AutoCheckBox;
    case BS_RADIOBUTTON:
        return Kind::Radio;
    case BS_GROUPBOX:
        return Kind::GroupBox;
    default:
        return Kind::Push;
    }
}

bool IsCheckable(Kind kind) {
    return kind == Kind::CheckBox || kind == Kind::AutoCheckBox || kind == Kind::Radio;
}

// Everything but a group box can be clicked, and only while enabled.
bool IsClickable(HWND hwnd) {
    return KindOf(hwnd) != Kind::GroupBox && IsWindowEnabled(hwnd) != FALSE;
}

void SetPushed(HWND hwnd, bool pushed) {
    ButtonState& state = Buttons().findOrCreate(hwnd);
    if (state.pushed != pushed) {
        state.pushed = pushed;
        controls::Redraw(hwnd);
    }
}

// The button was clicked: an automatic check box toggles, then the parent hears of it.
void Click(HWND hwnd) {
    if (!IsClickable(hwnd)) {
        return;
    }
    if (KindOf(hwnd) == Kind::AutoCheckBox) {
        ButtonState& state = Buttons().findOrCreate(hwnd);
        state.checked = !state.checked;
        controls::Redraw(hwnd);
    }
    controls::NotifyParent(hwnd, BN_CLICKED);
}

LRESULT OnLButtonDown(HWND hwnd) {
    if (!IsClickable(hwnd)) {
        return 0;
    }
    if (GetFocus() != hwnd) {
        SetFocus(hwnd);
        if (IsWindow(hwnd) == FALSE) {
            return 0;
        }
    }
    SetCapture(hwnd);
    Buttons().findOrCreate(hwnd).tracking = true;
    SetPushed(hwnd, true);
    return 0;
}

LRESULT OnMouseMove(HWND hwnd, LPARAM lParam) {
    if (Buttons().findOrCreate(hwnd).tracking) {
        SetPushed(hwnd, controls::IsInClient(hwnd, controls::PointFromParam(lParam)));
    }
    return 0;
}

LRESULT OnLButtonUp(HWND hwnd, LPARAM lParam) {
    ButtonState& state = Buttons().findOrCreate(hwnd);
    if (!state.tracking) {
        return 0;
    }
    state.tracking = false;
    SetPushed(hwnd, false);
    if (GetCapture() == hwnd) {
        ReleaseCapture();
    }
    if (controls::IsInClient(hwnd, controls::PointFromParam(lParam))) {
        Click(hwnd);
    }
    return 0;
}

LRESULT OnKeyDown(HWND hwnd, WPARAM vk, LPARAM lParam) {
    if (vk != VK_SPACE) {
        return DefWindowProc(hwnd, WM_KEYDOWN, vk, lParam);
    }
    if (IsClickable(hwnd)) {
        Buttons().findOrCreate(hwnd).spaceDown = true;
        SetPushed(hwnd, true);
    }
    return 0;
}

LRESULT OnKeyUp(HWND hwnd, WPARAM vk, LPARAM lParam) {
    ButtonState& state = Buttons().findOrCreate(hwnd);
    if (vk != VK_SPACE || !state.spaceDown) {
        return DefWindowProc(hwnd, WM_KEYUP, vk, lParam);
    }
    state.spaceDown = false;
    SetPushed(hwnd, false);
    Click(hwnd);
    return 0;
}

// UM_PRESS: the dialog manager chose the button (a mnemonic or the space bar).
LRESULT OnPress(HWND hwnd) {
    ButtonState& state = Buttons().findOrCreate(hwnd);
    state.spaceDown = false;
    SetPushed(hwnd, false);
    Click(hwnd);
    return 0;
}

LRESULT OnFocus(HWND hwnd, bool focused) {
    ButtonState& state = Buttons().findOrCreate(hwnd);
    state.focused = focused;
    if (!focused && state.spaceDown) {
        state.spaceDown = false;
        state.pushed = false;
    }
    controls::Redraw(hwnd);
    return 0;
}

LRESULT OnGetCheck(HWND hwnd) {
    return IsCheckable(KindOf(hwnd)) && Buttons().findOrCreate(hwnd).checked ? 1 : 0;
}

LRESULT OnSetCheck(HWND hwnd, WPARAM check) {
    if (IsCheckable(KindOf(hwnd))) {
        Buttons().findOrCreate(hwnd).checked = check != 0;
        controls::Redraw(hwnd);
    }
    return 0;
}

LRESULT OnGetState(HWND hwnd) {
    const ButtonState& state = Buttons().findOrCreate(hwnd);
    return OnGetCheck(hwnd) | (state.pushed ? kStatePushed : 0) |
           (state.focused ? kStateFocused : 0);
}

// BM_SETSTYLE: the kind of button changes (the dialog manager moves the default between
// push buttons this way); the other style bits stay.
LRESULT OnSetStyle(HWND hwnd, WPARAM style) {
    auto current = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    DWORD updated = (current & ~kKindMask) | (static_cast<DWORD>(style) & kKindMask);
    if (updated != current) {
        SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG_PTR>(updated));
        controls::Redraw(hwnd);
    }
    return 0;
}

LRESULT OnGetDlgCode(HWND hwnd) {
    switch (KindOf(hwnd)) {
    case Kind::Push:
        return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case Kind::DefaultPush:
        return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case Kind::Radio:
        return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case Kind::GroupBox:
        return DLGC_STATIC;
    default:
        return DLGC_BUTTON;
    }
}

LRESULT OnNcHitTest(HWND hwnd, LPARAM lParam) {
    if (KindOf(hwnd) == Kind::GroupBox) {
        return HTTRANSPARENT;
    }
    return DefWindowProc(hwnd, WM_NCHITTEST, 0, lParam);
}

LRESULT OnSetText(HWND hwnd, LPARAM lParam) {
    Buttons().findOrCreate(hwnd).text = controls::TextFromParam(lParam);
    DefWindowProc(hwnd, WM_SETTEXT, 0, lParam); // the window manager's copy stays the same
    controls::Redraw(hwnd);
    return TRUE;
}

LRESULT OnGetText(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    controls::HandleTextMessage(Buttons().findOrCreate(hwnd).text, msg, wParam, lParam, result);
    return result;
}

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        Buttons().create(hwnd).text = controls::CreationText(hwnd);
        return 0;
    case WM_DESTROY:
        Buttons().erase(hwnd);
        return 0;
    case WM_SETTEXT:
        return OnSetText(hwnd, lParam);
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
        return OnGetText(hwnd, msg, wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        return OnLButtonDown(hwnd);
    case WM_MOUSEMOVE:
        return OnMouseMove(hwnd, lParam);
    case WM_LBUTTONUP:
        return OnLButtonUp(hwnd, lParam);
    case WM_KEYDOWN:
        return OnKeyDown(hwnd, wParam, lParam);
    case WM_KEYUP:
        return OnKeyUp(hwnd, wParam, lParam);
    case UM_PRESS:
        return OnPress(hwnd);
    case WM_SETFOCUS:
        return OnFocus(hwnd, true);
    case WM_KILLFOCUS:
        return OnFocus(hwnd, false);
    case BM_GETCHECK:
        return OnGetCheck(hwnd);
    case BM_SETCHECK:
        return OnSetCheck(hwnd, wParam);
    case BM_GETSTATE:
        return OnGetState(hwnd);
    case BM_SETSTATE:
        SetPushed(hwnd, wParam != 0);
        return 0;
    case BM_SETSTYLE:
        return OnSetStyle(hwnd, wParam);
    case WM_GETDLGCODE:
        return OnGetDlgCode(hwnd);
    case WM_NCHITTEST:
        return OnNcHitTest(hwnd, lParam);
    default:
        return controls::DefControlProc(hwnd, msg, wParam, lParam);
    }
}

} // namespace

} // namespace plat::user

namespace plat {

PushFrame PushButtonFrame(HWND hButton) {
    return user::KindOf(hButton) == user::Kind::DefaultPush ? PushFrame::Default : PushFrame::Plain;
}

} // namespace plat

namespace plat::user {

void RegisterButtonClass() {
    controls::RegisterControlClass("BUTTON", ButtonProc);
}

} // namespace plat::user
