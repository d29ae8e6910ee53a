// A host window's picture: the top-level window's client area, its children from the bottom
// up (each clipped to its parent), the icons the program drew into them, then the menu bar
// and the open popup above everything.
#include <algorithm>

#include "platform/display/sdl/draw.h"
#include "platform/user/display_view.h"

namespace plat::sdl {
namespace {

// Paints a window tree from back to front, so whatever is drawn later covers what lies under it
// and no overlap has to be worked out. DrawTopLevel prepares the client area and a Scene, then
// DrawChild calls itself down the tree with a clip that can shrink but never grow. Windows report
// their places in screen pixels; subtracting the host's origin turns these into canvas pixels. The
// canvas keeps its clip from one call to the next, so DrawChild and DrawIcons set their own before
// drawing.
RECT Shifted(RECT r, POINT by) {
    return RECT{static_cast<int16_t>(r.left - by.x), static_cast<int16_t>(r.top - by.y),
                static_cast<int16_t>(r.right - by.x), static_cast<int16_t>(r.bottom - by.y)};
}

RECT Intersection(RECT a, RECT b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Rectangles that do not meet become empty instead of inverted: a right edge of 10 against a
    // left edge of 20 gives left 20, right 20.
    if (r.right < r.left) {
        r.right = r.left;
    }
    if (r.bottom < r.top) {
        r.bottom = r.top;
    }
    return r;
}

// Icon positions are relative to the window's client area, so they are moved to the screen and
// then to the host: client x 130, origin 100 and icon x 5 give 35. A window without icons returns
// before the clip is touched.
void DrawIcons(Canvas& canvas, HWND hwnd, POINT origin, RECT clip, const IconsDrawn& icons) {
    auto it = icons.find(hwnd);
    if (it == icons.end()) {
        return;
    }
    POINT client{0, 0};
    ClientToScreen(hwnd, &client);
    canvas.setClip(clip);
    for (const IconAt& icon : it->second) {
        canvas.icon(static_cast<int16_t>(client.x - origin.x + icon.x),
                    static_cast<int16_t>(client.y - origin.y + icon.y), user::IconData(icon.icon));
    }
}

// What every window of a picture is drawn with.
struct Scene {
    POINT origin;            // the host's (0, 0) on the platform's screen
    const IconsDrawn& icons; // the icons the program drew
    CaretPhase caret;        // the focused edit control's caret
};

// Edits and list boxes get a white ground before their own painter runs. Statics and buttons get
// none here, so where their painter leaves pixels alone the parent shows through.
void DrawControl(Canvas& canvas, HWND hwnd, RECT area, CaretPhase caret) {
    const std::string_view name = user::ClassNameOf(hwnd);
    if (user::SameName(name, "STATIC")) {
        DrawStatic(canvas, hwnd, area);
    } else if (user::SameName(name, "BUTTON")) {
        DrawButton(canvas, hwnd, area);
    } else if (user::SameName(name, "EDIT")) {
        canvas.fill(area, Colour::White);
        DrawEdit(canvas, hwnd, area, caret);
    } else if (user::SameName(name, "LISTBOX")) {
        canvas.fill(area, Colour::White);
        DrawListBox(canvas, hwnd, area);
    } else {
        canvas.fill(area, Colour::White); // a dialog or a window of the program's own class
    }
}

void DrawChild(Canvas& canvas, HWND hwnd, const Scene& scene, RECT parentClip) {
    if (IsWindow(hwnd) == FALSE) {
        return;
    }
    const auto style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    // Returning here skips the whole subtree, so children of a hidden window are not drawn even if
    // their own visible bit is set.
    if ((style & WS_VISIBLE) == 0) {
        return;
    }
    const RECT outer = Shifted(user::WindowRectOnScreen(hwnd), scene.origin);
    // A child reaching past its parent is cut: an outer right edge of 110 in a parent clip ending
    // at 80 is drawn up to 80. The layout still uses the full rectangle, so cutting does not move
    // the contents.
    const RECT clip = Intersection(outer, parentClip);
    canvas.setClip(clip);
    RECT area = outer;
    if ((style & WS_BORDER) != 0) {
        canvas.frame(outer, Colour::Black);
        area = Inset(outer, 1);
    }
    // Narrowed only after the border is drawn, so that neither the control nor its children can
    // paint over the border.
    canvas.setClip(Intersection(area, clip));
    DrawControl(canvas, hwnd, area, scene.caret);
    DrawIcons(canvas, hwnd, scene.origin, Intersection(area, clip), scene.icons);
    const std::vector<HWND> children = user::ChildrenOf(hwnd);
    // Walked backwards, so the first window of the list is painted last and ends up on top of its
    // siblings.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        DrawChild(canvas, *it, scene, Intersection(area, clip));
    }
}

} // namespace

std::string TextOf(HWND hwnd) {
    const int16_t length = GetWindowTextLength(hwnd);
    if (length <= 0) {
        return {};
    }
    // One character more than the text, for the terminating zero GetWindowText writes; the resize
    // below drops it again. "OK" needs a buffer of 3 and ends with size 2.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    const int16_t copied = GetWindowText(hwnd, text.data(), static_cast<int16_t>(text.size()));
    // A negative count is raised to 0 first, since converted to size_t it would become a huge
    // length.
    text.resize(static_cast<size_t>(std::max<int16_t>(copied, 0)));
    return text;
}

bool IsDisabled(HWND hwnd) {
    return IsWindowEnabled(hwnd) == FALSE; // its own state: a disabled owner keeps its look
}

// Does not clamp: r should be at least twice by in each direction, or the edges cross. A 12 by 12
// box inset by 3 leaves 6 by 6.
RECT Inset(RECT r, int16_t by) {
    return RECT{static_cast<int16_t>(r.left + by), static_cast<int16_t>(r.top + by),
                static_cast<int16_t>(r.right - by), static_cast<int16_t>(r.bottom - by)};
}

void RaisedFace(Canvas& canvas, RECT r, bool pressed) {
    canvas.fill(r, Colour::LightGrey);
    if (pressed) {
        canvas.hline(r.left, r.right, r.top, Colour::DarkGrey);
        canvas.vline(r.left, r.top, r.bottom, Colour::DarkGrey);
        return;
    }
    const RECT inner = Inset(r, 0);
    canvas.hline(inner.left, static_cast<int16_t>(inner.right - 1), inner.top, Colour::White);
    canvas.vline(inner.left, inner.top, static_cast<int16_t>(inner.bottom - 1), Colour::White);
    // Right and bottom lie one past the last pixel, hence the -1 and -2. The shadow is two pixels
    // thick and its inner line starts one pixel later, giving a slanted corner: on a face 20 wide,
    // column 19 is dark from row 0 and column 18 from row 1.
    canvas.hline(inner.left, inner.right, static_cast<int16_t>(inner.bottom - 1), Colour::DarkGrey);
    canvas.hline(static_cast<int16_t>(inner.left + 1), inner.right,
                 static_cast<int16_t>(inner.bottom - 2), Colour::DarkGrey);
    canvas.vline(static_cast<int16_t>(inner.right - 1), inner.top, inner.bottom, Colour::DarkGrey);
    canvas.vline(static_cast<int16_t>(inner.right - 2), static_cast<int16_t>(inner.top + 1),
                 inner.bottom, Colour::DarkGrey);
}

void DrawTopLevel(Canvas& canvas, HWND top, POINT origin, const IconsDrawn& icons,
                  CaretPhase caret) {
    if (IsWindow(top) == FALSE) {
        return;
    }
    RECT client{};
    GetClientRect(top, &client);
    POINT clientOrigin{0, 0};
    ClientToScreen(top, &clientOrigin);
    // The client area need not start at the host's (0, 0): with the client at screen y 142 and an
    // origin of y 124 it starts at row 18, leaving the rows above free for the menu bar.
    const RECT clientArea = Shifted(RECT{clientOrigin.x, clientOrigin.y,
                                         static_cast<int16_t>(clientOrigin.x + client.right),
                                         static_cast<int16_t>(clientOrigin.y + client.bottom)},
                                    origin);
    canvas.setClip(clientArea);
    canvas.fill(clientArea, Colour::White);
    // Drawn before the children, so that a control covers an icon lying under it.
    DrawIcons(canvas, top, origin, clientArea, icons);
    const Scene scene{origin, icons, caret};
    const std::vector<HWND> children = user::ChildrenOf(top);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        DrawChild(canvas, *it, scene, clientArea);
    }
    // Menus come last to lie above the controls. The clip is still the one the last drawing step
    // left, so neither call can count on it covering the host.
    DrawMenuBar(canvas, top);
    DrawOpenPopup(canvas, top);
}

} // namespace plat::sdl
