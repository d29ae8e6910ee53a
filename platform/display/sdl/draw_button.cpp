// Buttons: push buttons (a grey face in a black frame, the default one framed twice, pushed in
// while pressed), check boxes and radio buttons (a box with a cross before the text) and group
// boxes (a frame with the text in its top edge). The focused one frames its text dotted.
#include <algorithm>

#include "platform/display/sdl/draw.h"
#include "platform/user/controls.h"

namespace plat::sdl {
namespace {

// Paints a button from what it reports at that moment: pushed and checked state come by message,
// text and style from the window, and nothing is kept between draws. DrawButton picks the painter
// by the kind in the low four style bits. The painters share TextBox, which measures the label for
// the focus rectangle and for the gap in a group box's frame. They leave the canvas's clip as they
// find it, so the caller has to set it first.
constexpr DWORD kKindMask = 0x000F;
constexpr LRESULT kStatePushed = 0x0004;
constexpr LRESULT kStateFocused = 0x0008;
constexpr int16_t kCheckBoxSize = 12;
constexpr int16_t kCheckBoxGap = 4;

// Measures the shown text, without the '&' marks, because that is what gets drawn; the mnemonic's
// index is not needed. One pixel is added on either side: x 20 and width 30 give 19 to 51.
RECT TextBox(Canvas& canvas, int16_t x, int16_t y, const std::string& text) {
    int mnemonic = -1;
    const int16_t width = canvas.font().width(ShownText(text, &mnemonic));
    return RECT{static_cast<int16_t>(x - 1), y, static_cast<int16_t>(x + width + 1),
                static_cast<int16_t>(y + canvas.font().height())};
}

void DrawPush(Canvas& canvas, HWND hwnd, RECT area) {
    const LRESULT state = SendMessage(hwnd, BM_GETSTATE, 0, 0);
    const bool pushed = (state & kStatePushed) != 0;
    // Either source is enough: the button's own state bit or the focus window.
    const bool focused = (state & kStateFocused) != 0 || GetFocus() == hwnd;
    // The frame with its corners cut, once more inside for the default button.
    canvas.hline(static_cast<int16_t>(area.left + 1), static_cast<int16_t>(area.right - 1),
                 area.top, Colour::Black);
    canvas.hline(static_cast<int16_t>(area.left + 1), static_cast<int16_t>(area.right - 1),
                 static_cast<int16_t>(area.bottom - 1), Colour::Black);
    canvas.vline(area.left, static_cast<int16_t>(area.top + 1),
                 static_cast<int16_t>(area.bottom - 1), Colour::Black);
    canvas.vline(static_cast<int16_t>(area.right - 1), static_cast<int16_t>(area.top + 1),
                 static_cast<int16_t>(area.bottom - 1), Colour::Black);
    // The face gives up one pixel per frame, so a default button's face is two pixels in from area
    // on each side.
    RECT face = Inset(area, 1);
    if (PushButtonFrame(hwnd) == PushFrame::Default) {
        canvas.frame(face, Colour::Black);
        face = Inset(face, 1);
    }
    RaisedFace(canvas, face, pushed);
    const std::string text = TextOf(hwnd);
    int mnemonic = -1;
    const int16_t width = canvas.font().width(ShownText(text, &mnemonic));
    const int16_t shift = pushed ? 1 : 0;
    // Centred in area, not in face, so becoming the default button does not move the label. With a
    // width of 80 and a text of 30 the label starts at 25, or 26 while pushed. A text wider than
    // the button gives a negative offset and sticks out evenly on both sides, where the clip cuts
    // it.
    const auto x = static_cast<int16_t>(area.left + (area.right - area.left - width) / 2 + shift);
    const auto y = static_cast<int16_t>(
        area.top + (area.bottom - area.top - canvas.font().height()) / 2 + shift);
    canvas.text(x, y, text, IsDisabled(hwnd) ? Colour::DarkGrey : Colour::Black, false);
    if (focused) {
        // Built from the shifted x and y, so it moves together with the label when pushed.
        canvas.dottedFrame(TextBox(canvas, x, y, text));
    }
}

void DrawCheck(Canvas& canvas, HWND hwnd, RECT area, bool radio) {
    // The box is centred on the height of area: in a control 20 high it starts 4 pixels down.
    const auto boxTop =
        static_cast<int16_t>(area.top + (area.bottom - area.top - kCheckBoxSize) / 2);
    const RECT box{area.left, boxTop, static_cast<int16_t>(area.left + kCheckBoxSize),
                   static_cast<int16_t>(boxTop + kCheckBoxSize)};
    canvas.fill(box, Colour::White);
    canvas.frame(box, Colour::Black);
    const bool checked = SendMessage(hwnd, BM_GETCHECK, 0, 0) != 0;
    if (checked && radio) {
        // Leaves a black square of 6 by 6 in the middle of the 12 pixel box.
        canvas.fill(Inset(box, 3), Colour::Black);
    } else if (checked) {
        // Each turn sets one pixel of both diagonals in row i. With the box at 0, row 2 sets
        // columns 2 and 9, row 5 columns 5 and 6, row 9 columns 9 and 2. Running from 2 to 9 keeps
        // one free pixel between cross and frame.
        for (int16_t i = 2; i < kCheckBoxSize - 2; ++i) {
            canvas.fill(RECT{static_cast<int16_t>(box.left + i), static_cast<int16_t>(box.top + i),
                             static_cast<int16_t>(box.left + i + 1),
                             static_cast<int16_t>(box.top + i + 1)},
                        Colour::Black);
            canvas.fill(RECT{static_cast<int16_t>(box.right - 1 - i),
                             static_cast<int16_t>(box.top + i), static_cast<int16_t>(box.right - i),
                             static_cast<int16_t>(box.top + i + 1)},
                        Colour::Black);
        }
    }
    // A second frame just inside the first makes the outline two pixels thick while pressed; it
    // fills the free pixel around the cross and does not touch it.
    if ((SendMessage(hwnd, BM_GETSTATE, 0, 0) & kStatePushed) != 0) {
        canvas.frame(Inset(box, 1), Colour::Black);
    }
    const std::string text = TextOf(hwnd);
    const auto x = static_cast<int16_t>(box.right + kCheckBoxGap);
    const auto y =
        static_cast<int16_t>(area.top + (area.bottom - area.top - canvas.font().height()) / 2);
    canvas.text(x, y, text, IsDisabled(hwnd) ? Colour::DarkGrey : Colour::Black, false);
    if (GetFocus() == hwnd) {
        canvas.dottedFrame(TextBox(canvas, x, y, text));
    }
}

void DrawGroup(Canvas& canvas, HWND hwnd, RECT area) {
    // The frame's top edge is lowered by half the text height so that it runs through the middle
    // of the label: a font 16 high puts it 8 pixels down.
    const int16_t half = static_cast<int16_t>(canvas.font().height() / 2);
    canvas.frame(RECT{area.left, static_cast<int16_t>(area.top + half), area.right, area.bottom},
                 Colour::Black);
    const std::string text = TextOf(hwnd);
    if (!text.empty()) {
        const auto x = static_cast<int16_t>(area.left + 8);
        const RECT gap = TextBox(canvas, x, area.top, text);
        // The order matters: the white patch wipes out the frame's line behind the label, then the
        // text goes on top. It is one pixel wider than the text box on each side, so the line
        // stops short of the letters. Without a text the line stays whole.
        canvas.fill(RECT{static_cast<int16_t>(gap.left - 1), gap.top,
                         static_cast<int16_t>(gap.right + 1), gap.bottom},
                    Colour::White);
        canvas.text(x, area.top, text, IsDisabled(hwnd) ? Colour::DarkGrey : Colour::Black, false);
    }
}

} // namespace

void DrawButton(Canvas& canvas, HWND hwnd, RECT area) {
    // Masking keeps the other style bits, such as WS_VISIBLE, from spoiling the comparison with
    // the kinds.
    switch (static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & kKindMask) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
        DrawCheck(canvas, hwnd, area, false);
        return;
    case BS_RADIOBUTTON:
        DrawCheck(canvas, hwnd, area, true);
        return;
    case BS_GROUPBOX:
        DrawGroup(canvas, hwnd, area);
        return;
    default: // a plain or a default push button
        DrawPush(canvas, hwnd, area);
        return;
    }
}

} // namespace plat::sdl
