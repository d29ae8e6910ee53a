// Writing and reading the catalog file (the layout is in catalogfile.h). The reader takes any
// bytes: every length and count is checked against the bytes left before anything is
// allocated for it, and a block's raw size is checked against kMostBlockBytes and against
// what its zstd frame says before it is decompressed.
#include "platform/dos/catalogfile.h"
#include "platform/dos/catalogwriter.h"

#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/dos/internal.h"

namespace plat::dos::catalog {
namespace {

// Eight bytes with no terminator, first in the header. ReadHeaderFields looks at them before
// anything else, so bytes of another kind are told apart from a catalog that was cut short.
constexpr std::string_view kMagic = "TQWCATLG";
// Slices, NameBlocksOf and MemberBlocksOfFiles all cut at this size. It is a matter of the
// writer's choice: the readers hold a block to kMostBlockBytes instead.
constexpr std::size_t kBlockTarget = std::size_t{1} << 20; // raw bytes the writer puts in a block
constexpr int kCompressionLevel = 3;
constexpr std::size_t kMostCompressors = 8; // threads compressing blocks at once
constexpr std::uint64_t kFnvBasis = 14695981039346656037ULL;
constexpr std::uint64_t kFnvPrime = 1099511628211ULL;
constexpr unsigned kVarintBits = 7;
constexpr unsigned kVarintMore = 0x80;
constexpr std::size_t kMostVarintBytes = 10;
constexpr std::size_t kCheckBytes = 8;
constexpr std::size_t kTrailerChecks = 2 * kCheckBytes; // the index's check and the whole's
// MostRawBytes puts these two together. At 64 raw bytes for a file byte, a file of 16 MiB already
// reaches the ceiling of 1 GiB, and larger files get no more than that.
constexpr std::uint64_t kMostRawBytes = std::uint64_t{1} << 30;
constexpr std::uint64_t kMostRawPerFileByte = 64;
// The fewest raw bytes an entry, a folder, a file and a range take: counts beyond what the
// bytes left could hold are refused before anything is reserved.
constexpr std::size_t kLeastEntryBytes = 1 + 1 + 1 + 2 + 2 + 1;
// The 3 is one byte each for an empty path's length, the damage flag and a count of entries below
// 128; the 6 is the identity's six varints at their shortest. Keep it in step with RecordsOf: too
// high a figure would make Count refuse good catalogs.
constexpr std::size_t kLeastFolderBytes = 3 + 6; // the path, damage and entries; the identity
// One byte for the path's length, six for the identity and one for the count of ranges.
constexpr std::size_t kLeastFileBytes = 8;
// One byte for the offset and one for the length of the bytes.
constexpr std::size_t kLeastRangeBytes = 2;
// The kind, the path's length and the error, a byte each.
constexpr std::size_t kLeastRefusalBytes = 3;

// 64-bit FNV-1a: the byte is xored in first and the product taken after. The cast to unsigned char
// keeps bytes of 0x80 and up from being sign-extended where char is signed, which would give
// another hash on those hosts.
std::uint64_t Fnv(std::string_view bytes) {
    std::uint64_t hash = kFnvBasis;
    for (const char c : bytes) {
        hash = (hash ^ static_cast<unsigned char>(c)) * kFnvPrime;
    }
    return hash;
}

// The little-endian 8-byte word at `at`.
std::uint64_t Word(const char* at) {
    std::uint64_t w = 0;
    // Copied rather than read through a cast pointer, since `at` may have any alignment. The swap
    // below gives a big-endian host the same value, so checks agree between machines.
    std::memcpy(&w, at, sizeof(w));
    if constexpr (std::endian::native == std::endian::big) {
        w = __builtin_bswap64(w);
    }
    return w;
}

} // namespace

// Takes the bytes in pieces of any length; the sum depends on the bytes and not on how they were
// cut. To keep that so, what does not fill a stripe waits in pending_, which holds fewer than
// kStripeBytes between calls. PagedCatalog::CheckWhole relies on this when it compares a check fed
// piece by piece with one that CheckOf made in one go.
void Checker::Add(std::string_view bytes) {
    total_ += bytes.size();
    if (!pending_.empty()) {
        const std::size_t n = std::min(bytes.size(), kStripeBytes - pending_.size());
        pending_.append(bytes.substr(0, n));
        bytes.remove_prefix(n);
        // Still short of a stripe: the whole piece went into pending_, and the assignment at the
        // end must not run, as it would replace what was gathered.
        if (pending_.size() < kStripeBytes) {
            return;
        }
        Stripe(pending_.data());
        pending_.clear();
    }
    for (; bytes.size() >= kStripeBytes; bytes.remove_prefix(kStripeBytes)) {
        Stripe(bytes.data());
    }
    // pending_ is empty here, either from the start or because its stripe was just mixed in, so
    // the remainder can replace it.
    pending_.assign(bytes);
}

// Mixes one 8-byte word into each lane: xor, rotate left by kRotate, multiply. The lanes do not
// touch one another here, and Done folds them together. The caller must have kLanes whole words
// readable at `at`.
void Checker::Stripe(const char* at) {
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
        const std::uint64_t mixed = lanes_[lane] ^ Word(at + lane * sizeof(std::uint64_t));
        lanes_[lane] = ((mixed << kRotate) | (mixed >> (64 - kRotate))) * kMultiplier;
    }
}

// Folds in the bytes short of a stripe, the total length and then the lanes in order. It changes
// no state, so more bytes may still be added afterwards. The lanes' order counts, because the hash
// is multiplied between one and the next.
std::uint64_t Checker::Done() const {
    std::uint64_t hash = Fnv(pending_) ^ total_;
    for (const std::uint64_t lane : lanes_) {
        hash = (hash ^ lane) * kMultiplier;
        hash ^= hash >> kRotate;
    }
    return hash;
}

namespace {

// ---- Writing -----------------------------------------------------------------------------

template <typename T> void PutFixed(std::string& out, T value) {
    // Low byte first whatever the host's own order: the 16-bit value 0x1234 becomes 0x34, 0x12.
    // The width written is that of T, so the type at the call is part of the file's layout and
    // must match what Reader::Fixed is given.
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        out.push_back(static_cast<char>(static_cast<std::uint64_t>(value) >> (8 * i)));
    }
}

// The text is cut at 65535 bytes, the most its 16-bit length can state, so the length and the
// bytes after it agree. Reader::ShortString is the other half.
void PutShortString(std::string& out, std::string_view text) {
    const std::size_t length = std::min<std::size_t>(text.size(), 0xFFFF);
    PutFixed<std::uint16_t>(out, static_cast<std::uint16_t>(length));
    out.append(text.substr(0, length));
}

// Seven bits to a byte, lowest first, with the top bit set while more follow. 300 gives 0xAC (its
// low seven bits, 0x2C, with 0x80) and then 0x02. Zero takes one byte, so a varint is never empty,
// which the kLeast counts rest on.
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

// Six varints in the order ReadIdentity takes them; they carry no tags, so a change here needs the
// same change there.
void PutIdentity(std::string& out, const Identity& id) {
    for (const std::uint64_t v :
         {id.device, id.inode, id.size, id.modifiedNs, id.changedNs, id.readAt}) {
        PutVarint(out, v);
    }
}

// Written twice into a catalog, at the end of the records and in the index, so that Decode and
// PagedCatalog can each get the refusals from the part they read. ReadRefusals reads both.
void PutRefusals(std::string& raw, const std::vector<Refusal>& refusals) {
    PutVarint(raw, refusals.size());
    for (const Refusal& r : refusals) {
        PutFixed(raw, static_cast<std::uint8_t>(r.kind));
        PutString(raw, r.path);
        PutVarint(raw, r.error);
    }
}

// Where each folder's and file's record lies in the records.
struct Places {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> folders; // offset, size
    std::vector<std::pair<std::uint64_t, std::uint64_t>> files;
};

// Lays out the folders, the files and then the refusals in one run of bytes, and notes in `places`
// where each folder and file lies. Offsets count from the start of these raw bytes, the leading
// count included: with fewer than 128 folders the first one lies at offset 1. Encode puts the
// places into the index, and RawRange later turns them back into blocks.
std::string RecordsOf(const Catalog& catalog, Places& places) {
    std::string raw;
    PutVarint(raw, catalog.folders.size());
    for (const Folder& folder : catalog.folders) {
        const std::size_t at = raw.size();
        PutString(raw, folder.path);
        PutFixed(raw, static_cast<std::uint8_t>(folder.damaged ? 1 : 0));
        PutIdentity(raw, folder.identity);
        PutVarint(raw, folder.entries.size());
        for (const Entry& e : folder.entries) {
            PutString(raw, e.dos);
            // An empty host name stands for one equal to the DOS name, which spares storing it
            // twice. ReadEntry does not fill it in again, so an entry read back has an empty host
            // in that case.
            PutString(raw, e.host == e.dos ? std::string_view() : std::string_view(e.host));
            PutFixed(raw, e.attrib);
            PutFixed(raw, e.date);
            PutFixed(raw, e.time);
            PutVarint(raw, e.size);
        }
        // Taken after the last entry is written, so the size spans the whole record. ReadFolder in
        // PagedCatalog expects the record to end exactly there.
        places.folders.emplace_back(at, raw.size() - at);
    }
    PutVarint(raw, catalog.files.size());
    for (const File& file : catalog.files) {
        const std::size_t at = raw.size();
        PutString(raw, file.path);
        PutIdentity(raw, file.identity);
        PutVarint(raw, file.ranges.size());
        for (const Range& r : file.ranges) {
            PutVarint(raw, r.offset);
            PutString(raw, r.bytes);
        }
        places.files.emplace_back(at, raw.size() - at);
    }
    PutRefusals(raw, catalog.refusals);
    return raw;
}

// The names: each entry's DOS name, empty for a folder, folder after folder; a block ends
// before a name that would take it past kBlockTarget, so that each block reads alone.
std::vector<std::string> NameBlocksOf(const Catalog& catalog) {
    std::vector<std::string> blocks(1);
    for (const Folder& folder : catalog.folders) {
        for (const Entry& e : folder.entries) {
            const bool isFolder = (e.attrib & _A_SUBDIR) != 0;
            // A folder still takes its place with an empty name. The names carry no numbers, and
            // ForEachName finds the entry a name belongs to by counting, so an entry skipped here
            // would shift those after it.
            const std::string_view name = isFolder ? std::string_view() : std::string_view(e.dos);
            // The 1 is the length before the name, which takes one byte while a name is shorter
            // than 128 bytes.
            if (blocks.back().size() + name.size() + 1 > kBlockTarget) {
                blocks.emplace_back();
            }
            PutString(blocks.back(), name);
        }
    }
    // Without any entries the block made at the start is still empty; it is dropped, and the
    // section is written with a count of 0.
    if (blocks.back().empty()) {
        blocks.pop_back();
    }
    return blocks;
}

// The members: file after file, a head (how its read went, its count of members) and each
// member's split name and replaced places; a block ends before a head or member that would
// take it past kBlockTarget, so that each block reads alone. `files` holds each file's `read`
// and `members` (a catalog's files, or what a writer kept of them).
template <typename Files> std::vector<std::string> MemberBlocksOfFiles(const Files& files) {
    std::vector<std::string> blocks(1);
    std::string item;
    // Moves the finished item into the current block as a whole, or into a new one when it would
    // not fit. MemberWalk depends on this: it carries its place from block to block but cannot
    // take up an item in its middle.
    const auto put = [&] {
        if (blocks.back().size() + item.size() > kBlockTarget) {
            blocks.emplace_back();
        }
        blocks.back() += item;
        item.clear();
    };
    for (const auto& file : files) {
        PutFixed(item, static_cast<std::uint8_t>(file.read));
        // The count comes before the members because it is all that tells MemberWalk where the
        // next file's head begins. A file without members still gets a head, which keeps the heads
        // in step with the files' numbers.
        PutVarint(item, file.members.size());
        put();
        for (const Member& m : file.members) {
            item.append(m.name.data(), m.name.size());
            PutVarint(item, m.replaced);
            put();
        }
    }
    if (blocks.back().empty()) {
        blocks.pop_back();
    }
    return blocks;
}

std::vector<std::string> MemberBlocksOf(const Catalog& catalog) {
    return MemberBlocksOfFiles(catalog.files);
}

// Cuts the records at fixed places without regard to where a record ends, so 2.5 MiB gives blocks
// of 1, 1 and 0.5 MiB and a record may lie across two or more; RawRange joins it again. The slices
// are views, and `raw` must outlive them. Empty records give no slices.
std::vector<std::string_view> Slices(std::string_view raw) {
    std::vector<std::string_view> slices;
    for (std::size_t at = 0; at < raw.size(); at += kBlockTarget) {
        slices.push_back(raw.substr(at, std::min(kBlockTarget, raw.size() - at)));
    }
    return slices;
}

// A zstd frame that carries the checksum of its content, so that a reader of one block
// knows it whole.
std::string Frame(std::string_view raw) {
    // ZSTD_compressBound is the most the packed bytes can take, so the output has room even when
    // the input does not shrink; the string is cut to the real size at the end.
    std::string frame(ZSTD_compressBound(raw.size()), '\0');
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, kCompressionLevel);
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
    // The one call gets the whole input, so zstd knows the raw size and states it in the frame's
    // header. Unpack and UnpackOver compare that statement with the size stored beside the frame
    // and refuse a frame without it.
    const std::size_t packed =
        ZSTD_compress2(cctx, frame.data(), frame.size(), raw.data(), raw.size());
    ZSTD_freeCCtx(cctx);
    frame.resize(ZSTD_isError(packed) != 0 ? 0 : packed);
    return frame;
}

// Frames the blocks whose numbers `next` hands out.
void FrameBlocks(const std::vector<std::string_view>& raws, std::vector<std::string>& frames,
                 std::atomic<std::size_t>& next) {
    // The atomic increment gives a block's number to one thread alone, and each thread writes just
    // that element of `frames`, which has its full size before the threads start. That is why no
    // lock is needed. Numbers past the end are handed out too, and simply end the loop.
    for (std::size_t b = next++; b < raws.size(); b = next++) {
        frames[b] = Frame(raws[b]);
    }
}

// The blocks framed side by side, on this thread and up to kMostCompressors - 1 others (fewer
// when the host gives none), in the order of `raws`.
std::vector<std::string> FramesOf(const std::vector<std::string_view>& raws) {
    std::vector<std::string> frames(raws.size());
    std::atomic<std::size_t> next{0};
    // Counts this thread as well, which is why the loop below begins at 1: three blocks on a host
    // of 16 threads give min(3, 8, 16) = 3, so two are started. The max is there because
    // hardware_concurrency may return 0 when the host cannot tell.
    const std::size_t helpers = std::min<std::size_t>(
        {raws.size(), kMostCompressors, std::max(1U, std::thread::hardware_concurrency())});
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < helpers; ++i) {
        try {
            threads.emplace_back([&] { FrameBlocks(raws, frames, next); });
        } catch (const std::system_error&) {
            break; // the threads started, and this one, do the rest
        }
    }
    FrameBlocks(raws, frames, next);
    for (std::thread& t : threads) {
        // The threads hold references to `raws`, `frames` and `next`, so all must have ended
        // before these go away; destroying a std::thread not yet joined would also end the
        // program.
        t.join();
    }
    return frames;
}

// Writes a count and the blocks; their packed and raw sizes are added to `sizes`.
void PutBlocks(std::string& out, const std::vector<std::string_view>& raws, std::string& sizes) {
    PutFixed<std::uint32_t>(out, static_cast<std::uint32_t>(raws.size()));
    // `sizes` becomes the end of the index. ReadIndex works out where every block lies from these
    // sizes alone, so they must be added in the order the blocks are written, section after
    // section.
    PutVarint(sizes, raws.size());
    const std::vector<std::string> frames = FramesOf(raws);
    for (std::size_t b = 0; b < raws.size(); ++b) {
        // The two sizes are the 8-byte head (kBlockHeadBytes) before each frame: packed first, raw
        // second. ReadBlocks and ReadSection read them in that order.
        PutFixed<std::uint32_t>(out, static_cast<std::uint32_t>(frames[b].size()));
        PutFixed<std::uint32_t>(out, static_cast<std::uint32_t>(raws[b].size()));
        out.append(frames[b]);
        PutVarint(sizes, frames[b].size());
        PutVarint(sizes, raws[b].size());
    }
}

// ---- Reading -----------------------------------------------------------------------------

// Bytes read from the front, each read checked against what is left.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    std::size_t Left() const { return bytes_.size(); }
    // Gives 0 when fewer than 8 bytes are left, so it suits callers that know the length
    // beforehand.
    std::uint64_t Word() {
        std::uint64_t w = 0;
        Fixed(w);
        return w;
    }

    // A read that fails leaves both the value and the place as they were. The bytes are put
    // together lowest first, the reverse of PutFixed, going through unsigned char so that a byte
    // of 0x80 or more does not spill ones into the higher bits.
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
    // `out` is a view into the bytes being read, not a copy, and lasts as long as they do.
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
    // Reads what PutVarint writes. The place moves only on success, though `value` may hold a part
    // of the number after a failure.
    bool Varint(std::uint64_t& value) {
        value = 0;
        for (std::size_t i = 0; i < kMostVarintBytes && i < bytes_.size(); ++i) {
            const auto byte = static_cast<unsigned char>(bytes_[i]);
            const std::uint64_t part = byte & (kVarintMore - 1);
            // Nine bytes carry 63 bits, so the tenth has room for one more: a part of 0 or 1 fits,
            // and anything above would be shifted out of the value unnoticed.
            if (i == kMostVarintBytes - 1 && part > 1) {
                return false; // beyond 64 bits
            }
            value |= part << (kVarintBits * i);
            if ((byte & kVarintMore) == 0) {
                bytes_.remove_prefix(i + 1);
                return true;
            }
        }
        // Either the bytes ran out in the middle of the number or the tenth byte still promised
        // another.
        return false;
    }
    // A count of items each at least `least` bytes long, refused when the bytes left cannot
    // hold that many.
    bool Count(std::size_t least, std::size_t& count) {
        std::uint64_t n = 0;
        // Divides instead of multiplying n by `least`, as a huge n could overflow the product and
        // pass. The bytes left are counted after the varint itself: with 20 left and items of at
        // least 8, a count of 2 passes and 3 is refused. Callers resize their vectors to the count
        // at once, so this bounds what they allocate.
        if (!Varint(n) || n > bytes_.size() / least) {
            return false;
        }
        count = static_cast<std::size_t>(n);
        return true;
    }
    bool String(std::string& out, std::size_t most) {
        std::uint64_t length = 0;
        std::string_view text;
        // The length is compared with `most` while it still has 64 bits; once past that it fits a
        // std::size_t, and the cast cannot cut it.
        if (!Varint(length) || length > most || !Take(static_cast<std::size_t>(length), text)) {
            return false;
        }
        out.assign(text);
        return true;
    }

  private:
    std::string_view bytes_;
};

// Reads the header and leaves `in` at the first byte after it, so callers get the header's length
// as the bytes they had minus Left(). The format is checked before the fields that follow, as
// their layout belongs to that format. On failure `h` may be partly filled and `why` says what
// stopped it.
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
    if (h.format != kCatalogFormat) {
        why = h.format > kCatalogFormat
                  ? "made by a newer build (format " + std::to_string(h.format) + ")"
                  : "of an older format; catalogue the volume again";
        return false;
    }
    std::uint8_t kind = 0;
    if (!in.Fixed(h.readers) || !in.Fixed(h.made) || !in.Fixed(h.entries) || !in.Fixed(h.members) ||
        !in.Fixed(h.archiveBytes) || !in.Fixed(kind) || !in.ShortString(h.label) ||
        !in.ShortString(h.source) || !in.ShortString(h.build)) {
        why = "truncated";
        return false;
    }
    // Checked as a number before the cast, so that sourceKind holds one of the values up to Image.
    if (kind > static_cast<std::uint8_t>(SourceKind::Image)) {
        why = "damaged: an unknown kind of volume";
        return false;
    }
    h.sourceKind = static_cast<SourceKind>(kind);
    // The label must come out of FolderNameOf unchanged, so one with a dot, or longer than
    // kMostLabel, is refused here rather than altered.
    if (h.label.empty() || h.label != FolderNameOf(h.label)) {
        why = "damaged: the label is no folder name";
        return false;
    }
    // Comes last, after the other fields have been read and checked, so a header damaged elsewhere
    // is reported as damaged and not as made by another build.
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
        // Too short to hold even the magic and the check. If what there is agrees with the start
        // of the magic it is taken for a catalog cut short: three bytes equal to the magic's first
        // three give "truncated", any other three "not a catalog file".
        why = bytes.starts_with(kMagic.substr(0, std::min(bytes.size(), kMagic.size())))
                  ? "truncated"
                  : "not a catalog file";
        return false;
    }
    body = bytes.substr(0, bytes.size() - kCheckBytes);
    Reader tail(bytes.substr(body.size()));
    std::uint64_t check = 0;
    tail.Fixed(check);
    if (check != CheckOf(body)) {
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
    // kMostBlockBytes is added so that a very small file may still hold one block of the largest
    // size. The product is taken in 64 bits, as kMostRawPerFileByte has that type, so it does not
    // wrap on a host with a 32-bit std::size_t.
    return std::min<std::uint64_t>(kMostRawBytes,
                                   kMostRawPerFileByte * fileBytes + kMostBlockBytes);
}

// A zstd frame of `size` raw bytes decompressed into `raw` (appended); false when its stated
// size is not `size` or it does not decompress (its checksum, where it has one, included).
bool Unpack(std::string_view frame, std::uint32_t size, std::string& raw) {
    const unsigned long long stated = ZSTD_getFrameContentSize(frame.data(), frame.size());
    // When a frame states no size, or is no frame, zstd answers with values at the very top of 64
    // bits; no 32-bit size equals them, so this one comparison refuses those cases too. It comes
    // before the resize, so a wrong size costs no memory.
    if (size > kMostBlockBytes || stated != size) {
        return false;
    }
    const std::size_t at = raw.size();
    raw.resize(at + size);
    const std::size_t got = ZSTD_decompress(raw.data() + at, size, frame.data(), frame.size());
    if (ZSTD_isError(got) != 0 || got != size) {
        // Takes back the added bytes, so that a failed frame leaves `raw` as it was before the
        // call.
        raw.resize(at);
        return false;
    }
    return true;
}

// A zstd frame of `size` raw bytes decompressed into `raw` in place of what it held; a buffer
// of that size already (a block of a section, reused) is not cleared first.
bool UnpackOver(std::string_view frame, std::uint32_t size, std::string& raw) {
    const unsigned long long stated = ZSTD_getFrameContentSize(frame.data(), frame.size());
    if (size > kMostBlockBytes || stated != size) {
        raw.clear();
        return false;
    }
    raw.resize(size);
    const std::size_t got = ZSTD_decompress(raw.data(), size, frame.data(), frame.size());
    if (ZSTD_isError(got) != 0 || got != size) {
        raw.clear();
        return false;
    }
    return true;
}

// One section's count of blocks and the blocks, their raw bytes appended to `raw`.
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
        // Unpack makes the same comparison again. Made here first, it gives a message that names
        // the block, and it comes before `size` is counted towards the limit below.
        const unsigned long long stated = ZSTD_getFrameContentSize(frame.data(), frame.size());
        if (size > kMostBlockBytes || stated != size) {
            why = "damaged: block " + std::to_string(b + 1) + " has no size that can be right";
            return false;
        }
        // Judged on the sum with the blocks before it and ahead of decompression, so many small
        // frames that each unpack to much are stopped at the block that would go over.
        if (raw.size() + size > MostRawBytes(fileBytes)) {
            why = "damaged: it unpacks to more than a catalog of its size can hold";
            return false;
        }
        if (!Unpack(frame, size, raw)) {
            why = "damaged: block " + std::to_string(b + 1) + " does not decompress";
            return false;
        }
    }
    return true;
}

// A name a listing may hold: what a folder of an image stores may be any byte but the ones
// that end or split a path; "." and ".." are the walk's own.
bool ValidDosName(std::string_view name) {
    return !name.empty() && name.size() <= detail::kMaxDosName && name != "." && name != ".." &&
           name.find_first_of(std::string_view("\\/\0", 3)) == std::string_view::npos;
}

// Takes the fields in the order RecordsOf writes them. An empty host name is accepted and means
// the same name as `dos`; the DOS name may not be empty.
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

bool ReadFolder(Reader& in, Folder& folder) {
    std::size_t entries = 0;
    std::uint8_t damaged = 0;
    if (!in.String(folder.path, detail::kMaxDosPath) || !in.Fixed(damaged) || damaged > 1 ||
        !ReadIdentity(in, folder.identity) || !in.Count(kLeastEntryBytes, entries)) {
        return false;
    }
    folder.damaged = damaged == 1;
    // The count has already been held against the bytes left by Count, so this resize is bounded
    // by the size of the input.
    folder.entries.resize(entries);
    for (std::size_t i = 0; i < entries; ++i) {
        if (!ReadEntry(in, folder.entries[i]) ||
            (i > 0 && !(folder.entries[i - 1].dos < folder.entries[i].dos))) {
            return false; // out of DOS-name order, or a name twice
        }
    }
    return true;
}

bool ReadFolders(Reader& in, std::vector<Folder>& folders) {
    std::size_t count = 0;
    if (!in.Count(kLeastFolderBytes, count)) {
        return false;
    }
    folders.resize(count);
    // Stops at the first folder that fails; those after it stay empty, and Decode then throws the
    // whole catalog away.
    return std::all_of(folders.begin(), folders.end(),
                       [&](Folder& folder) { return ReadFolder(in, folder); });
}

// Reads one file's path, identity and recorded ranges. Its `read` and `members` are not in this
// record; they come from the members section, through ReadMembers or ForEachMember.
bool ReadFile(Reader& in, File& file) {
    std::size_t ranges = 0;
    if (!in.String(file.path, detail::kMaxDosPath) || !ReadIdentity(in, file.identity) ||
        !in.Count(kLeastRangeBytes, ranges)) {
        return false;
    }
    file.ranges.resize(ranges);
    std::uint64_t end = 0;
    for (std::size_t i = 0; i < ranges; ++i) {
        Range& r = file.ranges[i];
        // A range must hold bytes and begin past the end of the one before, with a gap between
        // them. After a range of 100 bytes at offset 0, `end` is 100: a next offset of 100 is
        // refused and 101 is taken. ReadRecorded searches the ranges by offset and relies on this
        // order. The last condition keeps the sum below from wrapping.
        if (!in.Varint(r.offset) || !in.String(r.bytes, in.Left()) || r.bytes.empty() ||
            (i > 0 && r.offset <= end) ||
            r.offset > std::numeric_limits<std::uint64_t>::max() - r.bytes.size()) {
            return false;
        }
        end = r.offset + r.bytes.size();
    }
    return true;
}

bool ReadFiles(Reader& in, std::vector<File>& files) {
    std::size_t count = 0;
    if (!in.Count(kLeastFileBytes, count)) {
        return false;
    }
    files.resize(count);
    return std::all_of(files.begin(), files.end(), [&](File& file) { return ReadFile(in, file); });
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
        // File is the highest kind accepted. The error is stored as a varint, which can state 64
        // bits, so it is held to 32 before the cast below would cut it.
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

// The members' raw bytes, read a block at a time: a file's head or a member is never split
// between blocks, so the place reached (the file, the members of it still to come) carries
// over from one block to the next.
class MemberWalk {
  public:
    // Keeps a reference to `visit`, so the visitor must outlive the walk.
    MemberWalk(std::size_t files, const PagedCatalog::MemberVisitor& visit)
        : files_(files), visit_(visit) {}
    // Call it with the blocks in order. True means the block was read to its end, not that the
    // members are complete: left_ may still wait for members from the next block, and Done tells
    // whether everything came.
    bool Feed(std::string_view raw) {
        Reader in(raw);
        while (in.Left() != 0) {
            // With no members still to come, a head must follow. A file with a count of 0
            // therefore leads straight to the next head.
            if (left_ == 0 ? !Head(in) : !Next(in)) {
                return false;
            }
        }
        return true;
    }
    // Every file's head was read, and all of its members.
    bool Done() const { return next_ == files_ && left_ == 0; }

  private:
    bool Head(Reader& in) {
        std::uint8_t read = 0;
        // A head beyond the last file is refused before the visitor is called, so the file number
        // it gets is within range; ReadMembers uses that number as an index without a check of its
        // own.
        if (next_ == files_ || !in.Fixed(read) ||
            read > static_cast<std::uint8_t>(ArchiveRead::Other) || !in.Varint(left_)) {
            return false;
        }
        file_ = next_++;
        // The visitor answers whether it wants this file's members. They are still read and
        // checked when it does not, because the next head can be found in no other way.
        wanted_ = visit_.archive(file_, static_cast<ArchiveRead>(read));
        return true;
    }
    bool Next(Reader& in) {
        std::string_view name;
        std::uint64_t replaced = 0;
        if (!in.Take(kSplitNameBytes, name) || !in.Varint(replaced) ||
            replaced >= (1U << kSplitNameBytes)) {
            return false;
        }
        --left_;
        if (wanted_) {
            Member m;
            std::copy(name.begin(), name.end(), m.name.begin());
            m.replaced = static_cast<std::uint16_t>(replaced);
            visit_.member(file_, m);
        }
        return true;
    }

    std::size_t files_;
    const PagedCatalog::MemberVisitor& visit_;
    std::size_t next_ = 0; // the file whose head comes next
    std::size_t file_ = 0;
    std::uint64_t left_ = 0; // members of file_ still to come
    bool wanted_ = false;
};

// The members' raw bytes into the files' members.
bool ReadMembers(std::string_view raw, std::vector<File>& files) {
    const PagedCatalog::MemberVisitor visit{
        [&](std::size_t file, ArchiveRead read) {
            files[file].read = read;
            return true;
        },
        [&](std::size_t file, const Member& m) { files[file].members.push_back(m); }};
    MemberWalk walk(files.size(), visit);
    return walk.Feed(raw) && walk.Done();
}

// The index's check: of the header's bytes, then the index's sizes, frame and indexAt.
std::uint64_t IndexCheckOf(std::string_view header, std::string_view index) {
    Checker checker;
    checker.Add(header);
    checker.Add(index);
    return checker.Done();
}

} // namespace

namespace bytes {

// The constant declared for callers and the size used here to cut blocks must stay equal; changing
// one without the other stops the build.
static_assert(kBlockBytes == kBlockTarget);

void PutVarint(std::string& out, std::uint64_t value) {
    // The `catalog::` is needed: without it the name would be found in this namespace first, and
    // the function would call itself. The same goes for the wrappers below that share a name with
    // what they call.
    catalog::PutVarint(out, value);
}

void PutString(std::string& out, std::string_view text) {
    catalog::PutString(out, text);
}

void PutIdentity(std::string& out, const Identity& id) {
    catalog::PutIdentity(out, id);
}

void PutRefusals(std::string& out, const std::vector<Refusal>& refusals) {
    catalog::PutRefusals(out, refusals);
}

// Writes the fields in the order ReadHeaderFields takes them. The format written is
// kCatalogFormat, whatever h.format holds. Restamp counts on `made` coming right after the magic
// and the two 4-byte numbers, so nothing may be put before it without changing kMadeAt.
std::string HeaderOf(const Header& h) {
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
    return out;
}

std::string Frame(std::string_view raw) {
    return catalog::Frame(raw);
}

// The record must fill `raw` exactly; bytes left over make it fail, just as in
// PagedCatalog::ReadFile.
bool ReadFileRecord(std::string_view raw, File& file) {
    Reader in(raw);
    return catalog::ReadFile(in, file) && in.Left() == 0;
}

std::vector<std::string> MemberBlocks(const std::vector<FileMembers>& files) {
    return MemberBlocksOfFiles(files);
}

std::uint64_t IndexCheck(std::string_view header, std::string_view index) {
    return IndexCheckOf(header, index);
}

// The length of the header at the front of `bytes`, or 0 when it does not read.
std::size_t HeaderBytes(std::string_view bytes) {
    Reader head(bytes);
    Header ignored;
    std::string why;
    return ReadHeaderFields(head, ignored, why) ? bytes.size() - head.Left() : 0;
}

} // namespace bytes

// Builds the file front to back: header, then the blocks of records, names and members, then the
// index, its offset and the two checks. The index comes last because it lists sizes known only
// once the blocks are packed. Decode reads the same order from the front, while PagedCatalog::Open
// starts from the header and the trailer and finds the rest through the index.
std::string Encode(const Catalog& catalog) {
    std::string out = bytes::HeaderOf(catalog.header);
    Places places;
    const std::string records = RecordsOf(catalog, places);
    std::string blockSizes;
    PutBlocks(out, Slices(records), blockSizes);
    const std::vector<std::string> names = NameBlocksOf(catalog);
    // The views point into `names`, which is why the blocks have a variable of their own that
    // lives past this call; the members below are handled alike.
    PutBlocks(out, std::vector<std::string_view>(names.begin(), names.end()), blockSizes);
    const std::vector<std::string> members = MemberBlocksOf(catalog);
    PutBlocks(out, std::vector<std::string_view>(members.begin(), members.end()), blockSizes);
    std::string index;
    PutVarint(index, catalog.folders.size());
    for (std::size_t i = 0; i < catalog.folders.size(); ++i) {
        const Folder& folder = catalog.folders[i];
        PutString(index, folder.path);
        // The path, the damage flag and the count of entries repeat what the record says.
        // PagedCatalog can list folders from the index without reading a record, and its
        // ReadFolder compares the two.
        PutFixed(index, static_cast<std::uint8_t>(folder.damaged ? 1 : 0));
        PutVarint(index, folder.entries.size());
        PutVarint(index, places.folders[i].first);
        PutVarint(index, places.folders[i].second);
    }
    PutVarint(index, catalog.files.size());
    for (std::size_t i = 0; i < catalog.files.size(); ++i) {
        PutString(index, catalog.files[i].path);
        PutVarint(index, places.files[i].first);
        PutVarint(index, places.files[i].second);
    }
    PutRefusals(index, catalog.refusals);
    // The block sizes of the three sections close the index, in the order the sections were
    // written; ReadIndex expects nothing after them.
    index += blockSizes;
    // Taken before the two sizes are written, so it points at them and not at the frame that
    // follows 8 bytes later.
    const std::uint64_t indexAt = out.size();
    const std::string frame = Frame(index);
    PutFixed<std::uint32_t>(out, static_cast<std::uint32_t>(frame.size()));
    PutFixed<std::uint32_t>(out, static_cast<std::uint32_t>(index.size()));
    out += frame;
    // Must be the last thing before AppendChecks, which reads it back from the final 8 bytes to
    // learn where the index begins.
    PutFixed(out, indexAt);
    AppendChecks(out);
    return out;
}

// Adds the index's check and then the whole's to a body that ends in indexAt. The index's check
// covers the header and everything from indexAt to the end, that offset included, so a reader can
// trust those parts without going through the blocks between them.
void AppendChecks(std::string& body) {
    Reader head(body);
    Header ignored;
    std::string why;
    const std::size_t headerBytes =
        ReadHeaderFields(head, ignored, why) ? body.size() - head.Left() : 0;
    std::uint64_t indexAt = body.size();
    if (body.size() >= sizeof(indexAt)) {
        Reader(std::string_view(body).substr(body.size() - sizeof(indexAt))).Fixed(indexAt);
    }
    // Keeps the offset within the body, since substr throws when it starts past the end.
    indexAt = std::min<std::uint64_t>(indexAt, body.size());
    const std::string_view bytes = body;
    // The check is worked out before PutFixed adds a byte. `bytes` must not be used after this
    // line, as the appending may move the string's storage and leave the view pointing at the old
    // one.
    PutFixed(body, IndexCheckOf(bytes.substr(0, headerBytes),
                                bytes.substr(static_cast<std::size_t>(indexAt))));
    // Computed over the body with the index's check already in it, which is why the two cannot
    // change places: CheckWhole leaves off just the last 8 bytes.
    PutFixed(body, CheckOf(body));
}

// Verifies the check over the entire file before it gives out the header, so it costs a pass over
// all the bytes although just the front is decoded.
bool DecodeHeader(std::string_view bytes, Header& header, std::string& why) {
    std::string_view body;
    if (!CheckWhole(bytes, body, why)) {
        return false;
    }
    Reader in(body);
    return ReadHeaderFields(in, header, why);
}

// Reads the front of a header whose format is older than kCatalogFormat, which ReadHeaderFields
// would refuse, and returns its source. It takes the leading fields to lie as they do now and
// compares no check. An empty string comes back for a format of 0, the current or a newer one, or
// when the bytes end too early.
std::string SourceOfOlderFormat(std::string_view bytes) {
    Reader in(bytes);
    std::string_view magic;
    std::uint32_t format = 0;
    std::uint32_t readers = 0;
    std::int64_t made = 0;
    std::uint64_t counts[3] = {};
    std::uint8_t kind = 0;
    std::string label;
    std::string source;
    if (!in.Take(kMagic.size(), magic) || magic != kMagic || !in.Fixed(format) || format == 0 ||
        format >= kCatalogFormat || !in.Fixed(readers) || !in.Fixed(made) || !in.Fixed(counts[0]) ||
        !in.Fixed(counts[1]) || !in.Fixed(counts[2]) || !in.Fixed(kind) || !in.ShortString(label) ||
        !in.ShortString(source)) {
        return {};
    }
    return source;
}

namespace {

// The index's frame at the reader's place and the offset after it, which must say where the
// index began.
bool ReadIndexFrame(Reader& in, std::string_view body, std::size_t headerBytes, std::string& raw,
                    std::string& why) {
    // `in` runs over the whole body, so this is an offset in the file and can be compared with the
    // one stored.
    const std::size_t indexAt = body.size() - in.Left();
    std::uint32_t packed = 0;
    std::uint32_t size = 0;
    std::string_view frame;
    std::uint64_t statedAt = 0;
    std::uint64_t indexCheck = 0;
    if (!in.Fixed(packed) || !in.Fixed(size) || !in.Take(packed, frame) || !in.Fixed(statedAt) ||
        !in.Fixed(indexCheck)) {
        why = "truncated in its index";
        return false;
    }
    // The offset must match the place reached by reading all the blocks from the front, and
    // nothing may follow the index's check; the whole's check is already off the body.
    if (statedAt != indexAt || in.Left() != 0) {
        why = "damaged: its index is not where it says";
        return false;
    }
    // The same stretch AppendChecks summed: the two sizes, the frame and the stored offset,
    // without the index's check itself.
    const std::string_view index = body.substr(indexAt, body.size() - indexAt - sizeof(indexCheck));
    if (indexCheck != IndexCheckOf(body.substr(0, headerBytes), index)) {
        why = "damaged: its index's check does not match";
        return false;
    }
    if (!Unpack(frame, size, raw)) {
        why = "damaged: its index does not decompress";
        return false;
    }
    return true;
}

} // namespace

// Reads the whole file into memory and takes the folders, files and refusals from the records;
// PagedCatalog is the way to read a part. Use `catalog` only when this returns true, since some
// failures leave the header filled in.
bool Decode(std::string_view bytes, Catalog& catalog, std::string& why) {
    catalog = Catalog{};
    std::string_view body;
    if (!CheckWhole(bytes, body, why)) {
        return false;
    }
    Reader in(body);
    std::string raw;
    std::string names;
    std::string members;
    std::string index;
    if (!ReadHeaderFields(in, catalog.header, why)) {
        return false;
    }
    // Measured now, before the blocks move the reader on; the index's check needs the header's
    // exact bytes.
    const std::size_t headerBytes = body.size() - in.Left();
    if (!ReadBlocks(in, bytes.size(), raw, why) || !ReadBlocks(in, bytes.size(), names, why) ||
        !ReadBlocks(in, bytes.size(), members, why) ||
        !ReadIndexFrame(in, body, headerBytes, index, why)) {
        return false;
    }
    Reader records(raw);
    // The three lists must use up the records exactly. Bytes left at the end count as damage, as
    // does a list that stops short.
    if (!ReadFolders(records, catalog.folders) || !ReadFiles(records, catalog.files) ||
        !ReadRefusals(records, catalog.refusals) || records.Left() != 0) {
        why = "damaged: its records do not read";
        catalog = Catalog{};
        return false;
    }
    // Has to come after the records, because the members are put into the files read from them by
    // number.
    if (!ReadMembers(members, catalog.files)) {
        why = "damaged: its members do not read";
        catalog = Catalog{};
        return false;
    }
    return true;
}

bool Restamp(std::string& bytes, std::int64_t made) {
    // The magic's 8 bytes and two 4-byte numbers, the format and the readers, put `made` at bytes
    // 16 to 23.
    constexpr std::size_t kMadeAt = kMagic.size() + 2 * sizeof(std::uint32_t);
    std::string why;
    Header h;
    // The whole is verified before anything changes. Otherwise a damaged file would be given new
    // checks that match and would pass for a sound one from then on. When this fails, `bytes` is
    // left as it was.
    if (!DecodeHeader(bytes, h, why) || h.format != kCatalogFormat) {
        return false;
    }
    std::string made8;
    PutFixed(made8, made);
    bytes.replace(kMadeAt, made8.size(), made8);
    // Takes off both checks, so that the bytes end in indexAt again, as AppendChecks needs. The
    // header is part of both checks, so both have to be made anew.
    bytes.resize(bytes.size() - kTrailerChecks);
    AppendChecks(bytes);
    return true;
}

// ---- Reading piece by piece ----------------------------------------------------------------

namespace {

// The magic, the format, the readers, four 8-byte fields, the kind and three short strings at
// their longest: 196660 bytes in all. A header that does not read from that many will not read
// from more.
constexpr std::size_t kMostHeaderBytes = 8 + 4 + 4 + 8 * 4 + 1 + 3 * (2 + 0xFFFF);
constexpr std::size_t kFirstHeaderRead = 4096;
constexpr std::uint64_t kCheckPieceBytes = std::uint64_t{1} << 20;
// 24 bytes at the end of the file: the index's offset, the index's check and the whole's check.
constexpr std::size_t kTrailerBytes = 8 + kTrailerChecks; // indexAt and the checks
constexpr std::size_t kBlockHeadBytes = 8;
// One byte at least for each of the path's length, the damage flag, the count of entries, the
// offset and the size. A file has the path's length, offset and size, and a block its two sizes.
constexpr std::size_t kLeastIndexFolderBytes = 5;
constexpr std::size_t kLeastIndexFileBytes = 3;
constexpr std::size_t kLeastIndexBlockBytes = 2;

bool ReadPlace(Reader& in, std::uint64_t& offset, std::uint64_t& size) {
    return in.Varint(offset) && in.Varint(size);
}

} // namespace

// Gets ready to read pieces on demand: the header, the trailer and the index are read and checked,
// but no block is unpacked. `read` is kept and used by the later calls, so what it reads from must
// stay open. Without Check::Whole, damage in a block comes to light when that block is read,
// through its sizes and its frame's checksum.
bool PagedCatalog::Open(ReadAt read, std::uint64_t fileSize, std::string& why, Check check) {
    read_ = std::move(read);
    fileSize_ = fileSize;
    // Cached blocks are known by the address of their BlockPlace. ReadIndex fills those vectors
    // anew, so an old entry could be taken for a block of the new file.
    cache_.clear();
    if (fileSize > kMostFileBytes) {
        why = "too large";
        return false;
    }
    if (fileSize == 0) {
        why = "empty";
        return false;
    }
    // The header's strings are short as a rule: a first small read, a second when they are not.
    std::string head;
    std::uint64_t recordsAt = 0;
    for (const std::size_t most : {kFirstHeaderRead, kMostHeaderBytes}) {
        if (!read_(0, static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, most)), head)) {
            why = "cannot be read";
            return false;
        }
        Reader in(head);
        if (ReadHeaderFields(in, header_, why)) {
            recordsAt = head.size() - in.Left();
            break;
        }
        // A header that failed on the first 4096 bytes may just have been cut there, so it is
        // tried again with more. If the file itself was shorter than the read, or this was already
        // the longest one, more bytes cannot help and the reason in `why` stands.
        if (head.size() < most || most == kMostHeaderBytes) {
            return false;
        }
    }
    std::string tail;
    // Room is needed for the header, the index's two sizes and the trailer. This also keeps the
    // subtractions from fileSize below from going under zero. The tail holds the first 16 of the
    // trailer's 24 bytes; the whole's check is read by CheckWhole.
    if (fileSize < recordsAt + kTrailerBytes + kBlockHeadBytes ||
        !read_(fileSize - kTrailerBytes, 2 * sizeof(std::uint64_t), tail)) {
        why = "truncated";
        return false;
    }
    if (check == Check::Whole && !CheckWhole(why)) {
        return false;
    }
    Reader trailer(tail);
    std::uint64_t indexAt = 0;
    std::uint64_t indexCheck = 0;
    trailer.Fixed(indexAt);
    trailer.Fixed(indexCheck);
    std::string frameHead;
    if (indexAt < recordsAt || indexAt > fileSize - kTrailerBytes - kBlockHeadBytes ||
        !read_(indexAt, kBlockHeadBytes, frameHead)) {
        why = "damaged or truncated (its index is not where it says)";
        return false;
    }
    Reader sizes(frameHead);
    std::uint32_t packed = 0;
    std::uint32_t size = 0;
    sizes.Fixed(packed);
    sizes.Fixed(size);
    std::string frame;
    std::string index;
    // The frame must end exactly where the trailer begins. That ties `packed` to the file's size
    // before that many bytes are read.
    if (indexAt + kBlockHeadBytes + packed != fileSize - kTrailerBytes ||
        !read_(indexAt + kBlockHeadBytes, packed, frame)) {
        why = "damaged: its index does not read";
        return false;
    }
    // Puts together the bytes AppendChecks summed: the header, then the sizes, the frame and the
    // stored offset. `head` may hold bytes past the header and is cut at recordsAt. The check
    // comes before the index is decompressed.
    if (IndexCheckOf(std::string_view(head).substr(0, recordsAt),
                     frameHead + frame + tail.substr(0, sizeof(indexAt))) != indexCheck) {
        why = "damaged or truncated (its index's check does not match)";
        return false;
    }
    if (!Unpack(frame, size, index)) {
        why = "damaged: its index does not read";
        return false;
    }
    return ReadIndex(index, recordsAt, indexAt, why);
}

// The check at the end against every byte before it, read a piece at a time.
bool PagedCatalog::CheckWhole(std::string& why) {
    const std::uint64_t body = fileSize_ - kCheckBytes;
    Checker checker;
    std::string piece;
    for (std::uint64_t at = 0; at < body; at += kCheckPieceBytes) {
        // The last piece is the shorter one. Pieces keep memory at about 1 MiB however large the
        // file is, and Checker gives the same sum as for the body in one go.
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(kCheckPieceBytes, body - at));
        if (!read_(at, n, piece)) {
            why = "cannot be read";
            return false;
        }
        checker.Add(piece);
    }
    std::string check;
    if (!read_(body, kCheckBytes, check) || Reader(check).Word() != checker.Done()) {
        why = "damaged or truncated (its check does not match)";
        return false;
    }
    return true;
}

bool PagedCatalog::ReadIndex(std::string_view raw, std::uint64_t recordsAt, std::uint64_t indexAt,
                             std::string& why) {
    // Set beforehand, so that the many early returns below all leave a reason; it is cleared at
    // the very end on success.
    why = "damaged: its index does not read";
    Reader in(raw);
    std::size_t count = 0;
    if (!in.Count(kLeastIndexFolderBytes, count)) {
        return false;
    }
    folders_.resize(count);
    for (FolderPlace& f : folders_) {
        std::uint8_t damaged = 0;
        if (!in.String(f.path, detail::kMaxDosPath) || !in.Fixed(damaged) || damaged > 1 ||
            !in.Varint(f.entries) || !ReadPlace(in, f.offset, f.size)) {
            return false;
        }
        f.damaged = damaged == 1;
    }
    if (!in.Count(kLeastIndexFileBytes, count)) {
        return false;
    }
    files_.resize(count);
    for (FilePlace& f : files_) {
        if (!in.String(f.path, detail::kMaxDosPath) || !ReadPlace(in, f.offset, f.size)) {
            return false;
        }
    }
    if (!ReadRefusals(in, refusals_)) {
        return false;
    }
    // The blocks of both sections, one after the other from the end of the header; each
    // section begins with its count of blocks.
    std::uint64_t at = recordsAt;
    // One allowance for the three sections together: what a section uses is taken off before the
    // next is read.
    std::uint64_t mostRaw = MostRawBytes(static_cast<std::size_t>(fileSize_));
    for (std::vector<BlockPlace>* section : {&records_, &names_, &members_}) {
        if (!in.Count(kLeastIndexBlockBytes, count) || count > kMostBlocks) {
            return false;
        }
        section->resize(count);
        at += 4; // the section's count
        std::uint64_t rawAt = 0;
        for (BlockPlace& b : *section) {
            std::uint64_t packed = 0;
            std::uint64_t size = 0;
            if (!ReadPlace(in, packed, size) || packed > kMostFileBytes || size > kMostBlockBytes ||
                size > mostRaw - rawAt) {
                return false;
            }
            // A block's place is not stored but added up from the sizes before it. With a header
            // of 100 bytes, the section's count takes 4, so the first block's head is at 104; if
            // its frame has 500 bytes, the next head is at 104 + 8 + 500 = 612. rawAt counts
            // unpacked bytes from the start of the section.
            b = {at, rawAt, static_cast<std::uint32_t>(packed), static_cast<std::uint32_t>(size)};
            at += kBlockHeadBytes + packed;
            rawAt += size;
            if (at > indexAt) {
                return false;
            }
        }
        mostRaw -= rawAt;
        if (section == &records_) {
            recordsRaw_ = rawAt;
        }
    }
    // The sections have to end exactly where the index begins, and the index's own bytes must be
    // used up; any difference means that the sizes do not describe this file.
    if (at != indexAt || in.Left() != 0) {
        return false;
    }
    for (const FolderPlace& f : folders_) {
        // Written with a subtraction because offset + size could wrap around and seem to fit; the
        // first condition makes sure the subtraction cannot.
        if (f.offset > recordsRaw_ || f.size > recordsRaw_ - f.offset) {
            return false;
        }
    }
    for (const FilePlace& f : files_) {
        if (f.offset > recordsRaw_ || f.size > recordsRaw_ - f.offset) {
            return false;
        }
    }
    why.clear();
    return true;
}

// Gives an unpacked block of the records, from the cache or read anew. The cache runs from the
// block longest unused to the latest used. `raw` points into it and holds only until the next
// call, which may move or drop entries.
bool PagedCatalog::Block(const BlockPlace& place, const std::string*& raw, std::string& why) {
    for (std::size_t i = 0; i < cache_.size(); ++i) {
        if (cache_[i].place == &place) {
            // Moves the block found to the back and closes the gap: with A, B, C kept, asking for
            // A leaves B, C, A, and B is now the first to go.
            std::rotate(cache_.begin() + static_cast<std::ptrdiff_t>(i),
                        cache_.begin() + static_cast<std::ptrdiff_t>(i) + 1, cache_.end());
            raw = &cache_.back().raw;
            return true;
        }
    }
    // The block let go of lends its buffer to the one read: no new pages for each block.
    CachedBlock block{&place, {}};
    if (cache_.size() == kKeptBlocks) {
        block.raw = std::move(cache_.front().raw);
        cache_.erase(cache_.begin());
    }
    if (!ReadSection(place, block.raw, why)) {
        return false;
    }
    cache_.push_back(std::move(block));
    raw = &cache_.back().raw;
    return true;
}

// Gathers `size` raw bytes of the records from as many blocks as they cross. With blocks of
// 1048576 bytes, offset 1500000 and size 700000 begin in the second block at 451424, take the
// 597152 bytes left in it, and then the first 102848 of the third.
bool PagedCatalog::RawRange(std::uint64_t offset, std::uint64_t size, std::string& into,
                            std::string& why) {
    into.clear();
    auto block =
        std::upper_bound(records_.begin(), records_.end(), offset,
                         [](std::uint64_t at, const BlockPlace& b) { return at < b.rawAt; });
    // The search finds the first block that starts after the offset, and the one before it holds
    // the offset. Since the first block starts at 0, there is none before only when the records
    // have no blocks.
    if (block == records_.begin()) {
        why = "damaged: a record is not in its blocks";
        return false;
    }
    --block;
    while (into.size() < size) {
        if (block == records_.end()) {
            why = "damaged: a record is not in its blocks";
            return false;
        }
        const std::string* raw = nullptr;
        if (!Block(*block, raw, why)) {
            return false;
        }
        // The bytes gathered so far move the place on, so from the second block onward this comes
        // to 0.
        const std::uint64_t from = offset + into.size() - block->rawAt;
        const std::uint64_t n = std::min<std::uint64_t>(raw->size() - from, size - into.size());
        into.append(*raw, static_cast<std::size_t>(from), static_cast<std::size_t>(n));
        ++block;
    }
    return true;
}

bool PagedCatalog::ReadFolder(std::size_t i, Folder& folder, std::string& why) {
    std::string raw;
    if (i >= folders_.size() || !RawRange(folders_[i].offset, folders_[i].size, raw, why)) {
        return false;
    }
    Reader in(raw);
    // The record must fill its place exactly and agree with the index on path, count of entries
    // and damage. A place that points at another folder's record is caught this way, although that
    // record reads well by itself.
    if (!catalog::ReadFolder(in, folder) || in.Left() != 0 || folder.path != folders_[i].path ||
        folder.entries.size() != folders_[i].entries || folder.damaged != folders_[i].damaged) {
        why = "damaged: a folder's record does not read";
        return false;
    }
    return true;
}

bool PagedCatalog::ReadFile(std::size_t i, File& file, std::string& why) {
    std::string raw;
    if (i >= files_.size() || !RawRange(files_[i].offset, files_[i].size, raw, why)) {
        return false;
    }
    Reader in(raw);
    if (!catalog::ReadFile(in, file) || in.Left() != 0 || file.path != files_[i].path) {
        why = "damaged: a file's record does not read";
        return false;
    }
    return true;
}

// Calls `each` for every entry in the order of the folders, reading one block at a time into one
// buffer. The names do not say whose they are, so the folder and the entry are counted along with
// them from the index's counts. The view passed on is good only during the call, and it is empty
// for an entry that is a folder.
bool PagedCatalog::ForEachName(const NameVisitor& each, std::string& why) {
    std::size_t folder = 0;
    std::size_t entry = 0;
    // Moves on past a folder whose entries are used up and past folders without any. Counts of 2,
    // 0 and 1 give the names to (0, 0), (0, 1) and (2, 0). It runs before the first name too, as
    // the first folder may be empty.
    const auto skipEnded = [&] {
        while (folder < folders_.size() && entry == folders_[folder].entries) {
            ++folder;
            entry = 0;
        }
    };
    skipEnded();
    std::string raw;
    for (const BlockPlace& place : names_) {
        if (!ReadSection(place, raw, why)) {
            why += " (of its names)";
            return false;
        }
        Reader in(raw);
        while (in.Left() != 0) {
            std::uint64_t length = 0;
            std::string_view name;
            if (folder == folders_.size() || !in.Varint(length) || length > detail::kMaxDosName ||
                !in.Take(static_cast<std::size_t>(length), name)) {
                why = "damaged: its names do not read";
                return false;
            }
            each(folder, entry, name);
            ++entry;
            skipEnded();
        }
    }
    // Too many names were refused in the loop; this catches too few.
    if (folder != folders_.size()) {
        why = "damaged: its names end early";
        return false;
    }
    return true;
}

// Reads a block of any section and unpacks it over what `raw` held. The packed bytes go through
// packedBytes_, which the object keeps to reuse its memory, so two calls on one PagedCatalog must
// not run at the same time.
bool PagedCatalog::ReadSection(const BlockPlace& place, std::string& raw, std::string& why) {
    std::string& bytes = packedBytes_;
    if (!read_(place.at, kBlockHeadBytes + place.packed, bytes)) {
        raw.clear();
        why = "cannot be read";
        return false;
    }
    Reader in(bytes);
    std::uint32_t packed = 0;
    std::uint32_t size = 0;
    in.Fixed(packed);
    in.Fixed(size);
    // The sizes before the frame must be those from the index, so a block that is not where the
    // index puts it is refused before it is unpacked.
    if (packed != place.packed || size != place.raw ||
        !UnpackOver(std::string_view(bytes).substr(kBlockHeadBytes), place.raw, raw)) {
        raw.clear();
        why = "damaged: a block does not decompress";
        return false;
    }
    return true;
}

// Streams the members past `visit` a block at a time, without the cache that Block keeps. The one
// walk lasts over all blocks, because a file's members may go on in the next. Calls already made
// to the visitor stand when a later block fails.
bool PagedCatalog::ForEachMember(const MemberVisitor& visit, std::string& why) {
    MemberWalk walk(files_.size(), visit);
    std::string raw;
    for (const BlockPlace& place : members_) {
        if (!ReadSection(place, raw, why)) {
            return false;
        }
        if (!walk.Feed(raw)) {
            why = "damaged: its members do not read";
            return false;
        }
    }
    if (!walk.Done()) {
        why = "damaged: its members end early";
        return false;
    }
    return true;
}

// Answers a read at `offset` from the ranges recorded: the count of bytes given, 0 at or past the
// file's end or for n of 0, and -1 where nothing was recorded. It may give fewer than asked for.
// For a size of 1000 and one range of 50 bytes at 100, a read of 64 at 120 gives 30, and one at
// 150 gives -1.
std::int64_t ReadRecorded(const File* file, std::uint64_t size, std::uint64_t offset, void* into,
                          std::size_t n) {
    if (offset >= size || n == 0) {
        return 0;
    }
    const std::uint64_t wanted = std::min<std::uint64_t>(n, size - offset);
    // Comes after the test for the end, so a read there gives 0 even when there is no file record.
    if (file == nullptr) {
        return -1;
    }
    // Finds the first range that starts after the offset; the one before it is the only one that
    // can hold the offset, since ranges are in order and do not overlap. An offset ahead of the
    // first range has none before it.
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

// The sum CheckWhole compares with and AppendChecks writes, for bytes that are in memory as one
// piece.
std::uint64_t CheckOf(std::string_view body) {
    Checker checker;
    checker.Add(body);
    return checker.Done();
}

// Each byte of the label gives one of the name, up to kMostLabel: made upper case and kept if a
// DOS name may hold it, else turned into '_'. A dot becomes '_' as well, so the name has no
// extension. An empty label gives "VOLUME". ReadHeaderFields refuses a label this would change, so
// a new rule here would also turn away catalogs whose labels break it.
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
