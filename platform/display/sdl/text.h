// Text at the host boundary: the system's 8-bit text (Windows code page 1252) to and from the
// host's UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace plat::sdl {

std::string Utf8FromAnsi(std::string_view ansi);
// Characters outside the code page are dropped, never mangled; a broken sequence too.
std::string AnsiFromUtf8(std::string_view utf8);
// The Unicode character of one byte of the code page.
char32_t CodePointOfAnsi(unsigned char byte);

} // namespace plat::sdl
