// How member names stored in archives are read when they leave as UTF-8: in the code page
// chosen with --codepage (or TQWFIND_CODEPAGE), 1252 by default. Names the archive flags as
// UTF-8 are UTF-8 whatever the choice. Host file names are the host's UTF-8 already and
// never go through it; nor does anything inside the system (matching, the Found list).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace cli {

// Chooses the code page: "1252" (the system's own), a number the C library's iconv knows as
// "CP" and the number (437, 850, 852, 866, 932...), or any name iconv knows (SHIFT_JIS,
// KOI8-R). False, with the reason in error, for one it does not know.
bool ChooseCodePage(std::string_view name, std::string& error);
// Whether the chosen code page is the system's own, 1252.
bool CodePageIsSystems();

// One piece of a decoded name: a character's UTF-8 bytes, or (utf8 empty) a stored byte that
// begins no character of the code page.
struct DecodedPiece {
    std::string_view utf8;
    unsigned char undecodable = 0;
};
// Decodes stored bytes in the chosen code page (not 1252: the caller has its own table for
// that one), piece by piece in order.
void DecodeInCodePage(std::string_view bytes, const std::function<void(const DecodedPiece&)>& take);

} // namespace cli
