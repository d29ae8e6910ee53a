// Menus: the menu bar loaded from a template, popups, the system menu, item states, and the
// choice of an item (WM_INITMENU and WM_INITMENUPOPUP first, then the command).
#include <memory>
#include <unordered_map>

#include "platform/user/internal.h"
#include "platform/user/manager.h"
#include "platform/user/state.h"

namespace plat::user {
namespace {

// Keeps every menu as a Menu object in one table that owns it, keyed by handle; a popup hangs on
// its parent item only by handle, so a tree is walked by looking handles up again. LoadMenu builds
// such a tree from a flat template, while the system menu comes from a fixed list the first time a
// window is asked for it. A choice runs through ChooseMenuItem: the window hears about the menu
// and the popup first, may change item states in reply, and only then is the item looked up,
// tested and its command posted.
MenuState& Menus() {
    return State().menus;
}

// A template nests popups in popups; deeper than this is a damaged template.
constexpr int kMostMenuDepth = 8;
constexpr char kRightAlignMark = '\b';
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED;

// The template is a flat list in which a popup's items follow it directly, and all levels share
// the cursor *next. For File (popup), Open, Exit (MF_END), Help (popup, MF_END), About (MF_END),
// the bar takes File, the nested call consumes Open and Exit, the bar goes on with Help, and a
// second nested call takes About.
HMENU BuildLevel(const MenuItemTemplate* items, size_t count, size_t* next, int depth) {
    const HMENU handle = NewMenu();
    if (handle == 0) {
        return 0;
    }
    while (*next < count) {
        const MenuItemTemplate& entry = items[(*next)++];
        MenuItem item;
        // MF_END only shapes the template, so it is dropped here and GetMenuState does not report
        // it.
        item.flags = entry.flags & ~MF_END;
        item.id = (entry.flags & (MF_POPUP | MF_SEPARATOR)) != 0 ? 0 : entry.id;
        item.text = entry.text != nullptr ? entry.text : "";
        if ((entry.flags & MF_POPUP) != 0 && depth < kMostMenuDepth) {
            item.popup = BuildLevel(items, count, next, depth + 1);
        }
        if (Menu* menu = FindMenu(handle)) {
            menu->items.push_back(std::move(item));
        }
        // Tested after the nested call, because a popup that is last on its own level still has
        // its items to read first.
        if ((entry.flags & MF_END) != 0) {
            break;
        }
    }
    return handle;
}

struct SystemItem {
    WORD command;
    const char* text;
};
constexpr SystemItem kSystemItems[] = {
    {SC_RESTORE, "&Restore"},     {SC_MOVE, "&Move"},         {SC_SIZE, "&Size"},
    {SC_MINIMIZE, "Mi&nimize"},   {SC_MAXIMIZE, "Ma&ximize"}, {0, nullptr},
    {SC_CLOSE, "&Close\tAlt+F4"},
};

// The result replaces an item's whole flags. Restore is enabled only while the window is
// minimized, and Size and Minimize only while it is not; Move and Close are always enabled.
UINT SystemItemState(WORD command, DWORD style, bool minimized) {
    switch (command) {
    case SC_RESTORE:
        return minimized ? MF_ENABLED : MF_GRAYED;
    case SC_SIZE:
        return (style & WS_THICKFRAME) != 0 && !minimized ? MF_ENABLED : MF_GRAYED;
    case SC_MINIMIZE:
        return (style & WS_MINIMIZEBOX) != 0 && !minimized ? MF_ENABLED : MF_GRAYED;
    case SC_MAXIMIZE:
        return (style & WS_MAXIMIZEBOX) != 0 ? MF_ENABLED : MF_GRAYED;
    default:
        return MF_ENABLED;
    }
}

HMENU MakeSystemMenu(const Window& w) {
    const HMENU handle = NewMenu();
    Menu* menu = FindMenu(handle);
    if (menu == nullptr) {
        return 0;
    }
    for (const SystemItem& entry : kSystemItems) {
        MenuItem item;
        if (entry.text == nullptr) {
            item.flags = MF_SEPARATOR;
        } else {
            item.id = entry.command;
            item.text = entry.text;
            item.flags = SystemItemState(entry.command, w.style, w.minimized);
        }
        menu->items.push_back(std::move(item));
    }
    return handle;
}

// By position, any item of this one level can be found, separators and popups included; by
// command, the search goes through nested popups too and finds only command items. The pointer
// goes into the menu's item vector, so it must not be kept across a change to that menu.
MenuItem* ItemOf(HMENU hMenu, UINT which, UINT flags) {
    Menu* menu = FindMenu(hMenu);
    if (menu == nullptr) {
        return nullptr;
    }
    if ((flags & MF_BYPOSITION) != 0) {
        return which < menu->items.size() ? &menu->items[which] : nullptr;
    }
    return FindMenuCommand(hMenu, static_cast<WORD>(which), nullptr);
}

// Compares with the text as shown, so "Close" finds "&Close\tAlt+F4". Case matters, popups below
// are not searched, and the first match wins.
MenuItem* FindShownItem(HMENU hMenu, std::string_view text) {
    Menu* menu = FindMenu(hMenu);
    if (menu == nullptr) {
        return nullptr;
    }
    for (MenuItem& item : menu->items) {
        if ((item.flags & MF_SEPARATOR) == 0 && ShownMenuText(item.text) == text) {
            return &item;
        }
    }
    return nullptr;
}

} // namespace

Menu* FindMenu(HMENU hMenu) {
    if (hMenu == 0) {
        return nullptr;
    }
    auto it = Menus().menus.find(hMenu);
    return it == Menus().menus.end() ? nullptr : it->second.get();
}

HMENU NewMenu() {
    const HMENU handle = NewHandle(HandleKind::Menu);
    if (handle != 0) {
        auto menu = std::make_unique<Menu>();
        menu->handle = handle;
        Menus().menus.emplace(handle, std::move(menu));
    }
    return handle;
}

// The menu leaves the table before its popups are destroyed, so a handle met twice is simply not
// found the second time. Items without a popup hold 0, which is never in the table.
void DestroyMenuTree(HMENU hMenu) {
    auto it = Menus().menus.find(hMenu);
    if (it == Menus().menus.end()) {
        return;
    }
    std::unique_ptr<Menu> menu = std::move(it->second);
    Menus().menus.erase(it);
    for (const MenuItem& item : menu->items) {
        DestroyMenuTree(item.popup);
    }
}

// Turns "\b&Help\tF1" into "Help". A single '&' at the very end is dropped.
std::string ShownMenuText(std::string_view text) {
    while (!text.empty() && text.front() == kRightAlignMark) {
        text.remove_prefix(1);
    }
    text = text.substr(0, text.find('\t'));
    std::string shown;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i; // "&&" shows one '&'; '&x' shows x
        } else if (text[i] == '&') {
            continue;
        }
        shown += text[i];
    }
    return shown;
}

// Searches depth first, so with duplicate ids the first in menu order wins. Id 0 is refused
// because popups and separators carry it. *popupOf is written only on success.
MenuItem* FindMenuCommand(HMENU hMenu, WORD id, HMENU* popupOf) {
    Menu* menu = FindMenu(hMenu);
    if (menu == nullptr || id == 0) {
        return nullptr;
    }
    for (MenuItem& item : menu->items) {
        if (item.popup != 0) {
            if (MenuItem* inner = FindMenuCommand(item.popup, id, popupOf)) {
                return inner;
            }
        } else if ((item.flags & MF_SEPARATOR) == 0 && item.id == id) {
            if (popupOf != nullptr) {
                *popupOf = hMenu;
            }
            return &item;
        }
    }
    return nullptr;
}

int FindPopupByText(HWND hwnd, std::string_view popupText) {
    const Window* w = FindWindow(hwnd);
    const Menu* bar = w == nullptr ? nullptr : FindMenu(w->menu);
    if (bar == nullptr) {
        return -2;
    }
    for (size_t i = 0; i < bar->items.size(); ++i) {
        if (bar->items[i].popup != 0 && ShownMenuText(bar->items[i].text) == popupText) {
            return static_cast<int>(i);
        }
    }
    // Not -1, which stands for the system menu.
    return -2;
}

// Gives 0 for a bar item that is a plain command. Index -1 may create the system menu.
HMENU PopupOf(HWND hwnd, int popupIndex) {
    if (popupIndex == -1) {
        return GetSystemMenu(hwnd, FALSE);
    }
    const Window* w = FindWindow(hwnd);
    const Menu* bar = w == nullptr ? nullptr : FindMenu(w->menu);
    if (bar == nullptr || popupIndex < 0 || static_cast<size_t>(popupIndex) >= bar->items.size()) {
        return 0;
    }
    return bar->items[static_cast<size_t>(popupIndex)].popup;
}

void OpenPopup(HWND hwnd, int popupIndex) {
    const HMENU popup = PopupOf(hwnd, popupIndex);
    if (popup == 0) {
        return;
    }
    if (popupIndex == -1) {
        // The system menu shows what the window can do now.
        const Window* w = FindWindow(hwnd);
        if (Menu* menu = FindMenu(popup); menu != nullptr && w != nullptr) {
            for (MenuItem& item : menu->items) {
                if ((item.flags & MF_SEPARATOR) == 0) {
                    // Overwrites states set earlier through EnableMenuItem; a window that wants
                    // its own must set them in answer to WM_INITMENUPOPUP, sent below.
                    item.flags = SystemItemState(item.id, w->style, w->minimized);
                }
            }
        }
    }
    SendMessage(hwnd, WM_INITMENUPOPUP, popup,
                MAKELPARAM(static_cast<WORD>(popupIndex == -1 ? 0 : popupIndex),
                           popupIndex == -1 ? TRUE : FALSE));
}

bool Choosable(const MenuItem& item) {
    // A check mark does not prevent a choice.
    return (item.flags & (kStateBits | MF_SEPARATOR | MF_POPUP)) == 0;
}

void SendChoice(HWND hwnd, int popupIndex, WORD id) {
    // Posted, not sent: the command is handled when the queue is next read, after the caller has
    // moved on.
    PostMessage(hwnd, popupIndex == -1 ? WM_SYSCOMMAND : WM_COMMAND, id, 0);
}

// False means no command was posted; the WM_INITMENU and WM_INITMENUPOPUP messages may still have
// gone out.
bool ChooseMenuItem(HWND hwnd, int popupIndex, std::string_view itemText) {
    const Window* w = FindWindow(hwnd);
    if (w == nullptr || !CanTakeInput(hwnd)) {
        return false;
    }
    const HMENU opened = popupIndex == -1 ? GetSystemMenu(hwnd, FALSE) : w->menu;
    SendMessage(hwnd, WM_INITMENU, opened, 0);
    // The handler may have destroyed the window or swapped its menu, so w is not used past this
    // point and the popup is looked up by handle again.
    if (!IsWindow(hwnd) || PopupOf(hwnd, popupIndex) == 0) {
        return false;
    }
    OpenPopup(hwnd, popupIndex);
    // Looked up only now, since the window may have grayed or replaced items while answering.
    const MenuItem* item = FindShownItem(PopupOf(hwnd, popupIndex), itemText);
    if (item == nullptr || !Choosable(*item)) {
        return false;
    }
    SendChoice(hwnd, popupIndex, item->id);
    return true;
}

} // namespace plat::user

using plat::user::FindMenu;
using plat::user::MenuItem;

HMENU LoadMenu(HINSTANCE hInstance, LPCSTR lpMenuName) {
    const plat::MenuTemplate* tpl = plat::user::FindMenuTemplate(hInstance, lpMenuName);
    if (tpl == nullptr || tpl->items == nullptr) {
        return 0;
    }
    size_t next = 0;
    // Each call builds a new tree with its own handles.
    return plat::user::BuildLevel(tpl->items, tpl->itemCount, &next, 0);
}

HMENU GetMenu(HWND hWnd) {
    const plat::user::Window* w = plat::user::FindWindow(hWnd);
    return (w == nullptr || w->parent != 0) ? 0 : w->menu;
}

HMENU GetSystemMenu(HWND hWnd, BOOL bRevert) {
    plat::user::Window* w = plat::user::FindWindow(hWnd);
    if (w == nullptr || (w->style & WS_SYSMENU) == 0) {
        return 0;
    }
    // Reverting destroys the changed copy, so handles from earlier calls go stale; the next call
    // without bRevert builds a fresh menu.
    if (bRevert != FALSE) {
        plat::user::DestroyMenuTree(w->systemMenu);
        w->systemMenu = 0;
        return 0;
    }
    if (w->systemMenu == 0) {
        w->systemMenu = plat::user::MakeSystemMenu(*w);
    }
    return w->systemMenu;
}

int16_t EnableMenuItem(HMENU hMenu, UINT wIDEnableItem, UINT wEnable) {
    MenuItem* item = plat::user::ItemOf(hMenu, wIDEnableItem, wEnable);
    if (item == nullptr) {
        return -1;
    }
    const auto previous = static_cast<int16_t>(item->flags & plat::user::kStateBits);
    // Only the gray and disabled bits change. With wEnable MF_BYPOSITION | MF_DISABLED (0x0402), a
    // checked, grayed item (0x0009) becomes 0x000A and 1 is returned.
    item->flags = (item->flags & ~plat::user::kStateBits) | (wEnable & plat::user::kStateBits);
    return previous;
}

UINT GetMenuState(HMENU hMenu, UINT wId, UINT wFlags) {
    const MenuItem* item = plat::user::ItemOf(hMenu, wId, wFlags);
    if (item == nullptr) {
        return 0xFFFF;
    }
    return item->flags;
}

void DrawMenuBar(HWND hWnd) {
    if (IsWindow(hWnd)) {
        InvalidateRect(hWnd, nullptr, FALSE);
    }
}
