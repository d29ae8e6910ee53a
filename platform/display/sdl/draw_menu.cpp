// The menu bar and its popups: names with their mnemonics underlined, the selected name and the
// highlighted item in the highlight colour, grayed items in grey, separators as lines, the key
// text after the tab in its own column. Laid out by the window manager's menu layout, so what
// is drawn is what the mouse hits.
#include "platform/display/sdl/draw.h"
#include "platform/user/display_view.h"

namespace plat::sdl {
namespace {

constexpr char kRightAlignMark = '\b';
constexpr int16_t kBarTextInset = 8;

// Drops the marks at the front and what follows the first tab: "\bHelp\tF1" gives "Help". Without
// a tab, find returns npos and substr keeps the whole rest.
std::string WithoutKeyText(const std::string& text) {
    std::string_view shown = text;
    while (!shown.empty() && shown.front() == kRightAlignMark) {
        shown.remove_prefix(1);
    }
    return std::string(shown.substr(0, shown.find('\t')));
}

// The other half of the split that WithoutKeyText makes: "Open\tCtrl+O" gives "Ctrl+O". It is
// empty without a tab, and the popup then draws no key text.
std::string KeyText(const std::string& text) {
    const size_t tab = text.find('\t');
    return tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

// Either flag is enough: a disabled item looks the same as a grayed one.
bool Grayed(const user::MenuItem& item) {
    return (item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
}

} // namespace

// Draws nothing for a window that is gone or has no menu. The handle is checked before GetMenu is
// asked about it.
void DrawMenuBar(Canvas& canvas, HWND top) {
    const user::Menu* bar = IsWindow(top) == FALSE ? nullptr : user::FindMenu(GetMenu(top));
    if (bar == nullptr) {
        return;
    }
    RECT client{};
    GetClientRect(top, &client);
    const int16_t height = user::MenuBarHeight(top);
    const RECT band{0, 0, client.right, height};
    canvas.setClip(band);
    canvas.fill(band, Colour::White);
    canvas.hline(0, client.right, static_cast<int16_t>(height - 1), Colour::Black);
    const user::MenuLoopView loop = user::CurrentMenuLoop();
    const std::vector<RECT> rects = user::MenuBarLayout(top);
    // The rectangles and the items come from two separate calls, so the loop stops at the end of
    // the shorter list.
    for (size_t i = 0; i < rects.size() && i < bar->items.size(); ++i) {
        const bool selected = loop.hwnd == top && loop.popup == static_cast<int>(i);
        RECT r = rects[i];
        // Leaves out the bottom row, where the black line of the bar is already drawn; a highlight
        // would otherwise paint over it.
        r.bottom = static_cast<int16_t>(r.bottom - 1);
        if (selected) {
            canvas.fill(r, Colour::Highlight);
        }
        // On the bar the selection wins over grey, so a selected grayed name is white. In a popup
        // it is the other way round.
        const Colour colour = selected                ? Colour::White
                              : Grayed(bar->items[i]) ? Colour::DarkGrey
                                                      : Colour::Black;
        // Centred in the height above the bottom line: a bar of 20 with a font of 13 gives (19 -
        // 13) / 2 = 3.
        const auto y = static_cast<int16_t>((height - 1 - canvas.font().height()) / 2);
        canvas.text(static_cast<int16_t>(r.left + kBarTextInset), y,
                    WithoutKeyText(bar->items[i].text), colour, false);
    }
}

// Draws only for the window that the menu loop belongs to, and only while its popup is open. It
// must come after whatever lies beneath, since it paints over it.
void DrawOpenPopup(Canvas& canvas, HWND top) {
    const user::MenuLoopView loop = user::CurrentMenuLoop();
    if (loop.hwnd != top || !loop.open) {
        return;
    }
    const user::Menu* menu = user::FindMenu(user::PopupOf(top, loop.popup));
    if (menu == nullptr) {
        return;
    }
    const user::PopupLayout layout = user::LayOutPopup(top, loop.popup);
    // Opens the clip to the largest 16-bit coordinates: a popup reaches below the bar, and a clip
    // left by earlier drawing would cut it.
    canvas.setClip(RECT{0, 0, 32767, 32767});
    canvas.fill(layout.frame, Colour::White);
    canvas.frame(layout.frame, Colour::Black);
    // A shadow at the right and the bottom, as the flat look draws it.
    canvas.fill(RECT{layout.frame.right, static_cast<int16_t>(layout.frame.top + 2),
                     static_cast<int16_t>(layout.frame.right + 2),
                     static_cast<int16_t>(layout.frame.bottom + 2)},
                Colour::Black);
    // The two strips meet in the corner. A frame from (10, 10) to (50, 40) gets one from (50, 12)
    // to (52, 42) and this one from (12, 40) to (52, 42).
    canvas.fill(RECT{static_cast<int16_t>(layout.frame.left + 2), layout.frame.bottom,
                     static_cast<int16_t>(layout.frame.right + 2),
                     static_cast<int16_t>(layout.frame.bottom + 2)},
                Colour::Black);
    for (size_t i = 0; i < layout.items.size() && i < menu->items.size(); ++i) {
        const user::MenuItem& item = menu->items[i];
        const RECT r = layout.items[i];
        // A separator has neither text nor highlight, even when it is the current item.
        if ((item.flags & MF_SEPARATOR) != 0) {
            canvas.hline(r.left, r.right, static_cast<int16_t>((r.top + r.bottom) / 2),
                         Colour::Black);
            continue;
        }
        const bool highlighted = static_cast<int>(i) == loop.item;
        if (highlighted) {
            canvas.fill(r, Colour::Highlight);
        }
        // Grey is tested first, so a highlighted grayed item keeps its grey text on the highlight
        // and still looks unavailable.
        const Colour colour = Grayed(item)  ? Colour::DarkGrey
                              : highlighted ? Colour::White
                                            : Colour::Black;
        const auto y =
            static_cast<int16_t>(r.top + (r.bottom - r.top - canvas.font().height()) / 2);
        if ((item.flags & MF_CHECKED) != 0) {
            canvas.text(static_cast<int16_t>(r.left + 4), y, "\x95", colour);
        }
        canvas.text(layout.textLeft, y, WithoutKeyText(item.text), colour, false);
        const std::string key = KeyText(item.text);
        if (!key.empty()) {
            // The column is the same for the whole popup, so the key texts line up however long
            // the names are.
            canvas.text(layout.keyTextLeft, y, key, colour);
        }
    }
}

} // namespace plat::sdl
