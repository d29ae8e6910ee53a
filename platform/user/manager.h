// The window manager's own state, shared by the files of platform/user (what a display may
// see of it is display_view.h). Not for the system's code, nor for the control classes (they
// use only messages).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display/display.h"
#include "platform/user/dialog.h"
#include "platform/user/display_view.h"
#include "platform/user/menu.h"
#include "platform/user/resource.h"
#include "platform/user/window.h"

namespace plat::user {

// ---- Classes -----------------------------------------------------------------------------------
struct WindowClass {
    WNDCLASS wc{};        // as registered; the two name pointers below replace its own
    std::string name;     // as given (looked up without regard to case)
    std::string menuName; // the class menu's name, "" for none
    WORD menuId = 0;      // the class menu as an integer resource, 0 for none
};
WindowClass* FindClass(std::string_view name);

// ---- Windows -----------------------------------------------------------------------------------
// What a dialog window keeps beside the window itself.
struct DialogData {
    DLGPROC proc = nullptr; // the dialog procedure (a callback instance)
    bool ended = false;     // EndDialog was called
    int16_t result = 0;     // EndDialog's value
    HWND savedFocus = 0;    // the control that had the focus last
    WORD defaultId = 0;     // the template's default push button, 0 for none
};

struct Window {
    HWND hwnd = 0;
    WindowClass* cls = nullptr; // classes live until ResetUser, as windows do
    WNDPROC proc = nullptr;     // the procedure (changed by subclassing)
    DWORD style = 0;            // WS_VISIBLE and WS_DISABLED are kept here
    HWND parent = 0;            // for WS_CHILD windows
    HWND owner = 0;             // for top-level windows: the top-level window that owns it
    WORD id = 0;                // a child's control id
    HINSTANCE instance = 0;
    std::string text;       // the default procedure's copy of the window text
    int16_t x = 0, y = 0;   // a child: in its parent's client area; else on the screen
    int16_t cx = 0, cy = 0; // outer size, border and caption included
    HMENU menu = 0;         // a top-level window's menu bar
    HMENU systemMenu = 0;   // made at the first GetSystemMenu
    bool minimized = false;
    bool invalid = false; // needs WM_PAINT
    bool erase = false;   // the next BeginPaint erases first
    bool destroying = false;
    std::vector<HWND> children; // creation order, which is the order from the top down
    std::unique_ptr<DialogData> dialog;
};

Window* FindWindow(HWND hwnd); // nullptr for a handle that is not (or no longer) a window
// The name a window's class was registered by, and the icon it was given.
std::string_view ClassNameOf(const Window& w);
HICON ClassIconOf(const Window& w);
int16_t CaptionHeight(const Window& w); // 0 without WS_CAPTION or for a child
int16_t MenuBarHeight(const Window& w); // 0 without a menu bar
// Tells the display that a top-level window changed (shown, hidden, moved, renamed...).
void TellDisplayWindowChanged(HWND topLevel);

// Every window, by its handle: a handle is a 16-bit number, so the table is a plain array
// that grows to the highest handle given out, and finding a window is one index.
class WindowTable {
  public:
    Window* find(HWND hwnd) const { return hwnd < slots_.size() ? slots_[hwnd].get() : nullptr; }
    void add(std::unique_ptr<Window> w) {
        const HWND hwnd = w->hwnd;
        if (hwnd >= slots_.size()) {
            slots_.resize(std::size_t{hwnd} + 1);
        }
        slots_[hwnd] = std::move(w);
    }
    void remove(HWND hwnd) {
        if (hwnd < slots_.size()) {
            slots_[hwnd].reset();
        }
    }
    void clear() { slots_.clear(); }

  private:
    std::vector<std::unique_ptr<Window>> slots_;
};

// Counts every change to which children a window has and to their ids (a child made, a
// window gone, a new control id), so that a lookup by id may be remembered until the next.
std::uint64_t FamilyChanges();
void NoteFamilyChange();
bool IsTopLevel(const Window& w);
bool IsDescendant(HWND ancestor, HWND hwnd); // hwnd is ancestor or inside it
void BringToTop(HWND hwnd);

// Geometry, in pixels.
int16_t BorderWidth(const Window& w); // 1 for a child with WS_BORDER, else 0
RECT ClientRectOf(const Window& w);   // as GetClientRect answers it
POINT ClientOriginOnScreen(HWND hwnd);

// ---- Focus and activation ----------------------------------------------------------------------
// Called when a window goes: forgets it as focus, capture, active window.
void ForgetWindow(HWND hwnd);

// ---- Queue and input ---------------------------------------------------------------------------
// (PostKeyInput, PostMouseInput and QueuePostings are the display's side: display.h.)
// SendMessage to a window already looked up.
LRESULT CallProcedure(const Window& w, UINT msg, WPARAM wParam, LPARAM lParam);
bool QuitPosted();
void NotePosting();
DWORD NextMessageTime();
// The input queue (input.cpp): taking input as a message (state.h answers whether any waits).
bool TakeInput(MSG* msg, HWND hwnd, UINT first, UINT last, bool remove);
// The message-filter hook with the modal loop's code; true when the hook took the message.
bool CallMessageFilter(MSG* msg, int16_t code);
// The loop of a modal state (dialog box, message box, menu): runs until done() answers true
// or the quit request is posted. A dialog's loop gives its messages to IsDialogMessage.
template <typename Done> void RunModalLoop(int16_t filterCode, HWND dialog, Done done);
// One turn of a modal loop; false when the quit request ended it.
bool ModalLoopTurn(int16_t filterCode, HWND dialog);
void PushModalDialog(HWND hwnd);
void PopModalDialog();

// ---- Cursor ------------------------------------------------------------------------------------

// ---- Painting ----------------------------------------------------------------------------------
// Windows waiting for WM_PAINT; the queue takes the first shown one when nothing else is there
// (state.h answers whether any waits).
HWND NextInvalidWindow();
// InvalidateRect of the whole window for one already looked up (a new window text).
void InvalidateWhole(Window& w, bool erase);
void Validate(HWND hwnd);

// ---- Dialogs -----------------------------------------------------------------------------------
DialogData* FindDialog(HWND hwnd);
HWND DialogOf(HWND hwnd); // the nearest dialog that hwnd is or is inside, 0 for none
// The focus went to hwnd: the dialog that holds it remembers it and gives the default
// push button look to the right button.
void NoteFocusInDialog(HWND hwnd);
void RegisterDialogClass();
HWND FirstTabStop(HWND hDlg);    // the first visible, enabled WS_TABSTOP control, 0 for none
void FocusControl(HWND control); // the focus, with all of an edit control's text selected
void RegisterMessageBoxClass();
extern const char kDialogClassName[];

// ---- Menus -------------------------------------------------------------------------------------
HMENU NewMenu();
void DestroyMenuTree(HMENU hMenu);
// The text a user reads: no '&', no key text after '\t', no leading right-align mark.
std::string ShownMenuText(std::string_view text);
// Opens the menu bar of a top-level window as the keyboard does and runs the menu loop.
// popupMnemonic: the popup to open at once (0: only the bar is selected); ' ' is the system
// menu.
void RunMenuLoop(HWND hwnd, char popupMnemonic);
void OpenPopup(HWND hwnd, int popupIndex); // WM_INITMENUPOPUP (the system menu's states first)
bool Choosable(const MenuItem& item);      // neither grayed, disabled, a separator nor a popup
void SendChoice(HWND hwnd, int popupIndex, WORD id); // WM_COMMAND, or WM_SYSCOMMAND
// The last key down came from Alt alone and went to hwnd's top-level window (the menu opens
// when it is released there).
bool AltAloneDownIn(HWND hwnd);
// Opens the menu bar as a click on it does: the popup at popupIndex open at once.
void RunMenuLoopFromMouse(HWND hwnd, int popupIndex);
// The system menu's Move: the keyboard moves the top-level window until Enter or Esc.
void RunMoveLoop(HWND hwnd);

// The layout of the menu bar and its popups (menulayout.cpp), in the window's menu area:
// (0, 0) is the top-left corner of the menu bar; popups hang below it.
int MenuBarItemAt(HWND hwnd, POINT pt);               // -2 when no item is there
int PopupItemAt(HWND hwnd, int popupIndex, POINT pt); // -1 when no item is there

// ---- Resources ---------------------------------------------------------------------------------
const DlgTemplate* FindDialogTemplate(HINSTANCE instance, LPCSTR name);
const MenuTemplate* FindMenuTemplate(HINSTANCE instance, LPCSTR name);
const AccelTemplate* FindAccelTemplate(HINSTANCE instance, LPCSTR name);
const IconTemplate* FindIconTemplate(HINSTANCE instance, LPCSTR name);

// ---- Handles -----------------------------------------------------------------------------------
enum class HandleKind { Window, Menu, Accel, Icon };
HANDLE NewHandle(HandleKind kind); // fresh, never one in use; 0 when all are taken

// ---- Clipboard ---------------------------------------------------------------------------------
void ForgetClipboardOpener(HWND hwnd); // the window that held it open is gone
void FreeClipboardBlocks();            // before a reset: the blocks the clipboard owns

// ---- The companion (companion.h) ---------------------------------------------------------------
void ResetCompanion(); // at a reset: the companion drops its state

// ---- Message boxes -----------------------------------------------------------------------------
// After a modal state: the focus goes back where it was, else to the owner.
void RestoreFocusAfterModal(HWND owner, HWND previousFocus);

// What kind of message it is, for the loops that look at input themselves.
inline bool IsKeyMessage(UINT message) {
    return message >= WM_KEYFIRST && message <= WM_KEYLAST;
}
inline bool IsMouseMessage(UINT message) {
    return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_NCMOUSEMOVE && message <= WM_NCLBUTTONUP);
}
inline bool IsButtonDown(UINT message) {
    return message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDOWN ||
           message == WM_NCLBUTTONDOWN;
}

// The loop of a state that tracks the keyboard and the mouse itself (a menu, a window being
// moved): until done() answers true, the quit request is posted or the window goes, each
// message is offered to the message-filter hook with filterCode; a key going down goes to
// onKeyDown, other key messages are swallowed, mouse messages go to onMouse, everything else
// is dispatched, and afterTurn runs after every message the hook did not take.
template <typename Done, typename OnKeyDown, typename OnMouse, typename AfterTurn>
void RunTrackingLoop(HWND hwnd, int16_t filterCode, Done done, OnKeyDown onKeyDown, OnMouse onMouse,
                     AfterTurn afterTurn) {
    while (!done() && !QuitPosted() && IsWindow(hwnd)) {
        MSG msg{};
        if (!GetMessage(&msg, 0, 0, 0)) {
            break;
        }
        if (CallMessageFilter(&msg, filterCode)) {
            continue;
        }
        if (IsKeyMessage(msg.message)) {
            if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
                onKeyDown(msg);
            }
        } else if (IsMouseMessage(msg.message)) {
            onMouse(msg);
        } else {
            DispatchMessage(&msg);
        }
        afterTurn();
    }
}

template <typename Done> void RunModalLoop(int16_t filterCode, HWND dialog, Done done) {
    while (!done() && !QuitPosted()) {
        if (!ModalLoopTurn(filterCode, dialog)) {
            break;
        }
    }
}

} // namespace plat::user
