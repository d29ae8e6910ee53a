// Archives of the kinds that no packaged archiver writes (ZOO, DWC, PAK), and shapes of other
// kinds that no packaged tool writes (an ARC header of method 1, a level-3 LZH header, a ZIP
// Unicode Path field), built by hand from the published layouts of those formats. Check
// values are left 0 where no reader looks at them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace handbuilt {

struct Member {
    std::string name;       // as stored; at most 13 characters in ZOO, DWC and PAK
    std::string data;       // stored as is (method "stored")
    std::string longName{}; // ZOO: the long name of the entry's variable part, if any
    bool deleted = false;   // ZOO: the entry is marked deleted
};

// A ZOO 2.10 archive: the 42-byte archive header (its text ends with 0x1A at offset 17),
// then for each member a directory entry (51 fixed bytes and a variable part with its long
// name, if any, and a 4-character folder name: 71 bytes without a long name) followed by the
// member's data, then the empty entry that ends the chain.
std::string ZooArchive(const std::vector<Member>& members);

// A DWC archive: the members' data, the directory (an entry of entrySize bytes per member:
// as much of the 34 bytes that are read as fits, then zeros) and the 27-byte trailer block ending
// in "DWC"; then `after`, bytes that are no part of the archive.
std::string DwcArchive(const std::vector<Member>& members, uint8_t entrySize = 34,
                       std::string_view after = {});
// The 27-byte trailer block alone, claiming `entries` entries of entrySize bytes.
std::string DwcTrailer(uint32_t entries, uint8_t entrySize = 34);

// A PAK archive: members in the 29-byte ARC header layout, then the end mark 1A 00.
std::string PakArchive(const std::vector<Member>& members);

// An ARC archive whose members have the methods given (1: the 25-byte header), then 1A 00.
std::string ArcArchive(const std::vector<Member>& members, const std::vector<uint8_t>& methods);

// An LZH archive of level-3 headers: for each member a name and a folder extended header
// (folders separated by 0xFF); a name ending in '/' is a -lhd- folder entry.
std::string LzhLevel3Archive(const std::vector<Member>& members);

// A ZIP archive (local headers, central directory, end record) whose members may carry an
// Info-ZIP Unicode Path extra field: `longName` as its UTF-8 name, with the check value of
// the stored name, or of another name when `deleted` is set (a field that does not belong).
std::string ZipArchive(const std::vector<Member>& members);

// Every hand-built fixture by name (the seeds of the fuzz targets, the corruption sweep).
struct Fixture {
    std::string name; // e.g. "zoo_members.zoo"
    std::string bytes;
};
std::vector<Fixture> Fixtures();

} // namespace handbuilt
