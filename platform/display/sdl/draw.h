// Drawing the platform's windows in the flat look: each control kind in its own file, from
// what the control answers to its messages (text, check state, selection, caret, top line).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/display/sdl/canvas.h"

namespace plat::sdl {

// An icon the program drew into a window, in that window's client pixels.
struct IconAt {
    int16_t x;
    int16_t y;
    HICON icon;
};
using IconsDrawn = std::map<HWND, std::vector<IconAt>>;

// Which half of its blink the caret of the focused edit control is in.
enum class CaretPhase { Shown, Hidden };

// The whole host window of a top-level window: its client area, every child, the icons the
// program drew, the menu bar and an open popup of it. origin: the host's (0, 0) on the
// platform's screen.
void DrawTopLevel(Canvas& canvas, HWND top, POINT origin, const IconsDrawn& icons,
                  CaretPhase caret);

// One control, at its rectangle on the canvas.
void DrawStatic(Canvas& canvas, HWND hwnd, RECT area);
void DrawButton(Canvas& canvas, HWND hwnd, RECT area);
void DrawEdit(Canvas& canvas, HWND hwnd, RECT area, CaretPhase phase);
void DrawListBox(Canvas& canvas, HWND hwnd, RECT area);
// The menu bar (in the host's top band) and the open popup of a running menu loop.
void DrawMenuBar(Canvas& canvas, HWND top);
void DrawOpenPopup(Canvas& canvas, HWND top);

// Shared by the control kinds.
std::string TextOf(HWND hwnd);
bool IsDisabled(HWND hwnd);                            // the control or one of its ancestors
void RaisedFace(Canvas& canvas, RECT r, bool pressed); // grey face with light and shadow edges
RECT Inset(RECT r, int16_t by);

} // namespace plat::sdl
