// The ARC and PAK readers: both kinds keep their members one after the other, each behind a
// 29-byte header in the ARC layout (25 bytes for the oldest method, 1), up to an end mark.
#include "search/reader_frame.h"
#include "search/text.h"

namespace {

// The member header, 29 bytes, then csize bytes of data; a header of method 1 ends before
// usize, at 25 bytes:
//
//   0      1      2                 15     19    21    23    25     29
//   |marker|method| filename (13)   |csize |date |time |crc  |usize |
//
#pragma pack(push, 1)
struct arc_lfh {
    BYTE marker;       // 0x1A: a header that does not begin with it ends the walk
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

constexpr BYTE kMarker = 0x1A;
constexpr BYTE kEndOfArchive = 0;
constexpr BYTE kOldestMethod = 1;                           // its header has no usize
constexpr size_t kLeadLength = offsetof(arc_lfh, filename); // the marker and the method
constexpr size_t kOldestHeaderLength = offsetof(arc_lfh, usize);

constexpr ArchiveKind kArcKind = {&bSearchARCFiles, "Error in ARC file ", TRUE};
// PAK leaves out the progress display after its walk.
constexpr ArchiveKind kPakKind = {&bSearchPAKFiles, "Error in PAK file ", FALSE};

arc_lfh arcworker; // serves both readers

// Reads the header at the stream's position, 29 bytes or (method 1) 25, and answers its
// length; 0 at the end mark, at a header that does not begin with the marker (a file that
// only carries the extension) and at one not read whole.
size_t nReadHeader(DOSFILE* pArchive) {
    const size_t nRead = dos_fread(&arcworker, 1, sizeof(arcworker), pArchive);
    if (nRead < kLeadLength || arcworker.marker != kMarker ||
        arcworker.compression == kEndOfArchive) {
        return 0;
    }
    const size_t nHeader =
        arcworker.compression == kOldestMethod ? kOldestHeaderLength : sizeof(arc_lfh);
    return nRead >= nHeader ? nHeader : 0;
}

WalkEnd walkarc(DOSFILE* pArchive, LPCSTR lpstrFileName) {
    uint64_t qwHeader = 0;
    size_t nHeader = 0;
    while (dos_feof(pArchive) == 0 && (nHeader = nReadHeader(pArchive)) != 0) {
        vCopyField(szFileNameBuffer, arcworker.filename, sizeof(arcworker.filename));
        vMatchMember(szFileNameBuffer, szFileNameBuffer, lpstrFileName);
        // The data follows the header, however much of the 29 bytes read the header took.
        qwHeader += nHeader + uint64_t{arcworker.csize};
        if (!bSeekTo(pArchive, qwHeader)) {
            break;
        }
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
