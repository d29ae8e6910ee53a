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
//     left out of the listing.
#include <bit>
#include <functional>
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
constexpr char kEmptyBaseFill = '_';
constexpr char kDot = '.';

// Appends the valid characters of text, upper-cased, to out until it holds limit of them.
void AppendValidChars(std::string_view text, std::size_t limit, std::string& out) {
    for (char c : text) {
        if (out.size() >= limit) {
            return;
        }
        const char upper = UpperAscii(c);
        if (IsDosNameChar(static_cast<unsigned char>(upper))) {
            out.push_back(upper);
        }
    }
}

bool AllDosNameChars(std::string_view text) {
    for (char c : text) {
        if (!IsDosNameChar(static_cast<unsigned char>(UpperAscii(c)))) {
            return false;
        }
    }
    return true;
}

void SetName(DosName& name, std::string_view text) {
    name.length = static_cast<std::uint8_t>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        name.text[i] = UpperAscii(text[i]);
    }
    name.text[text.size()] = '\0';
}

// The base and extension an alias is made of.
struct AliasParts {
    std::string base;
    std::string extension;
    std::string Key() const { return base + kDot + extension; }
};

AliasParts SplitForAlias(std::string_view hostName) {
    const std::size_t start = hostName.find_first_not_of(kDot);
    const std::string_view body =
        start == std::string_view::npos ? std::string_view() : hostName.substr(start);
    const std::size_t lastDot = body.rfind(kDot);
    AliasParts parts;
    AppendValidChars(body.substr(0, lastDot), kAliasBaseChars, parts.base);
    if (lastDot != std::string_view::npos) {
        AppendValidChars(body.substr(lastDot + 1), kExtensionChars, parts.extension);
    }
    if (parts.base.empty()) {
        parts.base.push_back(kEmptyBaseFill);
    }
    return parts;
}

std::string AliasWithTail(const AliasParts& parts, std::uint32_t tail) {
    const std::string digits = std::to_string(tail);
    const std::size_t room = kNameChars - 1 - digits.size();
    std::string alias = parts.base.substr(0, room);
    alias += kTailMark;
    alias += digits;
    if (!parts.extension.empty()) {
        alias += kDot;
        alias += parts.extension;
    }
    return alias;
}

// The names a folder already shows: a flat set with open addressing, one allocation per
// folder. The names themselves live in the caller's vector of DosName.
class TakenNames {
  public:
    explicit TakenNames(std::size_t expected) : slots_(std::bit_ceil(2 * expected + 2)) {}
    bool contains(std::string_view name) const { return !slots_[Find(name)].empty(); }
    void insert(std::string_view name) { slots_[Find(name)] = name; }

  private:
    // The slot that holds name, or the free slot where it would go.
    std::size_t Find(std::string_view name) const {
        const std::size_t mask = slots_.size() - 1;
        const std::size_t hash = std::hash<std::string_view>{}(name);
        std::size_t at = hash & mask;
        while (!slots_[at].empty() && slots_[at] != name) {
            at = (at + 1) & mask;
        }
        return at;
    }
    std::vector<std::string_view> slots_; // an empty view is a free slot
};

void ClaimOwnNames(const std::vector<std::string_view>& hostNames, std::vector<DosName>& names,
                   TakenNames& taken) {
    for (std::size_t i = 0; i < hostNames.size(); ++i) {
        if (!IsValid83(hostNames[i])) {
            continue;
        }
        DosName candidate;
        SetName(candidate, hostNames[i]);
        if (!taken.contains(candidate.View())) {
            names[i] = candidate;
            taken.insert(names[i].View());
        }
    }
}

void GiveAliases(const std::vector<std::string_view>& hostNames, std::vector<DosName>& names,
                 TakenNames& taken) {
    // The next tail worth trying for each base and extension, so that a folder of many
    // similar long names costs one try per name, not one per earlier clash.
    std::unordered_map<std::string, std::uint32_t> nextTail;
    for (std::size_t i = 0; i < hostNames.size(); ++i) {
        if (names[i].length != 0) {
            continue;
        }
        const AliasParts parts = SplitForAlias(hostNames[i]);
        auto [slot, inserted] = nextTail.try_emplace(parts.Key(), kFirstTail);
        for (std::uint32_t tail = slot->second; tail <= kMaxTail; ++tail) {
            const std::string alias = AliasWithTail(parts, tail);
            if (!taken.contains(alias)) {
                SetName(names[i], alias);
                taken.insert(names[i].View());
                slot->second = tail + 1;
                break;
            }
        }
    }
}

} // namespace

bool IsDosNameChar(unsigned char c) {
    const bool letter = c >= 'A' && c <= 'Z';
    const bool digit = c >= '0' && c <= '9';
    return letter || digit ||
           (c != '\0' && kDosSpecialChars.find(static_cast<char>(c)) != std::string_view::npos);
}

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsValid83(std::string_view hostName) {
    const std::size_t dot = hostName.find(kDot);
    const std::string_view name = hostName.substr(0, dot);
    if (name.empty() || name.size() > kNameChars || !AllDosNameChars(name)) {
        return false;
    }
    if (dot == std::string_view::npos) {
        return true;
    }
    const std::string_view extension = hostName.substr(dot + 1);
    return !extension.empty() && extension.size() <= kExtensionChars && AllDosNameChars(extension);
}

void AssignDosNames(const std::vector<std::string_view>& hostNames, std::vector<DosName>& names) {
    names.assign(hostNames.size(), DosName{});
    TakenNames taken(hostNames.size());
    ClaimOwnNames(hostNames, names, taken);
    GiveAliases(hostNames, names, taken);
}

} // namespace plat::dos::detail
