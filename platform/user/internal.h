// What the window manager and the control classes of platform/user share. Not for the
// system's code: it sees only the Windows-style headers.
#pragma once

#include <algorithm>

#include "platform/user/display_view.h"
#include "platform/user/window.h"

namespace plat::user {

// Each control class registers itself (RegisterClass with its name and procedure); the
// window manager calls all of these at ResetUser, after it has dropped every class.
void RegisterStaticClass();  // "STATIC"
void RegisterButtonClass();  // "BUTTON"
void RegisterEditClass();    // "EDIT"
void RegisterListBoxClass(); // "LISTBOX" (with CS_DBLCLKS)

// Private messages between the dialog manager and the controls (below WM_USER, so no control
// message collides with them).
// A mnemonic or the space bar chose a button: a push button or check box acts as if clicked
// (it notifies its parent with BN_CLICKED); any other control ignores it.
constexpr UINT UM_PRESS = 0x03F0;

// The mnemonic of a text: the character after the first single '&' (upper-cased), or 0.
char MnemonicOf(const char* text);
// A typed character as the mnemonic it chooses: upper-cased like MnemonicOf's answer, so the
// two compare equal for a match.
char MnemonicKey(char character);

} // namespace plat::user
