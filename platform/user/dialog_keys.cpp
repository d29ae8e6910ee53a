// The dialog keyboard interface (IsDialogMessage): Tab and Shift+Tab through the tab stops,
// the arrow keys within a group, mnemonics, Enter and Esc. Every other message meant for the
// dialog or one of its controls is translated and dispatched here, as Windows does.
#include <array>
#include <vector>

#include "platform/user/controls.h"
#include "platform/user/internal.h"
#include "platform/user/manager.h"

namespace plat::user {
namespace {

// An edit control that takes the focus from the keyboard gets all its text selected.
constexpr WORD kSelectionEnd = 0x7FFF;
constexpr size_t kMostLabelText = 256;

std::vector<HWND> ControlsOf(HWND hDlg) {
    const Window* w = FindWindow(hDlg);
    return w == nullptr ? std::vector<HWND>{} : w->children;
}

LRESULT DialogCode(HWND control, const MSG* msg) {
    return SendMessage(control, WM_GETDLGCODE, msg != nullptr ? msg->wParam : 0,
                       reinterpret_cast<LPARAM>(msg));
}

bool Usable(HWND control) {
    const Window* w = FindWindow(control);
    return w != nullptr && (w->style & WS_VISIBLE) != 0 && (w->style & WS_DISABLED) == 0;
}

bool IsLabel(HWND control) {
    return (DialogCode(control, nullptr) & DLGC_STATIC) != 0;
}

DWORD StyleOf(HWND control) {
    const Window* w = FindWindow(control);
    return w == nullptr ? 0 : w->style;
}

// The position of the control that holds the focus (or the control it is inside), or -1.
int FocusIndex(const std::vector<HWND>& controls) {
    const HWND focus = GetFocus();
    for (size_t i = 0; i < controls.size(); ++i) {
        if (IsDescendant(controls[i], focus)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

HWND NextTabStop(HWND hDlg, bool backwards) {
    const std::vector<HWND> controls = ControlsOf(hDlg);
    const int count = static_cast<int>(controls.size());
    if (count == 0) {
        return 0;
    }
    const int from = FocusIndex(controls);
    const int step = backwards ? count - 1 : 1;
    int index = from < 0 ? (backwards ? 0 : count - 1) : from;
    for (int tries = 0; tries < count; ++tries) {
        index = (index + step) % count;
        const HWND control = controls[static_cast<size_t>(index)];
        if ((StyleOf(control) & WS_TABSTOP) != 0 && Usable(control)) {
            return control;
        }
    }
    return 0;
}

// The group of the control at index: from the nearest WS_GROUP control at or before it up to
// the next WS_GROUP control (the first control always starts a group).
void GroupBounds(const std::vector<HWND>& controls, int index, int* first, int* end) {
    *first = index;
    while (*first > 0 && (StyleOf(controls[static_cast<size_t>(*first)]) & WS_GROUP) == 0) {
        --*first;
    }
    *end = index + 1;
    const int count = static_cast<int>(controls.size());
    while (*end < count && (StyleOf(controls[static_cast<size_t>(*end)]) & WS_GROUP) == 0) {
        ++*end;
    }
}

void MoveInGroup(HWND hDlg, bool backwards) {
    const std::vector<HWND> controls = ControlsOf(hDlg);
    const int from = FocusIndex(controls);
    if (from < 0) {
        return;
    }
    int first = 0;
    int end = 0;
    GroupBounds(controls, from, &first, &end);
    const int size = end - first;
    int index = from;
    for (int tries = 1; tries < size; ++tries) {
        index = first + (index - first + (backwards ? size - 1 : 1)) % size;
        const HWND control = controls[static_cast<size_t>(index)];
        if (!Usable(control) || IsLabel(control)) {
            continue;
        }
        FocusControl(control);
        if ((DialogCode(control, nullptr) & DLGC_RADIOBUTTON) != 0) {
            SendMessage(control, UM_PRESS, 0, 0);
        }
        return;
    }
}

void SendButtonCommand(HWND hDlg, int16_t id, HWND control) {
    if (control != 0 && IsWindowEnabled(control) == FALSE) {
        return; // a disabled button cannot be pressed
    }
    SendMessage(hDlg, WM_COMMAND, static_cast<WPARAM>(id),
                control != 0 ? MAKELPARAM(control, BN_CLICKED) : 0);
}

// Enter: the default push button, which is the focused push button when the dialog has a
// default at all; else IDOK. A dialog made without a default push button (a box whose buttons
// must each be pressed on purpose) thus gives IDOK for Enter, whatever has the focus.
void PressDefault(HWND hDlg) {
    const HWND focus = GetFocus();
    const DialogData* d = FindDialog(hDlg);
    if (d != nullptr && d->defaultId != 0 && focus != 0 && GetParent(focus) == hDlg &&
        (DialogCode(focus, nullptr) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0) {
        SendButtonCommand(hDlg, GetDlgCtrlID(focus), focus);
        return;
    }
    for (HWND control : ControlsOf(hDlg)) {
        if ((DialogCode(control, nullptr) & DLGC_DEFPUSHBUTTON) != 0) {
            SendButtonCommand(hDlg, GetDlgCtrlID(control), control);
            return;
        }
    }
    SendButtonCommand(hDlg, IDOK, GetDlgItem(hDlg, IDOK));
}

char MnemonicOfControl(HWND control) {
    const LRESULT code = DialogCode(control, nullptr);
    if ((code & (DLGC_STATIC | DLGC_BUTTON)) == 0) {
        return 0;
    }
    const Window* w = FindWindow(control);
    if (w == nullptr) {
        return 0;
    }
    if ((code & DLGC_STATIC) != 0 && SameName(w->cls->name, "STATIC") &&
        (w->style & SS_NOPREFIX) != 0) {
        return 0;
    }
    std::array<char, kMostLabelText> text{};
    GetWindowText(control, text.data(), static_cast<int16_t>(text.size()));
    return MnemonicOf(text.data());
}

// A label's mnemonic moves to the next control that can take the focus.
void FocusAfterLabel(const std::vector<HWND>& controls, size_t label) {
    for (size_t step = 1; step < controls.size(); ++step) {
        const HWND control = controls[(label + step) % controls.size()];
        if (Usable(control) && !IsLabel(control)) {
            FocusControl(control);
            return;
        }
    }
}

bool ChooseByMnemonic(HWND hDlg, char character) {
    const char wanted = MnemonicKey(character);
    if (wanted == 0) {
        return false;
    }
    const std::vector<HWND> controls = ControlsOf(hDlg);
    const int from = FocusIndex(controls);
    for (size_t step = 1; step <= controls.size(); ++step) {
        const size_t index = (static_cast<size_t>(from + 1) + step - 1) % controls.size();
        const HWND control = controls[index];
        if (!Usable(control) || MnemonicOfControl(control) != wanted) {
            continue;
        }
        if (IsLabel(control)) {
            FocusAfterLabel(controls, index);
        } else {
            SetFocus(control);
            SendMessage(control, UM_PRESS, 0, 0);
        }
        return true;
    }
    return false;
}

bool IsShiftDown() {
    return GetKeyState(static_cast<int16_t>(VK_SHIFT)) < 0;
}

// True when the dialog took the key itself.
bool HandleDialogKey(HWND hDlg, MSG* msg) {
    const LRESULT code = IsWindow(msg->hwnd) ? DialogCode(msg->hwnd, msg) : 0;
    if ((code & DLGC_WANTALLKEYS) != 0) {
        return false;
    }
    switch (msg->message) {
    case WM_KEYDOWN:
        switch (msg->wParam) {
        case VK_TAB:
            if ((code & DLGC_WANTTAB) != 0) {
                return false;
            }
            if (const HWND next = NextTabStop(hDlg, IsShiftDown())) {
                FocusControl(next);
            }
            return true;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
            if ((code & DLGC_WANTARROWS) != 0) {
                return false;
            }
            MoveInGroup(hDlg, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
            return true;
        case VK_RETURN:
            PressDefault(hDlg);
            return true;
        case VK_ESCAPE:
            SendButtonCommand(hDlg, IDCANCEL, GetDlgItem(hDlg, IDCANCEL));
            return true;
        default:
            return false;
        }
    case WM_CHAR:
        if ((code & DLGC_WANTCHARS) != 0) {
            return false;
        }
        return ChooseByMnemonic(hDlg, static_cast<char>(msg->wParam));
    case WM_SYSCHAR:
        return ChooseByMnemonic(hDlg, static_cast<char>(msg->wParam));
    default:
        return false;
    }
}

} // namespace

HWND FirstTabStop(HWND hDlg) {
    for (HWND control : ControlsOf(hDlg)) {
        if ((StyleOf(control) & WS_TABSTOP) != 0 && Usable(control)) {
            return control;
        }
    }
    return 0;
}

void FocusControl(HWND control) {
    if (!IsWindow(control)) {
        return;
    }
    SetFocus(control);
    if (IsWindow(control) && (DialogCode(control, nullptr) & DLGC_HASSETSEL) != 0) {
        SendMessage(control, EM_SETSEL, 0, MAKELPARAM(0, kSelectionEnd));
    }
}

} // namespace plat::user

BOOL IsDialogMessage(HWND hDlg, MSG* lpMsg) {
    using namespace plat::user;
    if (lpMsg == nullptr || !IsWindow(hDlg) || !IsDescendant(hDlg, lpMsg->hwnd)) {
        return FALSE;
    }
    if (IsKeyMessage(lpMsg->message) && HandleDialogKey(hDlg, lpMsg)) {
        return TRUE;
    }
    TranslateMessage(lpMsg);
    DispatchMessage(lpMsg);
    return TRUE;
}
