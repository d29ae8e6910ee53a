// FAT names: 8.3 fields, volume labels and VFAT long names.
#include "platform/dos/images/fat_names.h"

#include <array>

#include "platform/dos/images/bytes.h"

namespace plat::dos::image::detail {
namespace {

// Turns the name fields of FAT directory entries into strings. Short names and labels are read
// straight from one entry, but a long name is spread over several entries stored before the short
// one. LongNameGatherer collects these: Add takes each in disk order, and Take, called with the
// short entry that follows, yields the name and clears the state. A caller must call Reset when
// another kind of entry comes between.
constexpr std::size_t kBaseBytes = 8;
constexpr std::size_t kExtBytes = 3;
constexpr std::uint8_t kDeKanjiE5 = 0x05;
constexpr std::uint8_t kDeDeleted = 0xE5;
constexpr std::size_t kDeCaseFlags = 12;       // the byte after the attributes
constexpr std::uint8_t kLowerBase = 0x08;      // the base is shown in lower case
constexpr std::uint8_t kLowerExtension = 0x10; // the extension is shown in lower case

constexpr std::size_t kLnOrder = 0;
constexpr std::size_t kLnChecksum = 13;
constexpr std::uint8_t kLnLast = 0x40;
constexpr std::uint8_t kLnOrderMask = 0x1F;
constexpr std::size_t kLnCharsEach = 13;
// Where the 13 UCS-2 characters of a long-name entry lie.
constexpr std::array<std::size_t, kLnCharsEach> kLnCharAt{1,  3,  5,  7,  9,  14, 16,
                                                          18, 20, 22, 24, 28, 30};

std::string Trimmed(std::span<const std::uint8_t> field) {
    std::string s(field.begin(), field.end());
    // For a field of spaces only, find_last_not_of gives npos, and adding 1 wraps to 0, so the
    // whole string is erased.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

std::uint8_t ShortNameChecksum(std::span<const std::uint8_t> entry) {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < kBaseBytes + kExtBytes; ++i) {
        // Rotates the 8-bit sum right by one, then adds the next byte, dropping the carry. For a
        // name starting "AB" the sum is 0x41, then 0x80 + 0x20 + 0x42 = 0xE2.
        sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + entry[i]);
    }
    return sum;
}

// UTF-16 as UTF-8; empty when it holds a lone surrogate, a NUL or a slash.
std::string Utf16ToUtf8(const std::u16string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::uint32_t cp = s[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] < 0xE000) {
            // Joins a surrogate pair: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // low half is then skipped, or the next turn would refuse it as a lone surrogate.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if ((cp >= 0xD800 && cp < 0xE000) || cp == 0 || cp == '/') {
            return {};
        }
        AppendUtf8(out, cp);
    }
    return out;
}

} // namespace

std::string ShortName(std::span<const std::uint8_t> entry) {
    std::string base = Trimmed(entry.subspan(0, kBaseBytes));
    // A first byte of 0xE5 marks a deleted entry, so a name that really starts with it is stored
    // with 0x05.
    if (!base.empty() && static_cast<std::uint8_t>(base[0]) == kDeKanjiE5) {
        base[0] = static_cast<char>(kDeDeleted);
    }
    const std::string ext = Trimmed(entry.subspan(kBaseBytes, kExtBytes));
    return ext.empty() ? base : base + "." + ext;
}

std::string CasedShortName(std::span<const std::uint8_t> entry) {
    const std::uint8_t flags = entry[kDeCaseFlags];
    // Without either flag the answer is empty, meaning there is no cased form apart from the short
    // name.
    if ((flags & (kLowerBase | kLowerExtension)) == 0) {
        return {};
    }
    std::string name = ShortName(entry);
    const std::size_t dot = name.find('.');
    for (std::size_t i = 0; i < name.size(); ++i) {
        const bool inBase = dot == std::string::npos || i < dot;
        const bool lower = inBase ? (flags & kLowerBase) != 0 : (flags & kLowerExtension) != 0;
        // Only ASCII letters change; bytes above 0x7F depend on the code page and are kept.
        if (lower && name[i] >= 'A' && name[i] <= 'Z') {
            name[i] = static_cast<char>(name[i] - 'A' + 'a');
        }
    }
    return name;
}

std::string LabelName(std::span<const std::uint8_t> entry) {
    // A label fills all 11 bytes as one field, so no dot is put after the eighth.
    return Trimmed(entry.subspan(0, kBaseBytes + kExtBytes));
}

void LongNameGatherer::Reset() {
    name_.clear();
    expected_ = 0;
    complete_ = false;
}

void LongNameGatherer::Add(std::span<const std::uint8_t> e) {
    const int order = e[kLnOrder] & kLnOrderMask;
    // The entry flagged as last comes first on disk and carries the highest order: 0x43 starts a
    // name of three entries. Any unfinished name is dropped.
    if ((e[kLnOrder] & kLnLast) != 0) {
        Reset();
        expected_ = order;
        checksum_ = e[kLnChecksum];
    }
    // Orders must count down without a gap, under one checksum. Order 0 is refused by itself,
    // because expected_ is also 0 after a Reset and would match it.
    if (order == 0 || order != expected_ || e[kLnChecksum] != checksum_) {
        Reset();
        return;
    }
    std::u16string part;
    for (const std::size_t at : kLnCharAt) {
        const auto ch = static_cast<char16_t>(e[at] | (e[at + 1] << 8));
        if (ch == 0x0000 || ch == 0xFFFF) {
            break; // the name ends here, the rest is padding
        }
        part += ch;
    }
    name_.insert(0, part); // entries come last part first
    --expected_;
    complete_ = expected_ == 0;
}

std::string LongNameGatherer::Take(std::span<const std::uint8_t> shortEntry) {
    std::string out;
    // The checksum ties the long name to this short entry; a name left by some other entry does
    // not match and is dropped.
    if (complete_ && checksum_ == ShortNameChecksum(shortEntry)) {
        out = Utf16ToUtf8(name_);
    }
    Reset();
    return out;
}

} // namespace plat::dos::image::detail
