// Control characters made visible: the one rule by which the control bytes of a name leave
// the program, on the screen, on the clipboard and on a terminal alike. A control character
// becomes \a \b \t \n \v \f \r \e or \xHH (two upper-case hex digits), so a name can neither
// act on what shows it nor split a line into two.
#pragma once

#include <string>
#include <string_view>

#include "platform/wintypes.h"

// Writes the visible form of the code page text lpSrc into lpDest, a buffer of cchDest
// characters, as far as it fits with its terminating zero (nothing with cchDest 0). Returns
// the length of the whole visible form, without the zero: a call with cchDest 0 measures it.
// A control byte takes at most kMostVisibleBytes characters.
int AnsiToVisible(LPCSTR lpSrc, LPSTR lpDest, int cchDest);
constexpr int kMostVisibleBytes = 4; // "\xHH"

namespace plat {

// A control character of code page 1252: C0, DEL, and the five bytes the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D), which stand for the C1 controls of their number.
bool IsAnsiControl(unsigned char byte);
// A control character of Unicode: C0, DEL and C1.
bool IsControlCodePoint(char32_t c);
// Appends the stand-in of one control byte (or of any byte: \xHH where it has no letter).
void AppendStandIn(std::string& out, unsigned char byte);
// The visible form of code page text: its control characters as their stand-ins.
std::string VisibleAnsi(std::string_view ansi);

} // namespace plat
