// The LZH reader: walks the member headers from the start of the file. Each header says its
// level (the byte at offset 20): levels 0 and 1 carry the name in the header itself, levels
// 2 and 3 in extended headers; a folder may come in an extended header from level 1 on.
#include <cstring>

#include "search/reader_frame.h"

namespace {

// The first 22 bytes of every header, read whole into lzhworker. For levels 0 and 1:
//
//   0     1   2        7      11     15    17    19   20   21     22
//   |hsize|sum|method  |csize |usize |time |date |attr|lvl |fnlen | name...
//
// The size byte counts the header from offset 2 to its end, and the checksum byte is the sum
// of those bytes; the next header begins 2 + headersize + csize bytes after this one's start
// (at level 1 csize counts the extended headers behind the header too). A size byte of 0 is
// the end of the archive. At levels 2 and 3 the first bytes are a 16-bit header size (level
// 3: the 16-bit word size 4, the 32-bit header size at offset 24), the name and the folder
// come in extended headers, and the next header begins the header size plus csize bytes
// after this one's start.
#pragma pack(push, 1)
struct lzh_lfh {
    BYTE headersize; // levels 0 and 1: header bytes from offset 2 to the end of the header
    BYTE checksum;   // levels 0 and 1: the sum of those bytes
    char method[5];  // "-lh0-"; "-lhd-" is a folder
    DWORD csize;     // compressed size: skipped over
    DWORD usize;     // uncompressed size
    DWORD stamp;     // DOS time and date, or (from level 2) a host time
    BYTE attribute;  // file attribute
    BYTE level;      // header level
    BYTE fnlength;   // levels 0 and 1: length of the name behind the fixed part
};
#pragma pack(pop)
static_assert(sizeof(lzh_lfh) == 22);
static_assert(offsetof(lzh_lfh, csize) == 7);
static_assert(offsetof(lzh_lfh, level) == 20);
static_assert(offsetof(lzh_lfh, fnlength) == 21);

constexpr DWORD kBytesBeforeCounted = 2; // the size byte and the checksum byte
constexpr BYTE kEndOfArchive = 0;
constexpr char kFolderMethod[] = "-lhd-";
constexpr BYTE kFileNameHeader = 0x01;
constexpr BYTE kFolderNameHeader = 0x02;
constexpr char kHostSeparator = '\xFF'; // between the folders of a folder-name header
constexpr char kSeparator = '\\';

// The parts of a header of level 2 or 3 that differ: where the header size and the first
// extended header's size lie, and how wide the sizes are.
struct Level {
    int nSizeWidth;   // bytes of each extended header's size
    int nSizeOffset;  // offset of the header size
    int nFixedLength; // bytes before the first extended header
};
constexpr Level kLevel2 = {2, 0, 26};
constexpr Level kLevel3 = {4, 24, 32};

constexpr ArchiveKind kLzhKind = {&bSearchLZHFiles, "Error in LZH file ", TRUE};

lzh_lfh lzhworker;
// One header of level 0 or 1 whole (at most 2 + 255 bytes), or one extended header.
BYTE cLzhHeader[0x10000];
// The folder from a folder-name header, up to its last separator.
char szLzhFolder[kFileNameBufferSize];

DWORD dwSizeAt(const BYTE* p, int nWidth) {
    DWORD dw = 0;
    for (int n = nWidth - 1; n >= 0; --n) {
        dw = (dw << 8U) | p[n];
    }
    return dw;
}

bool bIsFolder(const lzh_lfh& header) {
    static_assert(sizeof(header.method) == sizeof(kFolderMethod) - 1);
    constexpr size_t kKindAt = 3; // "-lh?-": the character that tells the kinds apart
    return header.method[kKindAt] == kFolderMethod[kKindAt] &&
           std::memcmp(header.method, kFolderMethod, sizeof(header.method)) == 0;
}

// ---- Names ------------------------------------------------------------------------------
// Keeps the folder of a folder-name header (separators shown as '\', one at its end).
void vKeepFolder(const BYTE* pData, int nLength) {
    int nKept = 0;
    for (int n = 0; n < nLength && nKept < kFileNameBufferSize - 2; ++n) {
        const char c = static_cast<char>(pData[n]);
        szLzhFolder[nKept++] = c == kHostSeparator ? kSeparator : c;
    }
    if (nKept > 0 && szLzhFolder[nKept - 1] != kSeparator) {
        szLzhFolder[nKept++] = kSeparator;
    }
    szLzhFolder[nKept] = '\0';
}

// Puts the kept folder in front of the name in szFileNameBuffer, as far as both fit.
void vPrependFolder() {
    const size_t nFolder = std::strlen(szLzhFolder);
    if (nFolder == 0) {
        return;
    }
    const size_t nName = std::min(std::strlen(szFileNameBuffer), kFileNameBufferSize - 1 - nFolder);
    std::memmove(szFileNameBuffer + nFolder, szFileNameBuffer, nName);
    std::memcpy(szFileNameBuffer, szLzhFolder, nFolder);
    szFileNameBuffer[nFolder + nName] = '\0';
}

void vSetName(const BYTE* pName, int nLength) {
    const int nKept = std::min(nLength, kFileNameBufferSize - 1);
    std::memcpy(szFileNameBuffer, pName, static_cast<size_t>(nKept));
    szFileNameBuffer[nKept] = '\0';
}

void vMatchLzhMember(const lzh_lfh& header, LPCSTR lpstrFileName) {
    if (!bIsFolder(header)) {
        // The stored name is compared from its last '\', where splitting it cuts anyway.
        vMatchMember(szFileNameBuffer, szFileNameBuffer, lpstrFileName);
    }
}

// ---- Extended headers -------------------------------------------------------------------
// Reads the chain of extended headers that begins with one of dwSize bytes (each holding its
// type, its data and the next one's size, nWidth bytes), taking the name and the folder from
// theirs. The bytes read go to *pqwRead. False when one is not there whole, or is too short
// to hold its own size.
bool bReadExtendedHeaders(DOSFILE* pArchive, DWORD dwSize, int nWidth, uint64_t* pqwRead) {
    while (dwSize != 0) {
        const DWORD dwMinimum = 1U + static_cast<DWORD>(nWidth);
        if (dwSize < dwMinimum) {
            return false;
        }
        *pqwRead += dwSize;
        if (dwSize > sizeof(cLzhHeader)) {
            // Too long for any name this reader keeps: passed over, with the next size.
            vSkipForward(pArchive, dwSize - static_cast<DWORD>(nWidth));
            if (dos_fread(cLzhHeader, static_cast<size_t>(nWidth), 1, pArchive) != 1) {
                return false;
            }
            dwSize = dwSizeAt(cLzhHeader, nWidth);
            continue;
        }
        if (dos_fread(cLzhHeader, dwSize, 1, pArchive) != 1) {
            return false;
        }
        const int nData = static_cast<int>(dwSize - dwMinimum);
        if (cLzhHeader[0] == kFileNameHeader) {
            vSetName(cLzhHeader + 1, nData);
        } else if (cLzhHeader[0] == kFolderNameHeader) {
            vKeepFolder(cLzhHeader + 1, nData);
        }
        dwSize = dwSizeAt(cLzhHeader + 1 + nData, nWidth);
    }
    return true;
}

// ---- Levels 0 and 1 ---------------------------------------------------------------------
// The sum of nLength bytes, modulo 256.
// NOTE: every header is summed, so eight bytes are added at once, in 16-bit lanes that a
// header of at most 257 bytes cannot overflow.
BYTE bSumOf(const BYTE* p, size_t nLength) {
    constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FF;
    uint64_t qwLanes = 0;
    size_t n = 0;
    for (; n + sizeof(uint64_t) <= nLength; n += sizeof(uint64_t)) {
        uint64_t qw = 0;
        std::memcpy(&qw, p + n, sizeof(qw));
        qwLanes += (qw & kEvenBytes) + ((qw >> 8U) & kEvenBytes);
    }
    uint64_t qwSum = (qwLanes & 0xFFFF) + ((qwLanes >> 16U) & 0xFFFF) +
                     ((qwLanes >> 32U) & 0xFFFF) + (qwLanes >> 48U);
    for (; n < nLength; ++n) {
        qwSum += p[n];
    }
    return static_cast<BYTE>(qwSum);
}

// Reads the rest of a level-0 or level-1 header behind the 22 bytes read, and checks it: a
// header that ends before its own name, or whose checksum does not match, is not a header
// this walk can follow.
bool bReadShortHeader(DOSFILE* pArchive, const lzh_lfh& header) {
    const DWORD dwHeaderLength = kBytesBeforeCounted + header.headersize;
    const DWORD dwRead = sizeof(lzh_lfh) + header.fnlength;
    if (dwHeaderLength < dwRead) {
        return false;
    }
    std::memcpy(cLzhHeader, &header, sizeof(lzh_lfh));
    const size_t nRest = dwHeaderLength - sizeof(lzh_lfh);
    if (nRest > 0 && dos_fread(cLzhHeader + sizeof(lzh_lfh), nRest, 1, pArchive) != 1) {
        return false;
    }
    return bSumOf(cLzhHeader + kBytesBeforeCounted, dwHeaderLength - kBytesBeforeCounted) ==
           header.checksum;
}

// A level-1 header may leave its own name empty and carry the name in a file-name extended
// header (current tools do so for long names). A member whose name is empty after all that
// is not a header this walk can follow.
bool bWalkShortHeader(DOSFILE* pArchive, const lzh_lfh& header, LPCSTR lpstrFileName) {
    constexpr DWORD kLevel1Tail = 2; // the first extended header's size ends a level-1 header
    if (!bReadShortHeader(pArchive, header)) {
        return false;
    }
    vSetName(cLzhHeader + sizeof(lzh_lfh), header.fnlength);
    szLzhFolder[0] = '\0';
    uint64_t qwExtended = 0;
    const DWORD dwHeaderLength = kBytesBeforeCounted + header.headersize;
    if (header.level == 1 && dwHeaderLength >= sizeof(lzh_lfh) + header.fnlength + kLevel1Tail) {
        const DWORD dwFirst = dwSizeAt(cLzhHeader + dwHeaderLength - kLevel1Tail, 2);
        if (!bReadExtendedHeaders(pArchive, dwFirst, 2, &qwExtended) || qwExtended > header.csize) {
            return false;
        }
    }
    if (header.fnlength == 0 && szFileNameBuffer[0] == '\0' && !bIsFolder(header)) {
        return false;
    }
    vPrependFolder();
    vMatchLzhMember(header, lpstrFileName);
    vSkipForward(pArchive, header.csize - qwExtended);
    return true;
}

// ---- Levels 2 and 3 ---------------------------------------------------------------------
bool bWalkLongHeader(DOSFILE* pArchive, const lzh_lfh& header, const Level& level,
                     LPCSTR lpstrFileName) {
    std::memcpy(cLzhHeader, &header, sizeof(lzh_lfh));
    const auto nMore = static_cast<size_t>(level.nFixedLength) - sizeof(lzh_lfh);
    if (dos_fread(cLzhHeader + sizeof(lzh_lfh), nMore, 1, pArchive) != 1) {
        return false;
    }
    const DWORD dwHeaderSize = dwSizeAt(cLzhHeader + level.nSizeOffset, level.nSizeWidth);
    const DWORD dwFirst =
        dwSizeAt(cLzhHeader + level.nFixedLength - level.nSizeWidth, level.nSizeWidth);
    szFileNameBuffer[0] = '\0';
    szLzhFolder[0] = '\0';
    uint64_t qwRead = static_cast<uint64_t>(level.nFixedLength);
    if (dwHeaderSize < qwRead ||
        !bReadExtendedHeaders(pArchive, dwFirst, level.nSizeWidth, &qwRead) ||
        qwRead > dwHeaderSize) {
        return false;
    }
    vPrependFolder();
    if (szFileNameBuffer[0] != '\0') {
        vMatchLzhMember(header, lpstrFileName);
    }
    // What the extended headers leave of the header (a padding byte), then the data.
    vSkipForward(pArchive, (dwHeaderSize - qwRead) + uint64_t{header.csize});
    return true;
}

WalkEnd walklzh(DOSFILE* pArchive, LPCSTR lpstrFileName) {
    while (dos_feof(pArchive) == 0 && bReadRecord(lzhworker, pArchive) &&
           lzhworker.headersize != kEndOfArchive) {
        bool bWalked = false;
        switch (lzhworker.level) {
        case 0:
        case 1:
            bWalked = bWalkShortHeader(pArchive, lzhworker, lpstrFileName);
            break;
        case 2:
            bWalked = bWalkLongHeader(pArchive, lzhworker, kLevel2, lpstrFileName);
            break;
        case 3:
            bWalked = bWalkLongHeader(pArchive, lzhworker, kLevel3, lpstrFileName);
            break;
        default:
            break;
        }
        if (!bWalked) {
            break;
        }
    }
    return WalkEnd::Walked;
}

} // namespace

int16_t processlzh(LPCSTR lpstrFileName) {
    return nReadArchive(kLzhKind, lpstrFileName, walklzh);
}
