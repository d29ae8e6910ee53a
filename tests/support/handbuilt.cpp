// Hand-built ZOO, DWC and PAK archives, from the published layouts of those formats.
#include "tests/support/handbuilt.h"

namespace handbuilt {
namespace {

// Builds small archives byte by byte in strings, so that tests have members and odd layouts whose
// contents are known exactly. The Put helpers append fields to the end of the string, and the
// format functions call them in the order of the header's fields, so reordering two calls changes
// the format. Offsets are taken from the string's current length and therefore count from the
// start of the archive. Dates are fixed, so the same members give the same bytes. Only ZIP gets
// real checksums; the CRC fields of the other formats are left at zero. Fixtures pairs the
// finished archives with file names.
constexpr uint16_t kDosDate = 0x2A43; // 3 February 2001
// DOS packs a date as years since 1980, month and day in 7, 4 and 5 bits, here 21, 2 and 3. A time
// is hours, minutes and half seconds' count in 5, 6 and 5 bits, here 4, 5 and 3, so seconds are
// always even.
constexpr uint16_t kDosTime = 0x20A3; // 04:05:06

void Put8(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
}
// Low byte first: 0x2A43 goes out as 43 2A. Put8 masks its argument, so higher bits are dropped
// without notice, which Put32 relies on when it passes the whole value.
void Put16(std::string& out, uint32_t v) {
    Put8(out, v);
    Put8(out, v >> 8);
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, v);
    Put16(out, v >> 16);
}
// A name field of n bytes: the name, then zeros.
void PutField(std::string& out, std::string_view name, size_t n) {
    // A name of n bytes or more fills the field and leaves no terminating zero; anything beyond n
    // is cut.
    std::string field(name.substr(0, n));
    field.resize(n, '\0');
    out += field;
}

// ---- ZOO ----------------------------------------------------------------------------------
constexpr uint32_t kZooTag = 0xFDC4A7DC;
// 18 bytes with the 0x1A, so the 20-byte field ends in two zeros.
constexpr char kZooText[] = "ZOO 2.10 Archive.\x1A";
constexpr size_t kZooTextField = 20;
// The sum of the fields PutZooHeader writes: 20 + 4 + 4 + 4 + 3 + 4 + 2 + 1.
constexpr uint32_t kZooHeaderLength = 42;
// The entry's bytes without the long name. The four letters of kZooFolder are already counted, so
// a folder of another length needs a new value here, or the data offsets go wrong.
constexpr uint32_t kZooEntryLength = 71;
constexpr uint32_t kZooEntryType = 2;
constexpr char kZooFolder[] = "HAND";

void PutZooHeader(std::string& out) {
    PutField(out, kZooText, kZooTextField);
    Put32(out, kZooTag);
    Put32(out, kZooHeaderLength);      // zoo_start: the first directory entry
    // Unsigned subtraction wraps to 0xFFFFFFD6, so the two fields add up to zero in 32 bits.
    Put32(out, 0U - kZooHeaderLength); // zoo_minus: its negation, a consistency check
    Put8(out, 2);                      // major_ver
    Put8(out, 0);                      // minor_ver
    Put8(out, 1);                      // type
    Put32(out, 0);                     // acmt_pos: no archive comment
    Put16(out, 0);                     // acmt_len
    Put8(out, 0);                      // vdata
}

// Must agree with what PutZooEntry writes, since ZooArchive places the data by it: "ReadMe
// First.txt" has 16 letters, giving 71 + 16 = 87.
uint32_t ZooEntryLength(const Member& m) {
    return kZooEntryLength + static_cast<uint32_t>(m.longName.size());
}

// Both next and dataOffset count from the start of the archive, not from this entry.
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
    Put8(out, m.deleted ? 1 : 0);                     // deleted
    Put8(out, 0);                                     // struc
    Put32(out, 0);                                    // comment
    Put16(out, 0);                                    // cmt_size
    PutField(out, m.name, 13);                        // fname
    const std::string_view folder = kZooFolder;
    const auto longName = static_cast<uint32_t>(m.longName.size());
    // Counts what follows dir_crc: two length bytes, both names, and the 9 bytes from system_id to
    // version_no, hence the 11.
    Put16(out, 11 + longName + static_cast<uint32_t>(folder.size())); // var_dir_len
    Put8(out, 0);                                                     // tz
    Put16(out, 0);                                                    // dir_crc
    // The length goes into one byte, so a long name may have at most 255 bytes; the name itself is
    // written whole.
    Put8(out, longName);                                              // namlen
    Put8(out, static_cast<uint32_t>(folder.size()));                  // dirlen
    out += m.longName;                                                // lfname
    out += folder;                                                    // dirname
    Put16(out, 0);                                                    // system_id
    Put8(out, 0);                                                     // fattr, 3 bytes
    Put16(out, 0);
    Put16(out, 0); // vflag
    Put16(out, 0); // version_no
}

// ---- DWC ----------------------------------------------------------------------------------
constexpr uint32_t kDwcTrailerLength = 27;
// The same date and time as above in one number, with the date in the high half.
constexpr uint32_t kDwcTime = 0x2A4320A3;

void PutDwcEntry(std::string& out, const Member& m, uint32_t pos, uint8_t entrySize) {
    // The string already holds data and earlier entries, so the entry's size is measured from
    // here.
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
    // The fields above come to 34 bytes. A size of 40 adds six zeros; a size of 30 keeps
    // everything up to method and drops the two sizes and the crc.
    out.resize(start + entrySize, '\0');              // cut short, or padded with zeros
}

// ---- PAK and ARC --------------------------------------------------------------------------
constexpr uint32_t kArcMark = 0x1A;
constexpr uint32_t kPakStored = 2;
constexpr uint32_t kArcOldestMethod = 1; // its header has no uncompressed size

void PutArcMember(std::string& out, const Member& m, uint32_t method) {
    Put8(out, kArcMark);
    Put8(out, method);
    PutField(out, m.name, 13);
    Put32(out, static_cast<uint32_t>(m.data.size())); // csize
    Put16(out, kDosDate);
    Put16(out, kDosTime);
    Put16(out, 0); // crc
    // The header is 25 bytes for the oldest method and 29 for the others. The data follows at
    // once, so a reader that assumes the wrong length loses the next member.
    if (method != kArcOldestMethod) {
        Put32(out, static_cast<uint32_t>(m.data.size())); // usize
    }
    out += m.data;
}

// ---- LZH level 3 --------------------------------------------------------------------------
constexpr uint32_t kLzhLevel3Fixed = 32;

// One extended header of level 3: its 32-bit size counts its type, data and the next size.
std::string LzhExtended(uint8_t type, std::string_view data) {
    // The size is left out here; PutLzhLevel3 writes it in front, with four bytes added for the
    // size field.
    std::string out;
    Put8(out, type);
    out += data;
    return out;
}

void PutLzhLevel3(std::string& out, const Member& m) {
    const bool folder = m.name.ends_with('/');
    const size_t cut = m.name.rfind('/', folder ? m.name.size() - 2 : std::string::npos);
    // The folder part keeps its last slash: "TREE/SUB/beta.doc" splits into "TREE/SUB/" and
    // "beta.doc".
    std::string dir = cut == std::string::npos ? "" : m.name.substr(0, cut + 1);
    const std::string file = folder ? "" : m.name.substr(cut == std::string::npos ? 0 : cut + 1);
    if (folder) {
        dir = m.name;
    }
    for (char& c : dir) {
        // LZH separates folder names with the byte 0xFF instead of a slash.
        c = c == '/' ? '\xFF' : c;
    }
    std::vector<std::string> extended = {LzhExtended(0x00, std::string(2, '\0'))}; // header CRC
    // A folder has no file name, so it gets only the folder header below.
    if (!file.empty()) {
        extended.push_back(LzhExtended(0x01, file));
    }
    if (!dir.empty()) {
        extended.push_back(LzhExtended(0x02, dir));
    }
    // The fixed 32 are the 28 bytes up to and including the header size, plus the closing zero
    // size. For README.TXT the CRC header adds 3 + 4 and the name header 11 + 4, so the total is
    // 54.
    uint32_t total = kLzhLevel3Fixed;
    for (const std::string& e : extended) {
        total += static_cast<uint32_t>(e.size()) + 4;
    }
    Put16(out, 4); // word size
    // The method -lhd- marks a folder, and -lh0- marks data stored as it is.
    out += folder ? "-lhd-" : "-lh0-";
    Put32(out, static_cast<uint32_t>(m.data.size())); // csize
    Put32(out, static_cast<uint32_t>(m.data.size())); // usize
    // Level 3 holds seconds since 1970, not the packed DOS form; this is 04:05:06 UTC, the same
    // moment as the DOS constants.
    Put32(out, 981173106);                            // 3 February 2001, as a host time
    Put8(out, 0x20);                                  // attribute
    Put8(out, 3);                                     // level
    Put16(out, 0);                                    // CRC-16 of the data
    Put8(out, 'U');                                   // host system
    Put32(out, total);                                // header size
    for (const std::string& e : extended) {
        Put32(out, static_cast<uint32_t>(e.size()) + 4); // this one's size, before it
        out += e;
    }
    Put32(out, 0); // no more extended headers
    out += m.data;
}

// ---- ZIP ----------------------------------------------------------------------------------
uint32_t Crc32(std::string_view bytes) {
    // ZIP's CRC-32 starts with all bits set and is inverted at the end; leaving out either step
    // gives another checksum.
    uint32_t crc = 0xFFFFFFFF;
    for (const char c : bytes) {
        // char may be signed. Without the cast a byte such as 0xC3 would be widened with ones and
        // spoil the upper bits.
        crc ^= static_cast<uint8_t>(c);
        for (int k = 0; k < 8; ++k) {
            crc = (crc & 1U) != 0 ? 0xEDB88320U ^ (crc >> 1U) : crc >> 1U;
        }
    }
    return crc ^ 0xFFFFFFFF;
}

std::string ZipUnicodePath(const Member& m) {
    // No long name means no extra field at all, so the header's extra length becomes 0.
    if (m.longName.empty()) {
        return {};
    }
    std::string field;
    Put16(field, 0x7075);
    // The 5 counts the version byte and the 4-byte CRC. "café.txt" takes 9 bytes in UTF-8, which
    // gives 14.
    Put16(field, 5 + static_cast<uint32_t>(m.longName.size()));
    Put8(field, 1); // version
    // The CRC ties the field to the name in the header. For ZIP the deleted flag is used to take
    // it over a different name, so the field no longer matches and its long name should be
    // ignored.
    Put32(field, Crc32(m.deleted ? m.name + "x" : m.name));
    field += m.longName;
    return field;
}

// The fields that local and central headers share, from the version needed to the lengths.
void PutZipCommon(std::string& out, const Member& m, const std::string& extra) {
    Put16(out, 10); // version needed
    Put16(out, 0);  // flags
    Put16(out, 0);  // stored
    Put16(out, kDosTime);
    Put16(out, kDosDate);
    Put32(out, Crc32(m.data));
    Put32(out, static_cast<uint32_t>(m.data.size()));
    Put32(out, static_cast<uint32_t>(m.data.size()));
    // Only the lengths go here; the caller appends the name and extra bytes, in the central header
    // after further fields.
    Put16(out, static_cast<uint32_t>(m.name.size()));
    Put16(out, static_cast<uint32_t>(extra.size()));
}

} // namespace

std::string ZooArchive(const std::vector<Member>& members) {
    std::string out;
    PutZooHeader(out);
    for (const Member& m : members) {
        // The first member starts at 42, its data at 42 + 71 = 113, and with 15 bytes of data the
        // next entry is at 128. The sums hold only while the data follows its entry directly.
        const auto here = static_cast<uint32_t>(out.size());
        const uint32_t data = here + ZooEntryLength(m);
        PutZooEntry(out, m, data + static_cast<uint32_t>(m.data.size()), data);
        out += m.data;
    }
    // The last member's next points here, so this entry is needed to end the chain. An empty
    // archive is just the header and this entry.
    PutZooEntry(out, Member{}, 0, 0); // the end of the chain: no name, no next entry
    return out;
}

std::string DwcTrailer(uint32_t entries, uint8_t entrySize) {
    std::string out;
    // The fields add up to 2 + 1 + 13 + 4 + 4 + 3 = 27, and the id comes last.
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
    // The data goes out first and the directory after it, so the positions are noted on the way.
    // Two one-byte members with 30-byte entries give positions 0 and 1, entries at 2 and 32, and
    // the trailer at 62.
    std::vector<uint32_t> positions;
    for (const Member& m : members) {
        positions.push_back(static_cast<uint32_t>(out.size()));
        out += m.data;
    }
    for (size_t i = 0; i < members.size(); ++i) {
        PutDwcEntry(out, members[i], positions[i], entrySize);
    }
    out += DwcTrailer(static_cast<uint32_t>(members.size()), entrySize);
    // Anything added here moves the trailer away from the end of the file, where a reader would
    // look first.
    out += after;
    return out;
}

std::string PakArchive(const std::vector<Member>& members) {
    return ArcArchive(members, std::vector<uint8_t>(members.size(), kPakStored));
}

// The lists run in parallel, so methods must hold at least as many values as there are members.
std::string ArcArchive(const std::vector<Member>& members, const std::vector<uint8_t>& methods) {
    std::string out;
    for (size_t i = 0; i < members.size(); ++i) {
        PutArcMember(out, members[i], methods[i]);
    }
    // A mark with method 0 ends the archive and has no header behind it; an empty archive is these
    // two bytes alone.
    Put8(out, kArcMark);
    Put8(out, 0);
    return out;
}

std::string LzhLevel3Archive(const std::vector<Member>& members) {
    std::string out;
    for (const Member& m : members) {
        PutLzhLevel3(out, m);
    }
    // Stands where the next header would begin.
    Put8(out, 0); // the end of the archive
    return out;
}

std::string ZipArchive(const std::vector<Member>& members) {
    std::string out;
    // The central directory grows beside the local headers and is appended once they are complete.
    std::string directory;
    for (const Member& m : members) {
        const std::string extra = ZipUnicodePath(m);
        // Taken before the local header is written, because the central entry must point at its
        // first byte.
        const auto offset = static_cast<uint32_t>(out.size());
        Put32(out, 0x04034B50);
        PutZipCommon(out, m, extra);
        out += m.name + extra + m.data;
        Put32(directory, 0x02014B50);
        Put16(directory, 0x031E); // made by: Unix, 3.0
        PutZipCommon(directory, m, extra);
        Put16(directory, 0); // comment length
        Put16(directory, 0); // disk
        Put16(directory, 0); // internal attributes
        Put32(directory, 0); // external attributes
        Put32(directory, offset);
        directory += m.name + extra;
    }
    // Has to be read before the directory is appended, since it is the directory's own offset.
    const auto start = static_cast<uint32_t>(out.size());
    out += directory;
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    // The count is stored twice, once for this disk and once for the whole archive; with a single
    // disk they are equal.
    Put16(out, static_cast<uint32_t>(members.size()));
    Put16(out, static_cast<uint32_t>(members.size()));
    Put32(out, static_cast<uint32_t>(directory.size()));
    Put32(out, start);
    Put16(out, 0);
    return out;
}

std::vector<Fixture> Fixtures() {
    const std::vector<Member> members = {
        {"README.TXT", "Read me first.\n"},
        {"readme.doc", "A member stored in lower case.\n"},
        {"FULLNAMEFIELD", "A name that fills all 13 bytes of its field.\n"},
    };
    // The header text, ended by the file's only 0x1A, and nothing behind it.
    const std::string zooOnlyEofLast = "ZOO 2.10 Archive.\x1A";
    // OLD.TXT appears twice, first deleted and then live, so a reader that ignores the flag shows
    // both copies.
    const std::vector<Member> zooLong = {
        {"readme.txt", "Read me first.\n", "ReadMe First.txt"},
        {"OLD.TXT", "The copy before an update.\n", "", true},
        {"notes.doc", "Notes.\n", "A Long Notes Name.doc"},
        {"OLD.TXT", "The copy after the update.\n"},
    };
    // TREE/ has an entry of its own, while TREE/SUB/ is known only from the path of the file in
    // it.
    const std::vector<Member> lzh3 = {
        {"README.TXT", "Read me first.\n"},
        {"TREE/", ""},
        {"TREE/Alpha.txt", "Alpha.\n"},
        {"TREE/SUB/beta.doc", "Beta.\n"},
    };
    // A hex escape takes in as many hex digits as follow, so the b and e of "Über" are written as
    // escapes too; plain letters would be read as part of \x9c.
    const std::vector<Member> zipUnicode = {
        {"cafe.txt", "Un caf\xc3\xa9.\n", "caf\xc3\xa9.txt"},       // the field belongs
        {"stale.txt", "Renamed since.\n", "ren\xc3\xa9.txt", true}, // it does not
        {"plain.txt", "No field.\n"},
        {"Ueber/", "", "\xc3\x9c\x62\x65r/"}, // "Über/": a folder, though its name gets shorter
    };
    // In the method 1 archive the second member is found only if the first header is read as the
    // shorter one.
    return {
        {"zoo_members.zoo", ZooArchive(members)},
        {"zoo_long_names_deleted.zoo", ZooArchive(zooLong)},
        {"arc_method1_header.arc",
         ArcArchive({{"OLDEST.TXT", "Method 1.\n"}, {"AFTER.TXT", "After it.\n"}}, {1, 2})},
        {"lzh_level3_folders.lzh", LzhLevel3Archive(lzh3)},
        {"zip_unicode_path_field.zip", ZipArchive(zipUnicode)},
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
