// The scripted user's hands: keys and characters as a US keyboard gives them, the mouse in a
// window's client pixels, and the menus.
#include <array>
#include <cstdlib>

#include "platform/display/null/script.h"
#include "platform/user/controls.h"
#include "platform/user/display_view.h"

namespace plat::script {
namespace {

// Turns what a person would do into input posted to the program's queue. Keyboard calls go through
// StrokeFor or CharacterOf, which map between characters and key plus Shift by way of the same two
// tables, and end in user::PostKeyInput. Mouse calls work out a point, turn it into screen pixels
// and end in user::PostMouseInput. The menu calls go through the user module or send and post
// window messages themselves. Nothing is remembered between calls, so the order in which input is
// posted is the whole gesture.
struct KeyStroke {
    WORD vk;
    bool shift;
};

// Virtual keys of the punctuation keys of a US keyboard.
constexpr WORD VK_OEM_1 = 0xBA;      // ; :
constexpr WORD VK_OEM_PLUS = 0xBB;   // = +
constexpr WORD VK_OEM_COMMA = 0xBC;  // , <
constexpr WORD VK_OEM_MINUS = 0xBD;  // - _
constexpr WORD VK_OEM_PERIOD = 0xBE; // . >
constexpr WORD VK_OEM_2 = 0xBF;      // / ?
constexpr WORD VK_OEM_3 = 0xC0;      // ` ~
constexpr WORD VK_OEM_4 = 0xDB;      // [ {
constexpr WORD VK_OEM_5 = 0xDC;      // \ |
constexpr WORD VK_OEM_6 = 0xDD;      // ] }
constexpr WORD VK_OEM_7 = 0xDE;      // ' "
// A character no key of the keyboard gives (a byte above 127): it still reaches WM_CHAR.
constexpr WORD kNoKey = 0;

struct Punctuation {
    char plain;
    char shifted;
    WORD vk;
};
constexpr std::array<Punctuation, 11> kPunctuation{{
    {';', ':', VK_OEM_1},
    {'=', '+', VK_OEM_PLUS},
    {',', '<', VK_OEM_COMMA},
    {'-', '_', VK_OEM_MINUS},
    {'.', '>', VK_OEM_PERIOD},
    {'/', '?', VK_OEM_2},
    {'`', '~', VK_OEM_3},
    {'[', '{', VK_OEM_4},
    {'\\', '|', VK_OEM_5},
    {']', '}', VK_OEM_6},
    {'\'', '"', VK_OEM_7},
}};
// The index is the digit whose key gives the character with Shift: ')' at 0, '!' at 1, '(' at 9.
// StrokeFor and CharacterOf both rely on this order.
constexpr const char* kShiftedDigits = ")!@#$%^&*(";

// Tries letters, digits, shifted digits, punctuation and control characters in turn. Letter and
// digit keys have the code of the capital letter or digit itself, so 'a' gives 0x41 without Shift
// and 'A' gives 0x41 with it; '%' is found at index 5 and gives the '5' key with Shift.
KeyStroke StrokeFor(char c) {
    if (c >= 'a' && c <= 'z') {
        return {static_cast<WORD>(c - 'a' + 'A'), false};
    }
    if (c >= 'A' && c <= 'Z') {
        return {static_cast<WORD>(c), true};
    }
    if (c >= '0' && c <= '9') {
        return {static_cast<WORD>(c), false};
    }
    for (int digit = 0; digit < 10; ++digit) {
        if (kShiftedDigits[digit] == c) {
            return {static_cast<WORD>('0' + digit), true};
        }
    }
    for (const Punctuation& p : kPunctuation) {
        if (p.plain == c || p.shifted == c) {
            return {p.vk, p.shifted == c};
        }
    }
    switch (c) {
    case ' ':
        return {VK_SPACE, false};
    case '\t':
        return {VK_TAB, false};
    case '\r':
    // Both line endings press the same key; type still passes on the character it was given, so
    // '\n' is not turned into '\r'.
    case '\n':
        return {VK_RETURN, false};
    case '\b':
        return {VK_BACK, false};
    case '\x1b':
        return {VK_ESCAPE, false};
    default:
        return {kNoKey, false};
    }
}

// The character a key gives, carried in the key message for TranslateMessage.
char CharacterOf(WORD vk, WORD mods) {
    // Ctrl wins over Shift and gives no character, while Alt is not looked at, so Alt with a
    // letter still carries that letter.
    if ((mods & kCtrl) != 0) {
        return 0;
    }
    const bool shift = (mods & kShift) != 0;
    switch (vk) {
    case VK_BACK:
        return '\b';
    case VK_TAB:
        return '\t';
    case VK_RETURN:
        return '\r';
    case VK_ESCAPE:
        return '\x1b';
    case VK_SPACE:
        return ' ';
    default:
        break;
    }
    if (vk >= 'A' && vk <= 'Z') {
        return static_cast<char>(shift ? vk : vk - 'A' + 'a');
    }
    if (vk >= '0' && vk <= '9') {
        return shift ? kShiftedDigits[vk - '0'] : static_cast<char>(vk);
    }
    for (const Punctuation& p : kPunctuation) {
        if (p.vk == vk) {
            return shift ? p.shifted : p.plain;
        }
    }
    // Keys that give no character, such as arrows and function keys, end here with 0.
    return 0;
}

// The point is converted when the input is posted, so its screen position is settled before the
// program handles anything posted after it.
void PostMouse(HWND hwnd, int16_t x, int16_t y, user::MouseAction action) {
    POINT pt{x, y};
    ClientToScreen(hwnd, &pt);
    user::PostMouseInput(pt, action);
}

// A client rectangle starts at (0, 0), so halving right and bottom gives the centre: 101 by 30
// gives (50, 15).
POINT CentreOf(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    return POINT{static_cast<int16_t>(client.right / 2), static_cast<int16_t>(client.bottom / 2)};
}

// The list fills in the rectangle during SendMessage, which returns only when that is done, so a
// local variable can be passed. On LB_ERR, as for an index outside the list, *centre is left alone
// and the callers post nothing.
bool ItemCentre(HWND list, int16_t index, POINT* centre) {
    RECT item{};
    if (SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(index),
                    reinterpret_cast<LPARAM>(&item)) == LB_ERR) {
        return false;
    }
    *centre = POINT{static_cast<int16_t>((item.left + item.right) / 2),
                    static_cast<int16_t>((item.top + item.bottom) / 2)};
    return true;
}

} // namespace

void keyDown(WORD vk, WORD mods) {
    user::PostKeyInput(vk, user::KeyMotion::Down, mods, CharacterOf(vk, mods));
}
void keyUp(WORD vk, WORD mods) {
    user::PostKeyInput(vk, user::KeyMotion::Up, mods, CharacterOf(vk, mods));
}

void key(WORD vk, WORD mods) {
    keyDown(vk, mods);
    keyUp(vk, mods);
}

// Passes the character itself instead of asking CharacterOf, so that one without a key keeps its
// value. Shift travels only as a modifier; no key message for the Shift key is posted.
void type(std::string_view text) {
    for (const char c : text) {
        const KeyStroke stroke = StrokeFor(c);
        const WORD mods = stroke.shift ? kShift : kNone;
        user::PostKeyInput(stroke.vk, user::KeyMotion::Down, mods, c);
        user::PostKeyInput(stroke.vk, user::KeyMotion::Up, mods, c);
    }
}

void moveMouse(HWND hwnd, int16_t x, int16_t y) {
    if (IsWindow(hwnd)) {
        PostMouse(hwnd, x, y, user::MouseAction::Move);
    }
}

void clickAt(HWND hwnd, int16_t x, int16_t y) {
    if (!IsWindow(hwnd)) {
        return;
    }
    // The move comes first so that the pointer is already at the spot when the button goes down.
    PostMouse(hwnd, x, y, user::MouseAction::Move);
    PostMouse(hwnd, x, y, user::MouseAction::LeftDown);
    PostMouse(hwnd, x, y, user::MouseAction::LeftUp);
}

void dragAt(HWND hwnd, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    if (!IsWindow(hwnd)) {
        return;
    }
    PostMouse(hwnd, x1, y1, user::MouseAction::Move);
    PostMouse(hwnd, x1, y1, user::MouseAction::LeftDown);
    // The move is posted while the button is still down; without it the program would see a press
    // and a release with no dragging between them.
    PostMouse(hwnd, x2, y2, user::MouseAction::Move);
    PostMouse(hwnd, x2, y2, user::MouseAction::LeftUp);
}

void click(HWND hwnd) {
    const POINT centre = CentreOf(hwnd);
    clickAt(hwnd, centre.x, centre.y);
}

void doubleClickAt(HWND hwnd, int16_t x, int16_t y) {
    if (!IsWindow(hwnd)) {
        return;
    }
    // A double click is a full click followed by a second press and release: down, up, double
    // down, up. The second press takes the place of an ordinary LeftDown.
    clickAt(hwnd, x, y);
    PostMouse(hwnd, x, y, user::MouseAction::LeftDoubleDown);
    PostMouse(hwnd, x, y, user::MouseAction::LeftUp);
}

void doubleClick(HWND hwnd) {
    const POINT centre = CentreOf(hwnd);
    doubleClickAt(hwnd, centre.x, centre.y);
}

void clickListItem(HWND list, int16_t index) {
    POINT centre{};
    if (ItemCentre(list, index, &centre)) {
        clickAt(list, centre.x, centre.y);
    }
}

void doubleClickListItem(HWND list, int16_t index) {
    POINT centre{};
    if (ItemCentre(list, index, &centre)) {
        doubleClickAt(list, centre.x, centre.y);
    }
}

void wheel(HWND hwnd, int16_t lines) {
    RECT client{};
    GetClientRect(hwnd, &client);
    const auto x = static_cast<int16_t>(client.right / 2);
    const auto y = static_cast<int16_t>(client.bottom / 2);
    PostMouse(hwnd, x, y, user::MouseAction::Move);
    // Zero lines also picks WheelUp, but the loop below then posts no step and only the move
    // remains. With lines at -3 three WheelUp steps are posted.
    const user::MouseAction step =
        lines > 0 ? user::MouseAction::WheelDown : user::MouseAction::WheelUp;
    for (int i = 0; i < std::abs(lines); ++i) {
        PostMouse(hwnd, x, y, step);
    }
}

void moveMouseToCaption(HWND topLevel) {
    const int16_t caption = user::CaptionHeight(topLevel);
    if (caption == 0) {
        return;
    }
    // The caption lies outside the client area, so the point is built from the window's screen
    // rectangle instead of going through PostMouse. A window at top 100 with a caption of 20 gives
    // y = 110.
    const RECT rect = user::WindowRectOnScreen(topLevel);
    user::PostMouseInput(POINT{static_cast<int16_t>((rect.left + rect.right) / 2),
                               static_cast<int16_t>(rect.top + caption / 2)},
                         user::MouseAction::Move);
}

void moveMouseToMenuBar(HWND topLevel) {
    const int16_t menuBar = user::MenuBarHeight(topLevel);
    if (menuBar == 0) {
        return;
    }
    const RECT rect = user::WindowRectOnScreen(topLevel);
    user::PostMouseInput(
        POINT{static_cast<int16_t>((rect.left + rect.right) / 2),
              static_cast<int16_t>(rect.top + user::CaptionHeight(topLevel) + menuBar / 2)},
        user::MouseAction::Move);
}

bool chooseMenu(HWND topLevel, std::string_view popupText, std::string_view itemText) {
    const int popup = user::FindPopupByText(topLevel, popupText);
    // Only -2 stops here as "no such popup"; other values, -1 included, are handed on to
    // ChooseMenuItem.
    if (popup == -2) {
        return false;
    }
    return user::ChooseMenuItem(topLevel, popup, itemText);
}

void chooseSystemMenu(HWND topLevel, WORD command) {
    const HMENU menu = GetSystemMenu(topLevel, FALSE);
    if (menu == 0 || !user::CanTakeInput(topLevel)) {
        return;
    }
    // Sent, not posted, so the program has finished preparing the menu before the command is
    // queued. Its handler may destroy the window, which is why IsWindow is asked again before
    // posting.
    SendMessage(topLevel, WM_INITMENU, menu, 0);
    if (IsWindow(topLevel)) {
        PostMessage(topLevel, WM_SYSCOMMAND, command, 0);
    }
}

} // namespace plat::script
