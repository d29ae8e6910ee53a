// ISO 9660 volumes (levels 1 to 3): the primary volume's directory tree as DOS's CD-ROM
// extensions showed it, with Rock Ridge or Joliet names read into `longName` only.
//
// Volume descriptor (one 2048-byte sector from sector 16 on):
//   0 type (1 primary, 2 supplementary, 255 terminator)   1 "CD001"   6 version
//   40 volume identifier (32)   80 volume space size (both-endian 32)   88 escape sequences
//   128 logical block size (both-endian 16)   156 root directory record (34)
// Directory record (never across a 2048-byte sector; a zero length byte ends the sector):
//   0 length   1 extended attribute length   2 extent (both-endian 32)
//   10 data length (both-endian 32)   18 recording time (7)   25 flags
//   32 identifier length   33 identifier, a pad byte when its length is even, system use
#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/dos/dos.h"
#include "platform/dos/images/ancestry.h"
#include "platform/dos/images/bytes.h"
#include "platform/dos/images/iso_names.h"

namespace plat::dos::image {
namespace {

using detail::Fits;
using detail::Le16;
using detail::Le32;

constexpr std::uint64_t kSectorBytes = 2048;
constexpr std::uint64_t kFirstDescriptorSector = 16;
constexpr int kMostDescriptors = 64;

constexpr std::size_t kVdType = 0;
constexpr std::size_t kVdStandardId = 1;
constexpr std::size_t kVdVolumeId = 40;
constexpr std::size_t kVdVolumeIdLength = 32;
constexpr std::size_t kVdEscapes = 88;
constexpr std::size_t kVdBlockSize = 128;
constexpr std::size_t kVdRootRecord = 156;
constexpr std::uint8_t kVdPrimary = 1;
constexpr std::uint8_t kVdSupplementary = 2;
constexpr std::uint8_t kVdTerminator = 255;

constexpr std::size_t kDrLength = 0;
constexpr std::size_t kDrExtAttrLength = 1;
constexpr std::size_t kDrExtent = 2;
constexpr std::size_t kDrDataLength = 10;
constexpr std::size_t kDrRecorded = 18;
constexpr std::size_t kDrFlags = 25;
constexpr std::size_t kDrNameLength = 32;
constexpr std::size_t kDrName = 33;
constexpr std::size_t kDrShortest = 34;
constexpr std::uint64_t kLongestRecord = 255; // its length is one byte

constexpr std::uint8_t kFlagHidden = 0x01;
constexpr std::uint8_t kFlagDirectory = 0x02;
constexpr std::uint8_t kFlagAssociated = 0x04;
constexpr std::uint8_t kFlagMultiExtent = 0x80;

// A folder of more than this is taken as damaged (a real one holds far fewer entries): the
// work of one listing stays bounded.
constexpr std::uint64_t kMostFolderBytes = 16ull << 20;
// A file of more extents than this is taken as damaged.
constexpr std::size_t kMostExtents = 1 << 16;
constexpr int kGmtOffsetStepMinutes = 15;

// One directory record, its fields checked to lie inside its own bytes.
struct Record {
    std::uint64_t at = 0;        // the record's byte position in the image
    std::uint64_t dataStart = 0; // byte position of the extent's data
    std::uint64_t size = 0;
    std::uint8_t flags = 0;
    std::array<std::uint8_t, 7> recorded{};
    std::string id; // the identifier as stored
    std::span<const std::uint8_t> systemUse;
};

enum class Parse { Ok, Bad };

Parse ParseRecord(std::span<const std::uint8_t> rec, std::uint64_t at, std::uint32_t blockBytes,
                  Record& out) {
    if (rec.size() < kDrShortest || rec[kDrLength] != rec.size()) {
        return Parse::Bad;
    }
    const std::size_t idLength = rec[kDrNameLength];
    if (idLength == 0 || kDrName + idLength > rec.size()) {
        return Parse::Bad;
    }
    out.at = at;
    out.dataStart =
        (static_cast<std::uint64_t>(Le32(rec, kDrExtent)) + rec[kDrExtAttrLength]) * blockBytes;
    out.size = Le32(rec, kDrDataLength);
    out.flags = rec[kDrFlags];
    std::copy_n(rec.begin() + kDrRecorded, out.recorded.size(), out.recorded.begin());
    out.id.assign(reinterpret_cast<const char*>(rec.data() + kDrName), idLength);
    std::size_t suStart = kDrName + idLength + ((idLength % 2 == 0) ? 1 : 0);
    suStart = std::min(suStart, rec.size());
    out.systemUse = rec.subspan(suStart);
    return Parse::Ok;
}

bool IsDotEntry(const Record& r) {
    return r.id.size() == 1 && (r.id[0] == '\0' || r.id[0] == '\1');
}

// The identifier as DOS showed it: without its version (";1") and a trailing ".".
std::string DosName(const std::string& id) {
    std::string name = id.substr(0, id.find(';'));
    if (!name.empty() && name.back() == '.') {
        name.pop_back();
    }
    return name;
}

bool NameIsSound(const std::string& name) {
    return !name.empty() && name.find_first_of(std::string_view("\0/\\", 3)) == std::string::npos;
}

detail::DosStampWords RecordedStamp(const std::array<std::uint8_t, 7>& t) {
    constexpr int kYearBase = 1900;
    detail::CivilTime rec{kYearBase + t[0], t[1], t[2], t[3], t[4], t[5]};
    const int offset = static_cast<std::int8_t>(t[6]) * kGmtOffsetStepMinutes;
    return detail::PackDosStamp(detail::UtcToLocal(rec, offset));
}

// The Joliet names of a volume: a file by its extent (the primary tree's record of the same
// file shares it), a folder by the extent of the first file inside it (a Joliet folder has
// extents of its own). A key met under two names says nothing and is dropped.
class JolietNames {
  public:
    void AddFile(std::uint64_t extent, const std::string& name) { Add(files_, extent, name); }
    void AddFolder(std::uint64_t firstFile, const std::string& name) {
        Add(folders_, firstFile, name);
    }
    std::string NameOfFile(std::uint64_t extent) const { return Find(files_, extent); }
    std::string NameOfFolder(std::uint64_t firstFile) const { return Find(folders_, firstFile); }

  private:
    using Names = std::unordered_map<std::uint64_t, std::optional<std::string>>;
    static void Add(Names& names, std::uint64_t key, const std::string& name) {
        const auto [at, added] = names.emplace(key, name);
        if (!added && at->second != name) {
            at->second.reset();
        }
    }
    static std::string Find(const Names& names, std::uint64_t key) {
        const auto at = names.find(key);
        return at == names.end() || !at->second ? std::string() : *at->second;
    }
    Names files_, folders_;
};

// The Joliet walk's bounds: it reads the whole Joliet tree once, the first time a name is
// asked for.
constexpr std::size_t kMostJolietFolders = 1 << 16;
constexpr std::size_t kMostJolietRecords = 1 << 20;
constexpr std::uint64_t kMostJolietBytes = 64ull << 20;

class IsoFile final : public File {
  public:
    IsoFile(std::shared_ptr<const ByteSource> src,
            std::vector<std::pair<std::uint64_t, std::uint64_t>> extents, std::uint64_t size)
        : src_(std::move(src)), extents_(std::move(extents)), size_(size) {}
    std::uint64_t Size() const override { return size_; }
    std::int64_t ReadAt(std::uint64_t offset, void* into, std::size_t n) override;

  private:
    std::shared_ptr<const ByteSource> src_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> extents_; // (data start, length)
    std::uint64_t size_;
};

std::int64_t IsoFile::ReadAt(std::uint64_t offset, void* into, std::size_t n) {
    if (offset >= size_) {
        return 0;
    }
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
    auto* to = static_cast<std::uint8_t*>(into);
    std::uint64_t skip = offset;
    std::size_t done = 0;
    for (const auto& [start, length] : extents_) {
        if (done == n) {
            break;
        }
        if (skip >= length) {
            skip -= length;
            continue;
        }
        const auto part =
            static_cast<std::size_t>(std::min<std::uint64_t>(length - skip, n - done));
        if (!src_->ReadAt(start + skip, to + done, part)) {
            return -1;
        }
        done += part;
        skip = 0;
    }
    return static_cast<std::int64_t>(done);
}

class IsoVolume final : public Volume {
  public:
    IsoVolume(std::shared_ptr<const ByteSource> src, std::uint32_t blockBytes, std::uint64_t rootAt,
              std::string label, std::optional<std::uint64_t> jolietRootAt)
        : src_(std::move(src)), blockBytes_(blockBytes), rootAt_(rootAt), label_(std::move(label)),
          jolietRootAt_(jolietRootAt) {}
    std::uint64_t RootNode() const override { return rootAt_; }
    std::string Label() const override { return label_; }
    Status ListFolderUnchecked(std::uint64_t node, std::vector<Entry>& out,
                               std::vector<FolderLink>& links) const override;
    Status CheckLinks(const std::vector<FolderLink>& links, std::size_t& kept,
                      Status listed) const override {
        return detail::CheckLinksIn(ancestry_, links, kept, listed);
    }
    std::unique_ptr<File> OpenFile(const Entry& entry) const override;

    // Calls `each` for every record of the folder whose own record is `dir`, the dot entries
    // included; stops at the first fault (its status returned) or when `each` says Stop.
    enum class Go { On, Stop };
    template <typename Each> Status ForEachRecord(const Record& dir, Each each) const;
    Status ReadRecordAt(std::uint64_t at, Record& out, std::vector<std::uint8_t>& keep) const;

  private:
    Status AddEntry(const Record& dir, const Record& r, std::vector<Entry>& out,
                    std::vector<FolderLink>& links, std::optional<Entry>& pending) const;
    std::string LongNameOf(const Record& r) const;
    void ReadJolietNames() const;

    std::shared_ptr<const ByteSource> src_;
    std::uint32_t blockBytes_;
    std::uint64_t rootAt_;
    std::string label_;
    std::optional<std::uint64_t> jolietRootAt_;
    mutable detail::Ancestry ancestry_;
    mutable std::once_flag rockRidgeChecked_;
    mutable std::optional<std::size_t> rockRidgeSkip_; // set when the volume has Rock Ridge
    mutable std::once_flag jolietRead_;
    mutable JolietNames joliet_;
};

Status IsoVolume::ReadRecordAt(std::uint64_t at, Record& out,
                               std::vector<std::uint8_t>& keep) const {
    // One read of as much as a record may hold: a record never crosses a sector's end.
    const std::uint64_t left = at < src_->Size() ? src_->Size() - at : 0;
    const auto most = static_cast<std::size_t>(
        std::min({kLongestRecord, kSectorBytes - at % kSectorBytes, left}));
    keep.resize(most);
    if (most == 0 || !src_->ReadAt(at, keep.data(), most)) {
        return Status::ReadError;
    }
    const std::size_t length = keep[kDrLength];
    if (length < kDrShortest || at % kSectorBytes + length > kSectorBytes) {
        return Status::Damaged;
    }
    if (length > most) {
        return Status::ReadError; // the record runs past the image's end
    }
    keep.resize(length);
    return ParseRecord(keep, at, blockBytes_, out) == Parse::Ok ? Status::Ok : Status::Damaged;
}

template <typename Each> Status IsoVolume::ForEachRecord(const Record& dir, Each each) const {
    if ((dir.flags & kFlagDirectory) == 0 || dir.size > kMostFolderBytes ||
        dir.dataStart % kSectorBytes != 0 || !Fits(dir.dataStart, dir.size, src_->Size())) {
        return Status::Damaged;
    }
    // The folder's extent in one read (it fits: its size was checked above), taken sector by
    // sector; should that read fail, sector by sector, so that what lies before a bad sector
    // is listed still.
    std::vector<std::uint8_t> whole(static_cast<std::size_t>(dir.size));
    const bool wholeRead = src_->ReadAt(dir.dataStart, whole.data(), whole.size());
    for (std::uint64_t done = 0; done < dir.size; done += kSectorBytes) {
        const auto n = static_cast<std::size_t>(std::min(kSectorBytes, dir.size - done));
        std::uint8_t* const sector = whole.data() + done;
        if (!wholeRead && !src_->ReadAt(dir.dataStart + done, sector, n)) {
            return Status::ReadError;
        }
        const std::span<const std::uint8_t> bytes(sector, n);
        for (std::size_t pos = 0; pos < n && bytes[pos] != 0;) {
            const std::size_t length = bytes[pos];
            Record r;
            if (pos + length > n ||
                ParseRecord(bytes.subspan(pos, length), dir.dataStart + done + pos, blockBytes_,
                            r) != Parse::Ok) {
                return Status::Damaged;
            }
            const auto [status, go] = each(r);
            if (status != Status::Ok || go == Go::Stop) {
                return status;
            }
            pos += length;
        }
    }
    return Status::Ok;
}

std::string IsoVolume::LongNameOf(const Record& r) const {
    std::call_once(rockRidgeChecked_, [&] {
        Record root;
        std::vector<std::uint8_t> keep;
        if (ReadRecordAt(rootAt_, root, keep) != Status::Ok) {
            return;
        }
        (void)ForEachRecord(root, [&](const Record& dot) {
            rockRidgeSkip_ = detail::RockRidgeSkip(dot.systemUse);
            return std::pair{Status::Ok, Go::Stop};
        });
    });
    if (rockRidgeSkip_) {
        std::string name = detail::RockRidgeName(*src_, blockBytes_, r.systemUse, *rockRidgeSkip_);
        if (!name.empty()) {
            return name;
        }
    }
    if (!jolietRootAt_) {
        return {};
    }
    std::call_once(jolietRead_, [&] { ReadJolietNames(); });
    if ((r.flags & kFlagDirectory) == 0) {
        return joliet_.NameOfFile(r.dataStart);
    }
    // A Joliet folder has extents of its own: it is known by the first file inside it, looked
    // for in the folder's first sector only.
    Record firstSector = r;
    firstSector.size = std::min(r.size, kSectorBytes);
    std::uint64_t firstFile = 0;
    (void)ForEachRecord(firstSector, [&](const Record& child) {
        if (IsDotEntry(child) || (child.flags & kFlagDirectory) != 0) {
            return std::pair{Status::Ok, Go::On};
        }
        firstFile = child.dataStart;
        return std::pair{Status::Ok, Go::Stop};
    });
    return firstFile == 0 ? std::string() : joliet_.NameOfFolder(firstFile);
}

void IsoVolume::ReadJolietNames() const {
    Record root;
    std::vector<std::uint8_t> keep;
    if (ReadRecordAt(*jolietRootAt_, root, keep) != Status::Ok) {
        return;
    }
    std::vector<std::pair<Record, std::string>> folders{{root, std::string()}};
    std::unordered_set<std::uint64_t> seen{root.dataStart};
    std::size_t records = 0;
    std::uint64_t bytesLeft = kMostJolietBytes;
    for (std::size_t i = 0; i < folders.size() && folders[i].first.size <= bytesLeft; ++i) {
        bytesLeft -= folders[i].first.size;
        const Record folder = folders[i].first; // copies: the vector grows below
        const std::string folderName = folders[i].second;
        bool firstFileSeen = false;
        (void)ForEachRecord(folder, [&](const Record& r) {
            if (++records > kMostJolietRecords) {
                return std::pair{Status::Damaged, Go::Stop};
            }
            if (IsDotEntry(r)) {
                return std::pair{Status::Ok, Go::On};
            }
            const std::string id(r.id.begin(), r.id.end());
            std::string name = detail::JolietToUtf8(
                std::span(reinterpret_cast<const std::uint8_t*>(id.data()), id.size()));
            name = name.substr(0, name.find(';'));
            if ((r.flags & kFlagDirectory) != 0) {
                if (folders.size() < kMostJolietFolders && seen.insert(r.dataStart).second) {
                    Record kept = r;
                    kept.systemUse = {}; // its bytes are the sector buffer's
                    folders.emplace_back(kept, name);
                }
            } else if (!name.empty()) {
                joliet_.AddFile(r.dataStart, name);
                if (!firstFileSeen && i > 0 && !folderName.empty()) {
                    joliet_.AddFolder(r.dataStart, folderName);
                }
                firstFileSeen = true;
            }
            return std::pair{Status::Ok, Go::On};
        });
    }
}

Status IsoVolume::AddEntry(const Record& dir, const Record& r, std::vector<Entry>& out,
                           std::vector<FolderLink>& links, std::optional<Entry>& pending) const {
    const std::string name = DosName(r.id);
    if (!NameIsSound(name)) {
        return Status::Damaged;
    }
    if (pending) {
        // The next extent of a multi-extent file carries the same identifier.
        if (name != pending->name || (r.flags & kFlagDirectory) != 0) {
            return Status::Damaged;
        }
        pending->size += r.size;
    } else {
        Entry e;
        e.name = name;
        // NOTE: only the hidden and directory bits: a file is not marked read only, so it shows
        // as the same file copied to a host folder does.
        e.attrib = static_cast<std::uint8_t>(((r.flags & kFlagHidden) ? _A_HIDDEN : 0) |
                                             ((r.flags & kFlagDirectory) ? _A_SUBDIR : 0));
        const auto stamp = RecordedStamp(r.recorded);
        e.dosDate = stamp.date;
        e.dosTime = stamp.time;
        e.size = (r.flags & kFlagDirectory) ? 0 : r.size;
        e.node = r.at;
        if ((r.flags & kFlagDirectory) != 0) {
            links.push_back({dir.dataStart, r.dataStart, r.at, out.size()});
        }
        e.longName = LongNameOf(r);
        pending = std::move(e);
    }
    if ((r.flags & kFlagMultiExtent) == 0) {
        out.push_back(std::move(*pending));
        pending.reset();
    }
    return Status::Ok;
}

Status IsoVolume::ListFolderUnchecked(std::uint64_t node, std::vector<Entry>& out,
                                      std::vector<FolderLink>& links) const {
    Record dir;
    std::vector<std::uint8_t> keep;
    if (const Status s = ReadRecordAt(node, dir, keep); s != Status::Ok) {
        return s;
    }
    std::optional<Entry> pending;
    const Status s = ForEachRecord(dir, [&](const Record& r) {
        if (IsDotEntry(r) || (r.flags & kFlagAssociated) != 0) {
            return std::pair{Status::Ok, Go::On};
        }
        return std::pair{AddEntry(dir, r, out, links, pending), Go::On};
    });
    if (s == Status::Ok && pending) {
        return Status::Damaged; // the folder ends inside a multi-extent file
    }
    return s;
}

std::unique_ptr<File> IsoVolume::OpenFile(const Entry& entry) const {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> extents;
    std::uint64_t total = 0;
    std::uint64_t at = entry.node;
    std::vector<std::uint8_t> keep;
    for (;;) {
        Record r;
        if (ReadRecordAt(at, r, keep) != Status::Ok || (r.flags & kFlagDirectory) != 0 ||
            DosName(r.id) != entry.name || extents.size() >= kMostExtents) {
            return nullptr;
        }
        extents.emplace_back(r.dataStart, r.size);
        total += r.size;
        if ((r.flags & kFlagMultiExtent) == 0) {
            break;
        }
        at += keep.size();
        // The next record is in this sector, or at the start of a later one.
        std::uint8_t length = 0;
        while (at % kSectorBytes != 0 && src_->ReadAt(at, &length, 1) && length == 0) {
            at = (at / kSectorBytes + 1) * kSectorBytes;
        }
    }
    if (total != entry.size) {
        return nullptr;
    }
    return std::make_unique<IsoFile>(src_, std::move(extents), total);
}

bool IsJolietEscape(std::span<const std::uint8_t> vd) {
    static constexpr std::array<std::array<std::uint8_t, 3>, 3> kLevels{
        {{'%', '/', '@'}, {'%', '/', 'C'}, {'%', '/', 'E'}}};
    return std::any_of(kLevels.begin(), kLevels.end(), [&](const auto& esc) {
        return std::equal(esc.begin(), esc.end(), vd.begin() + kVdEscapes);
    });
}

std::string TrimmedLabel(std::span<const std::uint8_t> vd) {
    std::string label(reinterpret_cast<const char*>(vd.data() + kVdVolumeId), kVdVolumeIdLength);
    label.erase(label.find_last_not_of(std::string_view(" \0", 2)) + 1);
    return label;
}

} // namespace

std::unique_ptr<Volume> OpenIso9660(std::shared_ptr<const ByteSource> src, std::string& why) {
    std::vector<std::uint8_t> vd(kSectorBytes);
    std::optional<std::uint64_t> primaryRoot, jolietRoot;
    std::uint32_t blockBytes = 0;
    std::string label;
    for (int i = 0; i < kMostDescriptors; ++i) {
        const std::uint64_t at = (kFirstDescriptorSector + i) * kSectorBytes;
        if (!src->ReadAt(at, vd.data(), vd.size()) ||
            !std::equal(vd.begin() + kVdStandardId, vd.begin() + kVdStandardId + 5, "CD001")) {
            break;
        }
        if (vd[kVdType] == kVdTerminator) {
            break;
        }
        if (vd[kVdType] == kVdPrimary && !primaryRoot) {
            blockBytes = Le16(vd, kVdBlockSize);
            primaryRoot = at + kVdRootRecord;
            label = TrimmedLabel(vd);
        } else if (vd[kVdType] == kVdSupplementary && !jolietRoot && IsJolietEscape(vd)) {
            jolietRoot = at + kVdRootRecord;
        }
    }
    if (!primaryRoot) {
        why = "no ISO 9660 primary volume descriptor at sector 16";
        return nullptr;
    }
    if (blockBytes != 512 && blockBytes != 1024 && blockBytes != kSectorBytes) {
        why = "the ISO 9660 volume's block size is not 512, 1024 or 2048";
        return nullptr;
    }
    return std::make_unique<IsoVolume>(std::move(src), blockBytes, *primaryRoot, label, jolietRoot);
}

} // namespace plat::dos::image
