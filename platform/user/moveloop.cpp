// The keyboard move of the system menu's Move: the arrow keys move the window a step at a
// time (the display's host window goes with it), Enter or a mouse click keeps the place, Esc
// puts the window back where it was. Every message goes through the message-filter hook with
// MSGF_MOVE; keys and mouse buttons belong to the move while it runs, and the window keeps at
// least one step of its caption on the screen.
#include <algorithm>

#include "platform/user/manager.h"

namespace plat::user {
namespace {

constexpr int16_t kMoveStep = 8; // pixels a press moves the window

struct MoveLoop {
    HWND hwnd = 0;
    POINT start{0, 0}; // where the window was: Esc puts it back there
    bool done = false;
};

// The window's top-left corner at (x, y), kept where its caption can still be reached:
// WM_MOVE with the new client origin, the display told.
void PlaceWindow(HWND hwnd, int x, int y) {
    Window* w = FindWindow(hwnd);
    if (w == nullptr) {
        return;
    }
    const int16_t screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int16_t screenHeight = GetSystemMetrics(SM_CYSCREEN);
    const auto clampedX = static_cast<int16_t>(
        std::clamp(x, kMoveStep - w->cx, std::max(kMoveStep - w->cx, screenWidth - kMoveStep)));
    const auto clampedY = static_cast<int16_t>(
        std::clamp(y, 0, std::max(0, screenHeight - std::max<int>(CaptionHeight(*w), kMoveStep))));
    if (clampedX == w->x && clampedY == w->y) {
        return;
    }
    w->x = clampedX;
    w->y = clampedY;
    TellDisplayWindowChanged(hwnd);
    const POINT client = ClientOriginOnScreen(hwnd);
    SendMessage(hwnd, WM_MOVE, 0,
                MAKELPARAM(static_cast<WORD>(client.x), static_cast<WORD>(client.y)));
}

void MoveBy(HWND hwnd, int dx, int dy) {
    if (const Window* w = FindWindow(hwnd)) {
        PlaceWindow(hwnd, w->x + dx, w->y + dy);
    }
}

void HandleKeyDown(MoveLoop& loop, WPARAM vk) {
    switch (vk) {
    case VK_LEFT:
        MoveBy(loop.hwnd, -kMoveStep, 0);
        break;
    case VK_RIGHT:
        MoveBy(loop.hwnd, kMoveStep, 0);
        break;
    case VK_UP:
        MoveBy(loop.hwnd, 0, -kMoveStep);
        break;
    case VK_DOWN:
        MoveBy(loop.hwnd, 0, kMoveStep);
        break;
    case VK_RETURN:
        loop.done = true;
        break;
    case VK_ESCAPE:
        PlaceWindow(loop.hwnd, loop.start.x, loop.start.y);
        loop.done = true;
        break;
    default:
        break;
    }
}

void RunLoop(MoveLoop& loop) {
    RunTrackingLoop(
        loop.hwnd, MSGF_MOVE, [&] { return loop.done; },
        [&](const MSG& msg) { HandleKeyDown(loop, msg.wParam); },
        [&](const MSG& msg) { loop.done = IsButtonDown(msg.message); }, [] {});
}

} // namespace

void RunMoveLoop(HWND hwnd) {
    const Window* w = FindWindow(hwnd);
    if (w == nullptr || !IsTopLevel(*w) || w->minimized || !CanTakeInput(hwnd)) {
        return;
    }
    MoveLoop loop;
    loop.hwnd = hwnd;
    loop.start = POINT{w->x, w->y};
    const HWND previousCapture = GetCapture();
    SetCapture(hwnd);
    RunLoop(loop);
    if (IsWindow(hwnd) && GetCapture() == hwnd) {
        ReleaseCapture();
        if (previousCapture != 0 && IsWindow(previousCapture)) {
            SetCapture(previousCapture);
        }
    }
}

} // namespace plat::user
