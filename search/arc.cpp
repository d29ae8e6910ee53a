// The ARC and PAK readers: both kinds keep their members one after the other, each behind a
// 29-byte header in the ARC layout, up to an end mark.
#include "search/reader_frame.h"
#include "search/text.h"

namespace {

// The member header, 29 bytes, then csize bytes of data:
//
//   0      1      2                 15     19    21    23    25     29
//   |marker|method| filename (13)   |csize |date |time |crc  |usize |
//
#pragma pack(push, 1)
struct arc_lfh {
    BYTE marker;       // 0x1A in the format: not looked at
    BYTE compression;  // compression method; 0 marks the end of the archive
    char filename[13]; // member name, zero-terminated unless it fills the field
    DWORD csize;       // compressed size of the data behind the header: skipped over
    WORD date;         // DOS date
    WORD time;         // DOS time
    WORD crc;          // CRC-16 of the data
    DWORD usize;       // uncompressed size
};
#pragma pack(pop)
static_assert(sizeof(arc_lfh) == 29);
static_assert(offsetof(arc_lfh, filename) == 2);
static_assert(offsetof(arc_lfh, csize) == 15);

constexpr BYTE kEndOfArchive = 0;

constexpr ArchiveKind kArcKind = {&bSearchARCFiles, "Error in ARC file ", TRUE};
// PAK leaves out the progress display after its walk.
constexpr ArchiveKind kPakKind = {&bSearchPAKFiles, "Error in PAK file ", FALSE};

arc_lfh arcworker; // serves both readers

// Every header is read as 29 bytes, whatever its method byte.
WalkEnd walkarc(DOSFILE* pArchive, LPCSTR lpstrFileName) {
    while (dos_feof(pArchive) == 0 && bReadRecord(arcworker, pArchive) &&
           arcworker.compression != kEndOfArchive) {
        vCopyField(szFileNameBuffer, arcworker.filename, sizeof(arcworker.filename));
        vMatchMember(szFileNameBuffer, szFileNameBuffer, lpstrFileName);
        vSkipForward(pArchive, arcworker.csize);
    }
    return WalkEnd::Walked;
}

} // namespace

int16_t processarc(LPCSTR lpstrFileName) {
    return nReadArchive(kArcKind, lpstrFileName, walkarc);
}

int16_t processpak(LPCSTR lpstrFileName) {
    return nReadArchive(kPakKind, lpstrFileName, walkarc);
}
