// The edit control: its text in a white field, the selection in the highlight colour while it
// has the focus, and the caret in its shown half; the text starts at the first character the
// control shows.
#include <algorithm>

#include "platform/display/sdl/draw.h"
#include "platform/user/controls.h"
#include "platform/user/display_view.h"

namespace plat::sdl {
namespace {

constexpr int16_t kTextInset = 2;

} // namespace

// Reads the text, selection, caret and first visible character afresh at each call, then paints in
// layers: the text, the selection over it, the caret last.
void DrawEdit(Canvas& canvas, HWND hwnd, RECT area, CaretPhase phase) {
    const std::string text = TextOf(hwnd);
    const LRESULT selection = SendMessage(hwnd, EM_GETSEL, 0, 0);
    const auto caret = static_cast<size_t>(std::clamp<LRESULT>(
        SendMessage(hwnd, user::UM_GETCARET, 0, 0), 0, static_cast<LRESULT>(text.size())));
    // EM_GETSEL packs the start in the low word and the end in the high word. Both are capped at
    // the text length, because substr throws when its start lies past the end.
    const size_t start = std::min<size_t>(LOWORD(selection), text.size());
    const size_t end = std::min<size_t>(HIWORD(selection), text.size());
    const bool focused = GetFocus() == hwnd;
    const Colour colour = IsDisabled(hwnd) ? Colour::DarkGrey : Colour::Black;
    // Held at or before the caret, so that the scroll is not wider than the text before the caret
    // and the caret stays inside the left edge.
    const auto first = static_cast<size_t>(std::clamp<LRESULT>(
        SendMessage(hwnd, user::UM_GETFIRSTVISIBLE, 0, 0), 0, static_cast<LRESULT>(caret)));
    const int16_t caretX = canvas.font().width(std::string_view(text).substr(0, caret));
    const int16_t scroll = canvas.font().width(std::string_view(text).substr(0, first));
    // The whole string is drawn, shifted left by the width of the hidden characters: area.left 10
    // and a scroll of 30 give 10 + 2 - 30 = -18. The clip set below cuts off what hangs out.
    const auto left = static_cast<int16_t>(area.left + kTextInset - scroll);
    const auto top =
        static_cast<int16_t>(area.top + (area.bottom - area.top - canvas.font().height()) / 2);
    canvas.setClip(Inset(area, 1));
    canvas.text(left, top, text, colour);
    // The selected part is drawn a second time, in white, since the fill covers the black text
    // under it.
    if (focused && start < end) {
        const auto selLeft = static_cast<int16_t>(
            left + canvas.font().width(std::string_view(text).substr(0, start)));
        const std::string_view selected = std::string_view(text).substr(start, end - start);
        canvas.fill(RECT{selLeft, top,
                         static_cast<int16_t>(selLeft + canvas.font().width(selected)),
                         static_cast<int16_t>(top + canvas.font().height())},
                    Colour::Highlight);
        canvas.text(selLeft, top, selected, Colour::White);
    }
    if (focused && phase == CaretPhase::Shown) {
        canvas.vline(static_cast<int16_t>(left + caretX), top,
                     static_cast<int16_t>(top + canvas.font().height()), Colour::Black);
    }
}

} // namespace plat::sdl
