// Raw CD sectors (2352 bytes each, as a BIN file or a plain raw image holds them), seen as
// the flat run of their 2048 user bytes that an ISO 9660 reader reads.
//
// Raw sector:  0 sync (00, ten FF, 00)  12 address (minute, second, frame)  15 mode
//   mode 1: 16 user data (2048)  2064 EDC and ECC
//   mode 2 form 1: 16 subheader (8; byte 2 the submode, 0x20 form 2)  24 user data (2048)
#include <algorithm>
#include <array>
#include <utility>

#include "platform/dos/images/bytes.h"
#include "platform/dos/images/rawcd.h"

namespace plat::dos::image {
namespace {

constexpr std::size_t kSyncBytes = 12;
constexpr std::size_t kModeAt = 15;
constexpr std::size_t kMode1Data = 16;
constexpr std::size_t kMode2Data = 24;
constexpr std::size_t kSubmodeAt = 18;
constexpr std::uint8_t kSubmodeForm2 = 0x20;
constexpr std::array<std::uint8_t, kSyncBytes> kSync{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

class RawCdSource final : public ByteSource {
  public:
    RawCdSource(std::shared_ptr<const ByteSource> raw, std::uint64_t start, std::uint64_t sectors,
                std::size_t dataAt)
        : raw_(std::move(raw)), start_(start), sectors_(sectors), dataAt_(dataAt) {}
    bool ReadAt(std::uint64_t offset, void* into, std::size_t n) const override {
        if (!detail::Fits(offset, n, Size())) {
            return false;
        }
        auto* to = static_cast<std::uint8_t*>(into);
        while (n > 0) {
            const std::uint64_t sector = offset / kCookedSectorBytes;
            const std::uint64_t within = offset % kCookedSectorBytes;
            const auto part =
                static_cast<std::size_t>(std::min<std::uint64_t>(kCookedSectorBytes - within, n));
            if (!raw_->ReadAt(start_ + sector * kRawSectorBytes + dataAt_ + within, to, part)) {
                return false;
            }
            to += part;
            offset += part;
            n -= part;
        }
        return true;
    }
    std::uint64_t Size() const override { return sectors_ * kCookedSectorBytes; }

  private:
    std::shared_ptr<const ByteSource> raw_;
    std::uint64_t start_;   // byte position of the track's first raw sector
    std::uint64_t sectors_; // raw sectors in the track
    std::size_t dataAt_;    // where the user bytes start inside a raw sector
};

} // namespace

bool HasRawSync(const ByteSource& raw, std::uint64_t at) {
    std::array<std::uint8_t, kSyncBytes> sync{};
    return raw.ReadAt(at, sync.data(), sync.size()) && sync == kSync;
}

std::shared_ptr<const ByteSource> MakeRawCdSource(std::shared_ptr<const ByteSource> raw,
                                                  std::uint64_t startByte, std::string& why,
                                                  std::uint64_t sectorLimit) {
    std::array<std::uint8_t, kMode2Data> head{};
    if (!raw->ReadAt(startByte, head.data(), head.size()) ||
        !std::equal(kSync.begin(), kSync.end(), head.begin())) {
        why = "the data track does not start with a raw sector's sync pattern";
        return nullptr;
    }
    std::size_t dataAt = 0;
    if (head[kModeAt] == 1) {
        dataAt = kMode1Data;
    } else if (head[kModeAt] == 2 && (head[kSubmodeAt] & kSubmodeForm2) == 0) {
        dataAt = kMode2Data;
    } else {
        why = "the data track's sectors are neither mode 1 nor mode 2 form 1";
        return nullptr;
    }
    const std::uint64_t sectors =
        std::min((raw->Size() - startByte) / kRawSectorBytes, sectorLimit);
    return std::make_shared<RawCdSource>(std::move(raw), startByte, sectors, dataAt);
}

} // namespace plat::dos::image
