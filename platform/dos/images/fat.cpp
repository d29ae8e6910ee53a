// FAT12, FAT16 and FAT32 volumes: a floppy image, or a partition of a disk image. The volume's
// shape comes from its BIOS parameter block, or for the oldest floppies (which have none) from
// the media byte that starts their FAT and the image's size.
//
// Boot sector:  0 jump  11 bytes per sector (16)  13 sectors per cluster  14 reserved sectors (16)
//   16 FATs  17 root entries (16)  19 total sectors (16)  21 media  22 sectors per FAT (16)
//   32 total sectors (32);  FAT32: 36 sectors per FAT (32)  44 root cluster (32)
// Directory entry (32 bytes): 0 name (8)  8 extension (3)  11 attributes  20 cluster high (16)
//   22 time (16)  24 date (16)  26 cluster low (16)  28 size (32)
// Long-name entry (attributes 0x0F): 0 order (0x40: the last)  1 five UCS-2 characters
//   13 checksum of the 8.3 name  14 six characters  28 two characters
#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/dos/dos.h"
#include "platform/dos/images/ancestry.h"
#include "platform/dos/images/bytes.h"
#include "platform/dos/images/fat_names.h"

namespace plat::dos::image {
namespace {

using detail::Fits;
using detail::Le16;
using detail::Le32;

constexpr std::size_t kBootBytes = 512;
constexpr std::size_t kBpbBytesPerSector = 11;
constexpr std::size_t kBpbSectorsPerCluster = 13;
constexpr std::size_t kBpbReservedSectors = 14;
constexpr std::size_t kBpbFats = 16;
constexpr std::size_t kBpbRootEntries = 17;
constexpr std::size_t kBpbTotalSectors16 = 19;
constexpr std::size_t kBpbMedia = 21;
constexpr std::size_t kBpbFatSectors16 = 22;
constexpr std::size_t kBpbTotalSectors32 = 32;
constexpr std::size_t kBpbFatSectors32 = 36;
constexpr std::size_t kBpbRootCluster = 44;

constexpr std::size_t kDirEntryBytes = 32;
constexpr std::size_t kDeName = 0;
constexpr std::size_t kDeAttributes = 11;
constexpr std::size_t kDeClusterHigh = 20;
constexpr std::size_t kDeTime = 22;
constexpr std::size_t kDeDate = 24;
constexpr std::size_t kDeClusterLow = 26;
constexpr std::size_t kDeSize = 28;
constexpr std::uint8_t kDeEnd = 0x00;
constexpr std::uint8_t kDeDeleted = 0xE5;
constexpr std::uint8_t kAttrLongName = 0x0F;
constexpr std::uint8_t kAttrShown = _A_RDONLY | _A_HIDDEN | _A_SYSTEM | _A_SUBDIR | _A_ARCH;

constexpr std::uint32_t kFat12Clusters = 4085;
constexpr std::uint32_t kFat16Clusters = 65525;
constexpr std::uint32_t kFirstCluster = 2;
constexpr std::uint32_t kFat32Mask = 0x0FFFFFFF;
// A folder of more than 65536 entries is damaged (DOS never makes one).
constexpr std::uint64_t kMostFolderBytes = 65536 * kDirEntryBytes;
// A FAT larger than this is not read (a disk image of a terabyte and more).
constexpr std::uint64_t kMostFatBytes = 256ull << 20;

enum class FatBits { Twelve = 12, Sixteen = 16, ThirtyTwo = 32 };

struct Geometry {
    std::uint32_t bytesPerSector = 0, sectorsPerCluster = 0, reservedSectors = 0, fats = 0;
    std::uint32_t rootEntries = 0, totalSectors = 0, fatSectors = 0, rootCluster = 0;
};

// The shapes of the floppies DOS formatted before there was a parameter block.
struct Floppy {
    std::uint64_t imageBytes;
    std::uint8_t media;
    Geometry shape;
};
constexpr std::array<Floppy, 8> kFloppies{{
    {163840, 0xFE, {512, 1, 1, 2, 64, 320, 1, 0}},
    {184320, 0xFC, {512, 1, 1, 2, 64, 360, 2, 0}},
    {327680, 0xFF, {512, 2, 1, 2, 112, 640, 1, 0}},
    {368640, 0xFD, {512, 2, 1, 2, 112, 720, 2, 0}},
    {737280, 0xF9, {512, 2, 1, 2, 112, 1440, 3, 0}},
    {1228800, 0xF9, {512, 1, 1, 2, 224, 2400, 7, 0}},
    {1474560, 0xF0, {512, 1, 1, 2, 224, 2880, 9, 0}},
    {2949120, 0xF0, {512, 2, 1, 2, 240, 5760, 9, 0}},
}};

bool IsPowerOfTwo(std::uint32_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

std::optional<Geometry> GeometryFromBpb(std::span<const std::uint8_t> boot) {
    const bool jumps = boot[0] == 0xE9 || (boot[0] == 0xEB && boot[2] == 0x90);
    Geometry g;
    g.bytesPerSector = Le16(boot, kBpbBytesPerSector);
    g.sectorsPerCluster = boot[kBpbSectorsPerCluster];
    g.reservedSectors = Le16(boot, kBpbReservedSectors);
    g.fats = boot[kBpbFats];
    g.rootEntries = Le16(boot, kBpbRootEntries);
    g.totalSectors = Le16(boot, kBpbTotalSectors16);
    if (g.totalSectors == 0) {
        g.totalSectors = Le32(boot, kBpbTotalSectors32);
    }
    g.fatSectors = Le16(boot, kBpbFatSectors16);
    if (g.fatSectors == 0) {
        g.fatSectors = Le32(boot, kBpbFatSectors32);
        g.rootCluster = Le32(boot, kBpbRootCluster);
    }
    const std::uint8_t media = boot[kBpbMedia];
    const bool sound = jumps && IsPowerOfTwo(g.bytesPerSector) && g.bytesPerSector >= 512 &&
                       g.bytesPerSector <= 4096 && IsPowerOfTwo(g.sectorsPerCluster) &&
                       g.reservedSectors >= 1 && g.fats >= 1 && g.fats <= 4 &&
                       (media >= 0xF8 || media == 0xF0) && g.fatSectors > 0 && g.totalSectors > 0;
    return sound ? std::optional(g) : std::nullopt;
}

std::optional<Geometry> GeometryFromMedia(const ByteSource& src) {
    std::array<std::uint8_t, 3> fatStart{};
    if (!src.ReadAt(kBootBytes, fatStart.data(), fatStart.size()) || fatStart[1] != 0xFF ||
        fatStart[2] != 0xFF) {
        return std::nullopt;
    }
    for (const Floppy& f : kFloppies) {
        if (f.imageBytes == src.Size() && f.media == fatStart[0]) {
            return f.shape;
        }
    }
    return std::nullopt;
}

class FatCore;

class FatFile final : public File {
  public:
    FatFile(std::shared_ptr<const FatCore> volume, std::uint32_t first, std::uint64_t size)
        : volume_(std::move(volume)), size_(size) {
        if (size > 0) {
            chain_.push_back(first);
        }
    }
    std::uint64_t Size() const override { return size_; }
    std::int64_t ReadAt(std::uint64_t offset, void* into, std::size_t n) override;

  private:
    bool KnowCluster(std::size_t index);

    std::shared_ptr<const FatCore> volume_; // kept while the file is open
    std::uint64_t size_;
    std::vector<std::uint32_t> chain_; // the file's clusters found so far, in order
    std::vector<bool> seen_;           // the clusters in chain_, to know a loop when met
    bool broken_ = false;              // the chain was found damaged
};

// The volume's shape and FAT, shared by the volume and the files open on it (a file may
// outlive the volume it came from).
class FatCore final : public std::enable_shared_from_this<FatCore> {
  public:
    FatCore(std::shared_ptr<const ByteSource> src, const Geometry& g, FatBits bits,
            std::uint32_t clusters, std::vector<std::uint8_t> fat)
        : src_(std::move(src)), g_(g), bits_(bits), clusters_(clusters), fat_(std::move(fat)) {}
    std::string Label() const;
    Status ListFolderUnchecked(std::uint64_t node, std::vector<Entry>& out,
                               std::vector<FolderLink>& links) const;
    Status CheckLinks(const std::vector<FolderLink>& links, std::size_t& kept,
                      Status listed) const {
        return detail::CheckLinksIn(ancestry_, links, kept, listed);
    }
    std::unique_ptr<File> OpenFile(const Entry& entry) const;

    enum class Next { Cluster, End, Bad };
    // The cluster after `cluster` in its chain, or End, or Bad (free, reserved, out of range).
    std::pair<Next, std::uint32_t> NextCluster(std::uint32_t cluster) const;
    bool IsCluster(std::uint32_t c) const {
        return c >= kFirstCluster && c - kFirstCluster < clusters_;
    }
    std::uint64_t ClusterBytes() const {
        return static_cast<std::uint64_t>(g_.bytesPerSector) * g_.sectorsPerCluster;
    }
    std::uint64_t ClusterStart(std::uint32_t c) const {
        return DataStart() + static_cast<std::uint64_t>(c - kFirstCluster) * ClusterBytes();
    }
    const ByteSource& Source() const { return *src_; }
    std::uint32_t Clusters() const { return clusters_; }

  private:
    std::uint64_t DataStart() const {
        return RootStart() + (static_cast<std::uint64_t>(g_.rootEntries) * kDirEntryBytes +
                              g_.bytesPerSector - 1) /
                                 g_.bytesPerSector * g_.bytesPerSector;
    }
    std::uint64_t RootStart() const {
        return (static_cast<std::uint64_t>(g_.reservedSectors) +
                static_cast<std::uint64_t>(g_.fats) * g_.fatSectors) *
               g_.bytesPerSector;
    }
    Status ReadFolderBytes(std::uint64_t node, std::vector<std::uint8_t>& bytes) const;

    std::shared_ptr<const ByteSource> src_;
    Geometry g_;
    FatBits bits_;
    std::uint32_t clusters_;        // data clusters, numbered from 2
    std::vector<std::uint8_t> fat_; // the first FAT, as far as it maps those clusters
    mutable detail::Ancestry ancestry_;
};

class FatVolume final : public Volume {
  public:
    explicit FatVolume(std::shared_ptr<const FatCore> core) : core_(std::move(core)) {}
    std::uint64_t RootNode() const override { return 0; }
    std::string Label() const override { return core_->Label(); }
    Status ListFolderUnchecked(std::uint64_t node, std::vector<Entry>& out,
                               std::vector<FolderLink>& links) const override {
        return core_->ListFolderUnchecked(node, out, links);
    }
    Status CheckLinks(const std::vector<FolderLink>& links, std::size_t& kept,
                      Status listed) const override {
        return core_->CheckLinks(links, kept, listed);
    }
    std::unique_ptr<File> OpenFile(const Entry& entry) const override {
        return core_->OpenFile(entry);
    }

  private:
    std::shared_ptr<const FatCore> core_;
};

std::pair<FatCore::Next, std::uint32_t> FatCore::NextCluster(std::uint32_t c) const {
    std::uint32_t next = 0;
    std::uint32_t endMark = 0;
    if (bits_ == FatBits::Twelve) {
        const std::size_t at = c + c / 2;
        const std::uint16_t pair = Le16(fat_, at);
        next = (c & 1) ? pair >> 4 : pair & 0x0FFF;
        endMark = 0x0FF8;
    } else if (bits_ == FatBits::Sixteen) {
        next = Le16(fat_, static_cast<std::size_t>(c) * 2);
        endMark = 0xFFF8;
    } else {
        next = Le32(fat_, static_cast<std::size_t>(c) * 4) & kFat32Mask;
        endMark = 0x0FFFFFF8;
    }
    if (next >= endMark) {
        return {Next::End, 0};
    }
    return IsCluster(next) ? std::pair{Next::Cluster, next} : std::pair{Next::Bad, 0u};
}

Status FatCore::ReadFolderBytes(std::uint64_t node, std::vector<std::uint8_t>& bytes) const {
    if (node == 0 && bits_ != FatBits::ThirtyTwo) {
        bytes.resize(static_cast<std::size_t>(g_.rootEntries) * kDirEntryBytes);
        return src_->ReadAt(RootStart(), bytes.data(), bytes.size()) ? Status::Ok
                                                                     : Status::ReadError;
    }
    auto c = static_cast<std::uint32_t>(node == 0 ? g_.rootCluster : node);
    if (node > kFat32Mask || !IsCluster(c)) {
        return Status::Damaged;
    }
    const std::uint64_t most =
        std::min<std::uint64_t>(clusters_, kMostFolderBytes / ClusterBytes() + 1);
    for (std::uint64_t n = 0;; ++n) {
        if (n >= most) {
            return Status::Damaged; // a loop, or a folder larger than any DOS makes
        }
        const std::size_t at = bytes.size();
        bytes.resize(at + ClusterBytes());
        if (!src_->ReadAt(ClusterStart(c), bytes.data() + at, ClusterBytes())) {
            return Status::ReadError;
        }
        const auto [kind, next] = NextCluster(c);
        if (kind == Next::End) {
            return Status::Ok;
        }
        if (kind == Next::Bad) {
            return Status::Damaged;
        }
        c = next;
    }
}

Status FatCore::ListFolderUnchecked(std::uint64_t node, std::vector<Entry>& out,
                                    std::vector<FolderLink>& links) const {
    std::vector<std::uint8_t> bytes;
    const Status read = ReadFolderBytes(node, bytes);
    // What was read before a fault is listed still, then the fault is answered.
    detail::LongNameGatherer longNames;
    for (std::size_t at = 0; at + kDirEntryBytes <= bytes.size(); at += kDirEntryBytes) {
        const std::span<const std::uint8_t> de(bytes.data() + at, kDirEntryBytes);
        if (de[kDeName] == kDeEnd) {
            break;
        }
        const std::uint8_t attr = de[kDeAttributes];
        if (de[kDeName] == kDeDeleted) {
            longNames.Reset();
            continue;
        }
        if ((attr & kAttrLongName) == kAttrLongName) {
            longNames.Add(de);
            continue;
        }
        if ((attr & _A_VOLID) != 0 || de[kDeName] == '.') {
            longNames.Reset();
            continue;
        }
        Entry e;
        e.name = detail::ShortName(de);
        if (e.name.empty() ||
            e.name.find_first_of(std::string_view("\0/\\", 3)) != std::string::npos) {
            return Status::Damaged;
        }
        e.longName = longNames.Take(de);
        if (e.longName.empty()) {
            e.longName = detail::CasedShortName(de);
        }
        e.attrib = attr & kAttrShown;
        e.dosTime = Le16(de, kDeTime);
        e.dosDate = Le16(de, kDeDate);
        const std::uint32_t cluster =
            (bits_ == FatBits::ThirtyTwo
                 ? static_cast<std::uint32_t>(Le16(de, kDeClusterHigh)) << 16
                 : 0) |
            Le16(de, kDeClusterLow);
        e.node = cluster;
        if ((attr & _A_SUBDIR) != 0) {
            // NOTE: a FAT32 root is known by node 0, so a folder entry naming its cluster is
            // a loop too.
            const bool isRoot = bits_ == FatBits::ThirtyTwo && cluster == g_.rootCluster;
            if (!IsCluster(cluster) || isRoot) {
                return Status::Damaged;
            }
            links.push_back({node, cluster, at, out.size()});
        } else {
            e.size = Le32(de, kDeSize);
        }
        out.push_back(std::move(e));
    }
    return read;
}

std::string FatCore::Label() const {
    std::vector<std::uint8_t> bytes;
    (void)ReadFolderBytes(0, bytes);
    for (std::size_t at = 0; at + kDirEntryBytes <= bytes.size(); at += kDirEntryBytes) {
        const std::span<const std::uint8_t> de(bytes.data() + at, kDirEntryBytes);
        if (de[kDeName] == kDeEnd) {
            break;
        }
        const std::uint8_t attr = de[kDeAttributes];
        if (de[kDeName] != kDeDeleted && (attr & kAttrLongName) != kAttrLongName &&
            (attr & _A_VOLID) != 0) {
            return detail::LabelName(de);
        }
    }
    return {};
}

std::unique_ptr<File> FatCore::OpenFile(const Entry& entry) const {
    if ((entry.attrib & _A_SUBDIR) != 0 || entry.node > kFat32Mask) {
        return nullptr;
    }
    return std::make_unique<FatFile>(shared_from_this(), static_cast<std::uint32_t>(entry.node),
                                     entry.size);
}

// Finds the file's clusters up to `index`; the last one the size needs must end its chain.
bool FatFile::KnowCluster(std::size_t index) {
    const std::uint64_t needed = (size_ + volume_->ClusterBytes() - 1) / volume_->ClusterBytes();
    if (chain_.empty() || !volume_->IsCluster(chain_.front()) || needed > volume_->Clusters()) {
        broken_ = true; // no first cluster, or larger than the whole volume
    }
    if (!broken_ && seen_.empty()) {
        seen_.resize(static_cast<std::size_t>(volume_->Clusters()) + kFirstCluster);
        seen_[chain_.front()] = true;
    }
    while (!broken_ && chain_.size() <= index) {
        const auto [kind, next] = volume_->NextCluster(chain_.back());
        if (kind != FatCore::Next::Cluster || seen_[next]) {
            broken_ = true; // the chain ends before the file does, or is a loop
            break;
        }
        seen_[next] = true;
        chain_.push_back(next);
    }
    if (!broken_ && chain_.size() == needed && index + 1 == needed &&
        volume_->NextCluster(chain_.back()).first != FatCore::Next::End) {
        broken_ = true; // the chain goes on past the file's size, or is a loop
    }
    return !broken_;
}

std::int64_t FatFile::ReadAt(std::uint64_t offset, void* into, std::size_t n) {
    if (offset >= size_) {
        return 0;
    }
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
    const std::uint64_t cb = volume_->ClusterBytes();
    auto* to = static_cast<std::uint8_t*>(into);
    std::size_t done = 0;
    while (done < n) {
        const std::uint64_t at = offset + done;
        const auto index = static_cast<std::size_t>(at / cb);
        if (!KnowCluster(index)) {
            return -1;
        }
        const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(cb - at % cb, n - done));
        if (!volume_->Source().ReadAt(volume_->ClusterStart(chain_[index]) + at % cb, to + done,
                                      part)) {
            return -1;
        }
        done += part;
    }
    return static_cast<std::int64_t>(done);
}

FatBits BitsFor(std::uint32_t clusters) {
    if (clusters < kFat12Clusters) {
        return FatBits::Twelve;
    }
    return clusters < kFat16Clusters ? FatBits::Sixteen : FatBits::ThirtyTwo;
}

} // namespace

std::unique_ptr<Volume> OpenFat(std::shared_ptr<const ByteSource> src, std::string& why) {
    std::array<std::uint8_t, kBootBytes> boot{};
    if (!src->ReadAt(0, boot.data(), boot.size())) {
        why = "the image is shorter than a boot sector";
        return nullptr;
    }
    std::optional<Geometry> g = GeometryFromBpb(boot);
    if (!g) {
        g = GeometryFromMedia(*src);
    }
    if (!g) {
        why = "no FAT boot sector, and not a floppy of a standard size";
        return nullptr;
    }
    const std::uint64_t firstData =
        g->reservedSectors + static_cast<std::uint64_t>(g->fats) * g->fatSectors +
        (static_cast<std::uint64_t>(g->rootEntries) * kDirEntryBytes + g->bytesPerSector - 1) /
            g->bytesPerSector;
    if (firstData >= g->totalSectors) {
        why = "the FAT volume's parameter block leaves no room for data";
        return nullptr;
    }
    auto clusters = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        (g->totalSectors - firstData) / g->sectorsPerCluster, kFat32Mask - 16));
    const FatBits bits = BitsFor(clusters);
    if (bits == FatBits::ThirtyTwo && g->rootCluster == 0) {
        why = "the FAT32 volume names no root folder";
        return nullptr;
    }
    // Only the part of the FAT that maps the volume's clusters is read; a FAT too small for
    // them maps fewer.
    const std::uint64_t fatBytes = static_cast<std::uint64_t>(g->fatSectors) * g->bytesPerSector;
    const auto bitsEach = static_cast<std::uint64_t>(bits);
    clusters = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(clusters, fatBytes * 8 / bitsEach - kFirstCluster));
    const std::uint64_t used = ((clusters + kFirstCluster) * bitsEach + 7) / 8 + 1;
    const std::uint64_t fatStart =
        static_cast<std::uint64_t>(g->reservedSectors) * g->bytesPerSector;
    if (clusters == 0 || used > kMostFatBytes || !Fits(fatStart, used, src->Size())) {
        why = "the FAT lies past the image's end";
        return nullptr;
    }
    std::vector<std::uint8_t> fat(used + 3); // room for the last FAT12 pair and FAT32 word
    if (!src->ReadAt(fatStart, fat.data(), used)) {
        why = "the FAT cannot be read";
        return nullptr;
    }
    return std::make_unique<FatVolume>(
        std::make_shared<FatCore>(std::move(src), *g, bits, clusters, std::move(fat)));
}

} // namespace plat::dos::image
