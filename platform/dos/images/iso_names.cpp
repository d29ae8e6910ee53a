// Rock Ridge and Joliet names. A system use entry: 0 signature (2)  2 length  3 version  4 data.
//   "SP": 4 check bytes BE EF  6 bytes skipped in every later system use area
//   "NM": 4 flags (1 continues in the next NM, 2 the folder itself, 4 its parent)  5 name
//   "CE": 4 block (both-endian 32)  12 offset (both-endian 32)  20 length (both-endian 32)
//   "ST": the end of the area
#include <vector>

#include "platform/dos/images/bytes.h"
#include "platform/dos/images/iso_names.h"

namespace plat::dos::image::detail {
namespace {

constexpr std::size_t kSuHeader = 4;
constexpr std::size_t kSuLength = 2;
constexpr std::size_t kSpSkip = 6;
constexpr std::size_t kSpLength = 7;
constexpr std::size_t kNmFlags = 4;
constexpr std::size_t kNmName = 5;
constexpr std::uint8_t kNmCurrent = 0x02;
constexpr std::uint8_t kNmParent = 0x04;
constexpr std::size_t kCeBlock = 4;
constexpr std::size_t kCeOffset = 12;
constexpr std::size_t kCeAreaLength = 20;
// Up to the end of the third both-endian field: 4 + 3 * 8 = 28.
constexpr std::size_t kCeLength = 28;
// Bounds the work when CE entries lead back to one another: the record's own area is read, then at
// most 16 more.
constexpr int kMostContinuations = 16;
constexpr std::size_t kMostContinuationBytes = 2048;
constexpr std::size_t kMostNameBytes = 1024;

bool Is(std::span<const std::uint8_t> e, char a, char b) {
    return e[0] == static_cast<std::uint8_t>(a) && e[1] == static_cast<std::uint8_t>(b);
}

// The view's length is given because a plain literal would end at its NUL and '/' would go
// unchecked.
bool IsSoundName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("\0/", 2)) == std::string::npos;
}

} // namespace

// Looks at the first entry only. nullopt means no Rock Ridge, which differs from a skip of 0.
std::optional<std::size_t> RockRidgeSkip(std::span<const std::uint8_t> su) {
    if (su.size() >= kSpLength && Is(su, 'S', 'P') && su[kSuLength] >= kSpLength &&
        su[kSuHeader] == 0xBE && su[kSuHeader + 1] == 0xEF) {
        return su[kSpSkip];
    }
    return std::nullopt;
}

std::string RockRidgeName(const ByteSource& src, std::uint32_t blockBytes,
                          std::span<const std::uint8_t> su, std::size_t skip) {
    std::string name;
    std::vector<std::uint8_t> area;
    // The skip applies to the record's own area, not to the continuation areas below; clamped,
    // since subspan must not start past the end.
    su = su.subspan(std::min(skip, su.size()));
    for (int hops = 0; hops <= kMostContinuations; ++hops) {
        std::optional<std::pair<std::uint64_t, std::size_t>> next;
        for (std::size_t pos = 0; pos + kSuHeader <= su.size();) {
            const auto e = su.subspan(pos);
            const std::size_t length = e[kSuLength];
            // A length under 4 must stop the walk: at 0, `pos` would never advance. A CE already
            // met in this area is still followed.
            if (length < kSuHeader || length > e.size() || Is(e, 'S', 'T')) {
                break;
            }
            if (Is(e, 'N', 'M') && length >= kNmName &&
                (e[kNmFlags] & (kNmCurrent | kNmParent)) == 0 &&
                name.size() + (length - kNmName) <= kMostNameBytes) {
                name.append(reinterpret_cast<const char*>(e.data() + kNmName), length - kNmName);
            } else if (Is(e, 'C', 'E') && length >= kCeLength) {
                // Followed only once this area is walked; a later CE replaces an earlier one. With
                // 2048-byte blocks, block 20 and offset 100 give 20 * 2048 + 100 = 41060.
                next.emplace(static_cast<std::uint64_t>(Le32(e, kCeBlock)) * blockBytes +
                                 Le32(e, kCeOffset),
                             Le32(e, kCeAreaLength));
            }
            pos += length;
        }
        if (!next || next->second > kMostContinuationBytes) {
            break;
        }
        // From the second hop on, `su` views `area`, so this resize may leave it dangling; it is
        // not read again until set anew below.
        area.resize(next->second);
        // A failed read keeps the pieces gathered so far.
        if (!src.ReadAt(next->first, area.data(), area.size())) {
            break;
        }
        su = area;
    }
    return IsSoundName(name) ? name : std::string();
}

std::string JolietToUtf8(std::span<const std::uint8_t> ucs2) {
    std::string out;
    for (std::size_t i = 0; i + 1 < ucs2.size(); i += 2) {
        std::uint32_t cp = (static_cast<std::uint32_t>(ucs2[i]) << 8) | ucs2[i + 1];
        const bool high = cp >= 0xD800 && cp < 0xDC00;
        // A surrogate pair makes one character: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        if (high && i + 3 < ucs2.size()) {
            const std::uint32_t low = (static_cast<std::uint32_t>(ucs2[i + 2]) << 8) | ucs2[i + 3];
            if (low >= 0xDC00 && low < 0xE000) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        // A NUL or an unpaired surrogate drops the whole name, not just that character.
        if (cp == 0 || (cp >= 0xD800 && cp < 0xE000)) {
            return {};
        }
        AppendUtf8(out, cp);
    }
    return IsSoundName(out) ? out : std::string();
}

} // namespace plat::dos::image::detail
