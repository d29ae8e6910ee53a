// The ZIP reader: walks the local file headers from the start of the file up to the first
// record that is not one (in a whole archive, the central directory).
#include "search/reader_frame.h"
#include "search/text.h"

namespace {

// The local file header, 30 bytes, then the name, the extra field and the member's data:
//
//   0          4     6     8     10    12    14     18     22     26    28    30
//   | signature |exver|flags|comp |mtime|mdate|crc32 |csize |usize |fnlen|xlen | name...
//
#pragma pack(push, 1)
struct zip_lfh {
    DWORD signature;  // 50 4B 03 04
    WORD exversion;   // version needed to extract
    WORD bitflags;    // general purpose flags
    WORD compression; // compression method
    WORD modtime;     // DOS time of the last change
    WORD moddate;     // DOS date of the last change
    DWORD crc32;      // CRC-32 of the data
    DWORD csize;      // compressed size: skipped over
    DWORD usize;      // uncompressed size
    WORD fnlength;    // length of the name behind the header
    WORD extralength; // length of the extra field behind the name: skipped over
};
#pragma pack(pop)
static_assert(sizeof(zip_lfh) == 30);
static_assert(offsetof(zip_lfh, csize) == 18);
static_assert(offsetof(zip_lfh, fnlength) == 26);
static_assert(offsetof(zip_lfh, extralength) == 28);

constexpr WORD kLocalSignatureLow = 0x4B50;  // "PK"
constexpr WORD kLocalSignatureHigh = 0x0403; // 3, 4
constexpr char kDirectorySeparator = '/';

constexpr ArchiveKind kZipKind = {&bSearchZIPFiles, "Error in ZIP file ", TRUE};

zip_lfh zipworker;

bool bIsLocalHeader(const zip_lfh& header) {
    return LOWORD(header.signature) == kLocalSignatureLow &&
           HIWORD(header.signature) == kLocalSignatureHigh;
}

// Reads the member name behind the header. An empty name reads nothing and so ends the walk;
// a name too long for the buffer with its zero ends it too.
bool bReadMemberName(DOSFILE* pArchive, WORD fnlength) {
    if (fnlength >= kFileNameBufferSize) {
        return false;
    }
    if (dos_fread(szFileNameBuffer, fnlength, 1, pArchive) != 1) {
        return false;
    }
    szFileNameBuffer[fnlength] = '\0';
    return true;
}

WalkEnd walkzip(DOSFILE* pArchive, LPCSTR lpstrFileName) {
    while (dos_feof(pArchive) == 0 && bReadRecord(zipworker, pArchive) &&
           bIsLocalHeader(zipworker) && bReadMemberName(pArchive, zipworker.fnlength)) {
        vMatchMember(szFileNameBuffer, lpstrAfterLast(szFileNameBuffer, kDirectorySeparator),
                     lpstrFileName);
        // A 32-bit sum: the carry of the low half goes into the high half, the top one is lost.
        vSkipForward(pArchive, DWORD{zipworker.extralength} + zipworker.csize);
    }
    return WalkEnd::Walked;
}

} // namespace

int16_t processzip(LPCSTR lpstrFileName) {
    return nReadArchive(kZipKind, lpstrFileName, walkzip);
}
