// The stand-ins of control characters, shared by the displays, the clipboard copy and the
// command-line front end.
#include "platform/kernel/visible.h"

#include <algorithm>
#include <cstring>

namespace plat {
namespace {

constexpr unsigned char kBlank = 0x20;
constexpr unsigned char kDelete = 0x7F;
// The C1 range is half-open: 0x80 is the first code in it, 0xA0 the first one past it.
constexpr char32_t kFirstC1 = 0x80;
constexpr char32_t kAfterC1 = 0xA0;

// The letter of a control character that has one.
char LetterOf(unsigned char byte) {
    // A zero result means "no letter", so the zero byte itself also takes the hex form, \x00.
    switch (byte) {
    case '\a':
        return 'a';
    case '\b':
        return 'b';
    case '\t':
        return 't';
    case '\n':
        return 'n';
    case '\v':
        return 'v';
    case '\f':
        return 'f';
    case '\r':
        return 'r';
    case '\x1B':
        return 'e';
    default:
        return '\0';
    }
}

} // namespace

bool IsControlCodePoint(char32_t c) {
    return c < kBlank || c == kDelete || (c >= kFirstC1 && c < kAfterC1);
}

// The other bytes from 0x80 to 0x9F are printable in the code page, so IsCodePoint-style range
// tests would wrongly replace them.
bool IsAnsiControl(unsigned char byte) {
    switch (byte) {
    case 0x81:
    case 0x8D:
    case 0x8F:
    case 0x90:
    case 0x9D:
        return true;
    default:
        return byte < kBlank || byte == kDelete;
    }
}

void AppendStandIn(std::string& out, unsigned char byte) {
    constexpr std::string_view kHex = "0123456789ABCDEF";
    constexpr unsigned kNibble = 4, kLowNibble = 0xF;
    out += '\\';
    const char letter = LetterOf(byte);
    if (letter != '\0') {
        out += letter;
        return;
    }
    out += 'x';
    // The high four bits come first: 0x8D gives digits 8 and 13, hence \x8D.
    out += kHex[byte >> kNibble];
    out += kHex[byte & kLowNibble];
}

std::string VisibleAnsi(std::string_view ansi) {
    std::string out;
    out.reserve(ansi.size());
    for (const char c : ansi) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsAnsiControl(byte)) {
            AppendStandIn(out, byte);
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace plat

int AnsiToVisible(LPCSTR lpSrc, LPSTR lpDest, int cchDest) {
    const std::string visible = plat::VisibleAnsi(lpSrc == nullptr ? "" : lpSrc);
    if (lpDest != nullptr && cchDest > 0) {
        const size_t copied = std::min(visible.size(), static_cast<size_t>(cchDest) - 1);
        std::memcpy(lpDest, visible.data(), copied);
        lpDest[copied] = '\0';
    }
    // A result of cchDest or more therefore tells the caller that the text was cut.
    return static_cast<int>(visible.size());
}
