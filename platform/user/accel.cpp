// Accelerator tables: a key down that matches an entry (with the Shift, Ctrl and Alt state of
// the moment) becomes the entry's command. When the command is an item of the window's menu
// the menu is told first (WM_INITMENU, WM_INITMENUPOPUP), and a grayed or disabled item lets
// the key go on to the focused control.
#include <vector>

#include "platform/user/companion.h"
#include "platform/user/manager.h"
#include "platform/user/state.h"

namespace plat::user {
namespace {

AccelState& Accel() {
    return State().accel;
}

// WM_COMMAND's lParam for an accelerator: 1 in the high word, as Windows marks it.
constexpr LPARAM kFromAccelerator = MAKELPARAM(0, 1);
constexpr BYTE kModifierFlags = FSHIFT | FCONTROL | FALT;

const AccelTemplate* TableOf(HACCEL hAccel) {
    for (const LoadedAccelTable& loaded : Accel().tables) {
        if (loaded.handle == hAccel) {
            return loaded.table;
        }
    }
    return nullptr;
}

bool IsDown(WORD vk) {
    return GetKeyState(static_cast<int16_t>(vk)) < 0;
}

BYTE ModifiersNow() {
    BYTE mods = 0;
    if (IsDown(VK_SHIFT)) {
        mods |= FSHIFT;
    }
    if (IsDown(VK_CONTROL)) {
        mods |= FCONTROL;
    }
    if (IsDown(VK_MENU)) {
        mods |= FALT;
    }
    return mods;
}

bool Matches(const AccelEntry& entry, const MSG& msg) {
    if ((entry.fVirt & FVIRTKEY) != 0) {
        const bool keyDown = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
        return keyDown && msg.wParam == entry.key &&
               (entry.fVirt & kModifierFlags) == ModifiersNow();
    }
    // A character entry matches the character message, Alt included or not.
    const bool character = msg.message == WM_CHAR || msg.message == WM_SYSCHAR;
    const bool altWanted = (entry.fVirt & FALT) != 0;
    return character && msg.wParam == entry.key && altWanted == (msg.message == WM_SYSCHAR);
}

// WM_INITMENU for a command of the menu; false when the item then takes no command.
bool MenuAllows(HWND hwnd, WORD cmd) {
    const HMENU bar = GetMenu(hwnd);
    HMENU popup = 0;
    if (FindMenuCommand(bar, cmd, &popup) == nullptr) {
        return true; // not a menu command
    }
    if (GetCapture() == 0) {
        SendMessage(hwnd, WM_INITMENU, bar, 0);
        if (popup != bar && FindMenu(popup) != nullptr && IsWindow(hwnd)) {
            SendMessage(hwnd, WM_INITMENUPOPUP, popup, 0);
        }
    }
    const MenuItem* item = FindMenuCommand(GetMenu(hwnd), cmd, nullptr);
    return item != nullptr && (item->flags & (MF_GRAYED | MF_DISABLED)) == 0;
}

} // namespace

} // namespace plat::user

HACCEL LoadAccelerators(HINSTANCE hInstance, LPCSTR lpTableName) {
    using namespace plat::user;
    const plat::AccelTemplate* table = FindAccelTemplate(hInstance, lpTableName);
    if (table == nullptr) {
        return 0;
    }
    for (const LoadedAccelTable& loaded : Accel().tables) {
        if (loaded.table == table) {
            return loaded.handle;
        }
    }
    const HACCEL handle = NewHandle(HandleKind::Accel);
    if (handle != 0) {
        Accel().tables.push_back(LoadedAccelTable{handle, table});
    }
    return handle;
}

int16_t TranslateAccelerator(HWND hWnd, HACCEL hAccTable, MSG* lpMsg) {
    using namespace plat::user;
    const plat::AccelTemplate* table = TableOf(hAccTable);
    if (table == nullptr || table->entries == nullptr || lpMsg == nullptr || !IsWindow(hWnd) ||
        IsWindowEnabled(hWnd) == FALSE || IsCompanionWindow(lpMsg->hwnd)) {
        return 0; // the help window's keys are its own, not the program's
    }
    for (size_t i = 0; i < table->entryCount; ++i) {
        const plat::AccelEntry& entry = table->entries[i];
        if (!Matches(entry, *lpMsg)) {
            continue;
        }
        if (!MenuAllows(hWnd, entry.cmd) || !IsWindow(hWnd)) {
            return 0;
        }
        SendMessage(hWnd, WM_COMMAND, entry.cmd, kFromAccelerator);
        return 1;
    }
    return 0;
}
