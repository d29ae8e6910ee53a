// 8.3 names for host entries: a host name that already is a valid 8.3 name (once upper-cased)
// is shown as that; every other name gets an alias with a numeric tail, the way long-name
// volumes make short names.
//
// The rules, in the order they are applied to one folder:
//  1. Host names are taken in ascending byte order, so the result is the same on every run.
//  2. First pass: each host name that is a valid 8.3 name once upper-cased claims that name,
//     unless an earlier host name of the folder already claimed it (a case clash).
//  3. Second pass: every host name still without a name gets an alias
//       BASE~N.EXT
//     BASE: the valid characters (kDosSpecialChars, letters, digits; letters upper-cased) of
//           the host name before its last '.', up to kAliasBaseChars of them. Leading dots
//           are no extension separator (".profile" has the base PROFILE and no extension).
//           Blanks, dots, characters DOS refuses and non-ASCII bytes are dropped. When
//           nothing is left, the base is kEmptyBaseFill.
//     N:    the lowest tail from 1 up that gives a name no other entry of the folder shows.
//           The name part holds at most 8 characters, so from ~10 on the base is cut to
//           make room for the digits (ABCDE~10, ABCD~100, ...), up to kMaxTail.
//     EXT:  the first kExtensionChars valid characters after the last '.', when any.
//  4. A host name for which no tail is free (more than kMaxTail clashes) gets no name and is
//     left out of the listing (and the listing counts it, so that the folder can be told).
//     NOTE: every base has kMaxTail aliases, however long it is (its stem shrinks as the tail
//     grows), so only a folder of a million names of one base loses one.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <string>
#include <unordered_map>

#include "platform/dos/internal.h"

namespace plat::dos::detail {
namespace {

// Punctuation that DOS accepts in a name, besides letters and digits.
constexpr std::string_view kDosSpecialChars = "!#$%&'()-@^_`{}~";
constexpr std::size_t kAliasBaseChars = 6;
constexpr char kTailMark = '~';
constexpr std::uint32_t kFirstTail = 1;
constexpr std::uint32_t kMaxTail = 999999; // "A~999999": one base character is left
constexpr std::size_t kMaxTailDigits = 6;
constexpr std::uint32_t kDecimalBase = 10;
constexpr char kEmptyBaseFill = '_';
constexpr char kDot = '.';
constexpr std::size_t kByteValues = 256;
constexpr std::size_t kWordBytes = sizeof(std::uint64_t);
constexpr unsigned kBitsPerByte = 8;

// ---- Characters --------------------------------------------------------------------------

constexpr char UpperOf(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool IsDosNameCharByRule(unsigned char c) {
    const bool letter = c >= 'A' && c <= 'Z';
    const bool digit = c >= '0' && c <= '9';
    return letter || digit ||
           (c != '\0' && kDosSpecialChars.find(static_cast<char>(c)) != std::string_view::npos);
}

// Which bytes DOS takes in a name as they are, and what each byte is once upper-cased when
// DOS takes it so (0 when it does not).
struct CharTables {
    std::array<bool, kByteValues> dos{};
    std::array<char, kByteValues> upperIfValid{};
};

constexpr CharTables MakeCharTables() {
    CharTables tables;
    for (std::size_t c = 0; c < kByteValues; ++c) {
        const auto byte = static_cast<unsigned char>(c);
        tables.dos[c] = IsDosNameCharByRule(byte);
        const char upper = UpperOf(static_cast<char>(byte));
        tables.upperIfValid[c] =
            IsDosNameCharByRule(static_cast<unsigned char>(upper)) ? upper : '\0';
    }
    return tables;
}

constexpr CharTables kCharTables = MakeCharTables();

bool ValidOnceUpper(char c) {
    return kCharTables.upperIfValid[static_cast<unsigned char>(c)] != '\0';
}

// Appends the valid characters of text, upper-cased, to out[0..limit) from `length` on.
void AppendValidChars(std::string_view text, std::size_t limit, char* out, std::size_t& length) {
    for (char c : text) {
        if (length >= limit) {
            return;
        }
        if (ValidOnceUpper(c)) {
            out[length++] = UpperOf(c);
        }
    }
}

// ---- Words -------------------------------------------------------------------------------

// Eight bytes read as one big-endian word.
std::uint64_t BigEndianWord(const unsigned char* bytes) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof(word));
    if constexpr (std::endian::native == std::endian::little) {
        word = __builtin_bswap64(word);
    }
    return word;
}

// The bits of a big-endian word's first `count` bytes (count 0 to 8).
std::uint64_t LeadingBytesMask(std::size_t count) {
    return count == 0 ? 0 : ~std::uint64_t{0} << (kBitsPerByte * (kWordBytes - count));
}

// ---- Aliases -----------------------------------------------------------------------------

// The base and extension an alias is made of, upper case.
struct AliasParts {
    std::array<char, kAliasBaseChars> base{};
    std::size_t baseLength = 0;
    std::array<char, kExtensionChars> extension{};
    std::size_t extensionLength = 0;

    // The names BASE~N.EXT of every tail N with `digits` digits begin with the same stem: the
    // base cut to make room for the tail. One key per stem and digit count, for the next
    // tail worth trying.
    NameKey StemKey(std::size_t digits) const {
        DosName joined;
        std::size_t at = 0;
        for (std::size_t i = 0; i < std::min(StemChars(digits), baseLength); ++i) {
            joined.text[at++] = base[i];
        }
        joined.text[at++] = kDot;
        for (std::size_t i = 0; i < extensionLength; ++i) {
            joined.text[at++] = extension[i];
        }
        joined.length = static_cast<std::uint8_t>(at);
        NameKey key = KeyOf(joined);
        key.low |= digits; // the last byte of a key is always zero
        return key;
    }
    // The characters of the base that fit beside a tail of `digits` digits.
    static constexpr std::size_t StemChars(std::size_t digits) { return kNameChars - 1 - digits; }
};

AliasParts SplitForAlias(std::string_view hostName) {
    const std::size_t start = hostName.find_first_not_of(kDot);
    const std::string_view body =
        start == std::string_view::npos ? std::string_view() : hostName.substr(start);
    const std::size_t lastDot = body.rfind(kDot);
    AliasParts parts;
    AppendValidChars(body.substr(0, lastDot), kAliasBaseChars, parts.base.data(), parts.baseLength);
    if (lastDot != std::string_view::npos) {
        AppendValidChars(body.substr(lastDot + 1), kExtensionChars, parts.extension.data(),
                         parts.extensionLength);
    }
    if (parts.baseLength == 0) {
        parts.base[parts.baseLength++] = kEmptyBaseFill;
    }
    return parts;
}

// BASE~N.EXT, the base cut so that the name part holds at most eight characters.
DosName AliasWithTail(const AliasParts& parts, std::uint32_t tail) {
    std::array<char, kMaxTailDigits> digits{};
    std::size_t digitCount = 0;
    for (std::uint32_t rest = tail; rest != 0 || digitCount == 0; rest /= kDecimalBase) {
        digits[digitCount++] = static_cast<char>('0' + rest % kDecimalBase);
    }
    const std::size_t room = AliasParts::StemChars(digitCount);
    DosName alias;
    std::size_t at = 0;
    for (std::size_t i = 0; i < std::min(room, parts.baseLength); ++i) {
        alias.text[at++] = parts.base[i];
    }
    alias.text[at++] = kTailMark;
    while (digitCount > 0) {
        alias.text[at++] = digits[--digitCount];
    }
    if (parts.extensionLength != 0) {
        alias.text[at++] = kDot;
        for (std::size_t i = 0; i < parts.extensionLength; ++i) {
            alias.text[at++] = parts.extension[i];
        }
    }
    alias.length = static_cast<std::uint8_t>(at);
    return alias;
}

// ---- The names a folder already shows ----------------------------------------------------

std::size_t HashOf(const NameKey& key) {
    // Two odd multipliers and a fold: the words of similar names differ in few bits.
    constexpr std::uint64_t kHighFactor = 0x9E3779B97F4A7C15ULL;
    constexpr std::uint64_t kLowFactor = 0xC2B2AE3D27D4EB4FULL;
    constexpr unsigned kFold = 32;
    const std::uint64_t mixed = key.high * kHighFactor ^ key.low * kLowFactor;
    return static_cast<std::size_t>(mixed ^ (mixed >> kFold));
}

struct NameKeyHash {
    std::size_t operator()(const NameKey& key) const { return HashOf(key); }
};

// The next tail worth trying, by stem and tail width.
using StemTails = std::unordered_map<NameKey, std::uint32_t, NameKeyHash>;

// The slots of TakenNames, kept from folder to folder on each thread.
thread_local std::vector<NameKey>* tNameKeys = nullptr;

// A flat set with open addressing; a zero key (no name is empty) is a free slot. The slots
// are kept from folder to folder, so naming a folder allocates nothing once they have grown.
class TakenNames {
  public:
    explicit TakenNames(std::size_t expected) : slots_(Storage()) {
        slots_.assign(std::bit_ceil(2 * expected + 2), NameKey{});
    }
    // True when the key was not there yet (it is now).
    bool insertIfAbsent(const NameKey& key) {
        NameKey& slot = slots_[Find(key)];
        if (slot == key) {
            return false;
        }
        slot = key;
        return true;
    }

  private:
    // One per thread: read-ahead workers name too. Through a pointer, as the listings'
    // scratch is (see listing.cpp).
    static std::vector<NameKey>& Storage() {
        if (tNameKeys == nullptr) {
            tNameKeys = new std::vector<NameKey>;
        }
        return *tNameKeys;
    }
    // The slot that holds key, or the free slot where it would go.
    std::size_t Find(const NameKey& key) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = HashOf(key) & mask;
        while (slots_[at] != NameKey{} && slots_[at] != key) {
            at = (at + 1) & mask;
        }
        return at;
    }
    std::vector<NameKey>& slots_;
};

// The key of a name whose text is zero past its length, as every name made here is: two
// loads, no masks (KeyOf takes any name).
NameKey KeyOfPadded(const DosName& name) {
    std::uint64_t high = 0;
    std::memcpy(&high, name.text.data(), sizeof(high));
    std::uint32_t low = 0;
    std::memcpy(&low, name.text.data() + kWordBytes, sizeof(low));
    if constexpr (std::endian::native == std::endian::little) {
        high = __builtin_bswap64(high);
        low = __builtin_bswap32(low);
    }
    constexpr unsigned kHalfWordBits = 32;
    return {high, std::uint64_t{low} << kHalfWordBits};
}

// The host name upper-cased into name (which must be empty) when it is a valid 8.3 name once
// upper-cased; false when it is not, with name's text then left in any state. One pass: up
// to eight valid characters, then optionally a dot and one to three more.
bool UpperValid83(std::string_view hostName, DosName& name) {
    if (hostName.empty() || hostName.size() > kMaxDosName) {
        return false;
    }
    std::size_t dot = std::string_view::npos;
    for (std::size_t at = 0; at < hostName.size(); ++at) {
        const char c = hostName[at];
        const char upper = kCharTables.upperIfValid[static_cast<unsigned char>(c)];
        name.text[at] = upper;
        if (upper != '\0') {
            continue;
        }
        if (c != kDot || dot != std::string_view::npos) {
            return false; // a second dot is no valid character either
        }
        dot = at;
        name.text[at] = kDot;
    }
    if (dot == std::string_view::npos) {
        if (hostName.size() > kNameChars) {
            return false;
        }
    } else {
        const std::size_t extension = hostName.size() - dot - 1;
        if (dot == 0 || dot > kNameChars || extension == 0 || extension > kExtensionChars) {
            return false;
        }
    }
    name.length = static_cast<std::uint8_t>(hostName.size());
    return true;
}

// Writes every names[i] and keys[i]: the host name's own name, or none yet.
void ClaimOwnNames(const std::vector<std::string_view>& hostNames, std::vector<DosName>& names,
                   std::vector<NameKey>& keys, TakenNames& taken) {
    for (std::size_t i = 0; i < hostNames.size(); ++i) {
        DosName& name = names[i];
        name = DosName{};
        NameKey key;
        if (UpperValid83(hostNames[i], name)) {
            key = KeyOfPadded(name);
            if (!taken.insertIfAbsent(key)) {
                name = DosName{}; // an earlier host name shows it already
                key = NameKey{};
            }
        } else {
            name = DosName{};
        }
        keys[i] = key;
    }
}

// kMaxTail, unless a test lowered it (read by the read-ahead workers too).
std::atomic<std::uint32_t>& TheMostTail() {
    static std::atomic<std::uint32_t> most{kMaxTail};
    return most;
}

std::uint32_t MostTail() {
    return TheMostTail().load(std::memory_order_relaxed);
}

// The tails of `digits` digits: [first, last].
struct TailRange {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};

TailRange TailsOfDigits(std::size_t digits) {
    std::uint32_t first = kFirstTail;
    for (std::size_t d = 1; d < digits; ++d) {
        first *= kDecimalBase;
    }
    return {first, std::min(first * kDecimalBase - 1, MostTail())};
}

// The lowest free tail for one name. Names whose aliases share a stem (a base cut to the
// same characters beside tails of the same width) share the next tail worth trying, so a
// tail found taken is never tried again by any of them: the whole folder costs about one
// try per name and per name already shown, however many names compete for a stem.
bool GiveAlias(const AliasParts& parts, StemTails& nextTail, TakenNames& taken, DosName& name,
               NameKey& key) {
    for (std::size_t digits = 1; digits <= kMaxTailDigits; ++digits) {
        const TailRange tails = TailsOfDigits(digits);
        auto [slot, inserted] = nextTail.try_emplace(parts.StemKey(digits), tails.first);
        for (std::uint32_t tail = slot->second; tail <= tails.last; ++tail) {
            const DosName alias = AliasWithTail(parts, tail);
            const NameKey aliasKey = KeyOf(alias);
            if (taken.insertIfAbsent(aliasKey)) {
                name = alias;
                key = aliasKey;
                slot->second = tail + 1;
                return true;
            }
        }
        slot->second = tails.last + 1; // every tail of this width is taken
    }
    return false;
}

void GiveAliases(const std::vector<std::string_view>& hostNames, std::vector<DosName>& names,
                 std::vector<NameKey>& keys, TakenNames& taken) {
    StemTails nextTail;
    for (std::size_t i = 0; i < hostNames.size(); ++i) {
        if (names[i].length == 0) {
            GiveAlias(SplitForAlias(hostNames[i]), nextTail, taken, names[i], keys[i]);
        }
    }
}

} // namespace

bool IsDosNameChar(unsigned char c) {
    return kCharTables.dos[c];
}

char UpperAscii(char c) {
    return UpperOf(c);
}

bool IsValid83(std::string_view hostName) {
    DosName name;
    return UpperValid83(hostName, name);
}

std::uint64_t LeadingWord(std::string_view text) {
    std::array<unsigned char, kWordBytes> bytes{};
    std::memcpy(bytes.data(), text.data(), std::min(text.size(), kWordBytes));
    return BigEndianWord(bytes.data());
}

NameKey KeyOf(const DosName& name) {
    // Characters 9 to 12 fill the top half of the low word; the 13th byte is the zero end.
    // Bytes past the length are masked off, so any name gives the key of its padded form.
    static_assert(kWordBytes + sizeof(std::uint32_t) == kMaxDosName);
    const NameKey padded = KeyOfPadded(name);
    const std::size_t length = std::min<std::size_t>(name.length, kMaxDosName);
    const std::size_t lowLength = length > kWordBytes ? length - kWordBytes : 0;
    return {padded.high & LeadingBytesMask(std::min(length, kWordBytes)),
            padded.low & LeadingBytesMask(lowLength)};
}

void LetGoOfNamingScratch() {
    delete tNameKeys;
    tNameKeys = nullptr;
}

void SetMostAliasTailForTests(std::uint32_t most) {
    TheMostTail().store(most == 0 ? kMaxTail : std::min(most, kMaxTail), std::memory_order_relaxed);
}

void AssignDosNames(const std::vector<std::string_view>& hostNames, std::vector<DosName>& names,
                    std::vector<NameKey>& keys) {
    // Sized only: ClaimOwnNames writes every element.
    names.resize(hostNames.size());
    keys.resize(hostNames.size());
    TakenNames taken(hostNames.size());
    ClaimOwnNames(hostNames, names, keys, taken);
    GiveAliases(hostNames, names, keys, taken);
}

} // namespace plat::dos::detail
