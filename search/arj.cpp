// The ARJ reader: walks the headers from the main header at the start of the file.
#include "search/reader_frame.h"
#include "search/text.h"

namespace {

// The fixed part of a header as it is read, 34 bytes:
//
// clang-format off
//   0    2      4     5   6   7   8     9    10   11   12     16     20     24     28    30    32    34
//   |id  |bsize |fsize|ver|min|os |flags|meth|type|res |stamp |csize |osize |crc   |npos |mode |host |
// clang-format on
//
// bFirstHeaderSize counts the fixed part from offset 4; the name part (the path and a comment,
// each ended by a zero) runs from there to the end of the basic header at 4 + bsize. Then come
// the basic header's 4-byte check value, the extended headers (a size word, that many bytes
// and a check value each, ended by a size word of 0) and dwCompressedSize bytes of data. The
// archive ends with a header whose bsize is 0.
#pragma pack(push, 1)
struct arj_lfh {
    WORD wHeaderID;              // 60 EA: not looked at
    WORD wBasicHeaderSize;       // basic header from offset 4; 0 in the end-of-archive header
    BYTE bFirstHeaderSize;       // fixed part from offset 4
    BYTE bArchiverVersionNumber; // archiver version
    BYTE bMinimumToExtract;      // version needed to extract
    BYTE bHostOS;                // host system
    BYTE bARJFlags;              // flags
    BYTE bMethod;                // compression method
    BYTE bFileType;              // file type: folders and labels are no members
    BYTE bReserved;              // reserved
    DWORD dwDateTimeStamp;       // DOS date and time
    DWORD dwCompressedSize;      // compressed size of the member's data: skipped over
    DWORD dwOriginalSize;        // uncompressed size
    DWORD dwOriginalFileCRC;     // CRC-32 of the member
    WORD wEntryNamePos;          // position of the name within the stored path
    WORD wFileAccessMode;        // file attributes
    WORD wHostData;              // host data
};
#pragma pack(pop)
static_assert(sizeof(arj_lfh) == 34);
static_assert(offsetof(arj_lfh, bFirstHeaderSize) == 4);
static_assert(offsetof(arj_lfh, dwCompressedSize) == 16);

constexpr int kSizeCountedFrom = 4; // bFirstHeaderSize and wBasicHeaderSize count from here
constexpr int kShortestFixedPart = sizeof(arj_lfh) - kSizeCountedFrom; // 30
constexpr DWORD kCheckValueLength = 4;
constexpr char kDirectorySeparator = '/';
// The file types of entries that are no members: a folder, a volume label, a chapter label.
constexpr BYTE kFolderType = 3;
constexpr BYTE kVolumeLabelType = 4;
constexpr BYTE kChapterLabelType = 5;

bool bIsMember(const arj_lfh& sBlock) {
    return sBlock.bFileType != kFolderType && sBlock.bFileType != kVolumeLabelType &&
           sBlock.bFileType != kChapterLabelType;
}

constexpr ArchiveKind kArjKind = {&bSearchARJFiles, "Error in ARJ file ", TRUE};

// Reads the name part into szFileNameBuffer: it begins behind the whole fixed part, however
// long the archiver made it, and ends with the basic header. A fixed part shorter than the
// one read, a basic header shorter than its fixed part, or a name part too long for the
// buffer with its zero is no header this walk can follow.
bool bReadNamePart(DOSFILE* pArchive, const arj_lfh& sBlock) {
    const int nFixedPart = sBlock.bFirstHeaderSize;
    const int nNameLength = sBlock.wBasicHeaderSize - nFixedPart;
    if (nFixedPart < kShortestFixedPart || nNameLength < 0 || nNameLength >= kFileNameBufferSize) {
        return false;
    }
    if (nFixedPart > kShortestFixedPart) {
        vSkipForward(pArchive, nFixedPart - kShortestFixedPart);
    }
    const size_t nRead = dos_fread(szFileNameBuffer, 1, nNameLength, pArchive);
    szFileNameBuffer[nRead] = '\0';
    return true;
}

// Passes over the basic header's check value and the extended headers; false when a size
// word cannot be read.
bool bPassExtendedHeaders(DOSFILE* pArchive) {
    vSkipForward(pArchive, kCheckValueLength);
    for (;;) {
        const WORD wExtHeaderSize = static_cast<WORD>(dos_getw(pArchive));
        if (dos_feof(pArchive) != 0 || dos_ferror(pArchive) != 0) {
            return false;
        }
        if (wExtHeaderSize == 0) {
            return true;
        }
        vSkipForward(pArchive, DWORD{wExtHeaderSize} + kCheckValueLength);
    }
}

WalkEnd walkarj(DOSFILE* pArchive, LPCSTR lpstrFileName) {
    arj_lfh sBlock;
    BOOL bSkippedHeader = 0;
    // The end-of-archive header (a size of 0) ends the walk, also when more bytes follow it,
    // so that a file of zeros is read no further than its first header.
    while (dos_feof(pArchive) == 0 && bReadRecord(sBlock, pArchive) &&
           sBlock.wBasicHeaderSize != 0) {
        if (!bReadNamePart(pArchive, sBlock) || !bPassExtendedHeaders(pArchive)) {
            break;
        }
        // The main header comes first: it is not compared, and no data lies behind it.
        if (bSkippedHeader == 0) {
            bSkippedHeader = 1;
            continue;
        }
        vSkipForward(pArchive, sBlock.dwCompressedSize);
        if (bIsMember(sBlock)) {
            vMatchMember(szFileNameBuffer, lpstrAfterLast(szFileNameBuffer, kDirectorySeparator),
                         lpstrFileName);
        }
    }
    return WalkEnd::Walked;
}

} // namespace

int16_t processarj(LPCSTR lpstrFileName) {
    return nReadArchive(kArjKind, lpstrFileName, walkarj);
}
