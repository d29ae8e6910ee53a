// Writing and reading the catalog file (the layout is in catalogfile.h). The reader takes any
// bytes: every length and count is checked against the bytes left before anything is
// allocated for it, and a block's raw size is checked against kMostBlockBytes and against
// what its zstd frame says before it is decompressed.
#include "platform/dos/catalogfile.h"

#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/dos/internal.h"

namespace plat::dos::catalog {
namespace {

constexpr std::string_view kMagic = "TQWCATLG";
constexpr std::size_t kBlockTarget = std::size_t{1} << 20; // raw bytes the writer puts in a block
constexpr int kCompressionLevel = 3;
constexpr std::size_t kMostCompressors = 8; // threads compressing blocks at once
constexpr std::uint64_t kFnvBasis = 14695981039346656037ULL;
constexpr std::uint64_t kFnvPrime = 1099511628211ULL;
constexpr unsigned kVarintBits = 7;
constexpr unsigned kVarintMore = 0x80;
constexpr std::size_t kMostVarintBytes = 10;
constexpr std::size_t kCheckBytes = 8;
constexpr std::uint64_t kMostRawBytes = std::uint64_t{1} << 30;
constexpr std::uint64_t kMostRawPerFileByte = 64;
// The fewest raw bytes an entry, a folder, a file and a range take: counts beyond what the
// bytes left could hold are refused before anything is reserved.
constexpr std::size_t kLeastEntryBytes = 1 + 1 + 1 + 2 + 2 + 1;
constexpr std::size_t kLeastFolderBytes = 3;
constexpr std::size_t kLeastFileBytes = 8;
constexpr std::size_t kLeastRangeBytes = 2;
constexpr std::size_t kLeastRefusalBytes = 3;
constexpr std::uint32_t kFolderIdentityFormat = 2; // folders carry their identity from here on

std::uint64_t Fnv(std::string_view bytes) {
    std::uint64_t hash = kFnvBasis;
    for (const char c : bytes) {
        hash = (hash ^ static_cast<unsigned char>(c)) * kFnvPrime;
    }
    return hash;
}

// ---- Writing -----------------------------------------------------------------------------

template <typename T> void PutFixed(std::string& out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        out.push_back(static_cast<char>(static_cast<std::uint64_t>(value) >> (8 * i)));
    }
}

void PutShortString(std::string& out, std::string_view text) {
    const std::size_t length = std::min<std::size_t>(text.size(), 0xFFFF);
    PutFixed<std::uint16_t>(out, static_cast<std::uint16_t>(length));
    out.append(text.substr(0, length));
}

void PutVarint(std::string& out, std::uint64_t value) {
    while (value >= kVarintMore) {
        out.push_back(static_cast<char>((value & (kVarintMore - 1)) | kVarintMore));
        value >>= kVarintBits;
    }
    out.push_back(static_cast<char>(value));
}

void PutString(std::string& out, std::string_view text) {
    PutVarint(out, text.size());
    out.append(text);
}

void PutIdentity(std::string& out, const Identity& id) {
    for (const std::uint64_t v :
         {id.device, id.inode, id.size, id.modifiedNs, id.changedNs, id.readAt}) {
        PutVarint(out, v);
    }
}

std::string RecordsOf(const Catalog& catalog) {
    std::string raw;
    PutVarint(raw, catalog.folders.size());
    for (const Folder& folder : catalog.folders) {
        PutString(raw, folder.path);
        PutFixed(raw, static_cast<std::uint8_t>(folder.damaged ? 1 : 0));
        PutIdentity(raw, folder.identity);
        PutVarint(raw, folder.entries.size());
        for (const Entry& e : folder.entries) {
            PutString(raw, e.dos);
            PutString(raw, e.host == e.dos ? std::string_view() : std::string_view(e.host));
            PutFixed(raw, e.attrib);
            PutFixed(raw, e.date);
            PutFixed(raw, e.time);
            PutVarint(raw, e.size);
        }
    }
    PutVarint(raw, catalog.files.size());
    for (const File& file : catalog.files) {
        PutString(raw, file.path);
        PutIdentity(raw, file.identity);
        PutVarint(raw, file.ranges.size());
        for (const Range& r : file.ranges) {
            PutVarint(raw, r.offset);
            PutString(raw, r.bytes);
        }
    }
    PutVarint(raw, catalog.refusals.size());
    for (const Refusal& r : catalog.refusals) {
        PutFixed(raw, static_cast<std::uint8_t>(r.kind));
        PutString(raw, r.path);
        PutVarint(raw, r.error);
    }
    return raw;
}

// Compresses the blocks whose numbers `next` hands out, each into its frame.
void CompressBlocks(std::string_view raw, std::vector<std::string>& frames,
                    std::atomic<std::size_t>& next) {
    for (std::size_t b = next++; b < frames.size(); b = next++) {
        const std::size_t at = b * kBlockTarget;
        const std::size_t n = std::min(kBlockTarget, raw.size() - at);
        std::string& frame = frames[b];
        frame.resize(ZSTD_compressBound(n));
        const std::size_t packed =
            ZSTD_compress(frame.data(), frame.size(), raw.data() + at, n, kCompressionLevel);
        frame.resize(ZSTD_isError(packed) != 0 ? 0 : packed);
    }
}

// The blocks are compressed side by side, on this thread and up to kMostCompressors - 1
// others (fewer when the host gives none), and written in order.
void PutBlocks(std::string& out, std::string_view raw) {
    const std::size_t blocks = (raw.size() + kBlockTarget - 1) / kBlockTarget;
    PutFixed<std::uint32_t>(out, static_cast<std::uint32_t>(blocks));
    std::vector<std::string> frames(blocks);
    std::atomic<std::size_t> next{0};
    const std::size_t helpers = std::min<std::size_t>(
        {blocks, kMostCompressors, std::max(1U, std::thread::hardware_concurrency())});
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < helpers; ++i) {
        try {
            threads.emplace_back([&] { CompressBlocks(raw, frames, next); });
        } catch (const std::system_error&) {
            break; // the threads started, and this one, do the rest
        }
    }
    CompressBlocks(raw, frames, next);
    for (std::thread& t : threads) {
        t.join();
    }
    for (std::size_t b = 0; b < blocks; ++b) {
        PutFixed<std::uint32_t>(out, static_cast<std::uint32_t>(frames[b].size()));
        PutFixed<std::uint32_t>(
            out, static_cast<std::uint32_t>(std::min(kBlockTarget, raw.size() - b * kBlockTarget)));
        out.append(frames[b]);
    }
}

// ---- Reading -----------------------------------------------------------------------------

// Bytes read from the front, each read checked against what is left.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    std::size_t Left() const { return bytes_.size(); }

    template <typename T> bool Fixed(T& value) {
        if (bytes_.size() < sizeof(T)) {
            return false;
        }
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            v |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[i])) << (8 * i);
        }
        value = static_cast<T>(v);
        bytes_.remove_prefix(sizeof(T));
        return true;
    }
    bool Take(std::size_t n, std::string_view& out) {
        if (bytes_.size() < n) {
            return false;
        }
        out = bytes_.substr(0, n);
        bytes_.remove_prefix(n);
        return true;
    }
    bool ShortString(std::string& out) {
        std::uint16_t length = 0;
        std::string_view text;
        if (!Fixed(length) || !Take(length, text)) {
            return false;
        }
        out.assign(text);
        return true;
    }
    bool Varint(std::uint64_t& value) {
        value = 0;
        for (std::size_t i = 0; i < kMostVarintBytes && i < bytes_.size(); ++i) {
            const auto byte = static_cast<unsigned char>(bytes_[i]);
            const std::uint64_t part = byte & (kVarintMore - 1);
            if (i == kMostVarintBytes - 1 && part > 1) {
                return false; // beyond 64 bits
            }
            value |= part << (kVarintBits * i);
            if ((byte & kVarintMore) == 0) {
                bytes_.remove_prefix(i + 1);
                return true;
            }
        }
        return false;
    }
    // A count of items each at least `least` bytes long, refused when the bytes left cannot
    // hold that many.
    bool Count(std::size_t least, std::size_t& count) {
        std::uint64_t n = 0;
        if (!Varint(n) || n > bytes_.size() / least) {
            return false;
        }
        count = static_cast<std::size_t>(n);
        return true;
    }
    bool String(std::string& out, std::size_t most) {
        std::uint64_t length = 0;
        std::string_view text;
        if (!Varint(length) || length > most || !Take(static_cast<std::size_t>(length), text)) {
            return false;
        }
        out.assign(text);
        return true;
    }

  private:
    std::string_view bytes_;
};

bool ReadHeaderFields(Reader& in, Header& h, std::string& why) {
    std::string_view magic;
    if (!in.Take(kMagic.size(), magic) || magic != kMagic) {
        why = "not a catalog file";
        return false;
    }
    if (!in.Fixed(h.format)) {
        why = "truncated";
        return false;
    }
    if (h.format < kOldestCatalogFormat || h.format > kCatalogFormat) {
        why = h.format > kCatalogFormat
                  ? "made by a newer build (format " + std::to_string(h.format) + ")"
                  : "of an older format";
        return false;
    }
    std::uint8_t kind = 0;
    if (!in.Fixed(h.readers) || !in.Fixed(h.made) || !in.Fixed(h.entries) || !in.Fixed(h.members) ||
        !in.Fixed(h.archiveBytes) || !in.Fixed(kind) || !in.ShortString(h.label) ||
        !in.ShortString(h.source) || !in.ShortString(h.build)) {
        why = "truncated";
        return false;
    }
    if (kind > static_cast<std::uint8_t>(SourceKind::Image)) {
        why = "damaged: an unknown kind of volume";
        return false;
    }
    h.sourceKind = static_cast<SourceKind>(kind);
    if (h.label.empty() || h.label != FolderNameOf(h.label)) {
        why = "damaged: the label is no folder name";
        return false;
    }
    if (h.readers != kReaderGeneration) {
        why = "made by a build whose archive readers read otherwise; catalogue the volume again";
        return false;
    }
    return true;
}

// The check at the end matches what comes before it; the bytes before it are in `body`.
bool CheckWhole(std::string_view bytes, std::string_view& body, std::string& why) {
    if (bytes.size() > kMostFileBytes) {
        why = "too large";
        return false;
    }
    if (bytes.empty()) {
        why = "empty";
        return false;
    }
    if (bytes.size() < kMagic.size() + kCheckBytes) {
        why = bytes.starts_with(kMagic.substr(0, std::min(bytes.size(), kMagic.size())))
                  ? "truncated"
                  : "not a catalog file";
        return false;
    }
    body = bytes.substr(0, bytes.size() - kCheckBytes);
    Reader tail(bytes.substr(body.size()));
    std::uint64_t check = 0;
    tail.Fixed(check);
    if (check != Fnv(body)) {
        std::string ignored;
        Header h;
        Reader head(body);
        if (!ReadHeaderFields(head, h, why)) {
            return false; // the header says more exactly what is wrong
        }
        why = "damaged or truncated (its check does not match)";
        return false;
    }
    return true;
}

// The raw bytes a file of `fileBytes` may hold: a catalog's records pack some ten to one, a
// crafted file of blocks of zeros thousands to one; this bounds what any file can make the
// reader allocate.
std::uint64_t MostRawBytes(std::size_t fileBytes) {
    return std::min<std::uint64_t>(kMostRawBytes,
                                   kMostRawPerFileByte * fileBytes + kMostBlockBytes);
}

bool ReadBlocks(Reader& in, std::size_t fileBytes, std::string& raw, std::string& why) {
    std::uint32_t blocks = 0;
    if (!in.Fixed(blocks) || blocks > kMostBlocks) {
        why = "damaged: too many blocks";
        return false;
    }
    for (std::uint32_t b = 0; b < blocks; ++b) {
        std::uint32_t packed = 0;
        std::uint32_t size = 0;
        std::string_view frame;
        if (!in.Fixed(packed) || !in.Fixed(size) || !in.Take(packed, frame)) {
            why = "truncated in block " + std::to_string(b + 1);
            return false;
        }
        const unsigned long long stated = ZSTD_getFrameContentSize(frame.data(), frame.size());
        if (size > kMostBlockBytes || stated != size) {
            why = "damaged: block " + std::to_string(b + 1) + " has no size that can be right";
            return false;
        }
        if (raw.size() + size > MostRawBytes(fileBytes)) {
            why = "damaged: it unpacks to more than a catalog of its size can hold";
            return false;
        }
        const std::size_t at = raw.size();
        raw.resize(at + size);
        const std::size_t got = ZSTD_decompress(raw.data() + at, size, frame.data(), frame.size());
        if (ZSTD_isError(got) != 0 || got != size) {
            why = "damaged: block " + std::to_string(b + 1) + " does not decompress";
            return false;
        }
    }
    if (in.Left() != 0) {
        why = "damaged: bytes after the last block";
        return false;
    }
    return true;
}

// A name a listing may hold: what a folder of an image stores may be any byte but the ones
// that end or split a path; "." and ".." are the walk's own.
bool ValidDosName(std::string_view name) {
    return !name.empty() && name.size() <= detail::kMaxDosName && name != "." && name != ".." &&
           name.find_first_of(std::string_view("\\/\0", 3)) == std::string_view::npos;
}

bool ReadEntry(Reader& in, Entry& e) {
    return in.String(e.dos, detail::kMaxDosName) && ValidDosName(e.dos) &&
           in.String(e.host, detail::kMaxDosPath) &&
           e.host.find_first_of(std::string_view("/\0", 2)) == std::string::npos &&
           in.Fixed(e.attrib) && in.Fixed(e.date) && in.Fixed(e.time) && in.Varint(e.size);
}

bool ReadIdentity(Reader& in, Identity& id) {
    return in.Varint(id.device) && in.Varint(id.inode) && in.Varint(id.size) &&
           in.Varint(id.modifiedNs) && in.Varint(id.changedNs) && in.Varint(id.readAt);
}

bool ReadFolders(Reader& in, std::uint32_t format, std::vector<Folder>& folders) {
    std::size_t count = 0;
    if (!in.Count(kLeastFolderBytes, count)) {
        return false;
    }
    folders.resize(count);
    for (Folder& folder : folders) {
        std::size_t entries = 0;
        std::uint8_t damaged = 0;
        if (!in.String(folder.path, detail::kMaxDosPath) || !in.Fixed(damaged) || damaged > 1 ||
            (format >= kFolderIdentityFormat && !ReadIdentity(in, folder.identity)) ||
            !in.Count(kLeastEntryBytes, entries)) {
            return false;
        }
        folder.damaged = damaged == 1;
        folder.entries.resize(entries);
        for (std::size_t i = 0; i < entries; ++i) {
            if (!ReadEntry(in, folder.entries[i]) ||
                (i > 0 && !(folder.entries[i - 1].dos < folder.entries[i].dos))) {
                return false; // out of DOS-name order, or a name twice
            }
        }
    }
    return true;
}

bool ReadFiles(Reader& in, std::vector<File>& files) {
    std::size_t count = 0;
    if (!in.Count(kLeastFileBytes, count)) {
        return false;
    }
    files.resize(count);
    for (File& file : files) {
        std::size_t ranges = 0;
        Identity& id = file.identity;
        if (!in.String(file.path, detail::kMaxDosPath) || !ReadIdentity(in, id) ||
            !in.Count(kLeastRangeBytes, ranges)) {
            return false;
        }
        file.ranges.resize(ranges);
        std::uint64_t end = 0;
        for (std::size_t i = 0; i < ranges; ++i) {
            Range& r = file.ranges[i];
            if (!in.Varint(r.offset) || !in.String(r.bytes, in.Left()) || r.bytes.empty() ||
                (i > 0 && r.offset <= end) ||
                r.offset > std::numeric_limits<std::uint64_t>::max() - r.bytes.size()) {
                return false;
            }
            end = r.offset + r.bytes.size();
        }
    }
    return true;
}

bool ReadRefusals(Reader& in, std::vector<Refusal>& refusals) {
    std::size_t count = 0;
    if (!in.Count(kLeastRefusalBytes, count)) {
        return false;
    }
    refusals.resize(count);
    for (Refusal& r : refusals) {
        std::uint8_t kind = 0;
        std::uint64_t error = 0;
        if (!in.Fixed(kind) || kind > static_cast<std::uint8_t>(RefusalKind::File) ||
            !in.String(r.path, detail::kMaxDosPath) || !in.Varint(error) ||
            error > std::numeric_limits<std::uint32_t>::max()) {
            return false;
        }
        r.kind = static_cast<RefusalKind>(kind);
        r.error = static_cast<std::uint32_t>(error);
    }
    return true;
}

} // namespace

std::string Encode(const Catalog& catalog) {
    const Header& h = catalog.header;
    std::string out(kMagic);
    PutFixed(out, kCatalogFormat); // what the records below are written in
    PutFixed(out, h.readers);
    PutFixed(out, h.made);
    PutFixed(out, h.entries);
    PutFixed(out, h.members);
    PutFixed(out, h.archiveBytes);
    PutFixed(out, static_cast<std::uint8_t>(h.sourceKind));
    PutShortString(out, h.label);
    PutShortString(out, h.source);
    PutShortString(out, h.build);
    PutBlocks(out, RecordsOf(catalog));
    PutFixed(out, Fnv(out));
    return out;
}

bool DecodeHeader(std::string_view bytes, Header& header, std::string& why) {
    std::string_view body;
    if (!CheckWhole(bytes, body, why)) {
        return false;
    }
    Reader in(body);
    return ReadHeaderFields(in, header, why);
}

bool Decode(std::string_view bytes, Catalog& catalog, std::string& why) {
    catalog = Catalog{};
    std::string_view body;
    if (!CheckWhole(bytes, body, why)) {
        return false;
    }
    Reader in(body);
    std::string raw;
    if (!ReadHeaderFields(in, catalog.header, why) || !ReadBlocks(in, bytes.size(), raw, why)) {
        return false;
    }
    Reader records(raw);
    if (!ReadFolders(records, catalog.header.format, catalog.folders) ||
        !ReadFiles(records, catalog.files) || !ReadRefusals(records, catalog.refusals) ||
        records.Left() != 0) {
        why = "damaged: its records do not read";
        catalog = Catalog{};
        return false;
    }
    return true;
}

bool Restamp(std::string& bytes, std::int64_t made) {
    constexpr std::size_t kMadeAt = kMagic.size() + 2 * sizeof(std::uint32_t);
    std::string why;
    Header h;
    if (!DecodeHeader(bytes, h, why) || h.format != kCatalogFormat) {
        return false;
    }
    std::string made8;
    PutFixed(made8, made);
    bytes.replace(kMadeAt, made8.size(), made8);
    std::string check;
    PutFixed(check, Fnv(std::string_view(bytes).substr(0, bytes.size() - kCheckBytes)));
    bytes.replace(bytes.size() - kCheckBytes, kCheckBytes, check);
    return true;
}

std::int64_t ReadRecorded(const File* file, std::uint64_t size, std::uint64_t offset, void* into,
                          std::size_t n) {
    if (offset >= size || n == 0) {
        return 0;
    }
    const std::uint64_t wanted = std::min<std::uint64_t>(n, size - offset);
    if (file == nullptr) {
        return -1;
    }
    const auto after =
        std::upper_bound(file->ranges.begin(), file->ranges.end(), offset,
                         [](std::uint64_t at, const Range& r) { return at < r.offset; });
    if (after == file->ranges.begin()) {
        return -1;
    }
    const Range& r = *std::prev(after);
    const std::uint64_t intoRange = offset - r.offset;
    if (intoRange >= r.bytes.size()) {
        return -1; // not recorded: not what the readers asked for when it was catalogued
    }
    // The bytes recorded from there on: every byte the readers took from there is among them.
    const std::size_t given =
        static_cast<std::size_t>(std::min<std::uint64_t>(wanted, r.bytes.size() - intoRange));
    std::memcpy(into, r.bytes.data() + intoRange, given);
    return static_cast<std::int64_t>(given);
}

std::uint64_t CheckOf(std::string_view body) {
    return Fnv(body);
}

std::string FolderNameOf(std::string_view label) {
    std::string name;
    for (const char c : label) {
        if (name.size() == kMostLabel) {
            break;
        }
        const char upper = detail::UpperAscii(c);
        const bool keep = upper != '.' && detail::IsDosNameChar(static_cast<unsigned char>(upper));
        name.push_back(keep ? upper : '_');
    }
    return name.empty() ? std::string("VOLUME") : name;
}

} // namespace plat::dos::catalog
