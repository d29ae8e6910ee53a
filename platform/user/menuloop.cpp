// The menu loop: the menu bar opened from the keyboard (Alt, F10, Alt+letter) or by a click on
// it. Arrows move between the popups and their items, a letter chooses by mnemonic, Enter
// chooses the highlighted item, Esc closes the popup and then the bar. The mouse moves the
// highlight, a click on an item chooses it, a click on the bar opens or closes a popup, a
// click anywhere else closes the menu. Every message goes through the message-filter hook
// with MSGF_MENU; key and mouse messages belong to the menu while it is open.

#include "platform/user/internal.h"
#include "platform/user/manager.h"
#include "platform/user/state.h"

namespace plat::user {
namespace {

constexpr int kSystemPopup = -1;
constexpr int kCharacterShift = 16;
constexpr LPARAM kCharacterMask = 0xFF;

struct MenuLoop {
    HWND hwnd = 0;
    int popup = 0;     // the popup selected on the bar (kSystemPopup: the system menu)
    bool open = false; // its items are shown
    int item = -1;     // the highlighted item of the open popup
    bool done = false;
    int chosenPopup = 0; // what was chosen, when anything was
    WORD chosenId = 0;
};

int BarCount(HWND hwnd) {
    const Window* w = FindWindow(hwnd);
    const Menu* bar = w == nullptr ? nullptr : FindMenu(w->menu);
    return bar == nullptr ? 0 : static_cast<int>(bar->items.size());
}

bool HasSystemMenu(HWND hwnd) {
    const Window* w = FindWindow(hwnd);
    return w != nullptr && (w->style & WS_SYSMENU) != 0;
}

const Menu* OpenMenu(const MenuLoop& loop) {
    return FindMenu(PopupOf(loop.hwnd, loop.popup));
}

int NextItem(const MenuLoop& loop, int from, int step) {
    const Menu* menu = OpenMenu(loop);
    if (menu == nullptr || menu->items.empty()) {
        return -1;
    }
    const int count = static_cast<int>(menu->items.size());
    int index = from;
    for (int tries = 0; tries < count; ++tries) {
        index = ((index + step) % count + count) % count;
        if ((menu->items[static_cast<size_t>(index)].flags & MF_SEPARATOR) == 0) {
            return index;
        }
    }
    return -1;
}

void Open(MenuLoop& loop) {
    loop.open = true;
    OpenPopup(loop.hwnd, loop.popup);
    loop.item = NextItem(loop, -1, 1);
}

void MoveOnBar(MenuLoop& loop, int step) {
    const int count = BarCount(loop.hwnd);
    const int first = HasSystemMenu(loop.hwnd) ? kSystemPopup : 0;
    const int span = count - first;
    if (span <= 0) {
        return;
    }
    loop.popup = first + ((loop.popup - first + step) % span + span) % span;
    if (loop.open) {
        Open(loop);
    }
}

void Choose(MenuLoop& loop, int index) {
    const Menu* menu = OpenMenu(loop);
    if (menu == nullptr || index < 0 || static_cast<size_t>(index) >= menu->items.size()) {
        return;
    }
    const MenuItem& item = menu->items[static_cast<size_t>(index)];
    if (!Choosable(item)) {
        return; // a grayed or disabled item does nothing; the menu stays open
    }
    loop.chosenPopup = loop.popup;
    loop.chosenId = item.id;
    loop.done = true;
}

int PopupWithMnemonic(HWND hwnd, char wanted) {
    const Window* w = FindWindow(hwnd);
    const Menu* bar = w == nullptr ? nullptr : FindMenu(w->menu);
    if (wanted == ' ' && HasSystemMenu(hwnd)) {
        return kSystemPopup;
    }
    if (bar == nullptr) {
        return -2;
    }
    for (size_t i = 0; i < bar->items.size(); ++i) {
        if (MnemonicOf(bar->items[i].text.c_str()) == wanted) {
            return static_cast<int>(i);
        }
    }
    return -2;
}

void ChooseByLetter(MenuLoop& loop, char character) {
    const char wanted = MnemonicKey(character);
    if (!loop.open) {
        const int popup = PopupWithMnemonic(loop.hwnd, wanted);
        if (popup != -2) {
            loop.popup = popup;
            Open(loop);
        }
        return;
    }
    const Menu* menu = OpenMenu(loop);
    if (menu == nullptr) {
        return;
    }
    for (size_t i = 0; i < menu->items.size(); ++i) {
        if (MnemonicOf(menu->items[i].text.c_str()) == wanted) {
            loop.item = static_cast<int>(i);
            Choose(loop, loop.item);
            return;
        }
    }
}

void HandleKeyDown(MenuLoop& loop, const MSG& msg) {
    switch (msg.wParam) {
    case VK_ESCAPE:
        if (loop.open) {
            loop.open = false;
        } else {
            loop.done = true;
        }
        return;
    case VK_MENU:
    case VK_F10:
        loop.done = true;
        return;
    case VK_LEFT:
        MoveOnBar(loop, -1);
        return;
    case VK_RIGHT:
        MoveOnBar(loop, 1);
        return;
    case VK_DOWN:
        if (!loop.open) {
            Open(loop);
        } else {
            loop.item = NextItem(loop, loop.item, 1);
        }
        return;
    case VK_UP:
        if (loop.open) {
            loop.item = NextItem(loop, loop.item, -1);
        }
        return;
    case VK_RETURN:
        if (!loop.open) {
            Open(loop);
        } else {
            Choose(loop, loop.item);
        }
        return;
    default:
        if (const auto character =
                static_cast<char>((msg.lParam >> kCharacterShift) & kCharacterMask)) {
            ChooseByLetter(loop, character);
        }
        return;
    }
}

// The point of a mouse message in the menu area of the loop's window (see menulayout.cpp).
POINT MenuPoint(const MenuLoop& loop, const MSG& msg) {
    const Window* w = FindWindow(loop.hwnd);
    if (w == nullptr) {
        return POINT{-1, -1};
    }
    POINT screen{static_cast<int16_t>(LOWORD(msg.lParam)),
                 static_cast<int16_t>(HIWORD(msg.lParam))};
    if (msg.message < WM_NCMOUSEMOVE || msg.message > WM_NCLBUTTONUP) {
        ClientToScreen(msg.hwnd, &screen);
    }
    const RECT rect = WindowRectOnScreen(loop.hwnd);
    return POINT{static_cast<int16_t>(screen.x - rect.left),
                 static_cast<int16_t>(screen.y - rect.top - CaptionHeight(*w))};
}

bool InOpenPopup(const MenuLoop& loop, POINT pt) {
    if (!loop.open) {
        return false;
    }
    const PopupLayout layout = LayOutPopup(loop.hwnd, loop.popup);
    return PtInRect(&layout.frame, pt) != FALSE;
}

void HandleMouse(MenuLoop& loop, const MSG& msg) {
    const POINT pt = MenuPoint(loop, msg);
    const int onBar = MenuBarItemAt(loop.hwnd, pt);
    const bool down = IsButtonDown(msg.message);
    const bool up = msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP;
    if (onBar != -2) {
        if (down && onBar == loop.popup && loop.open) {
            loop.done = true; // a second click on the open popup's name closes the menu
        } else if (down || (loop.open && onBar != loop.popup)) {
            loop.popup = onBar;
            Open(loop);
        }
        return;
    }
    if (InOpenPopup(loop, pt)) {
        const int item = PopupItemAt(loop.hwnd, loop.popup, pt);
        const Menu* menu = OpenMenu(loop);
        if (item >= 0 && menu != nullptr &&
            (menu->items[static_cast<size_t>(item)].flags & MF_SEPARATOR) == 0) {
            loop.item = item;
            if (up) {
                Choose(loop, item);
            }
        }
        return;
    }
    if (down) {
        loop.done = true; // a click outside the menu closes it
    }
}

// What a display draws of the loop.
void Publish(const MenuLoop& loop) {
    MenuLoopView& view = State().menus.loop;
    const bool running = !loop.done && IsWindow(loop.hwnd);
    const MenuLoopView now{running ? loop.hwnd : HWND{0}, loop.popup, loop.open, loop.item};
    if (now.hwnd != view.hwnd || now.popup != view.popup || now.open != view.open ||
        now.item != view.item) {
        view = now;
        if (IsWindow(loop.hwnd)) {
            InvalidateRect(loop.hwnd, nullptr, FALSE);
        }
    }
}

void RunLoop(MenuLoop& loop) {
    RunTrackingLoop(
        loop.hwnd, MSGF_MENU, [&] { return loop.done; },
        [&](const MSG& msg) { HandleKeyDown(loop, msg); },
        [&](const MSG& msg) { HandleMouse(loop, msg); }, [&] { Publish(loop); });
}

// The loop itself, with the mouse held by the menu's window while it runs.
void RunWithMouse(MenuLoop& loop) {
    const HWND previousCapture = GetCapture();
    SetCapture(loop.hwnd);
    Publish(loop);
    RunLoop(loop);
    loop.done = true;
    Publish(loop);
    if (GetCapture() == loop.hwnd) {
        ReleaseCapture();
        if (previousCapture != 0 && IsWindow(previousCapture)) {
            SetCapture(previousCapture);
        }
    }
}

} // namespace

void RunMenuLoop(HWND hwnd, char popupMnemonic) {
    const Window* w = FindWindow(hwnd);
    if (w == nullptr || !CanTakeInput(hwnd)) {
        return;
    }
    if (w->menu == 0 && !HasSystemMenu(hwnd)) {
        return;
    }
    MenuLoop loop;
    loop.hwnd = hwnd;
    loop.popup = w->menu != 0 ? 0 : kSystemPopup;
    SendMessage(hwnd, WM_INITMENU, w->menu != 0 ? w->menu : GetSystemMenu(hwnd, FALSE), 0);
    if (!IsWindow(hwnd)) {
        return;
    }
    if (popupMnemonic != 0) {
        const char wanted = MnemonicKey(popupMnemonic);
        const int popup = PopupWithMnemonic(hwnd, wanted);
        if (popup == -2) {
            return;
        }
        loop.popup = popup;
        Open(loop);
    }
    RunWithMouse(loop);
    if (loop.chosenId != 0 && IsWindow(hwnd)) {
        SendChoice(hwnd, loop.chosenPopup, loop.chosenId);
    }
}

void RunMenuLoopFromMouse(HWND hwnd, int popupIndex) {
    const Window* w = FindWindow(hwnd);
    if (w == nullptr || w->menu == 0 || !CanTakeInput(hwnd)) {
        return;
    }
    if (PopupOf(hwnd, popupIndex) == 0) {
        RunMenuLoop(hwnd, 0);
        return;
    }
    MenuLoop loop;
    loop.hwnd = hwnd;
    loop.popup = popupIndex;
    SendMessage(hwnd, WM_INITMENU, w->menu, 0);
    if (!IsWindow(hwnd)) {
        return;
    }
    Open(loop);
    RunWithMouse(loop);
    if (loop.chosenId != 0 && IsWindow(hwnd)) {
        SendChoice(hwnd, loop.chosenPopup, loop.chosenId);
    }
}

MenuLoopView CurrentMenuLoop() {
    return State().menus.loop;
}

} // namespace plat::user
