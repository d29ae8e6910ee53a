// Dialogs from templates: the dialog window class, modeless and modal dialogs, and the
// dialog item calls.
#include "platform/user/controls.h"
#include "platform/user/internal.h"
#include "platform/user/manager.h"
#include "platform/user/state.h"

namespace plat::user {

// Builds dialogs from templates and runs them. MakeDialog creates the hidden window, attaches its
// DialogData, makes the controls, records the default push button and then sends WM_INITDIALOG;
// DialogBox adds a modal loop that lasts until EndDialog sets the ended flag or the window is
// gone. Messages reach the caller's dialog procedure first and fall back to the default handling
// here. The DialogData belongs to its window, so code that has sent a message looks it up again
// before using it. Item calls find a control by id through a small lookup table that is valid for
// one state of the window tree.
const char kDialogClassName[] = "#Dialog";

namespace {

// A template's position and size (dialog units) in pixels: left and top the position,
// right and bottom the size.
RECT PixelsOf(int16_t x, int16_t y, int16_t cx, int16_t cy) {
    RECT rect{x, y, cx, cy};
    MapDialogRect(0, &rect);
    return rect;
}

// The focus goes back to the control that had it last, else to the first tab stop.
void RestoreFocus(HWND hDlg) {
    // The saved handle may be stale, so it counts only if it is still a control inside this dialog
    // that can take input. Otherwise the first tab stop gets the focus, and with no tab stop the
    // focus stays where it is.
    const DialogData* d = FindDialog(hDlg);
    if (d == nullptr) {
        return;
    }
    const HWND saved = d->savedFocus;
    if (saved != 0 && IsDescendant(hDlg, saved) && saved != hDlg && CanTakeInput(saved)) {
        SetFocus(saved);
        return;
    }
    if (const HWND first = FirstTabStop(hDlg)) {
        FocusControl(first);
    }
}

// Only the wanted push button has the default style; every other push button loses it.
void MarkDefaultButton(HWND hDlg, HWND wanted) {
    const Window* w = FindWindow(hDlg);
    if (w == nullptr) {
        return;
    }
    // A copy, because the messages sent below run control procedures that may change the child
    // list during the loop.
    const std::vector<HWND> children = w->children;
    for (HWND child : children) {
        // A child that is no push button reports neither bit and is left alone. With wanted 0 no
        // child matches, so every default look is removed.
        const LRESULT code = SendMessage(child, WM_GETDLGCODE, 0, 0);
        if ((code & DLGC_DEFPUSHBUTTON) != 0 && child != wanted) {
            SendMessage(child, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        } else if ((code & DLGC_UNDEFPUSHBUTTON) != 0 && child == wanted) {
            SendMessage(child, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        }
    }
}

// The low word is the id and the high word the DC_HASDEFID mark: id 1 gives 0x534B0001. A dialog
// without a default gives plain 0.
LRESULT DefaultIdOf(HWND hDlg) {
    const DialogData* d = FindDialog(hDlg);
    return d == nullptr || d->defaultId == 0 ? 0 : MAKELONG(d->defaultId, DC_HASDEFID);
}

// The named push button becomes the default one (the focused push button keeps the look while
// it has the focus, as it would after any focus change).
void SetDefaultId(HWND hDlg, WORD id) {
    DialogData* d = FindDialog(hDlg);
    if (d == nullptr) {
        return;
    }
    // Stored before any message goes out, since d may not outlive the sends below.
    // NoteFocusInDialog reads this id when the focus later moves off a push button.
    d->defaultId = id;
    const HWND focus = GetFocus();
    const bool focusOnPushButton = focus != 0 && GetParent(focus) == hDlg &&
                                   (SendMessage(focus, WM_GETDLGCODE, 0, 0) &
                                    (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
    if (id == 0) {
        MarkDefaultButton(hDlg, 0); // no default any more
    } else {
        MarkDefaultButton(hDlg,
                          focusOnPushButton ? focus : GetDlgItem(hDlg, static_cast<int16_t>(id)));
    }
}

LRESULT DefaultDialogHandling(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        return FALSE;
    case WM_CLOSE: {
        // Closing is only a request: it becomes the command of the Cancel button, and the window
        // stays until the dialog procedure acts on it. Without such a button lParam is 0.
        const HWND cancel = GetDlgItem(hDlg, IDCANCEL);
        SendMessage(hDlg, WM_COMMAND, static_cast<WPARAM>(IDCANCEL),
                    cancel != 0 ? MAKELPARAM(cancel, BN_CLICKED) : 0);
        return 0;
    }
    case WM_SETFOCUS:
        RestoreFocus(hDlg);
        return 0;
    case WM_ACTIVATE:
        // Focus is restored only on activation with a zero high word in lParam (not minimized),
        // and only if it is not already inside the dialog, so a control focused earlier keeps it.
        if (LOWORD(wParam) != WA_INACTIVE && HIWORD(lParam) == 0 &&
            !IsDescendant(hDlg, GetFocus())) {
            RestoreFocus(hDlg);
        }
        return 0;
    case DM_GETDEFID:
        return DefaultIdOf(hDlg);
    case DM_SETDEFID:
        SetDefaultId(hDlg, static_cast<WORD>(wParam));
        return TRUE;
    case WM_NEXTDLGCTL:
        if (LOWORD(lParam) != 0) {
            FocusControl(static_cast<HWND>(wParam));
        } else if (const HWND first = FirstTabStop(hDlg)) {
            FocusControl(first);
        }
        return 0;
    default:
        return DefWindowProc(hDlg, msg, wParam, lParam);
    }
}

// The dialog procedure first; what it leaves (FALSE) gets the dialog's default handling.
LRESULT DialogWndProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Messages that arrive while CreateWindow is still running find no DialogData yet and go
    // straight to the default handling.
    const DialogData* d = FindDialog(hDlg);
    if (d != nullptr && d->proc != nullptr) {
        const BOOL handled = d->proc(hDlg, msg, wParam, lParam);
        // The answer to WM_INITDIALOG is returned even when FALSE, because MakeDialog reads it to
        // decide about the focus.
        if (handled != FALSE || msg == WM_INITDIALOG) {
            return handled;
        }
        // The procedure may have destroyed the dialog, and then there is nothing left for the
        // default handling to work on.
        if (!IsWindow(hDlg)) {
            return 0;
        }
    }
    return DefaultDialogHandling(hDlg, msg, wParam, lParam);
}

void PlaceDialog(const DlgTemplate& tpl, DWORD style, HWND parent, POINT* at, POINT* size) {
    const bool child = (style & WS_CHILD) != 0;
    // WS_CAPTION is more than one bit, so all of them must be set. The template's height covers
    // the client area only, hence the caption is added to the window height: 100 pixels with a
    // caption of 20 make 120.
    const int16_t caption =
        (!child && (style & WS_CAPTION) == WS_CAPTION) ? GetSystemMetrics(SM_CYCAPTION) : 0;
    const RECT pixels = PixelsOf(tpl.x, tpl.y, tpl.cx, tpl.cy);
    size->x = pixels.right;
    size->y = static_cast<int16_t>(pixels.bottom + caption);
    at->x = pixels.left;
    at->y = pixels.top;
    if (!child && (style & DS_ABSALIGN) == 0 && IsWindow(parent)) {
        ClientToScreen(parent, at); // a popup sits relative to its owner's client area
    }
}

// On failure the controls already made stay in place; the caller destroys the dialog and them with
// it.
bool MakeControls(HWND hDlg, const DlgTemplate& tpl, HINSTANCE instance) {
    if (tpl.items == nullptr && tpl.itemCount != 0) {
        return false;
    }
    for (size_t i = 0; i < tpl.itemCount; ++i) {
        const DlgItemTemplate& item = tpl.items[i];
        const RECT pixels = PixelsOf(item.x, item.y, item.cx, item.cy);
        // The id travels in the menu parameter. Going through WORD turns -1 into 0xFFFF, the same
        // form GetDlgItem searches for.
        const HWND control = CreateWindow(
            item.className, item.text, item.style | WS_CHILD, pixels.left, pixels.top, pixels.right,
            pixels.bottom, hDlg, static_cast<HMENU>(static_cast<WORD>(item.id)), instance, nullptr);
        if (control == 0 || !IsWindow(hDlg)) {
            return false;
        }
    }
    return true;
}

// Asks the controls themselves, in child order, and the first with the default style wins. The
// result 0 means no default, and NoteFocusInDialog then never marks a focused button.
WORD TemplateDefaultButton(HWND hDlg) {
    const Window* w = FindWindow(hDlg);
    if (w == nullptr) {
        return 0;
    }
    const std::vector<HWND> children = w->children;
    for (HWND child : children) {
        if ((SendMessage(child, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) != 0) {
            return static_cast<WORD>(GetDlgCtrlID(child));
        }
    }
    return 0;
}

} // namespace

DialogData* FindDialog(HWND hwnd) {
    Window* w = FindWindow(hwnd);
    return w == nullptr ? nullptr : w->dialog.get();
}

// The search starts at hwnd itself, so a dialog is its own answer, and a control in a nested
// dialog gets the innermost one.
HWND DialogOf(HWND hwnd) {
    for (const Window* w = FindWindow(hwnd); w != nullptr; w = FindWindow(w->parent)) {
        if (w->dialog != nullptr) {
            return w->hwnd;
        }
    }
    return 0;
}

void RegisterDialogClass() {
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = DialogWndProc;
    wc.hbrBackground = GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = kDialogClassName;
    RegisterClass(&wc);
}

namespace {

// A dialog made from its template, its WM_INITDIALOG answered; 0 when it could not be made.
HWND MakeDialog(HINSTANCE instance, LPCSTR templateName, HWND parent, FARPROC proc, bool modal) {
    const DlgTemplate* tpl = FindDialogTemplate(instance, templateName);
    if (tpl == nullptr) {
        return 0;
    }
    DWORD style = tpl->style;
    if (modal) {
        style = (style & ~WS_CHILD) | WS_POPUP; // a modal dialog is always a popup
    }
    if ((style & WS_CHILD) != 0 && !IsWindow(parent)) {
        return 0;
    }
    POINT at{};
    POINT size{};
    PlaceDialog(*tpl, style, parent, &at, &size);
    // Created without WS_VISIBLE so that it does not appear before its controls exist and
    // WM_INITDIALOG has run.
    const HWND hDlg = CreateWindow(kDialogClassName, tpl->caption, style & ~WS_VISIBLE, at.x, at.y,
                                   size.x, size.y, parent, 0, instance, nullptr);
    Window* w = FindWindow(hDlg);
    if (w == nullptr) {
        return 0;
    }
    w->dialog = std::make_unique<DialogData>();
    w->dialog->proc = FromFarProc<DLGPROC>(proc);
    if (!MakeControls(hDlg, *tpl, instance)) {
        DestroyWindow(hDlg);
        return 0;
    }
    // Set before WM_INITDIALOG, so the dialog procedure can already query or change the default
    // there.
    if (DialogData* d = FindDialog(hDlg)) {
        d->defaultId = TemplateDefaultButton(hDlg);
    }
    const LRESULT wantsFocus = SendMessage(hDlg, WM_INITDIALOG, FirstTabStop(hDlg), 0);
    if (!IsWindow(hDlg)) {
        return 0;
    }
    if (wantsFocus != 0) {
        // Searched again, since WM_INITDIALOG may have hidden, disabled or added controls.
        if (const HWND first = FirstTabStop(hDlg)) {
            FocusControl(first);
        }
    }
    // A modal dialog is left hidden here; DialogBox shows it once the owner is disabled.
    if (IsWindow(hDlg) && (tpl->style & WS_VISIBLE) != 0 && !modal) {
        ShowWindow(hDlg, (style & WS_CHILD) != 0 ? SW_SHOWNA : SW_SHOWNORMAL);
    }
    return IsWindow(hDlg) ? hDlg : 0;
}

} // namespace

void NoteFocusInDialog(HWND hwnd) {
    // Starts at the parent, so a dialog that gets the focus itself is not saved as its own
    // control.
    const HWND hDlg = DialogOf(GetParent(hwnd));
    DialogData* d = FindDialog(hDlg);
    if (d == nullptr || FindWindow(hwnd)->parent == 0) {
        return;
    }
    d->savedFocus = hwnd;
    const bool pushButton =
        (SendMessage(hwnd, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
    d = FindDialog(hDlg);
    if (d == nullptr || d->defaultId == 0) {
        return; // a dialog made without a default push button never gets one
    }
    // The focused push button is the default one; elsewhere the dialog's default is.
    MarkDefaultButton(hDlg,
                      pushButton ? hwnd : GetDlgItem(hDlg, static_cast<int16_t>(d->defaultId)));
}

} // namespace plat::user

using plat::user::FindDialog;
using plat::user::FindWindow;

HWND CreateDialog(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                  FARPROC lpDialogFunc) {
    return plat::user::MakeDialog(hInstance, lpTemplateName, hWndParent, lpDialogFunc, false);
}

int16_t DialogBox(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                  FARPROC lpDialogFunc) {
    using namespace plat::user;
    // Owner and focus are taken before the dialog is made, because making it can move the focus.
    const HWND owner = TopLevelOf(hWndParent);
    const HWND previousFocus = GetFocus();
    const HWND hDlg = MakeDialog(hInstance, lpTemplateName, hWndParent, lpDialogFunc, true);
    if (hDlg == 0) {
        return -1;
    }
    // Remembered so that an owner that was disabled beforehand, for example by an outer modal
    // dialog, is not enabled at the end.
    const bool ownerWasEnabled = owner != 0 && IsWindowEnabled(owner) != FALSE;
    // A destroyed dialog counts as ended too; otherwise the loop would wait for an EndDialog that
    // can no longer come.
    const auto ended = [hDlg] {
        const DialogData* d = FindDialog(hDlg);
        return d == nullptr || d->ended;
    };
    // If WM_INITDIALOG already called EndDialog, the dialog is never shown and no loop runs.
    if (!ended()) {
        if (owner != 0) {
            EnableWindow(owner, FALSE);
        }
        ShowWindow(hDlg, SW_SHOWNORMAL);
        PushModalDialog(hDlg);
        RunModalLoop(MSGF_DIALOGBOX, hDlg, ended);
        PopModalDialog();
    }
    const DialogData* d = FindDialog(hDlg);
    // Read before DestroyWindow frees the data. A dialog destroyed without EndDialog gives 0.
    const int16_t result = (d != nullptr && d->ended) ? d->result : 0;
    if (ownerWasEnabled && IsWindow(owner)) {
        // Enabled before the dialog is destroyed, so that the owner can become active again when
        // the dialog goes.
        EnableWindow(owner, TRUE);
    }
    DestroyWindow(hDlg);
    RestoreFocusAfterModal(owner, previousFocus);
    return result;
}

// Only marks the dialog as ended; DialogBox destroys it after its loop. A second call before that
// replaces the result.
void EndDialog(HWND hDlg, int16_t nResult) {
    if (plat::user::DialogData* d = FindDialog(hDlg)) {
        d->ended = true;
        d->result = nResult;
        // Wakes the modal loop, which may be waiting for input, so that it ends now.
        PostMessage(0, WM_NULL, 0, 0);
    }
}

void MapDialogRect(HWND /*hDlg*/, RECT* lpRect) {
    // NOTE: every dialog has the system font, so the base units are the same for all.
    constexpr int kHorizontalUnitsPerBase = 4;
    constexpr int kVerticalUnitsPerBase = 8;
    if (lpRect == nullptr) {
        return;
    }
    const LONG base = GetDialogBaseUnits();
    // Multiplying before dividing keeps the fraction: 5 units at a base width of 6 give 30 / 4 =
    // 7, while dividing first would give 5.
    const auto x = [&](int16_t units) {
        return static_cast<int16_t>(units * LOWORD(base) / kHorizontalUnitsPerBase);
    };
    const auto y = [&](int16_t units) {
        return static_cast<int16_t>(units * HIWORD(base) / kVerticalUnitsPerBase);
    };
    *lpRect = RECT{x(lpRect->left), y(lpRect->top), x(lpRect->right), y(lpRect->bottom)};
}

namespace {

// The dialog's first child with the id, remembered in cell; 0 for none.
[[gnu::noinline]] HWND LookUpDlgItem(HWND hDlg, WORD id, plat::user::DialogItemLookup& cell) {
    const plat::user::Window* w = FindWindow(hDlg);
    if (w == nullptr) {
        return 0;
    }
    HWND item = 0;
    for (HWND child : w->children) {
        const plat::user::Window* c = FindWindow(child);
        if (c != nullptr && c->id == id) {
            item = child;
            break;
        }
    }
    // A miss is stored as well, so asking again for an absent id needs no new search. The change
    // count ties the entry to the present window tree.
    cell = plat::user::DialogItemLookup{plat::user::FamilyChanges(), hDlg, id, item};
    return item;
}

} // namespace

HWND GetDlgItem(HWND hDlg, int16_t nIDDlgItem) {
    const auto id = static_cast<WORD>(nIDDlgItem);
    // Each id has one cell, shared with the ids that have the same remainder, so a new lookup
    // simply overwrites the old one. An entry holds only while familyChanges stands still: code
    // that changes a window's children or ids must move that counter, or a stale handle comes
    // back.
    plat::user::DialogItemLookup& cell =
        plat::user::State().windows.dialogItems[id % plat::user::kDialogItemLookups];
    if (cell.dialog == hDlg && cell.id == id && hDlg != 0 &&
        cell.familyChanges == plat::user::State().windows.familyChanges) {
        return cell.item;
    }
    return LookUpDlgItem(hDlg, id, cell);
}

int16_t GetDlgCtrlID(HWND hWnd) {
    const plat::user::Window* w = FindWindow(hWnd);
    if (w == nullptr || w->parent == 0) {
        return 0;
    }
    return static_cast<int16_t>(w->id);
}

void SetDlgItemText(HWND hDlg, int16_t nIDDlgItem, LPCSTR lpString) {
    const HWND item = GetDlgItem(hDlg, nIDDlgItem);
    if (item != 0) {
        SetWindowText(item, lpString);
    }
}

int16_t GetDlgItemText(HWND hDlg, int16_t nIDDlgItem, LPSTR lpString, int16_t nMaxCount) {
    const HWND item = GetDlgItem(hDlg, nIDDlgItem);
    if (item == 0) {
        // A missing control leaves an empty string rather than an untouched buffer, provided there
        // is room for the terminator.
        if (lpString != nullptr && nMaxCount > 0) {
            lpString[0] = '\0';
        }
        return 0;
    }
    return GetWindowText(item, lpString, nMaxCount);
}

LRESULT SendDlgItemMessage(HWND hDlg, int16_t nIDDlgItem, UINT msg, WPARAM wParam, LPARAM lParam) {
    return SendMessage(GetDlgItem(hDlg, nIDDlgItem), msg, wParam, lParam);
}

void CheckDlgButton(HWND hDlg, int16_t nIDButton, UINT wCheck) {
    SendDlgItemMessage(hDlg, nIDButton, BM_SETCHECK, wCheck, 0);
}

UINT IsDlgButtonChecked(HWND hDlg, int16_t nIDButton) {
    return static_cast<UINT>(SendDlgItemMessage(hDlg, nIDButton, BM_GETCHECK, 0, 0));
}
