// The catalog file: what a walk of one volume listed and what the archive readers read of it,
// kept so that the volume can be searched when it is not mounted. The layout, version 4, all
// numbers little-endian:
//
//   magic        8 bytes  "TQWCATLG"
//   format       u32      kCatalogFormat; a file of another format is refused
//   readers      u32      kReaderGeneration of the build that made it: the archive readers'
//                         reads; a catalog of another generation is refused, to be made again
//   made         i64      when the walk ended, seconds since 1970 (UTC)
//   entries      u64      files the walk found
//   members      u64      archive members the walk found
//   archiveBytes u64      bytes of archives kept
//   sourceKind   u8       0: a host folder, 1: a disk or CD image
//   label        u16 length, bytes   the volume's folder name on the catalogs drive
//   source       u16 length, bytes   the host path the volume was catalogued from
//   build        u16 length, bytes   the program and version that made it
//   records      u32 count of blocks (at most kMostBlocks), each block a u32 compressed
//                size, a u32 raw size (at most kMostBlockBytes) and a zstd frame
//   names        blocks as the records'
//   members      blocks as the records'
//   index        u32 compressed size, u32 raw size, a zstd frame
//   indexAt      u64      where the index begins
//   indexCheck   u64      CheckOf the header's bytes, the index's (its sizes and frame) and
//                         indexAt, one after the other
//   check        u64      CheckOf every byte before it (Checker, below)
//
// The catalogs drive opens a catalog by its header and index alone, checked by indexCheck;
// every zstd frame carries the checksum of its content, so a block read later is known whole
// then. The check at the end, over the whole file, is taken where a catalog is read whole.
//
// The records' raw bytes (the blocks' raw bytes, joined) are: a varint count of folders, then
// each folder (its path below the volume, "" for the root, "\DIR\SUB"; a byte, 1 when the
// volume could list it only in part (a damaged image), else 0; its identity when it was
// listed, as a file's below (size 0; all 0 when it is not to be trusted again: a folder of an
// image, one changed too lately, one with entries left out); a varint count of entries;
// each entry its DOS name, its host name (empty when it is the DOS name), attribute byte,
// DOS date and time words and a varint size), then a varint count of files, then each file
// (its path below the volume; its identity when it was read: varint device, inode, size,
// last write and change time in nanoseconds and the second it was read, all 0 for a file of
// an image; a varint count of ranges; each range a varint offset, a varint length and that
// many bytes), then a varint count of refusals, then each (a byte, 0 for a
// folder and 1 for a file the host refused; its path below the volume; the varint errno).
// A string is a varint length and its bytes. Folders are in walk order, entries in DOS-name
// order, ranges in offset order and apart.
//
// The names hold, folder after folder and entry after entry in the records' order, each
// entry's DOS name, empty for a folder; no name is split between two blocks, so each block
// reads alone. They let a search know which entries it can find without reading the records.
//
// The members hold, file after file in the records' order, what the archive readers compared
// of it when it was catalogued: a byte, 0 when its read gave nothing but member matches (no
// message, no stopped read), else 1; a varint count of members; each member its name split
// as an 8.3 name and upper-cased as the readers compare it (kSplitNameBytes: 8 of name, 3 of
// extension, blank-filled) and a varint of the places of that name whose character stands
// for one the code page lacks (bit i for byte i). No file's head or member is split between
// two blocks. They let a search know which archives can give a line without reading them.
//
// The index's raw bytes: a varint count of folders, each its path, the damage byte, a varint
// count of entries and the varint offset and size of its record in the records' raw bytes;
// a varint count of files, each its path and its record's offset and size; the refusals as
// in the records; then of the records, the names and the members, a varint count of blocks
// and each block's varint compressed and raw size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::dos::catalog {

constexpr std::uint32_t kCatalogFormat = 4;
// Moves whenever an archive reader reads other bytes than before: a catalog made by readers
// of another generation would not hold what today's readers ask for.
constexpr std::uint32_t kReaderGeneration = 1;
constexpr std::size_t kMostBlockBytes = std::size_t{4} << 20; // raw bytes of one block
constexpr std::uint32_t kMostBlocks = 1U << 16;               // 256 GiB raw at most
constexpr std::uint64_t kMostFileBytes = std::uint64_t{1} << 32;
constexpr std::size_t kMostLabel = 12; // a DOS name's length

enum class SourceKind : std::uint8_t { Folder = 0, Image = 1 };

struct Header {
    std::uint32_t format = kCatalogFormat;
    std::uint32_t readers = kReaderGeneration;
    std::int64_t made = 0;
    std::uint64_t entries = 0;
    std::uint64_t members = 0;
    std::uint64_t archiveBytes = 0;
    SourceKind sourceKind = SourceKind::Folder;
    std::string label;
    std::string source;
    std::string build;
};

struct Entry {
    std::string dos;  // "README.TXT"
    std::string host; // "readme.txt"; empty: as the DOS name
    std::uint8_t attrib = 0;
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    std::uint64_t size = 0;
    std::string_view HostName() const { return host.empty() ? dos : host; }
};

// A host file or folder as it was when the walk read it; all 0 when it is none.
struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::uint64_t modifiedNs = 0;
    std::uint64_t changedNs = 0;
    std::uint64_t readAt = 0; // seconds since 1970
    bool operator==(const Identity&) const = default;
};

struct Folder {
    std::string path; // below the volume: "" for its root, "\DIR\SUB"
    std::vector<Entry> entries;
    bool damaged = false; // listed only in part: what could be read before the fault
    Identity identity{};  // all 0: not to be trusted again
};

// A member as the archive readers compared it (see the members' layout above).
constexpr std::size_t kSplitNameBytes = 11;
struct Member {
    std::array<char, kSplitNameBytes> name{};
    std::uint16_t replaced = 0; // bit i: byte i stands for a character the code page lacks
    bool operator==(const Member&) const = default;
};

// What reading an archive gave when it was catalogued: nothing but member matches, or
// something else besides (a message, a stopped read), or it was not read by a reader.
enum class ArchiveRead : std::uint8_t { OnlyMembers = 0, Other = 1 };

struct Range {
    std::uint64_t offset = 0;
    std::string bytes;
};

struct File {
    std::string path; // below the volume: "\DIR\FILE.ZIP"
    Identity identity;
    std::vector<Range> ranges;
    ArchiveRead read = ArchiveRead::Other;
    std::vector<Member> members; // in the order the readers compared them
};

// A folder or file the host refused to the walk (no right to it, an I/O error).
enum class RefusalKind : std::uint8_t { Folder = 0, File = 1 };
struct Refusal {
    RefusalKind kind = RefusalKind::Folder;
    std::string path;        // below the volume
    std::uint32_t error = 0; // the host's errno
};

struct Catalog {
    Header header;
    std::vector<Folder> folders;
    std::vector<File> files;
    std::vector<Refusal> refusals;
};

// The whole file's bytes.
std::string Encode(const Catalog& catalog);
// The header alone (the check over the whole file included); false with the reason.
bool DecodeHeader(std::string_view bytes, Header& header, std::string& why);
// The whole catalog; false with the reason ("truncated", "damaged: ...", "made by a newer
// build", ...). Every count and size is checked against what is left before it is used.
bool Decode(std::string_view bytes, Catalog& catalog, std::string& why);

// The source a catalog file of an older format names, "" for any other bytes: every format
// lays out the header's first fields alike, so the source catalogued again may take back the
// label of a catalog that can no longer serve.
std::string SourceOfOlderFormat(std::string_view bytes);

// Appends the index's check and the check at the end to the bytes of a catalog file up to and
// including its indexAt (the index's check covers as much of the header as reads).
void AppendChecks(std::string& body);

// The bytes of a whole catalog file of this format made again with another `made` time, the
// checks sealed anew; false (the bytes as they were) when they are no such file.
bool Restamp(std::string& bytes, std::int64_t made);

// A catalog file read piece by piece: the header and the index when it is opened, a
// folder's or file's record, and the names, when they are asked for, each from the blocks
// that hold it (the last few blocks read are kept). Every place the index gives is checked
// against the file's size before it is read; any bytes are refused with a reason, never
// read past their end.
class PagedCatalog {
  public:
    // Reads exactly `n` bytes at `offset` of the file into `into`; false when it cannot.
    using ReadAt = std::function<bool(std::uint64_t offset, std::size_t n, std::string& into)>;

    struct FolderPlace {
        std::string path;
        bool damaged = false;
        std::uint64_t entries = 0;
        std::uint64_t offset = 0; // of its record in the records' raw bytes
        std::uint64_t size = 0;
    };
    struct FilePlace {
        std::string path;
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
    };

    // What Open checks besides the header and the index (by the index's check): the check at
    // the end over the whole file, or nothing more (each block is known whole by its frame's
    // checksum when it is read).
    enum class Check { Whole, IndexOnly };
    // Reads the header and the index of a file of `fileSize` bytes; false with the reason.
    bool Open(ReadAt read, std::uint64_t fileSize, std::string& why, Check check = Check::Whole);
    const Header& header() const { return header_; }
    const std::vector<FolderPlace>& folders() const { return folders_; }
    const std::vector<FilePlace>& files() const { return files_; }
    const std::vector<Refusal>& refusals() const { return refusals_; }
    // The record of folders()[i] or files()[i]; false with the reason.
    bool ReadFolder(std::size_t i, Folder& folder, std::string& why);
    bool ReadFile(std::size_t i, File& file, std::string& why);
    // Calls `each` with every entry's DOS name ("" for a folder), in order, a block at a time.
    using NameVisitor =
        std::function<void(std::size_t folder, std::size_t entry, std::string_view dos)>;
    bool ForEachName(const NameVisitor& each, std::string& why);
    // Calls `archive` with every file's number and how its read went when it was catalogued,
    // in order, and, where it answers true, `member` with each of its members.
    struct MemberVisitor {
        std::function<bool(std::size_t file, ArchiveRead read)> archive;
        std::function<void(std::size_t file, const Member& member)> member;
    };
    bool ForEachMember(const MemberVisitor& visit, std::string& why);
    // Lets go of the blocks kept.
    void ForgetBlocks() { cache_.clear(); }

  private:
    struct BlockPlace {
        std::uint64_t at = 0;    // of its compressed size in the file
        std::uint64_t rawAt = 0; // of its first byte in its section's raw bytes
        std::uint32_t packed = 0;
        std::uint32_t raw = 0;
    };
    struct CachedBlock {
        const BlockPlace* place = nullptr;
        std::string raw;
    };
    bool CheckWhole(std::string& why);
    bool ReadSection(const BlockPlace& place, std::string& raw, std::string& why);
    bool ReadIndex(std::string_view raw, std::uint64_t recordsAt, std::uint64_t indexAt,
                   std::string& why);
    bool Block(const BlockPlace& place, const std::string*& raw, std::string& why);
    bool RawRange(std::uint64_t offset, std::uint64_t size, std::string& into, std::string& why);

    static constexpr std::size_t kKeptBlocks = 4;
    ReadAt read_;
    std::uint64_t fileSize_ = 0;
    Header header_;
    std::vector<FolderPlace> folders_;
    std::vector<FilePlace> files_;
    std::vector<Refusal> refusals_;
    std::vector<BlockPlace> records_;
    std::vector<BlockPlace> names_;
    std::vector<BlockPlace> members_;
    std::uint64_t recordsRaw_ = 0;
    std::vector<CachedBlock> cache_; // the most recently read last
    std::string packedBytes_;        // the block being read, as it is in the file
};

// Reads up to `n` bytes at `offset` of a recorded file of `size` bytes: those recorded from
// `offset` on (fewer than asked where the recorded range ends), 0 at or past the end, or -1
// when the byte at `offset` was not recorded.
std::int64_t ReadRecorded(const File* file, std::uint64_t size, std::uint64_t offset, void* into,
                          std::size_t n);

// The check that ends a file, of every byte before it: four lanes of 64 bits, each taking
// every fourth 8-byte word of each 32-byte stripe (x = rotl(lane ^ word, 31) * K, K below),
// the bytes after the last whole stripe hashed by FNV-1a and the count of bytes mixed in at
// the end; fed in pieces of any size, as the file is read, it gives what CheckOf gives.
class Checker {
  public:
    void Add(std::string_view bytes);
    std::uint64_t Done() const;

  private:
    static constexpr std::size_t kLanes = 4;
    static constexpr std::size_t kStripeBytes = kLanes * sizeof(std::uint64_t);
    static constexpr unsigned kRotate = 31;
    static constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
    void Stripe(const char* at);
    std::uint64_t lanes_[kLanes] = {0x243F6A8885A308D3ULL, 0x13198A2E03707344ULL,
                                    0xA4093822299F31D0ULL, 0x082EFA98EC4E6C89ULL};
    std::uint64_t total_ = 0;
    std::string pending_; // bytes short of a stripe
};
std::uint64_t CheckOf(std::string_view body);

// A label made fit to be a folder name of the catalogs drive: upper case, the characters a
// DOS name may hold (others as '_'), at most kMostLabel characters; "VOLUME" for none.
std::string FolderNameOf(std::string_view label);

} // namespace plat::dos::catalog
