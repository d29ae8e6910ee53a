// The DWC reader: the member directory lies at the end of the archive, behind the members'
// data and before a trailer block that ends in "DWC". The trailer is found by searching back
// from the end of the file; the directory starts where the trailer says.
#include "search/reader_frame.h"
#include "search/text.h"

namespace {

// The trailer block, 27 bytes, the last of the archive:
//
//   0     2      3               16     20        24    27
//   |size |ent_sz| header (13)   |time  |entries  |"DWC"|
//
#pragma pack(push, 1)
struct dwc_block {
    WORD size;       // size of the trailer block: part of the directory start
    BYTE ent_sz;     // size of one directory entry
    char header[13]; // name text
    DWORD time;      // archive time stamp
    DWORD entries;   // number of directory entries
    char id[3];      // "DWC", no terminator
};

// One directory entry as far as it is read, 34 bytes; ent_sz - 34 more bytes may follow:
//
//   0               13    17    21       25    29   30   31   32   34
//   | name (13)     |size |time |new_size|pos  |meth|cmnt|dir |crc |
//
struct dwc_lfh {
    char name[13];       // member name, zero-terminated unless it fills the field
    DWORD size;          // uncompressed size
    DWORD time;          // time stamp
    DWORD new_size;      // compressed size
    DWORD pos;           // position of the member's data
    BYTE method;         // compression method
    BYTE comment_size;   // length of the member's comment
    BYTE directory_size; // length of the member's directory text
    WORD crc;            // check value of the data
};
#pragma pack(pop)
static_assert(sizeof(dwc_block) == 27);
static_assert(offsetof(dwc_block, entries) == 20);
static_assert(sizeof(dwc_lfh) == 34);

constexpr int kWindowSize = 256;
constexpr int16_t kWindowCount = 10;
constexpr int32_t kWindowStride = 251; // windows overlap by 5 bytes
constexpr int32_t kWindowOverlap = 5;
constexpr char kSignature[] = "DWC";
constexpr int16_t kSignatureLength = sizeof(kSignature) - 1;
constexpr DWORD kMostEntries = 5000;

constexpr ArchiveKind kDwcKind = {&bSearchDWCFiles, "Error in DWC file ", TRUE};

char cDWCBuff[kWindowSize];

bool bSignatureAt(int16_t i) {
    for (int16_t n = 0; n < kSignatureLength; ++n) {
        if (cDWCBuff[i + n] != kSignature[n]) {
            return false;
        }
    }
    return true;
}

// Reads window j into cDWCBuff (the first 256 bytes when it would begin before the start of
// the file) and returns where the last signature in it starts, or -1.
int16_t nSearchWindow(DOSFILE* pArchive, int16_t j, int64_t* pl) {
    if (dos_fseeki64(pArchive, -(kWindowStride * j + kWindowOverlap), DOS_SEEK_END) == 0) {
        *pl = dos_ftelli64(pArchive);
    } else {
        dos_fseeki64(pArchive, 0, DOS_SEEK_SET);
        *pl = 0;
    }
    const auto num = static_cast<int16_t>(dos_fread(cDWCBuff, 1, kWindowSize, pArchive));
    int16_t i = static_cast<int16_t>(num - kSignatureLength);
    while (i >= 0 && !bSignatureAt(i)) {
        --i;
    }
    return i;
}

// Finds the end of the trailer: the position just behind the last "DWC" that begins within
// the last 2515 bytes of the file; -1 when there is none.
int64_t lFindTrailerEnd(DOSFILE* pArchive) {
    int64_t l = 0;
    int16_t i = -1;
    for (int16_t j = 1; j <= kWindowCount && i < 0; ++j) {
        i = nSearchWindow(pArchive, j, &l);
    }
    if (i < 0) {
        return -1;
    }
    return l + i + kSignatureLength;
}

// Reads the trailer block that ends at lTrailerEnd. A signature that ends too near the start
// of the file for a whole block gives no trailer, and a trailer not read whole is not used.
bool bReadTrailer(DOSFILE* pArchive, int64_t lTrailerEnd, dwc_block& archive_block) {
    constexpr int64_t kBlockLength = sizeof(dwc_block);
    if (lTrailerEnd < kBlockLength) {
        return false;
    }
    dos_fseeki64(pArchive, lTrailerEnd - kBlockLength, DOS_SEEK_SET);
    return bReadRecord(archive_block, pArchive);
}

void vWalkDirectory(DOSFILE* pArchive, const dwc_block& archive_block, LPCSTR lpstrFileName) {
    dwc_lfh dwc_entry;
    for (DWORD entrycount = 0; entrycount < archive_block.entries; ++entrycount) {
        if (!bReadRecord(dwc_entry, pArchive)) {
            return;
        }
        if (archive_block.ent_sz > sizeof(dwc_lfh)) {
            vSkipForward(pArchive, archive_block.ent_sz - sizeof(dwc_lfh));
        }
        vCopyField(szFileNameBuffer, dwc_entry.name, sizeof(dwc_entry.name));
        vMatchMember(szFileNameBuffer, szFileNameBuffer, lpstrFileName);
    }
}

WalkEnd walkdwc(DOSFILE* pArchive, LPCSTR lpstrFileName) {
    dwc_block archive_block;
    const int64_t lTrailerEnd = lFindTrailerEnd(pArchive);
    if (lTrailerEnd < 0 || !bReadTrailer(pArchive, lTrailerEnd, archive_block) ||
        archive_block.entries > kMostEntries) {
        vArchiveMessage(kDwcKind, lpstrFileName);
        return WalkEnd::WithoutProgress;
    }
    // entries is at most 5000 here, so the directory's length cannot overflow.
    const DWORD dwDirectoryLength =
        archive_block.entries * archive_block.ent_sz + archive_block.size;
    // The outcome is not looked at: a start before the start of the file is refused, and the
    // entries are then read from where the stream stands.
    dos_fseeki64(pArchive, lTrailerEnd - int64_t{dwDirectoryLength}, DOS_SEEK_SET);
    vWalkDirectory(pArchive, archive_block, lpstrFileName);
    return WalkEnd::Walked;
}

} // namespace

int16_t processdwc(LPCSTR lpstrFileName) {
    return nReadArchive(kDwcKind, lpstrFileName, walkdwc);
}
