// MBR disk images: the first partition of a FAT type, read as a FAT volume.
//
// Sector 0:  446 four partition entries of 16 bytes  510 signature 55 AA
// Partition entry:  0 status (00, or 80 for the active one)  4 type  8 first sector (32)
//   12 sectors (32)
#include <algorithm>
#include <array>

#include "platform/dos/images/bytes.h"
#include "platform/dos/images/mbr.h"

namespace plat::dos::image {
namespace {

// Finds the first FAT partition listed in sector 0 of a disk image and opens it as a volume.
// FirstFatPartition checks the sector and turns the chosen entry's sector numbers into a byte
// range; OpenMbr wraps that range in a slice source for OpenFat, so the FAT reader counts its
// offsets from the partition's start. A failure comes back as nullopt or nullptr with the reason
// in `why`.
constexpr std::size_t kSectorBytes = 512;
constexpr std::size_t kTableAt = 446;
constexpr std::size_t kEntryBytes = 16;
constexpr std::size_t kEntries = 4;
constexpr std::size_t kSignatureAt = 510;
constexpr std::size_t kPeStatus = 0;
constexpr std::size_t kPeType = 4;
constexpr std::size_t kPeFirstSector = 8;
constexpr std::size_t kPeSectors = 12;
constexpr std::uint8_t kActive = 0x80;
// FAT12, FAT16 under 32 MB, FAT16, FAT32, FAT32 by LBA, FAT16 by LBA.
constexpr std::array<std::uint8_t, 6> kFatTypes{0x01, 0x04, 0x06, 0x0B, 0x0C, 0x0E};

} // namespace

std::optional<Partition> FirstFatPartition(const ByteSource& src, std::string& why) {
    std::array<std::uint8_t, kSectorBytes> mbr{};
    if (!src.ReadAt(0, mbr.data(), mbr.size()) || mbr[kSignatureAt] != 0x55 ||
        mbr[kSignatureAt + 1] != 0xAA) {
        why = "no partition table";
        return std::nullopt;
    }
    const std::span<const std::uint8_t> table(mbr.data() + kTableAt, kEntries * kEntryBytes);
    // The signature alone proves no table, since a FAT boot sector ends in the same 55 AA. One
    // status byte other than 00 or 80 therefore rejects the whole sector before a type is looked
    // at.
    for (std::size_t i = 0; i < kEntries; ++i) {
        if (const std::uint8_t status = table[i * kEntryBytes + kPeStatus];
            status != 0 && status != kActive) {
            why = "no partition table";
            return std::nullopt;
        }
    }
    for (std::size_t i = 0; i < kEntries; ++i) {
        const auto e = table.subspan(i * kEntryBytes, kEntryBytes);
        if (std::find(kFatTypes.begin(), kFatTypes.end(), e[kPeType]) == kFatTypes.end()) {
            continue;
        }
        // Widened before multiplying: sector 63 gives byte 32256, but sector 8388608 gives
        // 4294967296, which would wrap to 0 in 32 bits.
        const Partition p{static_cast<std::uint64_t>(detail::Le32(e, kPeFirstSector)) *
                              kSectorBytes,
                          static_cast<std::uint64_t>(detail::Le32(e, kPeSectors)) * kSectorBytes};
        // The first entry of a FAT type decides: when its range is bad, later entries are not
        // tried.
        if (p.start == 0 || p.length == 0 || !detail::Fits(p.start, p.length, src.Size())) {
            why = "the FAT partition lies past the image's end";
            return std::nullopt;
        }
        return p;
    }
    why = "the partition table holds no FAT partition";
    return std::nullopt;
}

std::unique_ptr<Volume> OpenMbr(std::shared_ptr<const ByteSource> src, std::string& why) {
    const auto p = FirstFatPartition(*src, why);
    if (!p) {
        return nullptr;
    }
    auto volume = OpenFat(detail::MakeSliceSource(std::move(src), p->start, p->length), why);
    if (volume == nullptr) {
        why = "the first FAT partition: " + why;
    }
    return volume;
}

} // namespace plat::dos::image
