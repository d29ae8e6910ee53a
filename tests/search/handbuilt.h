// Archives of the kinds that no packaged archiver writes (ZOO, DWC, PAK), built by hand from
// the published layouts of those formats. Check values are left 0: no reader looks at them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace handbuilt {

struct Member {
    std::string name; // as stored; at most 13 characters in all three formats
    std::string data; // stored as is (method "stored")
};

// A ZOO 2.10 archive: the 42-byte archive header (its text ends with 0x1A at offset 17),
// then for each member a 71-byte directory entry (51 fixed bytes and a variable part with a
// 4-character folder name) followed by the member's data, then the empty entry that ends the
// chain.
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

// Every hand-built fixture by name (the seeds of the fuzz targets, the corruption sweep).
struct Fixture {
    std::string name; // e.g. "zoo_members.zoo"
    std::string bytes;
};
std::vector<Fixture> Fixtures();

} // namespace handbuilt
