// The LZH reader: walks level-0 member headers from the start of the file.
#include "search/reader_frame.h"

namespace {

// The fixed part of a member header, 22 bytes, then the name and the rest of the header
// (in a plain level-0 header the 2-byte CRC-16 of the data), then csize bytes of data:
//
//   0     1        7      11     15    17    19        21     22
//   |hsize|sum,meth|csize |usize |time |date |attr,lvl |fnlen | name...
//
// The size byte counts the header from offset 2 to its end, so the next header begins
// 2 + headersize + csize bytes after this one's start.
#pragma pack(push, 1)
struct lzh_lfh {
    BYTE headersize;           // header bytes from offset 2 to the end of the header
    BYTE checksumandmethod[6]; // header checksum, then the method text ("-lh0-")
    DWORD csize;               // compressed size: skipped over
    DWORD usize;               // uncompressed size
    WORD time;                 // DOS time
    WORD date;                 // DOS date
    BYTE attributeandlevel[2]; // file attribute, header level
    BYTE fnlength;             // length of the name behind the fixed part
};
#pragma pack(pop)
static_assert(sizeof(lzh_lfh) == 22);
static_assert(offsetof(lzh_lfh, csize) == 7);
static_assert(offsetof(lzh_lfh, fnlength) == 21);

constexpr DWORD kBytesBeforeCounted = 2; // the size byte and the checksum byte

constexpr ArchiveKind kLzhKind = {&bSearchLZHFiles, "Error in LZH file ", TRUE};

lzh_lfh lzhworker;

// Reads the name behind the fixed part; at most 255 characters, so it always fits. An empty
// name reads nothing and so ends the walk.
bool bReadMemberName(DOSFILE* pArchive, BYTE fnlength) {
    if (dos_fread(szFileNameBuffer, fnlength, 1, pArchive) != 1) {
        return false;
    }
    szFileNameBuffer[fnlength] = '\0';
    return true;
}

// Moves from the end of the name to the next header. A header whose size byte makes it end
// before its own name does is not a header, and ends the walk.
bool bSkipToNextHeader(DOSFILE* pArchive, const lzh_lfh& header) {
    const DWORD dwHeaderLength = kBytesBeforeCounted + header.headersize;
    const DWORD dwRead = sizeof(lzh_lfh) + header.fnlength;
    if (dwHeaderLength < dwRead) {
        return false;
    }
    // A 32-bit sum: the carry of the low half goes into the high half, the top one is lost.
    vSkipForward(pArchive, (dwHeaderLength - dwRead) + header.csize);
    return true;
}

WalkEnd walklzh(DOSFILE* pArchive, LPCSTR lpstrFileName) {
    while (dos_feof(pArchive) == 0 && bReadRecord(lzhworker, pArchive) &&
           bReadMemberName(pArchive, lzhworker.fnlength)) {
        // The stored name is compared from its last '\', where splitting it cuts anyway.
        vMatchMember(szFileNameBuffer, szFileNameBuffer, lpstrFileName);
        if (!bSkipToNextHeader(pArchive, lzhworker)) {
            break;
        }
    }
    return WalkEnd::Walked;
}

} // namespace

int16_t processlzh(LPCSTR lpstrFileName) {
    return nReadArchive(kLzhKind, lpstrFileName, walklzh);
}
