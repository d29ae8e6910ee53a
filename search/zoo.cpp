// The ZOO reader: checks the archive's text header, then follows the chain of directory
// entries from the first one, each entry naming where the next one is. The only reader that
// upper-cases member names.
#include "search/reader_frame.h"
#include "search/text.h"

namespace {

// The archive header as far as it is read, 28 bytes: the text (ended by 0x1A), a tag and
// where the first directory entry is.
//
//   0                    20    24      28
//   | text (20)          |tag  |start  |
//
// A directory entry as far as it is read, 51 bytes; a longer name, a folder and other
// fields may follow it, and the member's data lies wherever its offset says:
//
// clang-format off
//   0     4    5    6     10      14   16   18   20     24     28  29  30  31    32      36    38          51
//   |tag  |type|meth|next |offset |date|time|crc |usize |csize |maj|min|del|struc|comment|clen |fname (13) |
// clang-format on
//
#pragma pack(push, 1)
struct zoo_header {
    char text[20];   // "ZOO 2.10 Archive." and 0x1A
    DWORD tag;       // 0xFDC4A7DC
    DWORD zoo_start; // the first directory entry
};

struct zoo_lfh {
    DWORD tag;    // 0xFDC4A7DC
    BYTE type;    // layout of the entry
    BYTE method;  // packing method
    DWORD next;   // the next directory entry; 0 in the entry that ends the chain
    DWORD offset; // where the member's data is
    WORD date;    // DOS date
    WORD time;    // DOS time
    WORD crc;     // CRC-16 of the data
    DWORD usize;  // uncompressed size
    DWORD csize;  // compressed size
    BYTE major;   // version needed to extract
    BYTE minor;
    BYTE deleted; // 1: the entry is kept until the archive is packed, no member
    BYTE struc;
    DWORD comment;      // where the member's comment is
    WORD commentlength; // its length
    char filename[13];  // member name, zero-terminated unless it fills the field
};
#pragma pack(pop)
static_assert(sizeof(zoo_header) == 28);
static_assert(sizeof(zoo_lfh) == 51);
static_assert(offsetof(zoo_lfh, next) == 6);
static_assert(offsetof(zoo_lfh, deleted) == 30);
static_assert(offsetof(zoo_lfh, filename) == 38);

constexpr char kEndOfText = 0x1A;
constexpr BYTE kNotDeleted = 0;

constexpr ArchiveKind kZooKind = {&bSearchZOOFiles, "Error in ZOO file ", TRUE};

zoo_header zooheader;
zoo_lfh zooworker;

// Whether the header text, as far as it was read (the first nRead bytes), holds the 0x1A
// that ends it: a file whose text does not is no ZOO archive.
bool bTextEnds(size_t nRead) {
    for (size_t n = 0; n < nRead && n < sizeof(zooheader.text); ++n) {
        if (zooheader.text[n] == kEndOfText) {
            return true;
        }
    }
    return false;
}

// Reads the entry at qwEntry: false when it cannot be read whole or ends the chain (an entry
// with no name or no next entry).
bool bReadEntry(DOSFILE* pArchive, uint64_t qwEntry) {
    return bSeekTo(pArchive, qwEntry) && bReadRecord(zooworker, pArchive) &&
           zooworker.filename[0] != '\0' && zooworker.next != 0;
}

void vMatchEntry(LPCSTR lpstrFileName) {
    if (zooworker.deleted != kNotDeleted) {
        return;
    }
    vCopyField(szFileNameBuffer, zooworker.filename, sizeof(zooworker.filename));
    vUpperInPlace(szFileNameBuffer);
    vMatchMember(szFileNameBuffer, szFileNameBuffer, lpstrFileName);
}

WalkEnd walkzoo(DOSFILE* pArchive, LPCSTR lpstrFileName) {
    const size_t nRead = dos_fread(&zooheader, 1, sizeof(zooheader), pArchive);
    if (!bTextEnds(nRead)) {
        return WalkEnd::WithoutProgress;
    }
    if (nRead < sizeof(zooheader)) {
        return WalkEnd::Walked;
    }
    // Each next entry lies behind the whole of the one before: the chain only goes forward,
    // and so ends within the file.
    uint64_t qwEntry = zooheader.zoo_start;
    while (bReadEntry(pArchive, qwEntry)) {
        vMatchEntry(lpstrFileName);
        if (zooworker.next < qwEntry + sizeof(zoo_lfh)) {
            break;
        }
        qwEntry = zooworker.next;
    }
    return WalkEnd::Walked;
}

} // namespace

int16_t processzoo(LPCSTR lpstrFileName) {
    return nReadArchive(kZooKind, lpstrFileName, walkzoo);
}
