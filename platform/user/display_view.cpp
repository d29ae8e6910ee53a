// What the window manager tells a display of its windows, as values: a display never holds
// the window manager's own records.
#include "platform/user/display_view.h"

#include "platform/user/manager.h"

namespace plat::user {

std::optional<TopLevelLook> LookOf(HWND hwnd) {
    const Window* w = FindWindow(hwnd);
    // Only parent is tested, not owner: an owned top-level window still gets a look, with its
    // owner passed along in it.
    if (w == nullptr || w->parent != 0) {
        return std::nullopt;
    }
    return TopLevelLook{
        WindowRectOnScreen(hwnd), CaptionHeight(*w), w->text, w->style, w->minimized, w->owner,
        ClassIconOf(*w)};
}

void TellDisplayWindowChanged(HWND topLevel) {
    // An empty look ends the call here, so a child's handle or a stale one tells the display
    // nothing.
    if (const std::optional<TopLevelLook> look = LookOf(topLevel)) {
        CurrentDisplay().windowChanged(topLevel, *look);
    }
}

std::string_view ClassNameOf(HWND hwnd) {
    const Window* w = FindWindow(hwnd);
    return w != nullptr ? ClassNameOf(*w) : std::string_view();
}

HINSTANCE InstanceOf(HWND hwnd) {
    const Window* w = FindWindow(hwnd);
    return w != nullptr ? w->instance : 0;
}

std::vector<HWND> ChildrenOf(HWND hwnd) {
    const Window* w = FindWindow(hwnd);
    // A copy, so a caller may walk it while windows come and go; a handle in it can be stale by
    // then.
    return w != nullptr ? w->children : std::vector<HWND>();
}

int16_t CaptionHeight(HWND hwnd) {
    const Window* w = FindWindow(hwnd);
    return w != nullptr ? CaptionHeight(*w) : 0;
}

int16_t MenuBarHeight(HWND hwnd) {
    const Window* w = FindWindow(hwnd);
    return w != nullptr ? MenuBarHeight(*w) : 0;
}

void PlaceMovedByHost(HWND hwnd, int16_t x, int16_t y) {
    if (Window* w = FindWindow(hwnd)) {
        // Top-level windows only: a child's x and y count from its parent's client area, not the
        // screen. The display isn't told either, as the move came from its side.
        w->x = x;
        w->y = y;
    }
}

} // namespace plat::user
