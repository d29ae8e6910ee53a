// Windows: creation and destruction, the family of a window (parent, owner, children), and
// the order of the top-level windows on the screen.
#include <algorithm>
#include <memory>

#include "platform/display/display.h"
#include "platform/user/manager.h"
#include "platform/user/state.h"

namespace plat::user {
namespace {

WindowState& Windows() {
    return State().windows;
}

// Where a top-level window made with CW_USEDEFAULT goes, and its size when that too is left
// to the platform.
constexpr int16_t kDefaultX = 40;
constexpr int16_t kDefaultY = 40;
constexpr int16_t kDefaultWidth = 640;
constexpr int16_t kDefaultHeight = 480;

// Takes the window out of its parent's list, or out of the top-level order when it has no parent.
// The count goes up in both cases, which makes remembered GetDlgItem answers stale. A parent that
// is already gone leaves nothing to erase.
void Unlink(const Window& w) {
    NoteFamilyChange();
    if (w.parent != 0) {
        if (Window* parent = FindWindow(w.parent)) {
            std::erase(parent->children, w.hwnd);
        }
    } else {
        std::erase(Windows().topLevels, w.hwnd);
    }
}

// The window is gone from every table; the procedures of its family have had WM_DESTROY.
void Forget(HWND hwnd) {
    Window* w = Windows().table.find(hwnd);
    if (w == nullptr) {
        return;
    }
    Validate(hwnd); // no WM_PAINT for a window that is gone
    Unlink(*w);
    DestroyMenuTree(w->menu);
    DestroyMenuTree(w->systemMenu);
    ForgetWindow(hwnd);
    ForgetClipboardOpener(hwnd);
    // The table owns the window, so its entry goes last: the steps above still read the parent and
    // the menus through w.
    Windows().table.remove(hwnd);
}

// Returns a list of its own, because destroying an owned window changes topLevels while the caller
// is still looping. Direct ownership counts here; popups of popups are reached as each one is
// destroyed in turn.
std::vector<HWND> OwnedBy(HWND owner) {
    std::vector<HWND> owned;
    for (HWND top : Windows().topLevels) {
        if (const Window* w = FindWindow(top); w != nullptr && w->owner == owner) {
            owned.push_back(top);
        }
    }
    return owned;
}

// Owned popups and children go first, each told by WM_DESTROY, then the window itself.
void DestroyTree(HWND hwnd) {
    Window* w = FindWindow(hwnd);
    if (w == nullptr || w->destroying) {
        return;
    }
    // Set before any procedure runs, so that a WM_DESTROY handler calling DestroyWindow on the
    // same window gets FALSE instead of starting over.
    w->destroying = true;
    for (HWND owned : OwnedBy(hwnd)) {
        // DestroyWindow rather than DestroyTree, since an owned window is top-level and the
        // display has to hear of it too.
        DestroyWindow(owned);
    }
    // Procedures ran in the loop above, so the old pointer is not trusted and the window is looked
    // up again.
    if (w = FindWindow(hwnd); w == nullptr) {
        return;
    }
    // A copy, because each child's Unlink erases it from w->children during the loop.
    const std::vector<HWND> children = w->children;
    for (HWND child : children) {
        DestroyTree(child);
    }
    if (FindWindow(hwnd) != nullptr) {
        SendMessage(hwnd, WM_DESTROY, 0, 0);
    }
    Forget(hwnd);
}

// The menu handed to CreateWindow wins, then the class's menu name, then its menu number; 0 means
// no menu. The class's own instance is searched if it has one, otherwise the window's.
HMENU MenuForNewWindow(const WindowClass& cls, HMENU given, HINSTANCE instance) {
    if (given != 0) {
        return given;
    }
    const HINSTANCE from = cls.wc.hInstance != 0 ? cls.wc.hInstance : instance;
    if (!cls.menuName.empty()) {
        return LoadMenu(from, cls.menuName.c_str());
    }
    if (cls.menuId != 0) {
        return LoadMenu(from, MAKEINTRESOURCE(cls.menuId));
    }
    return 0;
}

// x decides for both coordinates and cx for both sizes. With x = CW_USEDEFAULT and y = 100 the
// window goes to 40, 40 and the 100 is ignored.
void PlaceTopLevel(Window& w, int16_t x, int16_t y, int16_t cx, int16_t cy) {
    w.x = x == CW_USEDEFAULT ? kDefaultX : x;
    w.y = x == CW_USEDEFAULT ? kDefaultY : y;
    w.cx = cx == CW_USEDEFAULT ? kDefaultWidth : cx;
    w.cy = cx == CW_USEDEFAULT ? kDefaultHeight : cy;
}

// Pairs its arguments as PlaceTopLevel does, but a child's defaults are all 0.
void PlaceChild(Window& w, int16_t x, int16_t y, int16_t cx, int16_t cy) {
    w.x = x == CW_USEDEFAULT ? 0 : x;
    w.y = x == CW_USEDEFAULT ? 0 : y;
    w.cx = cx == CW_USEDEFAULT ? 0 : cx;
    w.cy = cx == CW_USEDEFAULT ? 0 : cy;
}

// WM_SIZE and WM_MOVE after WM_CREATE, as a new window gets them.
void TellSizeAndPlace(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    SendMessage(hwnd, WM_SIZE, 0,
                MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
    // The WM_SIZE handler may have destroyed the window, so it is looked up afresh.
    if (const Window* w = FindWindow(hwnd)) {
        const int16_t border = BorderWidth(*w);
        const int16_t top = static_cast<int16_t>(CaptionHeight(*w) + MenuBarHeight(*w));
        // WM_MOVE carries the client area's corner, not the window's. For a window at 40, 40 with
        // a border of 1, a caption of 20 and no menu bar, that is 41, 61.
        SendMessage(
            hwnd, WM_MOVE, 0,
            MAKELPARAM(static_cast<WORD>(w->x + border), static_cast<WORD>(w->y + border + top)));
    }
}

} // namespace

// Null for an unknown handle. The pointer is good until the window is destroyed, which any message
// sent may bring about, so look it up again after sending.
Window* FindWindow(HWND hwnd) {
    return Windows().table.find(hwnd);
}

std::uint64_t FamilyChanges() {
    return Windows().familyChanges;
}

void NoteFamilyChange() {
    ++Windows().familyChanges;
}

bool IsTopLevel(const Window& w) {
    return w.parent == 0;
}

// Climbs by parent and never by owner, so an owned popup is its own top-level window. An unknown
// handle gives 0.
HWND TopLevelOf(HWND hwnd) {
    const Window* w = FindWindow(hwnd);
    while (w != nullptr && w->parent != 0) {
        w = FindWindow(w->parent);
    }
    return w == nullptr ? 0 : w->hwnd;
}

// A window counts as its own descendant, which lets a message filter on a window match that window
// too. Owners are not followed.
bool IsDescendant(HWND ancestor, HWND hwnd) {
    if (ancestor == 0) {
        return false;
    }
    for (const Window* w = FindWindow(hwnd); w != nullptr; w = FindWindow(w->parent)) {
        if (w->hwnd == ancestor) {
            return true;
        }
    }
    return false;
}

// One disabled window anywhere up the parent chain blocks input to everything below it.
bool CanTakeInput(HWND hwnd) {
    const Window* w = FindWindow(hwnd);
    if (w == nullptr) {
        return false;
    }
    for (; w != nullptr; w = FindWindow(w->parent)) {
        if ((w->style & WS_DISABLED) != 0) {
            return false;
        }
    }
    return true;
}

bool IsShownOnScreen(HWND hwnd) {
    const Window* w = FindWindow(hwnd);
    if (w == nullptr) {
        return false;
    }
    for (; w != nullptr; w = FindWindow(w->parent)) {
        if ((w->style & WS_VISIBLE) == 0) {
            return false;
        }
    }
    return true;
}

// This is the live list: creating, destroying or raising a window changes it, so copy it before a
// loop that may do so.
const std::vector<HWND>& TopLevelWindows() {
    return Windows().topLevels;
}

void BringToTop(HWND hwnd) {
    auto it = std::find(Windows().topLevels.begin(), Windows().topLevels.end(), hwnd);
    if (it != Windows().topLevels.end()) {
        // Moves one window to the front and keeps the order of the rest: A, B, C, D with C raised
        // becomes C, A, B, D.
        std::rotate(Windows().topLevels.begin(), it, it + 1);
    }
}

} // namespace plat::user

using plat::user::FindWindow;
using plat::user::Window;

HWND CreateWindow(LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int16_t x, int16_t y,
                  int16_t nWidth, int16_t nHeight, HWND hWndParent, HMENU hMenu,
                  HINSTANCE hInstance, LPVOID lpParam) {
    if (lpClassName == nullptr || IS_INTRESOURCE(lpClassName)) {
        return 0;
    }
    plat::user::WindowClass* cls = plat::user::FindClass(lpClassName);
    if (cls == nullptr) {
        return 0;
    }
    const bool child = (dwStyle & WS_CHILD) != 0;
    if (child && FindWindow(hWndParent) == nullptr) {
        return 0;
    }
    const HWND hwnd = plat::user::NewHandle(plat::user::HandleKind::Window);
    if (hwnd == 0) {
        return 0;
    }
    auto w = std::make_unique<Window>();
    w->hwnd = hwnd;
    w->cls = cls;
    w->proc = cls->wc.lpfnWndProc;
    w->style = dwStyle;
    w->instance = hInstance;
    w->text = (lpWindowName != nullptr && !IS_INTRESOURCE(lpWindowName)) ? lpWindowName : "";
    if (child) {
        w->parent = hWndParent;
        // For a child the menu argument carries its id, so no menu is loaded for it below.
        w->id = hMenu;
        plat::user::PlaceChild(*w, x, y, nWidth, nHeight);
        FindWindow(hWndParent)->children.push_back(hwnd);
        plat::user::NoteFamilyChange();
    } else {
        // An owner is a top-level window: given a button in a dialog, the dialog becomes the
        // owner.
        w->owner = plat::user::TopLevelOf(hWndParent);
        plat::user::PlaceTopLevel(*w, x, y, nWidth, nHeight);
        plat::user::Windows().topLevels.insert(plat::user::Windows().topLevels.begin(), hwnd);
    }
    const HMENU menu = child ? 0 : plat::user::MenuForNewWindow(*cls, hMenu, hInstance);
    w->menu = menu;
    // Has to come before WM_CREATE, because SendMessage finds the window through the table.
    plat::user::Windows().table.add(std::move(w));
    InvalidateRect(hwnd, nullptr, TRUE); // a new window paints once it is shown

    CREATESTRUCT create{lpParam, hInstance, hMenu,   hWndParent,   nHeight,    nWidth,
                        y,       x,         dwStyle, lpWindowName, lpClassName};
    if (SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(hwnd);
        return 0;
    }
    if (FindWindow(hwnd) == nullptr) {
        return 0; // it destroyed itself while being made
    }
    plat::user::TellSizeAndPlace(hwnd);
    // The WM_SIZE and WM_MOVE handlers may have destroyed the window as well, and then the caller
    // gets 0.
    return FindWindow(hwnd) == nullptr ? 0 : hwnd;
}

BOOL DestroyWindow(HWND hWnd) {
    Window* w = FindWindow(hWnd);
    if (w == nullptr || w->destroying) {
        return FALSE;
    }
    // Both are read now, since w no longer points to a window after DestroyTree.
    const bool wasActive = plat::user::ActiveWindow() == hWnd;
    const HWND owner = w->owner;
    if (plat::user::IsTopLevel(*w)) {
        plat::CurrentDisplay().windowDestroyed(hWnd);
    }
    plat::user::DestroyTree(hWnd);
    // The owner may have been destroyed by a WM_DESTROY handler meanwhile.
    if (wasActive && owner != 0 && IsWindow(owner)) {
        plat::user::Activate(owner);
    }
    return TRUE;
}

BOOL IsWindow(HWND hWnd) {
    return FindWindow(hWnd) != nullptr ? TRUE : FALSE;
}

HWND GetParent(HWND hWnd) {
    const Window* w = FindWindow(hWnd);
    if (w == nullptr) {
        return 0;
    }
    // A top-level window has no parent, so its owner is the answer, or 0 if it has none.
    return w->parent != 0 ? w->parent : w->owner;
}
