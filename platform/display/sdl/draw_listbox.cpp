// The list box: its visible lines from the top line down, selected ones in the highlight
// colour, the focus frame on the focus line while it has the focus, and the vertical scroll
// bar at the right. A line is drawn in its visible form: its control characters (a tab
// among them) as the stand-ins that the clipboard copy and the command line write too.
#include <algorithm>

#include "platform/display/sdl/draw.h"
#include "platform/kernel/visible.h"
#include "platform/user/controls.h"
#include "platform/user/display_view.h"

namespace plat::sdl {
namespace {

constexpr int16_t kTextInset = 2;

// Asks for the length first to size the buffer, then for the text. An empty line and an error
// (LB_ERR is negative) both come back as an empty string.
std::string LineOf(HWND hwnd, int index) {
    const LRESULT length = SendMessage(hwnd, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length <= 0) {
        return {};
    }
    // One byte more than the length, for the zero that LB_GETTEXT writes at the end: a line of 3
    // characters needs 4.
    std::string line(static_cast<size_t>(length) + 1, '\0');
    const LRESULT copied = SendMessage(hwnd, LB_GETTEXT, static_cast<WPARAM>(index),
                                       reinterpret_cast<LPARAM>(line.data()));
    // Cuts the terminating zero off again. A failed copy leaves an empty line, and the cap keeps
    // the count within the buffer less its zero.
    line.resize(copied > 0 ? std::min<size_t>(static_cast<size_t>(copied), line.size() - 1) : 0);
    return line;
}

void DrawLine(Canvas& canvas, const std::string& line, int16_t x, int16_t y, Colour colour) {
    canvas.text(x, y, VisibleAnsi(line), colour);
}

// A triangle of four rows on a raised box, growing by one pixel on each side per row away from the
// tip. In a box from 0 to 16 the up arrow uses rows 5 to 8 and the down arrow rows 10 to 7, its
// mirror image.
void Arrow(Canvas& canvas, RECT box, bool up) {
    RaisedFace(canvas, box, false);
    const auto middle = static_cast<int16_t>((box.left + box.right) / 2);
    const auto tip = static_cast<int16_t>(up ? box.top + 5 : box.bottom - 6);
    for (int16_t row = 0; row < 4; ++row) {
        const auto y = static_cast<int16_t>(up ? tip + row : tip - row);
        canvas.hline(static_cast<int16_t>(middle - row), static_cast<int16_t>(middle + row + 1), y,
                     Colour::Black);
    }
}

// The layout gives its parts as offsets from the top of the bar, so bar.top is added to each
// before drawing.
void DrawScrollBar(Canvas& canvas, HWND hwnd, RECT bar, int count, int rows, int top) {
    canvas.fill(bar, Colour::LightGrey);
    canvas.vline(bar.left, bar.top, bar.bottom, Colour::Black);
    // The largest top line that still fills the box: 20 lines in 8 rows give 12. With 5 lines in 8
    // rows the difference is -3, held at 0, which means there is nothing to scroll.
    const int lastTop = std::max(0, count - rows);
    const user::ScrollBarParts parts =
        user::ScrollBarLayout(static_cast<int16_t>(bar.bottom - bar.top), top, lastTop);
    const auto left = static_cast<int16_t>(bar.left + 1);
    Arrow(canvas, RECT{left, bar.top, bar.right, static_cast<int16_t>(bar.top + parts.trackTop)},
          true);
    // Drawn after the arrow, because this line lies on the last row of the arrow's box and the
    // raised face would cover it. The line of the lower arrow lies on the first row of its box in
    // the same way.
    canvas.hline(left, bar.right, static_cast<int16_t>(bar.top + parts.trackTop - 1),
                 Colour::Black);
    Arrow(canvas,
          RECT{left, static_cast<int16_t>(bar.top + parts.trackBottom), bar.right, bar.bottom},
          false);
    canvas.hline(left, bar.right, static_cast<int16_t>(bar.top + parts.trackBottom), Colour::Black);
    // No thumb when all lines fit or the control is disabled; the arrows and the track are drawn
    // all the same.
    if (lastTop > 0 && !IsDisabled(hwnd)) {
        const auto thumbTop = static_cast<int16_t>(bar.top + parts.thumbTop);
        const RECT thumb{left, thumbTop, bar.right,
                         static_cast<int16_t>(thumbTop + user::kScrollBarWidth)};
        RaisedFace(canvas, thumb, false);
        canvas.hline(left, bar.right, thumb.top, Colour::Black);
        canvas.hline(left, bar.right, static_cast<int16_t>(thumb.bottom - 1), Colour::Black);
    }
}

} // namespace

void DrawListBox(Canvas& canvas, HWND hwnd, RECT area) {
    const auto style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    const bool hasBar = (style & WS_VSCROLL) != 0;
    const auto count = static_cast<int>(SendMessage(hwnd, LB_GETCOUNT, 0, 0));
    const auto top = static_cast<int>(SendMessage(hwnd, LB_GETTOPINDEX, 0, 0));
    // Whole lines only: with a line height of 16, a box 100 high shows 6 and the last 4 pixels
    // stay without a line. At least one, so that a very low box still shows something.
    const int rows = std::max(1, (area.bottom - area.top) / user::kListItemHeight);
    const bool focused = GetFocus() == hwnd;
    const auto focusLine = static_cast<int>(SendMessage(hwnd, user::UM_GETFOCUSITEM, 0, 0));
    const auto textRight =
        static_cast<int16_t>(hasBar ? area.right - user::kScrollBarWidth : area.right);
    const Colour plain = IsDisabled(hwnd) ? Colour::DarkGrey : Colour::Black;
    // Ends at the last line when the list is shorter than the box; a negative count, as on an
    // error, draws no line.
    for (int row = 0; row < rows && top + row < count; ++row) {
        const int index = top + row;
        const auto y = static_cast<int16_t>(area.top + row * user::kListItemHeight);
        const RECT line{area.left, y, textRight, static_cast<int16_t>(y + user::kListItemHeight)};
        // Each line has its own clip, so a long text cannot run into the scroll bar or a
        // neighbouring line.
        canvas.setClip(line);
        // Compared with 0 because LB_ERR is negative: a plain non-zero test would show a failed
        // query as selected.
        const bool selected = SendMessage(hwnd, LB_GETSEL, static_cast<WPARAM>(index), 0) > 0;
        if (selected) {
            canvas.fill(line, Colour::Highlight);
        }
        DrawLine(canvas, LineOf(hwnd, index), static_cast<int16_t>(area.left + kTextInset), y,
                 selected ? Colour::White : plain);
        // Comes after the fill and the text so that neither covers the frame. The focus line need
        // not be a selected one.
        if (focused && index == focusLine) {
            canvas.dottedFrame(line);
        }
    }
    // An empty list has no line to carry the focus frame, so it is put where the first line would
    // be.
    if (focused && count == 0) {
        canvas.setClip(area);
        canvas.dottedFrame(RECT{area.left, area.top, textRight,
                                static_cast<int16_t>(area.top + user::kListItemHeight)});
    }
    if (hasBar) {
        // The clip still stands at the last line drawn, which ends left of the bar; without
        // widening it the bar would not appear.
        canvas.setClip(area);
        DrawScrollBar(canvas, hwnd, RECT{textRight, area.top, area.right, area.bottom}, count, rows,
                      top);
    }
}

} // namespace plat::sdl
