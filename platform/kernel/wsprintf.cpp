// wsprintf: the formatting of the Windows KERNEL, bounded to 1024 bytes of output.
//
// A conversion is  % [flags] [width] [.precision] [l] type
//   flags      '-' left-justify, '0' pad with zeros, '#' 0x before a hexadecimal number
//   type       d i (signed), u (unsigned), x X (hexadecimal), c (one character), s (text)
// Without 'l' a number is a 16-bit value passed as an int; with 'l' a 32-bit LONG or DWORD.
// Any other character after '%' (and so "%%") stands for itself.
#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "platform/kernel/kernel.h"

namespace {

constexpr size_t kOutputLimit = 1024; // bytes of output, the terminator included
constexpr int kNoPrecision = -1;
constexpr std::string_view kNullText = "(null)";
constexpr std::string_view kLowerDigits = "0123456789abcdef";
constexpr std::string_view kUpperDigits = "0123456789ABCDEF";
constexpr unsigned kDecimal = 10;
constexpr unsigned kHexadecimal = 16;

// The output buffer: characters past the limit are dropped, so no argument can overrun it.
class Output {
  public:
    explicit Output(char* out) : out_(out) {}
    void Put(char c) {
        if (used_ < kOutputLimit - 1) {
            out_[used_++] = c;
        }
    }
    // NOTE: most pieces are a few characters (a number's digits, a word of the format):
    // those are copied here, as a call to memcpy would cost more than the copy.
    void Put(std::string_view text) {
        const size_t kept = std::min(text.size(), Room());
        if (kept > kShortPiece) {
            std::memcpy(out_ + used_, text.data(), kept);
        } else {
            char* const to = out_ + used_;
            const char* const from = text.data();
            for (size_t i = 0; i < kept; ++i) {
                to[i] = from[i];
            }
        }
        used_ += kept;
    }
    void Repeat(char c, int count) {
        if (count <= 0) {
            return;
        }
        const size_t kept = std::min(static_cast<size_t>(count), Room());
        if (kept > kShortPiece) {
            std::memset(out_ + used_, c, kept);
        } else {
            char* const to = out_ + used_;
            for (size_t i = 0; i < kept; ++i) {
                to[i] = c;
            }
        }
        used_ += kept;
    }
    size_t Finish() {
        out_[used_] = '\0';
        return used_;
    }

  private:
    static constexpr size_t kShortPiece = 16;
    size_t Room() const { return kOutputLimit - 1 - used_; }

    char* out_;
    size_t used_ = 0;
};

struct Conversion {
    bool leftJustify = false;
    bool zeroPad = false;
    bool hexPrefix = false;
    int width = 0;
    int precision = kNoPrecision;
    bool isLong = false;
    char type = '\0';
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a decimal count, saturating at the output limit (no width can mean more).
const char* ReadCount(const char* p, int& count) {
    count = 0;
    for (; IsDigit(*p); ++p) {
        count = count * static_cast<int>(kDecimal) + (*p - '0');
        if (count > static_cast<int>(kOutputLimit)) {
            count = static_cast<int>(kOutputLimit);
        }
    }
    return p;
}

// Reads a conversion after its '%'; returns the position after its type character.
const char* ReadConversion(const char* p, Conversion& conv) {
    for (;; ++p) {
        if (*p == '-') {
            conv.leftJustify = true;
        } else if (*p == '0') {
            conv.zeroPad = true;
        } else if (*p == '#') {
            conv.hexPrefix = true;
        } else {
            break;
        }
    }
    p = ReadCount(p, conv.width);
    if (*p == '.') {
        p = ReadCount(p + 1, conv.precision);
    }
    if (*p == 'l') {
        conv.isLong = true;
        ++p;
    }
    conv.type = *p;
    return *p != '\0' ? p + 1 : p;
}

void PutPadded(Output& out, const Conversion& conv, std::string_view body) {
    const int fill = conv.width - static_cast<int>(body.size());
    if (!conv.leftJustify) {
        out.Repeat(' ', fill);
    }
    out.Put(body);
    if (conv.leftJustify) {
        out.Repeat(' ', fill);
    }
}

void PutText(Output& out, const Conversion& conv, const char* text) {
    std::string_view body = text != nullptr ? std::string_view(text) : kNullText;
    if (conv.precision >= 0 && body.size() > static_cast<size_t>(conv.precision)) {
        body = body.substr(0, static_cast<size_t>(conv.precision));
    }
    PutPadded(out, conv, body);
}

// The most digits a 32-bit magnitude has (in octal it would be 11; here base 10 or 16).
constexpr size_t kMostDigits = 10;

// The digits of magnitude (none for 0), the last in the array's last cell: the whole array is
// never filled, only the cells the digits take.
std::string_view DigitsOf(uint32_t magnitude, unsigned base, std::string_view digitSet,
                          std::span<char, kMostDigits> digits) {
    size_t first = digits.size();
    for (uint32_t v = magnitude; v != 0; v /= base) {
        digits[--first] = digitSet[v % base];
    }
    return {digits.data() + first, digits.size() - first};
}

// A decimal number with neither width nor precision (the counters' "%ld"): its sign and
// digits, and "0" for zero. No flag changes it: with no width there is nothing to pad.
bool IsBareDecimal(const Conversion& conv) {
    return conv.type != 'x' && conv.type != 'X' && conv.width == 0 &&
           conv.precision == kNoPrecision;
}

// The sign and the digits, "0" for zero, as much of them as fits.
void PutBareDecimal(Output& out, uint32_t magnitude, bool negative) {
    std::array<char, kMostDigits> digitCells; // NOLINT(cppcoreguidelines-pro-type-member-init)
    const std::string_view digits = DigitsOf(magnitude, kDecimal, kLowerDigits, digitCells);
    if (negative) {
        out.Put('-');
    }
    out.Put(digits.empty() ? std::string_view("0") : digits);
}

void PutNumber(Output& out, const Conversion& conv, uint32_t magnitude, bool negative) {
    if (IsBareDecimal(conv)) {
        PutBareDecimal(out, magnitude, negative);
        return;
    }
    const bool hex = conv.type == 'x' || conv.type == 'X';
    const std::string_view digitSet = conv.type == 'X' ? kUpperDigits : kLowerDigits;
    const unsigned base = hex ? kHexadecimal : kDecimal;

    std::array<char, kMostDigits> digitCells; // NOLINT(cppcoreguidelines-pro-type-member-init)
    const std::string_view digits = DigitsOf(magnitude, base, digitSet, digitCells);
    // The precision's leading zeros; a precision is read saturated at the output limit.
    const int minDigits = conv.precision >= 0 ? conv.precision : 1;
    const int leadingZeros = std::max(0, minDigits - static_cast<int>(digits.size()));
    std::string_view prefix;
    if (negative) {
        prefix = "-";
    } else if (hex && conv.hexPrefix && magnitude != 0) {
        prefix = conv.type == 'X' ? "0X" : "0x";
    }
    const int length = static_cast<int>(prefix.size() + digits.size()) + leadingZeros;
    if (conv.zeroPad && !conv.leftJustify && conv.precision == kNoPrecision) {
        out.Put(prefix);
        out.Repeat('0', conv.width - length);
        out.Repeat('0', leadingZeros);
        out.Put(digits);
        return;
    }
    const int fill = conv.width - length;
    if (!conv.leftJustify) {
        out.Repeat(' ', fill);
    }
    out.Put(prefix);
    out.Repeat('0', leadingZeros);
    out.Put(digits);
    if (conv.leftJustify) {
        out.Repeat(' ', fill);
    }
}

// A number argument: a 16-bit value passed as an int, or with 'l' a 32-bit LONG or DWORD.
struct Number {
    uint32_t magnitude = 0;
    bool negative = false;
};
Number TakeNumber(char type, bool isLong, va_list& args) {
    if (type == 'd' || type == 'i') {
        const int32_t value = isLong ? va_arg(args, LONG) : static_cast<int16_t>(va_arg(args, int));
        const bool negative = value < 0;
        // The magnitude of the most negative value still fits in 32 unsigned bits.
        return {negative ? 0U - static_cast<uint32_t>(value) : static_cast<uint32_t>(value),
                negative};
    }
    return {isLong ? va_arg(args, DWORD) : static_cast<uint16_t>(va_arg(args, int)), false};
}

void PutConversion(Output& out, const Conversion& conv, va_list& args) {
    switch (conv.type) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X': {
        const Number number = TakeNumber(conv.type, conv.isLong, args);
        PutNumber(out, conv, number.magnitude, number.negative);
        break;
    }
    case 'c': {
        const char c = static_cast<char>(va_arg(args, int));
        PutPadded(out, conv, std::string_view(&c, 1));
        break;
    }
    case 's':
        PutText(out, conv, va_arg(args, const char*));
        break;
    case '\0': // a '%' at the very end of the format prints nothing
        break;
    default:
        out.Put(conv.type);
        break;
    }
}

// The counters' format: "%ld", "%d", "%u" and the like, one decimal number with neither
// flag, width nor precision and no other text. Its type then, else '\0'.
char LoneDecimalType(const char* format, bool& isLong) {
    if (format[0] != '%') {
        return '\0';
    }
    isLong = format[1] == 'l';
    const char* type = format + (isLong ? 2 : 1);
    const bool decimal = *type == 'd' || *type == 'i' || *type == 'u';
    return decimal && type[1] == '\0' ? *type : '\0';
}

size_t FormatInto(char* buffer, const char* format, va_list& args) {
    bool isLong = false;
    if (const char type = LoneDecimalType(format, isLong); type != '\0') {
        Output out(buffer);
        const Number number = TakeNumber(type, isLong, args);
        PutBareDecimal(out, number.magnitude, number.negative);
        return out.Finish();
    }
    Output out(buffer);
    for (const char* p = format; *p != '\0';) {
        if (*p != '%') {
            // The plain text up to the next conversion goes in whole.
            const char* end = p;
            while (*end != '\0' && *end != '%') {
                ++end;
            }
            out.Put(std::string_view(p, static_cast<size_t>(end - p)));
            p = end;
            continue;
        }
        Conversion conv;
        p = ReadConversion(p + 1, conv);
        PutConversion(out, conv, args);
    }
    return out.Finish();
}

} // namespace

int16_t wsprintf(LPSTR lpOut, LPCSTR lpFmt, ...) {
    if (lpOut == nullptr) {
        return 0;
    }
    if (lpFmt == nullptr) {
        lpOut[0] = '\0';
        return 0;
    }
    va_list args;
    va_start(args, lpFmt);
    const size_t written = FormatInto(lpOut, lpFmt, args);
    va_end(args);
    return static_cast<int16_t>(written);
}
