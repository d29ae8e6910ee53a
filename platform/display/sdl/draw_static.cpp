// Static controls: a text left, centred or right-aligned in its rectangle, broken at its own
// line breaks; SS_ICON shows the icon its text names.
#include "platform/display/sdl/draw.h"
#include "platform/user/controls.h"
#include "platform/user/display_view.h"

namespace plat::sdl {

void DrawStatic(Canvas& canvas, HWND hwnd, RECT area) {
    const auto style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    const std::string text = TextOf(hwnd);
    // The low four bits hold one number, not separate flags, so the kind is compared for equality.
    const DWORD kind = style & 0x0F;
    if (kind == SS_ICON) {
        const HICON icon =
            IsWindow(hwnd) != FALSE ? LoadIcon(user::InstanceOf(hwnd), text.c_str()) : 0;
        canvas.icon(area.left, area.top, user::IconData(icon));
        return;
    }
    const Colour colour = IsDisabled(hwnd) ? Colour::DarkGrey : Colour::Black;
    const bool noPrefix = (style & SS_NOPREFIX) != 0;
    size_t start = 0;
    auto y = area.top;
    for (;;) {
        const size_t end = text.find('\n', start);
        // With no further line break the count is npos, which takes the rest. "a\nb" gives "a"
        // from 0 to 1, then "b" from 2 on.
        const std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        int mnemonic = -1;
        // Measures the text as shown, without its mnemonic marks, while the raw line is drawn;
        // counting the marks would put centred and right-aligned lines too far left.
        const int16_t width = canvas.font().width(noPrefix ? line : ShownText(line, &mnemonic));
        auto x = area.left;
        if (kind == SS_CENTER) {
            x = static_cast<int16_t>(area.left + (area.right - area.left - width) / 2);
        } else if (kind == SS_RIGHT) {
            x = static_cast<int16_t>(area.right - width);
        }
        canvas.text(x, y, line, colour, noPrefix);
        // Tested after drawing, so the last line is drawn too. An empty text makes one pass with
        // an empty line.
        if (end == std::string::npos) {
            return;
        }
        start = end + 1;
        y = static_cast<int16_t>(y + canvas.font().height());
    }
}

} // namespace plat::sdl
