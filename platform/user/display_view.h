// What a display may know of the window manager and call in it, both directions beside
// platform/display/display.h: the windows and their geometry, the menus and the menu loop as
// they are drawn, icons and cursors, the font's cells, the controls' private questions, and
// what the scripted user of the null display asks and does. A display includes nothing else
// of platform/user but the Windows-style headers (window.h, menu.h, resource.h, controls.h);
// tests/display checks that. Not for the system's code.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display/display.h"
#include "platform/user/menu.h"
#include "platform/user/resource.h"
#include "platform/user/window.h"

namespace plat::user {

// ---- Windows -----------------------------------------------------------------------------------
// A top-level window as a display shows it; empty for a child or a handle that is no window.
std::optional<TopLevelLook> LookOf(HWND hwnd);
// The name a window's class was registered by ("" for a handle that is no window).
std::string_view ClassNameOf(HWND hwnd);
HINSTANCE InstanceOf(HWND hwnd);         // the instance a window was made by
std::vector<HWND> ChildrenOf(HWND hwnd); // from the top down
// The person moved a top-level window's host window: its place on the screen, no message sent.
void PlaceMovedByHost(HWND hwnd, int16_t x, int16_t y);
HWND TopLevelOf(HWND hwnd); // the window itself when it is top-level; 0 for none
// The window and every ancestor are enabled (a hidden window with the focus still gets keys).
bool CanTakeInput(HWND hwnd);
bool IsShownOnScreen(HWND hwnd);            // visible, with every ancestor visible
const std::vector<HWND>& TopLevelWindows(); // from the top of the screen down
int16_t CaptionHeight(HWND hwnd);           // 0 without WS_CAPTION or for a child
int16_t MenuBarHeight(HWND hwnd);           // 0 without a menu bar
RECT WindowRectOnScreen(HWND hwnd);
HWND ActiveWindow();
// Makes a top-level window the active one: WM_ACTIVATE to it (its default handling gives it
// the focus when the focus is elsewhere).
void Activate(HWND hwnd);
HWND InnermostModalDialog();
HCURSOR CurrentCursor();
int16_t CursorCount();
const IconTemplate* IconData(HICON icon); // the picture behind a loaded icon

// ---- Menus and the menu loop -------------------------------------------------------------------
struct MenuItem {
    UINT flags = 0;   // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, MF_SEPARATOR
    WORD id = 0;      // the command; 0 for popups and separators
    std::string text; // as in the template: '&' mnemonic, '\t' key text, 8 right-aligned
    HMENU popup = 0;  // for MF_POPUP
};
struct Menu {
    HMENU handle = 0;
    std::vector<MenuItem> items;
};
Menu* FindMenu(HMENU hMenu);
// Finds the item with command id anywhere in the menu; its popup's handle in *popupOf.
MenuItem* FindMenuCommand(HMENU hMenu, WORD id, HMENU* popupOf);
// The choice of popup (index into the menu bar; -1 the system menu) and item: WM_INITMENU,
// WM_INITMENUPOPUP, then the command when the item is enabled. False when nothing was sent.
bool ChooseMenuItem(HWND hwnd, int popupIndex, std::string_view itemText);
int FindPopupByText(HWND hwnd, std::string_view popupText); // -2 when there is none
HMENU PopupOf(HWND hwnd, int popupIndex);                   // -1: the system menu
std::vector<RECT> MenuBarLayout(HWND hwnd);                 // one rectangle per item of the bar
struct PopupLayout {
    RECT frame{0, 0, 0, 0};  // the popup's outline
    std::vector<RECT> items; // one per item, separators included
    int16_t textLeft = 0;    // where items' texts start
    int16_t keyTextLeft = 0; // where the key texts after the tab start
};
PopupLayout LayOutPopup(HWND hwnd, int popupIndex); // -1: the system menu
// The menu loop running now, as a display draws it.
struct MenuLoopView {
    HWND hwnd = 0;     // 0 when no menu loop runs
    int popup = 0;     // the popup selected on the bar (-1: the system menu)
    bool open = false; // its items are shown
    int item = -1;     // the highlighted item of the open popup
};
MenuLoopView CurrentMenuLoop();

// ---- Names, the clipboard and message boxes, as the scripted user uses them --------------------
bool SameName(std::string_view a, std::string_view b); // without regard to case
std::string ClipboardText();                           // CF_TEXT on the clipboard, "" when none
bool MessageBoxOpen();
void AnswerMessageBox(int16_t result);

// ---- The font and the controls' private questions ----------------------------------------------
// The system font of the platform: every character cell is this size, in pixels.
constexpr int16_t kCharWidth = 8;
constexpr int16_t kCharHeight = 16;
// A list box line is one character cell high.
constexpr int16_t kListItemHeight = kCharHeight;

// An edit control answers the position of its caret (the moving end of its selection), which
// EM_GETSEL cannot tell apart from the other end. The scripted user reads it for editState.
constexpr UINT UM_GETCARET = 0x03F1;

// An edit control answers the first character it shows at its left edge.
constexpr UINT UM_GETFIRSTVISIBLE = 0x03F3;

// A list box answers the line with its focus frame.
constexpr UINT UM_GETFOCUSITEM = 0x03F2;

// The vertical scroll bar that a control with WS_VSCROLL keeps at the right of its area: an
// arrow box at each end, a square thumb between them placed by the top line.
constexpr int16_t kScrollBarWidth = 16;
struct ScrollBarParts {
    int16_t trackTop;    // below the up arrow
    int16_t trackBottom; // above the down arrow
    int16_t thumbTop;
};
inline ScrollBarParts ScrollBarLayout(int16_t height, int top, int lastTop) {
    const auto trackTop = kScrollBarWidth;
    const auto trackBottom =
        static_cast<int16_t>(std::max<int>(trackTop, height - kScrollBarWidth));
    const int room = std::max(0, trackBottom - trackTop - kScrollBarWidth);
    const int thumb =
        lastTop > 0 ? trackTop + room * std::clamp(top, 0, lastTop) / lastTop : trackTop;
    return ScrollBarParts{trackTop, trackBottom, static_cast<int16_t>(thumb)};
}

} // namespace plat::user
