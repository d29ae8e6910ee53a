// Hand-built ZOO, DWC and PAK archives, from the published layouts of those formats.
#include "handbuilt.h"

namespace handbuilt {
namespace {

// Assembles small archives byte by byte in memory and returns each as a std::string. The Put
// helpers append at the end of the string, so the order of calls is the file layout and out.size()
// is the offset of the next byte. ZOO and DWC entries store such offsets, while PAK members simply
// follow one another. Lengths kept as constants are not computed from the fields, so they must be
// changed together with the calls that write them. Fixtures() runs the builders on shared members
// and adds edge cases.
constexpr uint16_t kDosDate = 0x2A43; // 3 February 2001
constexpr uint16_t kDosTime = 0x20A3; // 04:05:06

// Keeps only the low byte, which lets the wider writers pass shifted values without masking them.
void Put8(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
}
void Put16(std::string& out, uint32_t v) {
    Put8(out, v);
    Put8(out, v >> 8);
}
// Low half first: 0xFDC4A7DC goes out as DC A7 C4 FD.
void Put32(std::string& out, uint32_t v) {
    Put16(out, v);
    Put16(out, v >> 16);
}
// A name field of n bytes: the name, then zeros.
void PutField(std::string& out, std::string_view name, size_t n) {
    // A longer name is cut to n bytes, and one of exactly n bytes gets no closing zero:
    // FULLNAMEFIELD fills a 13-byte field completely.
    std::string field(name.substr(0, n));
    field.resize(n, '\0');
    out += field;
}

// ---- ZOO ----------------------------------------------------------------------------------
constexpr uint32_t kZooTag = 0xFDC4A7DC;
// 17 characters and the 0x1A make 18 bytes, so PutField adds two zeros to reach 20.
constexpr char kZooText[] = "ZOO 2.10 Archive.\x1A";
constexpr size_t kZooTextField = 20;
// The sum of what PutZooHeader writes: 20 for the text, 12 for the tag and the two start values, 3
// for version and type, 7 for the rest.
constexpr uint32_t kZooHeaderLength = 42;
// Includes the 4 characters of kZooFolder. A folder name of another length changes this number,
// and ZooArchive would then compute wrong offsets.
constexpr uint32_t kZooEntryLength = 71;
constexpr uint32_t kZooEntryType = 2;
constexpr char kZooFolder[] = "HAND";

void PutZooHeader(std::string& out) {
    PutField(out, kZooText, kZooTextField);
    Put32(out, kZooTag);
    Put32(out, kZooHeaderLength);      // zoo_start: the first directory entry
    // Unsigned wraparound gives 0xFFFFFFD6, which added to 42 is 0 in 32 bits.
    Put32(out, 0U - kZooHeaderLength); // zoo_minus: its negation, a consistency check
    Put8(out, 2);                      // major_ver
    Put8(out, 0);                      // minor_ver
    Put8(out, 1);                      // type
    Put32(out, 0);                     // acmt_pos: no archive comment
    Put16(out, 0);                     // acmt_len
    Put8(out, 0);                      // vdata
}

// Both offsets count from the start of the archive. The caller must work them out beforehand,
// because the entry is written ahead of the data it points to.
void PutZooEntry(std::string& out, const Member& m, uint32_t next, uint32_t dataOffset) {
    Put32(out, kZooTag);                              // lo_tag
    Put8(out, kZooEntryType);                         // type
    Put8(out, 0);                                     // packing_method: stored
    Put32(out, next);                                 // next: the next directory entry
    Put32(out, dataOffset);                           // offset: this member's data
    Put16(out, kDosDate);                             // date
    Put16(out, kDosTime);                             // time
    Put16(out, 0);                                    // file_crc
    Put32(out, static_cast<uint32_t>(m.data.size())); // org_size
    Put32(out, static_cast<uint32_t>(m.data.size())); // size_now
    Put8(out, 1);                                     // major_ver
    Put8(out, 0);                                     // minor_ver
    Put8(out, 0);                                     // deleted
    Put8(out, 0);                                     // struc
    Put32(out, 0);                                    // comment
    Put16(out, 0);                                    // cmt_size
    PutField(out, m.name, 13);                        // fname
    const std::string_view folder = kZooFolder;
    // Counts the bytes after dir_crc: namlen 1, dirlen 1, system_id 2, fattr 3, vflag 2 and
    // version_no 2 make 11, and the folder name brings it to 15.
    Put16(out, 11 + static_cast<uint32_t>(folder.size())); // var_dir_len
    Put8(out, 0);                                          // tz
    Put16(out, 0);                                         // dir_crc
    Put8(out, 0);                                          // namlen: no long name
    Put8(out, static_cast<uint32_t>(folder.size()));       // dirlen
    out += folder;                                         // dirname
    Put16(out, 0);                                         // system_id
    Put8(out, 0);                                          // fattr, 3 bytes
    Put16(out, 0);
    Put16(out, 0); // vflag
    Put16(out, 0); // version_no
}

// ---- DWC ----------------------------------------------------------------------------------
constexpr uint32_t kDwcTrailerLength = 27;
// kDosDate in the high half and kDosTime in the low half, so the time's bytes come first in the
// file: A3 20 43 2A.
constexpr uint32_t kDwcTime = 0x2A4320A3;

void PutDwcEntry(std::string& out, const Member& m, uint32_t pos, uint8_t entrySize) {
    const size_t start = out.size();
    PutField(out, m.name, 13);                        // name
    Put32(out, static_cast<uint32_t>(m.data.size())); // size
    Put32(out, kDwcTime);                             // time
    Put32(out, static_cast<uint32_t>(m.data.size())); // new_size
    Put32(out, pos);                                  // pos
    Put8(out, 1);                                     // method
    Put8(out, 0);                                     // comment_size
    Put8(out, 0);                                     // directory_size
    Put16(out, 0);                                    // crc
    // The fields above take 34 bytes. An entrySize of 30 ends the entry right after method, and 40
    // adds six zeros. Measuring from start leaves the entries already written untouched.
    out.resize(start + entrySize, '\0');              // cut short, or padded with zeros
}

// ---- PAK ----------------------------------------------------------------------------------
constexpr uint32_t kArcMark = 0x1A;
constexpr uint32_t kPakStored = 2;

} // namespace

std::string ZooArchive(const std::vector<Member>& members) {
    std::string out;
    PutZooHeader(out);
    for (const Member& m : members) {
        // The first entry starts at 42, so its data is at 42 + 71 = 113. With the 15 bytes of
        // README.TXT's data, next is 128, which is where the following entry lands.
        const auto here = static_cast<uint32_t>(out.size());
        const uint32_t data = here + kZooEntryLength;
        PutZooEntry(out, m, data + static_cast<uint32_t>(m.data.size()), data);
        out += m.data;
    }
    // The last member's next already points here. Without members this entry sits at 42, where
    // zoo_start points, and the archive is 113 bytes long.
    PutZooEntry(out, Member{}, 0, 0); // the end of the chain: no name, no next entry
    return out;
}

// The count is written as given, so a caller can claim entries that no directory holds. The fields
// must add up to kDwcTrailerLength: 2 + 1 + 13 + 4 + 4 + 3 = 27.
std::string DwcTrailer(uint32_t entries, uint8_t entrySize) {
    std::string out;
    Put16(out, kDwcTrailerLength);  // size
    Put8(out, entrySize);           // ent_sz
    PutField(out, "HANDBUILT", 13); // header
    Put32(out, kDwcTime);           // time
    Put32(out, entries);            // entries
    out += "DWC";                   // id
    return out;
}

std::string DwcArchive(const std::vector<Member>& members, uint8_t entrySize,
                       std::string_view after) {
    std::string out;
    std::vector<uint32_t> positions;
    for (const Member& m : members) {
        // Taken before the data is appended, so the first member is at 0 and the one after a
        // 15-byte member at 15.
        positions.push_back(static_cast<uint32_t>(out.size()));
        out += m.data;
    }
    for (size_t i = 0; i < members.size(); ++i) {
        PutDwcEntry(out, members[i], positions[i], entrySize);
    }
    out += DwcTrailer(static_cast<uint32_t>(members.size()), entrySize);
    out += after;
    return out;
}

std::string PakArchive(const std::vector<Member>& members) {
    std::string out;
    for (const Member& m : members) {
        Put8(out, kArcMark);
        Put8(out, kPakStored);
        PutField(out, m.name, 13);
        // No offsets are stored, so this size is what leads to the next header: 29 header bytes
        // and 15 of data put the second one at 44.
        Put32(out, static_cast<uint32_t>(m.data.size())); // csize
        Put16(out, kDosDate);
        Put16(out, kDosTime);
        Put16(out, 0);                                    // crc
        Put32(out, static_cast<uint32_t>(m.data.size())); // usize
        out += m.data;
    }
    // A mark with type 0 and no further fields. An empty archive consists of these two bytes
    // alone.
    Put8(out, kArcMark);
    Put8(out, 0);
    return out;
}

std::vector<Fixture> Fixtures() {
    const std::vector<Member> members = {
        {"README.TXT", "Read me first.\n"},
        {"readme.doc", "A member stored in lower case.\n"},
        {"FULLNAMEFIELD", "A name that fills all 13 bytes of its field.\n"},
    };
    // The ZOO text without its tag or header fields: 17 characters, 30 blanks and 0x1A make 48
    // bytes. Offset 17, where a real header has the 0x1A, holds a blank.
    std::string zooOnlyEofLast = "ZOO 2.10 Archive.";
    zooOnlyEofLast += std::string(30, ' ');
    zooOnlyEofLast += '\x1A';
    // The DWC cases vary what locates the directory: entries wider and narrower than 34 bytes, and
    // 100 bytes that keep the trailer from ending the file.
    return {
        {"zoo_members.zoo", ZooArchive(members)},
        {"zoo_empty.zoo", ZooArchive({})},
        {"zoo_only_eof_last.zoo", zooOnlyEofLast},
        {"dwc_members.dwc", DwcArchive(members)},
        {"dwc_empty.dwc", DwcArchive({})},
        {"dwc_bytes_after_trailer.dwc", DwcArchive(members, 40, std::string(100, 'x'))},
        {"dwc_narrow_entries.dwc", DwcArchive({{"AAAAAAAA.TXT", "a"}, {"BBBBBBBB.TXT", "b"}}, 30)},
        {"pak_members.pak", PakArchive(members)},
        {"pak_empty.pak", PakArchive({})},
    };
}

} // namespace handbuilt
