// Code page 1252: bytes below 0x80 and from 0xA0 on are the Unicode characters of the same
// number; 0x80 to 0x9F hold the typographic characters of this table. The five bytes the code
// page leaves unassigned stand for the control characters of their own number, so that every
// byte goes to the host and back unchanged.
#include "platform/display/sdl/text.h"

#include <array>

namespace plat::sdl {
namespace {

constexpr std::array<char32_t, 32> kHighControls{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
constexpr unsigned char kFirstHigh = 0x80;
constexpr unsigned char kAfterHigh = 0xA0;

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The byte of a character, or -1 when the code page has none.
int AnsiOf(char32_t c) {
    if (c < kFirstHigh || (c >= kAfterHigh && c <= 0xFF)) {
        return static_cast<int>(c);
    }
    for (size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == c) {
            return static_cast<int>(kFirstHigh + i);
        }
    }
    return -1;
}

// Decodes one character at text[i]; i moves past it. 0xFFFFFFFF for a broken sequence.
char32_t NextCodePoint(std::string_view text, size_t& i) {
    constexpr char32_t kBroken = 0xFFFFFFFF;
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) {
        return lead;
    }
    int more = 0;
    char32_t c = 0;
    if ((lead & 0xE0) == 0xC0) {
        more = 1;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        more = 2;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        more = 3;
        c = lead & 0x07;
    } else {
        return kBroken;
    }
    for (int k = 0; k < more; ++k) {
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            return kBroken;
        }
        c = (c << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    return c;
}

} // namespace

char32_t CodePointOfAnsi(unsigned char byte) {
    if (byte >= kFirstHigh && byte < kAfterHigh) {
        return kHighControls[byte - kFirstHigh];
    }
    return byte;
}

std::string Utf8FromAnsi(std::string_view ansi) {
    std::string out;
    out.reserve(ansi.size());
    for (char c : ansi) {
        AppendUtf8(out, CodePointOfAnsi(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string AnsiFromUtf8(std::string_view utf8) {
    std::string out;
    size_t i = 0;
    while (i < utf8.size()) {
        const int byte = AnsiOf(NextCodePoint(utf8, i));
        if (byte >= 0) {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

} // namespace plat::sdl
