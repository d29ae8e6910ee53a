// Virtual-key codes of the host's keys: letters and digits are their upper-case character,
// the rest as the platform's keyboard table has them.
#include "platform/display/sdl/keys.h"

#include <array>

#include "platform/display/display.h"
#include "platform/user/window.h"

namespace plat::sdl {
namespace {

struct KeyPair {
    SDL_Keycode key;
    WORD vk;
};

constexpr WORD kFirstFunctionKey = 0x70; // VK_F1
constexpr WORD kFirstNumpadKey = 0x60;   // VK_NUMPAD0

// Searched from the front for keys outside the ranges that VirtualKeyOf works out by arithmetic.
// Left and right keys share one code where the platform does not tell them apart here, as with
// Shift, Ctrl and Alt. The array size must grow with each added entry, or the table does not
// compile.
constexpr std::array<KeyPair, 46> kKeys{{
    {SDLK_BACKSPACE, VK_BACK},  {SDLK_TAB, VK_TAB},        {SDLK_RETURN, VK_RETURN},
    {SDLK_KP_ENTER, VK_RETURN}, {SDLK_ESCAPE, VK_ESCAPE},  {SDLK_SPACE, VK_SPACE},
    {SDLK_PAGEUP, VK_PRIOR},    {SDLK_PAGEDOWN, VK_NEXT},  {SDLK_END, VK_END},
    {SDLK_HOME, VK_HOME},       {SDLK_LEFT, VK_LEFT},      {SDLK_UP, VK_UP},
    {SDLK_RIGHT, VK_RIGHT},     {SDLK_DOWN, VK_DOWN},      {SDLK_INSERT, VK_INSERT},
    {SDLK_DELETE, VK_DELETE},   {SDLK_LSHIFT, VK_SHIFT},   {SDLK_RSHIFT, VK_SHIFT},
    {SDLK_LCTRL, VK_CONTROL},   {SDLK_RCTRL, VK_CONTROL},  {SDLK_LALT, VK_MENU},
    {SDLK_RALT, VK_MENU},       {SDLK_SEMICOLON, 0xBA},    {SDLK_EQUALS, 0xBB},
    {SDLK_COMMA, 0xBC},         {SDLK_MINUS, 0xBD},        {SDLK_PERIOD, 0xBE},
    {SDLK_SLASH, 0xBF},         {SDLK_BACKQUOTE, 0xC0},    {SDLK_LEFTBRACKET, 0xDB},
    {SDLK_BACKSLASH, 0xDC},     {SDLK_RIGHTBRACKET, 0xDD}, {SDLK_QUOTE, 0xDE},
    {SDLK_KP_MULTIPLY, 0x6A},   {SDLK_KP_PLUS, 0x6B},      {SDLK_KP_MINUS, 0x6D},
    {SDLK_KP_PERIOD, 0x6E},     {SDLK_KP_DIVIDE, 0x6F},    {SDLK_CAPSLOCK, 0x14},
    {SDLK_NUMLOCKCLEAR, 0x90},  {SDLK_PAUSE, 0x13},        {SDLK_PRINTSCREEN, 0x2C},
    {SDLK_SCROLLLOCK, 0x91},    {SDLK_APPLICATION, 0x5D},  {SDLK_LGUI, 0x5B},
    {SDLK_RGUI, 0x5C},
}};

} // namespace

// Tries the runs of consecutive keys first, then the table.
WORD VirtualKeyOf(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) {
        // The host names a letter key by its lower-case character, the platform by the upper-case
        // one: SDLK_c gives 'A' + 2, which is 'C'.
        return static_cast<WORD>('A' + (key - SDLK_a));
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return static_cast<WORD>(key);
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return static_cast<WORD>(kFirstFunctionKey + (key - SDLK_F1));
    }
    // The host numbers the keypad from 1 to 9 with 0 after the 9, while the platform starts at 0.
    // So 1 to 9 become 0x61 to 0x69, and 0 needs its own case below.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) {
        return static_cast<WORD>(kFirstNumpadKey + 1 + (key - SDLK_KP_1));
    }
    if (key == SDLK_KP_0) {
        return kFirstNumpadKey;
    }
    for (const KeyPair& pair : kKeys) {
        if (pair.key == key) {
            return pair.vk;
        }
    }
    // The display's TakeKey drops a key with code 0, both its press and its release.
    return 0;
}

// The display uses this to skip the presses the host repeats for held keys when a window gets the
// keyboard. Caps Lock and Num Lock are not counted.
bool IsModifierKey(SDL_Keycode key) {
    switch (key) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
        return true;
    default:
        return false;
    }
}

// Each host mask covers the left and the right key, so either one sets the platform's bit. Other
// host bits, such as the lock keys, are left out.
WORD ModsOf(Uint16 hostMods) {
    WORD mods = kModNone;
    if ((hostMods & KMOD_SHIFT) != 0) {
        mods |= kModShift;
    }
    if ((hostMods & KMOD_CTRL) != 0) {
        mods |= kModCtrl;
    }
    if ((hostMods & KMOD_ALT) != 0) {
        mods |= kModAlt;
    }
    return mods;
}

// The order of the tests matters: Ctrl comes first and gives 0 even for Enter or together with
// Alt.
char CharacterOfKey(SDL_Keycode key, WORD mods) {
    if ((mods & kModCtrl) != 0) {
        return 0;
    }
    switch (key) {
    case SDLK_BACKSPACE:
        return '\b';
    case SDLK_TAB:
        return '\t';
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return '\r';
    case SDLK_ESCAPE:
        return '\x1b';
    default:
        break;
    }
    // Without Alt the character arrives as host text, and TakeText puts it into the waiting key.
    // With Alt that text is dropped, so the character has to be made here.
    if ((mods & kModAlt) == 0) {
        return 0;
    }
    if (key >= SDLK_a && key <= SDLK_z) {
        const char lower = static_cast<char>('a' + (key - SDLK_a));
        // Only Shift decides the case, not Caps Lock: Alt+F gives 'f' and Alt+Shift+F gives 'F'.
        return (mods & kModShift) != 0 ? static_cast<char>(lower - 'a' + 'A') : lower;
    }
    // These key codes are the characters themselves. Shift does not change them, so Alt+Shift+1
    // still gives '1'.
    if ((key >= SDLK_0 && key <= SDLK_9) || key == SDLK_SPACE) {
        return static_cast<char>(key);
    }
    return 0;
}

} // namespace plat::sdl
