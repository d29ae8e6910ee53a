// Where the menu bar's popups and a popup's items are: the one layout that the menu loop's
// mouse handling and a display's drawing share. Coordinates are those of the window's menu
// area: (0, 0) is the top-left corner of the menu bar, the bar's own height down is a popup.
#include <algorithm>

#include "platform/display/display.h"
#include "platform/user/manager.h"

namespace plat::user {
namespace {

constexpr char kRightAlignMark = '\b';
constexpr int16_t kBarItemPadding = 8;   // on each side of a popup's name on the bar
constexpr int16_t kPopupTextIndent = 16; // room for a check mark
constexpr int16_t kKeyTextGap = 24;      // between an item's text and its key text
constexpr int16_t kPopupRightPadding = 16;
constexpr int16_t kItemHeight = 18;
constexpr int16_t kSeparatorHeight = 8;
constexpr int16_t kPopupFrame = 1;

int16_t Width(std::string_view text) {
    return CurrentDisplay().textWidth(text);
}

std::string KeyTextOf(const std::string& text) {
    const size_t tab = text.find('\t');
    return tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

} // namespace

std::vector<RECT> MenuBarLayout(HWND hwnd) {
    std::vector<RECT> rects;
    const Window* w = FindWindow(hwnd);
    const Menu* bar = w == nullptr ? nullptr : FindMenu(w->menu);
    if (bar == nullptr) {
        return rects;
    }
    const int16_t height = MenuBarHeight(*w);
    int16_t x = 0;
    size_t firstRight = bar->items.size();
    for (size_t i = 0; i < bar->items.size(); ++i) {
        const std::string& text = bar->items[i].text;
        if (!text.empty() && text.front() == kRightAlignMark && firstRight == bar->items.size()) {
            firstRight = i;
        }
        const auto width = static_cast<int16_t>(Width(ShownMenuText(text)) + 2 * kBarItemPadding);
        rects.push_back(RECT{x, 0, static_cast<int16_t>(x + width), height});
        x = static_cast<int16_t>(x + width);
    }
    // The items from the first right-aligned one on sit at the right end of the bar.
    if (firstRight < rects.size()) {
        RECT client{};
        GetClientRect(hwnd, &client);
        const auto shift = static_cast<int16_t>(client.right - x);
        for (size_t i = firstRight; i < rects.size() && shift > 0; ++i) {
            rects[i].left = static_cast<int16_t>(rects[i].left + shift);
            rects[i].right = static_cast<int16_t>(rects[i].right + shift);
        }
    }
    return rects;
}

int MenuBarItemAt(HWND hwnd, POINT pt) {
    const std::vector<RECT> rects = MenuBarLayout(hwnd);
    for (size_t i = 0; i < rects.size(); ++i) {
        if (PtInRect(&rects[i], pt) != FALSE) {
            return static_cast<int>(i);
        }
    }
    return -2;
}

PopupLayout LayOutPopup(HWND hwnd, int popupIndex) {
    PopupLayout layout;
    const Menu* menu = FindMenu(PopupOf(hwnd, popupIndex));
    const Window* w = FindWindow(hwnd);
    if (menu == nullptr || w == nullptr) {
        return layout;
    }
    int16_t left = 0;
    if (popupIndex >= 0) {
        const std::vector<RECT> bar = MenuBarLayout(hwnd);
        if (static_cast<size_t>(popupIndex) < bar.size()) {
            left = bar[static_cast<size_t>(popupIndex)].left;
        }
    }
    int16_t textWidth = 0;
    int16_t keyWidth = 0;
    for (const MenuItem& item : menu->items) {
        textWidth = std::max(textWidth, Width(ShownMenuText(item.text)));
        keyWidth = std::max(keyWidth, Width(KeyTextOf(item.text)));
    }
    const auto width = static_cast<int16_t>(kPopupTextIndent + textWidth +
                                            (keyWidth > 0 ? kKeyTextGap + keyWidth : 0) +
                                            kPopupRightPadding + 2 * kPopupFrame);
    // A popup is drawn inside its window: one that would reach past the window's right edge
    // (the Help popup at the right end of the bar) moves left until it ends at that edge.
    RECT client{};
    GetClientRect(hwnd, &client);
    if (left + width > client.right) {
        left = static_cast<int16_t>(std::max(0, client.right - width));
    }
    const int16_t top = MenuBarHeight(*w);
    auto y = static_cast<int16_t>(top + kPopupFrame);
    for (const MenuItem& item : menu->items) {
        const int16_t height = (item.flags & MF_SEPARATOR) != 0 ? kSeparatorHeight : kItemHeight;
        layout.items.push_back(RECT{static_cast<int16_t>(left + kPopupFrame), y,
                                    static_cast<int16_t>(left + width - kPopupFrame),
                                    static_cast<int16_t>(y + height)});
        y = static_cast<int16_t>(y + height);
    }
    layout.frame =
        RECT{left, top, static_cast<int16_t>(left + width), static_cast<int16_t>(y + kPopupFrame)};
    layout.keyTextLeft =
        static_cast<int16_t>(left + kPopupFrame + kPopupTextIndent + textWidth + kKeyTextGap);
    layout.textLeft = static_cast<int16_t>(left + kPopupFrame + kPopupTextIndent);
    return layout;
}

int PopupItemAt(HWND hwnd, int popupIndex, POINT pt) {
    const PopupLayout layout = LayOutPopup(hwnd, popupIndex);
    for (size_t i = 0; i < layout.items.size(); ++i) {
        if (PtInRect(&layout.items[i], pt) != FALSE) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace plat::user
