// Host keys as the platform's virtual-key codes.
#pragma once

#include <SDL.h>

#include "platform/wintypes.h"

namespace plat::sdl {

// 0 for a key the platform has no code for.
WORD VirtualKeyOf(SDL_Keycode key);
// Shift, Ctrl, Alt and the other keys that only change what the others mean.
bool IsModifierKey(SDL_Keycode key);
// The platform's modifier bits (KeyMods) of the host's modifier state.
WORD ModsOf(Uint16 hostMods);
// The character a key gives by itself, before any text input: the control characters of
// Enter, Tab, Backspace and Esc, and with Alt the letter or digit, so that Alt+letter reaches
// the menu as a system character. 0 when the host's text input brings the character.
char CharacterOfKey(SDL_Keycode key, WORD mods);

} // namespace plat::sdl
