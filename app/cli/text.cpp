// Code page 1252 to UTF-8 and back, and the escaping of control characters.
#include "app/cli/text.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "app/cli/codepage.h"
#include "platform/kernel/visible.h"

namespace cli {

namespace {

constexpr unsigned char kFirstHigh = 0x80;
constexpr unsigned char kFirstPlainHigh = 0xA0; // from here code page 1252 is Latin-1
constexpr char32_t kLargestCodePoint = 0x10FFFF;
constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kLastSurrogate = 0xDFFF;

// The characters of code page 1252 from 0x80 to 0x9F. The five bytes it leaves undefined map
// to the C1 control of the same number, as the system's conversions do.
constexpr std::array<char16_t, 32> kHighControls{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Only 0x80 to 0x9F need the table; the bytes on either side equal their code points. So 0x80
// gives U+20AC, while 0xE9 stays U+00E9.
char32_t FromAnsi(unsigned char c) {
    if (c >= kFirstHigh && c < kFirstPlainHigh) {
        return kHighControls[c - kFirstHigh];
    }
    return c;
}

bool IsControl(char32_t c) {
    return plat::IsControlCodePoint(c);
}

// Expects a valid code point, which FromAnsi guarantees. U+20AC takes the three-byte branch and
// becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    constexpr char32_t kOneByte = 0x80, kTwoBytes = 0x800, kThreeBytes = 0x10000;
    constexpr unsigned kSix = 6, kTwelve = 12, kEighteen = 18;
    constexpr char32_t kLow6 = 0x3F;
    constexpr unsigned char kFollow = 0x80, kLead2 = 0xC0, kLead3 = 0xE0, kLead4 = 0xF0;
    if (c < kOneByte) {
        out += static_cast<char>(c);
    } else if (c < kTwoBytes) {
        out += static_cast<char>(kLead2 | (c >> kSix));
        out += static_cast<char>(kFollow | (c & kLow6));
    } else if (c < kThreeBytes) {
        out += static_cast<char>(kLead3 | (c >> kTwelve));
        out += static_cast<char>(kFollow | ((c >> kSix) & kLow6));
        out += static_cast<char>(kFollow | (c & kLow6));
    } else {
        out += static_cast<char>(kLead4 | (c >> kEighteen));
        out += static_cast<char>(kFollow | ((c >> kTwelve) & kLow6));
        out += static_cast<char>(kFollow | ((c >> kSix) & kLow6));
        out += static_cast<char>(kFollow | (c & kLow6));
    }
}

// The one rule of the stand-ins, the one the Found list and the clipboard copy show.
void AppendEscape(std::string& out, unsigned char byte) {
    plat::AppendStandIn(out, byte);
}

// The length of the valid UTF-8 sequence at the start of text and its code point; 0 when the
// first byte begins none (a stray follow byte, an overlong form, a surrogate, a cut sequence).
std::size_t DecodeUtf8(std::string_view text, char32_t& c) {
    const auto lead = static_cast<unsigned char>(text[0]);
    // C0 and C1 could only begin overlong two-byte forms, and F5 upwards only values above
    // U+10FFFF, so neither counts as a lead byte.
    constexpr unsigned char kLead2 = 0xC2, kLead3 = 0xE0, kLead4 = 0xF0, kPastLead4 = 0xF5;
    std::size_t length = 0;
    char32_t smallest = 0;
    if (lead < kFirstHigh) {
        c = lead;
        return 1;
    }
    if (lead >= kLead2 && lead < kLead3) {
        length = 2, smallest = 0x80, c = lead & 0x1FU;
    } else if (lead >= kLead3 && lead < kLead4) {
        length = 3, smallest = 0x800, c = lead & 0x0FU;
    } else if (lead >= kLead4 && lead < kPastLead4) {
        length = 4, smallest = 0x10000, c = lead & 0x07U;
    } else {
        return 0;
    }
    // Must come before the loop, which reads up to length bytes without looking at the end of
    // text.
    if (text.size() < length) {
        return 0;
    }
    constexpr unsigned char kFollowMask = 0xC0, kFollow = 0x80;
    constexpr unsigned kSix = 6;
    for (std::size_t i = 1; i < length; ++i) {
        const auto follow = static_cast<unsigned char>(text[i]);
        if ((follow & kFollowMask) != kFollow) {
            return 0;
        }
        c = (c << kSix) | (follow & 0x3FU);
    }
    // Catches what the lead byte alone can't show: E0 80 80 decodes to 0, below 0x800, and ED A0
    // 80 to the surrogate U+D800. By now c has been written, so callers must look at the length
    // first.
    if (c < smallest || c > kLargestCodePoint || (c >= kFirstSurrogate && c <= kLastSurrogate)) {
        return 0;
    }
    return length;
}

// A byte of code page text that is the same byte in UTF-8 and needs no stand-in: ASCII, and
// with Escape no control character.
template <Controls kControls> bool StandsForItself(unsigned char byte) {
    constexpr unsigned char kBlank = 0x20, kDelete = 0x7F;
    if constexpr (kControls == Controls::Escape) {
        return byte >= kBlank && byte < kDelete;
    }
    return byte < kFirstHigh;
}

// The same for eight bytes at once (a word read from the text in memory order): none has its
// high bit set, and with Escape none is below a blank or DEL. Each test answers exactly
// whether any byte of the word fails it, though not which.
template <Controls kControls> bool AllStandForThemselves(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    constexpr std::uint64_t kBlanks = 0x20 * kOnes, kDeletes = 0x7F * kOnes;
    std::uint64_t failed = word & kHighBits;
    if constexpr (kControls == Controls::Escape) {
        failed |= (word - kBlanks) & ~word & kHighBits; // a byte below a blank
        const std::uint64_t deletes = word ^ kDeletes;  // a DEL becomes a zero byte
        failed |= (deletes - kOnes) & ~deletes & kHighBits;
    }
    return failed == 0;
}

// The length of the run at the start of text whose bytes all stand for themselves.
template <Controls kControls> std::size_t PlainRunLength(std::string_view text) {
    constexpr std::size_t kWord = sizeof(std::uint64_t);
    const auto wordAt = [&text](std::size_t at) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, kWord);
        return word;
    };
    std::size_t length = 0;
    for (; length + kWord <= text.size(); length += kWord) {
        if (!AllStandForThemselves<kControls>(wordAt(length))) {
            break;
        }
    }
    // The last few bytes, after whole words that all passed: the text's last word, which
    // overlaps them, answers for them at once.
    if (length < text.size() && length + kWord > text.size() && text.size() >= kWord &&
        AllStandForThemselves<kControls>(wordAt(text.size() - kWord))) {
        return text.size();
    }
    while (length < text.size() &&
           StandsForItself<kControls>(static_cast<unsigned char>(text[length]))) {
        ++length;
    }
    return length;
}

void AppendAnsiByte(std::string& out, unsigned char byte, Controls controls) {
    const char32_t c = FromAnsi(byte);
    if (controls == Controls::Escape && IsControl(c)) {
        AppendEscape(out, byte);
    } else {
        AppendUtf8(out, c);
    }
}

// Found lines are mostly ASCII: each run of bytes that stand for themselves goes in whole,
// and only the bytes between runs are looked up one by one.
template <Controls kControls> void AppendAnsiAs(std::string& out, std::string_view text) {
    while (!text.empty()) {
        const std::size_t run = PlainRunLength<kControls>(text);
        out.append(text.data(), run);
        if (run == text.size()) {
            return;
        }
        AppendAnsiByte(out, static_cast<unsigned char>(text[run]), kControls);
        text.remove_prefix(run + 1);
    }
}

void AppendAnsi(std::string& out, std::string_view text, Controls controls) {
    switch (controls) {
    case Controls::Escape:
        AppendAnsiAs<Controls::Escape>(out, text);
        break;
    case Controls::Keep:
        AppendAnsiAs<Controls::Keep>(out, text);
        break;
    case Controls::Json:
        AppendAnsiAs<Controls::Json>(out, text);
        break;
    }
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

void AppendHost(std::string& out, std::string_view text, Controls controls) {
    if (controls == Controls::Keep) {
        out.append(text);
        return;
    }
    while (!text.empty()) {
        char32_t c = 0;
        const std::size_t length = DecodeUtf8(text, c);
        if (controls == Controls::Json && length == 0) {
            out += kReplacement;
            text.remove_prefix(1);
            continue;
        }
        if (length == 0 || (controls == Controls::Escape && IsControl(c))) {
            for (std::size_t i = 0; i < (length == 0 ? 1 : length); ++i) {
                AppendEscape(out, static_cast<unsigned char>(text[i]));
            }
            text.remove_prefix(length == 0 ? 1 : length);
            continue;
        }
        out.append(text.substr(0, length));
        text.remove_prefix(length);
    }
}

// The code page byte of a character above 0x7F, or 0 when the code page lacks it.
unsigned char ToAnsi(char32_t c) {
    if (c >= kFirstPlainHigh && c <= 0xFF) {
        return static_cast<unsigned char>(c);
    }
    // Searches the table backwards, so U+20AC at index 0 gives 0x80. A result is never below 0x80,
    // which leaves 0 free to mean "not found".
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == c) {
            return static_cast<unsigned char>(kFirstHigh + i);
        }
    }
    return 0;
}

// A byte of a stored name that begins no character of its code page.
void AppendUndecodable(std::string& out, unsigned char byte, Controls controls) {
    if (controls == Controls::Escape) {
        AppendEscape(out, byte);
    } else if (controls == Controls::Keep) {
        out += static_cast<char>(byte);
    } else {
        out += kReplacement;
    }
}

} // namespace

void AppendMemberName(std::string& out, std::string_view stored, Stored kind, Controls controls) {
    if (kind == Stored::Utf8) {
        AppendHost(out, stored, controls);
    } else if (kind == Stored::SystemText || CodePageIsSystems()) {
        AppendAnsi(out, stored, controls);
    } else {
        DecodeInCodePage(stored, [&](const DecodedPiece& piece) {
            if (piece.utf8.empty()) {
                AppendUndecodable(out, piece.undecodable, controls);
            } else {
                AppendHost(out, piece.utf8, controls);
            }
        });
    }
}

std::string MemberName(std::string_view stored, Stored kind, Controls controls) {
    std::string out;
    AppendMemberName(out, stored, kind, controls);
    return out;
}

void AppendShown(std::string& out, std::string_view text, Source source, Controls controls) {
    if (source == Source::Ansi) {
        AppendAnsi(out, text, controls);
    } else {
        AppendHost(out, text, controls);
    }
}

std::string Shown(std::string_view text, Source source, Controls controls) {
    std::string out;
    AppendShown(out, text, source, controls);
    return out;
}

std::string AnsiFromUtf8(std::string_view utf8, bool& allMapped) {
    allMapped = true;
    std::string ansi;
    while (!utf8.empty()) {
        char32_t c = 0;
        const std::size_t length = DecodeUtf8(utf8, c);
        if (length == 0) {
            // A lone E9 stays E9 and leaves allMapped set, since no character was lost.
            ansi += utf8[0];
            utf8.remove_prefix(1);
            continue;
        }
        utf8.remove_prefix(length);
        // ASCII is settled here because ToAnsi would report it as missing.
        if (c < kFirstHigh) {
            ansi += static_cast<char>(c);
            continue;
        }
        const unsigned char byte = ToAnsi(c);
        if (byte == 0) {
            allMapped = false;
        }
        ansi += byte == 0 ? '?' : static_cast<char>(byte);
    }
    return ansi;
}

} // namespace cli
