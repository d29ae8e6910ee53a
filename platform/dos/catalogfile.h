// The catalog file: what a walk of one volume listed and what the archive readers read of it,
// kept so that the volume can be searched when it is not mounted. The layout, version 2, all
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
//   blocks       u32      count of compressed blocks, at most kMostBlocks
//   each block   u32 compressed size, u32 raw size (at most kMostBlockBytes), a zstd frame
//   check        u64      FNV-1a of every byte before it
//
// The blocks' raw bytes, joined, are the records: a varint count of folders, then each
// folder (its path below the volume, "" for the root, "\DIR\SUB"; a byte, 1 when the volume
// could list it only in part (a damaged image), else 0; its identity when it was listed, as a
// file's below (size 0; all 0 when it is not to be trusted again: a folder of an image, one
// changed too lately, one with entries left out; a version 1 file has none); a varint count
// of entries;
// each entry its DOS name, its host name (empty when it is the DOS name), attribute byte,
// DOS date and time words and a varint size), then a varint count of files, then each file
// (its path below the volume; its identity when it was read: varint device, inode, size,
// last write and change time in nanoseconds and the second it was read, all 0 for a file of
// an image; a varint count of ranges; each range a varint offset, a varint length and that
// many bytes), then a varint count of refusals, then each (a byte, 0 for a
// folder and 1 for a file the host refused; its path below the volume; the varint errno).
// A string is a varint length and its bytes. Folders are in walk order, entries in DOS-name
// order, ranges in offset order and apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat::dos::catalog {

constexpr std::uint32_t kCatalogFormat = 2;
// The oldest format still read: version 1 lacks the folders' identities.
constexpr std::uint32_t kOldestCatalogFormat = 1;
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

struct Range {
    std::uint64_t offset = 0;
    std::string bytes;
};

struct File {
    std::string path; // below the volume: "\DIR\FILE.ZIP"
    Identity identity;
    std::vector<Range> ranges;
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

// The bytes of a whole catalog file of this format made again with another `made` time, the
// check sealed anew; false (the bytes as they were) when they are no such file.
bool Restamp(std::string& bytes, std::int64_t made);

// Reads up to `n` bytes at `offset` of a recorded file of `size` bytes: those recorded from
// `offset` on (fewer than asked where the recorded range ends), 0 at or past the end, or -1
// when the byte at `offset` was not recorded.
std::int64_t ReadRecorded(const File* file, std::uint64_t size, std::uint64_t offset, void* into,
                          std::size_t n);

// The check that ends a file: FNV-1a (64 bits) of every byte before it.
std::uint64_t CheckOf(std::string_view body);

// A label made fit to be a folder name of the catalogs drive: upper case, the characters a
// DOS name may hold (others as '_'), at most kMostLabel characters; "VOLUME" for none.
std::string FolderNameOf(std::string_view label);

} // namespace plat::dos::catalog
