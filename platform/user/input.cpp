// Keyboard and mouse input. The display hands in events as the hardware gives them; each one
// finds its window only when it is taken from the queue, as in Windows: a key goes to the
// window that has the focus then, the mouse to the capture or to the window under it. The
// key state that GetKeyState reports is the state of the last input message taken.
#include <array>
#include <deque>

#include "platform/user/manager.h"
#include "platform/user/state.h"

namespace plat::user {
namespace {

// Queues raw key and mouse events and turns the front one into a window message when a caller asks
// for input. The posting functions only append; TakeInput finds the target window, checks the
// message against the caller's filter and, only when removing, applies the event to the key,
// button and cursor state. All of them share the InputState reached through this accessor. An
// event that was only looked at is resolved afresh next time, so it may then go to another window
// if the focus or capture has changed.
InputState& Input() {
    return State().input;
}

// The sign bit of an int16_t, so a caller can test for a held key with GetKeyState(vk) < 0.
constexpr int16_t kDownBit = static_cast<int16_t>(0x8000);
constexpr int16_t kToggleBit = 0x0001;
// A key message's lParam: repeat count, the character (in the scan-code field), the context
// bit (Alt held), the previous state and the transition bits of a release.
constexpr LPARAM kRepeatOnce = 1;
constexpr int kCharacterShift = 16;
constexpr LPARAM kContextBit = LPARAM{1} << 29;
constexpr LPARAM kPreviousDownBit = LPARAM{1} << 30;
constexpr LPARAM kTransitionBit = LPARAM{1} << 31;

// F10 counts as a system key even without Alt, but ResolveKey then leaves the context bit clear.
bool IsSystemKey(const InputEvent& e) {
    return (e.mods & kModAlt) != 0 || e.vk == VK_MENU || e.vk == VK_F10;
}

HWND KeyTarget() {
    HWND target = GetFocus();
    if (target == 0) {
        target = ActiveWindow();
    }
    // A result of 0 makes ResolveKey fail, and TakeInput then discards the key.
    return CanTakeInput(target) ? target : 0;
}

bool ResolveKey(const InputEvent& e, MSG* msg) {
    const HWND target = KeyTarget();
    if (target == 0) {
        return false;
    }
    const bool system = IsSystemKey(e);
    // The cast to BYTE stops a character above 0x7F from sign-extending over the high bits. A
    // press of 'a' (0x61) without Alt gives 0x00610001.
    LPARAM lParam =
        kRepeatOnce | (static_cast<LPARAM>(static_cast<BYTE>(e.character)) << kCharacterShift);
    if ((e.mods & kModAlt) != 0 || e.vk == VK_MENU) {
        lParam |= kContextBit;
    }
    if (!e.down) {
        // A release reports the key as previously down and now in transition: with the character
        // 'a' and no Alt, 0xC0610001.
        lParam |= kPreviousDownBit | kTransitionBit;
    }
    UINT message = 0;
    if (system) {
        message = e.down ? WM_SYSKEYDOWN : WM_SYSKEYUP;
    } else {
        message = e.down ? WM_KEYDOWN : WM_KEYUP;
    }
    *msg = MSG{target, message, e.vk, lParam, NextMessageTime(), Input().cursorPos};
    return true;
}

void SetKey(WORD vk, bool down) {
    int16_t& state = Input().keys[vk & (kKeyCount - 1)];
    if (down) {
        // The toggle flips only when the key goes from up to down, so auto-repeat leaves it alone.
        // From 0, a press gives 0x8001, a repeat 0x8001, the release 0x0001 and the next press
        // 0x8000.
        if ((state & kDownBit) == 0) {
            state = static_cast<int16_t>(state ^ kToggleBit);
        }
        state = static_cast<int16_t>(state | kDownBit);
    } else {
        state = static_cast<int16_t>(state & ~kDownBit);
    }
}

// The menu bar opens when Alt is released only in the top-level window that took its press,
// with no other key down between: an Alt pressed in a box that closed meanwhile, before its
// release reached the window beneath, opens nothing there.
void ApplyKey(const InputEvent& e, HWND target) {
    const bool shiftKey = e.vk == VK_SHIFT;
    const bool ctrlKey = e.vk == VK_CONTROL;
    const bool altKey = e.vk == VK_MENU;
    SetKey(VK_SHIFT, (e.mods & kModShift) != 0 || (shiftKey && e.down));
    SetKey(VK_CONTROL, (e.mods & kModCtrl) != 0 || (ctrlKey && e.down));
    SetKey(VK_MENU, (e.mods & kModAlt) != 0 || (altKey && e.down));
    if (!shiftKey && !ctrlKey && !altKey) {
        SetKey(e.vk, e.down);
    }
    if (e.down) {
        Input().altAloneIn = altKey ? TopLevelOf(target) : HWND{0};
    }
}

// The deepest window under the point that takes the mouse: a static or group box answers
// HTTRANSPARENT and the point falls through to what lies beneath it.
HWND ChildAt(HWND parent, POINT screen, int16_t* hit) {
    const Window* w = FindWindow(parent);
    if (w == nullptr) {
        return parent;
    }
    // A copy, because the WM_NCHITTEST sent below runs window procedures that may create or
    // destroy windows. For the same reason each child is looked up again in the loop.
    const std::vector<HWND> children = w->children;
    const LPARAM where = MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y));
    for (HWND child : children) {
        const Window* c = FindWindow(child);
        // Hidden and disabled children are passed over, so a click on a disabled control goes to
        // whatever lies beneath it, in the end the parent.
        if (c == nullptr || (c->style & WS_VISIBLE) == 0 || (c->style & WS_DISABLED) != 0) {
            continue;
        }
        const RECT rect = WindowRectOnScreen(child);
        if (PtInRect(&rect, screen) == FALSE) {
            continue;
        }
        const auto answer = static_cast<int16_t>(SendMessage(child, WM_NCHITTEST, 0, where));
        if (answer == HTTRANSPARENT) {
            continue;
        }
        *hit = answer;
        // The first child in list order that accepts the point wins, and the search goes on inside
        // it. When no child accepts, hit keeps its value, which is why callers set it to HTCLIENT
        // beforehand.
        return ChildAt(child, screen, hit);
    }
    return parent;
}

HWND TopLevelAt(POINT screen) {
    for (HWND top : TopLevelWindows()) {
        const Window* w = FindWindow(top);
        if (w == nullptr || (w->style & WS_VISIBLE) == 0 || w->minimized) {
            continue;
        }
        const RECT rect = WindowRectOnScreen(top);
        // A disabled window is still returned: its callers then drop the event through
        // CanTakeInput instead of letting the click reach the window behind.
        if (PtInRect(&rect, screen) != FALSE) {
            return top;
        }
    }
    return 0;
}

UINT ClientMouseMessage(MouseAction action, HWND target) {
    switch (action) {
    case MouseAction::Move:
        return WM_MOUSEMOVE;
    case MouseAction::LeftDown:
        return WM_LBUTTONDOWN;
    case MouseAction::LeftUp:
        return WM_LBUTTONUP;
    case MouseAction::LeftDoubleDown: {
        const Window* w = FindWindow(target);
        // Only a class with CS_DBLCLKS gets the double-click message; for others the second press
        // is an ordinary one.
        const bool wantsDouble = w != nullptr && (w->cls->wc.style & CS_DBLCLKS) != 0;
        return wantsDouble ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
    }
    case MouseAction::WheelUp:
    case MouseAction::WheelDown:
        return WM_VSCROLL;
    }
    return WM_MOUSEMOVE;
}

UINT NonClientMouseMessage(MouseAction action) {
    switch (action) {
    case MouseAction::Move:
        return WM_NCMOUSEMOVE;
    case MouseAction::LeftUp:
        return WM_NCLBUTTONUP;
    case MouseAction::LeftDown:
    case MouseAction::LeftDoubleDown:
        return WM_NCLBUTTONDOWN;
    case MouseAction::WheelUp:
    case MouseAction::WheelDown:
        return WM_NCMOUSEMOVE;
    }
    return WM_NCMOUSEMOVE;
}

WORD ButtonFlags(MouseAction action) {
    // Runs before ApplyMouse updates leftButtonDown, so presses are recognised by their action,
    // and a release reports no button although the flag is still set.
    const bool held = action == MouseAction::LeftDown || action == MouseAction::LeftDoubleDown ||
                      (action == MouseAction::Move && Input().leftButtonDown);
    return held ? MK_LBUTTON : 0;
}

LPARAM ClientPoint(HWND hwnd, POINT screen) {
    POINT pt = screen;
    ScreenToClient(hwnd, &pt);
    // Points left of or above the client area are negative and travel as 16-bit values: x = -5
    // becomes 0xFFFB, which the receiver must read back as int16_t.
    return MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y));
}

// The window the mouse event goes to, its message, and the hit-test code for WM_SETCURSOR.
struct MouseRoute {
    MSG msg{};
    int16_t hit = HTNOWHERE;
    // When set, ApplyMouse sends no WM_SETCURSOR for the event.
    bool toCapture = false;
};

bool IsWheel(MouseAction action) {
    return action == MouseAction::WheelUp || action == MouseAction::WheelDown;
}

// A wheel step: WM_VSCROLL to the innermost window under the mouse with a vertical scroll bar.
bool ResolveWheel(const InputEvent& e, MouseRoute* route) {
    const HWND top = TopLevelAt(e.screen);
    if (top == 0 || !CanTakeInput(top)) {
        return false;
    }
    int16_t hit = HTCLIENT;
    for (HWND target = ChildAt(top, e.screen, &hit); target != 0; target = GetParent(target)) {
        const Window* w = FindWindow(target);
        // The climb from the innermost window ends at the top-level one before its style is
        // tested, so only child windows are scrolled. If none has WS_VSCROLL, the step is dropped.
        if (w == nullptr || w->parent == 0) {
            return false;
        }
        if ((w->style & WS_VSCROLL) != 0) {
            const WORD code = e.action == MouseAction::WheelUp ? SB_LINEUP : SB_LINEDOWN;
            route->toCapture = true; // no WM_SETCURSOR for a wheel step
            route->msg = MSG{target, WM_VSCROLL, code, 0, 0, e.screen};
            return true;
        }
    }
    return false;
}

bool ResolveMouse(const InputEvent& e, MouseRoute* route) {
    if (IsWheel(e.action)) {
        return ResolveWheel(e, route);
    }
    const HWND capture = GetCapture();
    // The capture receives client messages wherever the mouse is, with no hit test. A capture
    // window that no longer exists is ignored and the event is routed by position.
    if (capture != 0 && IsWindow(capture)) {
        route->toCapture = true;
        route->msg = MSG{capture,
                         ClientMouseMessage(e.action, capture),
                         ButtonFlags(e.action),
                         ClientPoint(capture, e.screen),
                         0,
                         e.screen};
        return true;
    }
    const HWND top = TopLevelAt(e.screen);
    if (top == 0 || !CanTakeInput(top)) {
        return false;
    }
    const LPARAM where = MAKELPARAM(static_cast<WORD>(e.screen.x), static_cast<WORD>(e.screen.y));
    auto topHit = static_cast<int16_t>(SendMessage(top, WM_NCHITTEST, 0, where));
    // The procedure that answered the hit test may have destroyed its window. The target is
    // checked again after ChildAt for the same reason.
    if (!IsWindow(top)) {
        return false;
    }
    // Outside the client area the message carries the hit code in wParam and screen coordinates in
    // lParam, where client messages carry button flags and client coordinates.
    if (topHit != HTCLIENT) {
        route->hit = topHit;
        route->msg = MSG{
            top, NonClientMouseMessage(e.action), static_cast<WPARAM>(topHit), where, 0, e.screen};
        return true;
    }
    int16_t hit = HTCLIENT;
    const HWND target = ChildAt(top, e.screen, &hit);
    if (!IsWindow(target)) {
        return false;
    }
    route->hit = hit;
    route->msg = MSG{target,
                     ClientMouseMessage(e.action, target),
                     ButtonFlags(e.action),
                     ClientPoint(target, e.screen),
                     0,
                     e.screen};
    return true;
}

void ApplyMouse(const InputEvent& e, const MouseRoute& route) {
    Input().cursorPos = e.screen;
    if (e.action == MouseAction::LeftDown || e.action == MouseAction::LeftDoubleDown) {
        Input().leftButtonDown = true;
    } else if (e.action == MouseAction::LeftUp) {
        Input().leftButtonDown = false;
    }
    if (!route.toCapture && e.action == MouseAction::Move) {
        SendMessage(route.msg.hwnd, WM_SETCURSOR, route.msg.hwnd,
                    MAKELPARAM(static_cast<WORD>(route.hit), WM_MOUSEMOVE));
    }
}

bool Wanted(const MSG& msg, HWND hwnd, UINT first, UINT last) {
    const bool window = hwnd == 0 || hwnd == msg.hwnd || IsDescendant(hwnd, msg.hwnd);
    // A range of 0 to 0 means no limit on the message, as hwnd 0 means no limit on the window.
    const bool range = (first == 0 && last == 0) || (msg.message >= first && msg.message <= last);
    return window && range;
}

} // namespace

bool TakeInput(MSG* msg, HWND hwnd, UINT first, UINT last, bool remove) {
    while (!Input().events.empty()) {
        const InputEvent e = Input().events.front();
        MouseRoute route;
        const bool routed = e.mouse ? ResolveMouse(e, &route) : ResolveKey(e, &route.msg);
        if (!routed) {
            Input()
                .events.pop_front(); // no window takes it: lost, as input to a disabled window is
            if (e.mouse) {
                Input().cursorPos = e.screen;
            }
            continue;
        }
        if (!Wanted(route.msg, hwnd, first, last)) {
            return false;
        }
        route.msg.time = NextMessageTime();
        if (remove) {
            Input().events.pop_front();
            if (e.mouse) {
                ApplyMouse(e, route);
            } else {
                ApplyKey(e, route.msg.hwnd);
            }
        }
        *msg = route.msg;
        return true;
    }
    return false;
}

void PostKeyInput(WORD vk, KeyMotion motion, WORD mods, char character) {
    InputEvent e;
    e.vk = vk;
    e.down = motion == KeyMotion::Down;
    e.mods = mods;
    e.character = character;
    Input().events.push_back(e);
    NotePosting();
}

void PostMouseInput(POINT screen, MouseAction action) {
    InputEvent e;
    e.mouse = true;
    e.screen = screen;
    e.action = action;
    Input().events.push_back(e);
    NotePosting();
}

bool AltAloneDownIn(HWND hwnd) {
    const HWND top = TopLevelOf(hwnd);
    return top != 0 && Input().altAloneIn == top;
}

} // namespace plat::user

UINT GetDoubleClickTime() {
    // Nothing here measures with this: double presses arrive already marked as LeftDoubleDown.
    constexpr UINT kDoubleClickTime = 500;
    return kDoubleClickTime;
}

UINT GetCaretBlinkTime() {
    return plat::user::Input().caretBlinkTime;
}

// A time of 0 is refused: the caret would change at every wait.
void SetCaretBlinkTime(UINT uMSeconds) {
    if (uMSeconds > 0) {
        plat::user::Input().caretBlinkTime = uMSeconds;
    }
}

int16_t GetKeyState(int16_t nVirtKey) {
    // Masking after the cast to size_t keeps even a negative argument inside the table, given that
    // kKeyCount is a power of two.
    return plat::user::Input().keys[static_cast<size_t>(nVirtKey) & (plat::user::kKeyCount - 1)];
}
