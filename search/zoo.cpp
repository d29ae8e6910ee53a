// The ZOO reader: passes over the archive's text header, then reads fixed-size records at a
// fixed stride. The only reader that upper-cases member names.
#include "search/reader_frame.h"
#include "search/text.h"

namespace {

// A record, 37 bytes, read 14 bytes into a directory entry so that csize lies on the entry's
// compressed size and filename on its 13-byte name:
//
//   0     2     4     6      10     14                   24                37
//   |time |date |check|usize |csize | version, flags     | filename (13)   |
//
// The first record lies 38 bytes behind the first 0x1A of the file; each next one csize + 34
// bytes behind the end of the one before.
#pragma pack(push, 1)
struct zoo_lfh {
    WORD time;         // stamp word
    WORD date;         // stamp word
    WORD check;        // check word
    DWORD usize;       // uncompressed size
    DWORD csize;       // compressed size: part of the stride
    BYTE fields[10];   // version, flag and comment fields
    char filename[13]; // member name, zero-terminated unless it fills the field
};
#pragma pack(pop)
static_assert(sizeof(zoo_lfh) == 37);
static_assert(offsetof(zoo_lfh, csize) == 10);
static_assert(offsetof(zoo_lfh, filename) == 24);

constexpr int kEndOfText = 0x1A;
constexpr DWORD kFirstRecordDistance = 38; // behind the first 0x1A
constexpr DWORD kRecordGap = 34;           // between a record's end and the next, besides csize

constexpr ArchiveKind kZooKind = {&bSearchZOOFiles, "Error in ZOO file ", TRUE};

zoo_lfh zooworker;

// Passes over the header text up to and including its 0x1A; false when the file has none.
// A read that fails without reaching the end sets only the error indicator, and the reads
// after it fail again: such a file has no 0x1A this pass can reach.
bool bPassHeaderText(DOSFILE* pArchive) {
    while (dos_feof(pArchive) == 0 && dos_ferror(pArchive) == 0 &&
           dos_fgetc(pArchive) != kEndOfText) {
    }
    return dos_feof(pArchive) == 0 && dos_ferror(pArchive) == 0;
}

WalkEnd walkzoo(DOSFILE* pArchive, LPCSTR lpstrFileName) {
    if (!bPassHeaderText(pArchive)) {
        return WalkEnd::WithoutProgress;
    }
    vSkipForward(pArchive, kFirstRecordDistance);
    while (dos_feof(pArchive) == 0 && bReadRecord(zooworker, pArchive) &&
           zooworker.filename[0] != '\0') {
        vCopyField(szFileNameBuffer, zooworker.filename, sizeof(zooworker.filename));
        vUpperInPlace(szFileNameBuffer);
        vMatchMember(szFileNameBuffer, szFileNameBuffer, lpstrFileName);
        // A 32-bit sum: the carry of the low half goes into the high half, the top one is lost.
        vSkipForward(pArchive, zooworker.csize + kRecordGap);
    }
    return WalkEnd::Walked;
}

} // namespace

int16_t processzoo(LPCSTR lpstrFileName) {
    return nReadArchive(kZooKind, lpstrFileName, walkzoo);
}
