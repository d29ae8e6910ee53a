// The ZIP reader: walks the local file headers from the start of the file. A walk that
// reaches the central directory (or the end record) has seen every member. One that meets
// anything else there (a member whose sizes follow its data, a zip64 member, a nameless entry,
// an archive that does not begin with a local header) takes the rest of the members from the
// central directory, found from the end record, in directory order from the first one it has not
// yet seen.
#include <algorithm>
#include <array>
#include <cstring>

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
    WORD extralength; // length of the extra field behind the name
};

// A central directory header, 46 bytes, then the name, the extra field and the comment:
//
//   0          4     6     8     10    12    14    16     20     24     28    30    32    34
//   | signature |made |exver|flags|comp |mtime|mdate|crc32 |csize |usize |fnlen|xlen |clen |
//   34    36    38       42       46
//   |disk |iattr|eattr   |offset  | name...
//
struct zip_cdh {
    DWORD signature; // 50 4B 01 02
    WORD madeversion;
    WORD exversion;
    WORD bitflags; // general purpose flags
    WORD compression;
    WORD modtime;
    WORD moddate;
    DWORD crc32;
    DWORD csize;
    DWORD usize;
    WORD fnlength;      // length of the name behind the header
    WORD extralength;   // length of the extra field behind the name
    WORD commentlength; // length of the comment behind the extra field
    WORD disk;
    WORD internalattributes;
    DWORD externalattributes;
    DWORD localoffset;
};

// The end record, 22 bytes, then the archive comment; the last record of the archive.
struct zip_eocd {
    DWORD signature; // 50 4B 05 06
    WORD disk;
    WORD directorydisk;
    WORD diskentries;
    WORD entries;
    DWORD directorysize;   // bytes of the central directory
    DWORD directoryoffset; // where it starts, counted from the first local header
    WORD commentlength;
};

// The zip64 end locator, 20 bytes, just before the end record: where the zip64 end record is.
struct zip64_locator {
    DWORD signature; // 50 4B 06 07
    DWORD disk;
    uint64_t endoffset; // the zip64 end record, counted like the directory's offset
    DWORD disks;
};

// The zip64 end record, 56 bytes and its extensible data.
struct zip64_eocd {
    DWORD signature; // 50 4B 06 06
    uint64_t recordsize;
    WORD madeversion;
    WORD exversion;
    DWORD disk;
    DWORD directorydisk;
    uint64_t diskentries;
    uint64_t entries;
    uint64_t directorysize;
    uint64_t directoryoffset;
};
#pragma pack(pop)
static_assert(sizeof(zip_lfh) == 30);
static_assert(offsetof(zip_lfh, csize) == 18);
static_assert(offsetof(zip_lfh, fnlength) == 26);
static_assert(offsetof(zip_lfh, extralength) == 28);
static_assert(sizeof(zip_cdh) == 46);
static_assert(offsetof(zip_cdh, fnlength) == 28);
static_assert(sizeof(zip_eocd) == 22);
static_assert(sizeof(zip64_locator) == 20);
static_assert(sizeof(zip64_eocd) == 56);

constexpr WORD kSignatureLow = 0x4B50;              // "PK"
constexpr WORD kLocalSignatureHigh = 0x0403;        // 3, 4
constexpr WORD kDirectorySignatureHigh = 0x0201;    // 1, 2
constexpr WORD kEndSignatureHigh = 0x0605;          // 5, 6
constexpr WORD kZip64EndSignatureHigh = 0x0606;     // 6, 6
constexpr WORD kZip64LocatorSignatureHigh = 0x0706; // 6, 7
constexpr WORD kSizesFollowData = 0x0008;           // flag bit 3: sizes in a descriptor
constexpr WORD kNameIsUtf8 = 0x0800;                // flag bit 11
constexpr DWORD kZip64Size = 0xFFFFFFFF;            // the real size is in the zip64 extra field
constexpr WORD kUnicodePathTag = 0x7075;            // Info-ZIP Unicode Path extra field
constexpr BYTE kUnicodePathVersion = 1;
constexpr char kDirectorySeparator = '/';
constexpr char kOtherSeparator = '\\';
// The end record lies in the last 22 bytes, or before a comment of at most 65535 bytes.
constexpr int kEndSearchLength = sizeof(zip_eocd) + 0xFFFF;

constexpr ArchiveKind kZipKind = {&bSearchZIPFiles, "Error in ZIP file ", TRUE};

zip_lfh zipworker;
zip_cdh zipdirworker;
// The extra field of the header last read, and the tail of the file the end record is
// searched in: no member's data is read into either.
BYTE cZipExtra[0x10000];
BYTE cZipTail[kEndSearchLength];
// For a name converted from UTF-8: which of its characters are a '?' for one the code page
// lacks (bNameConverted says whether the name in szFileNameBuffer was converted).
BYTE abNameReplaced[kFileNameBufferSize];
bool bNameConverted = false;

bool bSignatureIs(DWORD signature, WORD high) {
    return LOWORD(signature) == kSignatureLow && HIWORD(signature) == high;
}

template <typename Value> Value Read(const BYTE* p) {
    Value value;
    std::memcpy(&value, p, sizeof(Value));
    return value;
}

// ---- Member names -----------------------------------------------------------------------
// CRC-32 (the ZIP polynomial), for the Unicode Path field's check of the stored name.
constexpr auto kCrcTable = [] {
    std::array<DWORD, 256> table{};
    for (DWORD n = 0; n < 256; ++n) {
        DWORD c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1U) : c >> 1U;
        }
        table[n] = c;
    }
    return table;
}();

DWORD dwCrc32(const char* p, int nLength) {
    DWORD crc = 0xFFFFFFFF;
    for (int n = 0; n < nLength; ++n) {
        crc = kCrcTable[(crc ^ static_cast<BYTE>(p[n])) & 0xFFU] ^ (crc >> 8U);
    }
    return crc ^ 0xFFFFFFFF;
}

// Reads the member name into szFileNameBuffer. An empty name reads nothing and so ends the
// walk; a name too long for the buffer with its zero ends it too.
bool bReadMemberName(DOSFILE* pArchive, WORD fnlength) {
    if (fnlength >= kFileNameBufferSize) {
        return false;
    }
    if (dos_fread(szFileNameBuffer, fnlength, 1, pArchive) != 1) {
        return false;
    }
    szFileNameBuffer[fnlength] = '\0';
    bNameConverted = false;
    return true;
}

// Reads the extra field behind the name into cZipExtra; false when it is not there whole.
bool bReadExtraField(DOSFILE* pArchive, WORD extralength) {
    return extralength == 0 || dos_fread(cZipExtra, extralength, 1, pArchive) == 1;
}

// The Unicode Path field of the extra field, when it was written for the name stored in
// szFileNameBuffer (its check value is that of the stored name): replaces the stored name,
// whose new length goes to nLength.
bool bTakeUnicodePath(WORD extralength, WORD fnlength, int& nLength) {
    constexpr int kBlockHead = 4; // tag and size
    constexpr int kFieldHead = 5; // version and the stored name's CRC-32
    for (int at = 0; at + kBlockHead <= extralength;) {
        const auto tag = Read<WORD>(cZipExtra + at);
        const int nSize = Read<WORD>(cZipExtra + at + 2);
        const int nData = at + kBlockHead;
        if (nData + nSize > extralength) {
            return false;
        }
        if (tag == kUnicodePathTag && nSize > kFieldHead &&
            cZipExtra[nData] == kUnicodePathVersion &&
            Read<DWORD>(cZipExtra + nData + 1) == dwCrc32(szFileNameBuffer, fnlength)) {
            const int nName = std::min(nSize - kFieldHead, kFileNameBufferSize - 1);
            vKeepStoredName(reinterpret_cast<const char*>(cZipExtra + nData + kFieldHead), nName,
                            TRUE);
            std::memcpy(szFileNameBuffer, cZipExtra + nData + kFieldHead, nName);
            nLength = nUtf8ToAnsiInPlace(szFileNameBuffer, nName, abNameReplaced);
            szFileNameBuffer[nLength] = '\0';
            bNameConverted = true;
            return true;
        }
        at = nData + nSize;
    }
    return false;
}

// The name in szFileNameBuffer in the system's code page: a UTF-8 name is converted, and a
// Unicode Path field that belongs to the stored name is taken instead of it. Answers the
// name's length in the code page: a converted name is shorter than the stored one where it
// had characters of more than one byte.
int nNameToAnsi(WORD bitflags, WORD fnlength, WORD extralength) {
    int nLength = fnlength;
    vKeepStoredName(szFileNameBuffer, fnlength, (bitflags & kNameIsUtf8) != 0 ? TRUE : FALSE);
    if (extralength != 0 && bTakeUnicodePath(extralength, fnlength, nLength)) {
        return nLength;
    }
    if ((bitflags & kNameIsUtf8) != 0) {
        nLength = nUtf8ToAnsiInPlace(szFileNameBuffer, fnlength, abNameReplaced);
        szFileNameBuffer[nLength] = '\0';
        bNameConverted = true;
    }
    return nLength;
}

// A stored folder (its name, of nLength characters, ends with a separator) is no member.
bool bIsFolder(int nLength) {
    const char cLast = nLength > 0 ? szFileNameBuffer[nLength - 1] : '\0';
    return cLast == kDirectorySeparator || cLast == kOtherSeparator;
}

void vMatchZipMember(int nLength, LPCSTR lpstrFileName) {
    if (!bIsFolder(nLength)) {
        vMatchConvertedMember(szFileNameBuffer,
                              lpstrAfterLast(szFileNameBuffer, kDirectorySeparator), lpstrFileName,
                              bNameConverted ? abNameReplaced : nullptr);
    }
    vForgetStoredName();
}

// ---- The local walk ---------------------------------------------------------------------
// How the local walk ended.
enum class LocalEnd {
    Complete,      // at the central directory or the end record: every member was seen
    Broken,        // a name too long for the buffer: the archive is damaged there
    NeedsDirectory // anything else: the rest is in the central directory
};

// The next local header cannot be found from this one's sizes: they follow the data, or
// they are in the zip64 extra field.
bool bSizesUnknown(const zip_lfh& header) {
    return ((header.bitflags & kSizesFollowData) != 0 && header.csize == 0) ||
           header.csize == kZip64Size;
}

LocalEnd walklocal(DOSFILE* pArchive, LPCSTR lpstrFileName, uint64_t& qwSeen) {
    while (dos_feof(pArchive) == 0 && bReadRecord(zipworker, pArchive)) {
        if (!bSignatureIs(zipworker.signature, kLocalSignatureHigh)) {
            const bool bAtDirectory = bSignatureIs(zipworker.signature, kDirectorySignatureHigh) ||
                                      bSignatureIs(zipworker.signature, kEndSignatureHigh) ||
                                      bSignatureIs(zipworker.signature, kZip64EndSignatureHigh);
            return bAtDirectory ? LocalEnd::Complete : LocalEnd::NeedsDirectory;
        }
        // A nameless entry (the padding in front of an APK's members, which the central
        // directory does not list) is no member: the directory, where there is one, has them.
        if (zipworker.fnlength == 0) {
            return LocalEnd::NeedsDirectory;
        }
        if (!bReadMemberName(pArchive, zipworker.fnlength)) {
            return LocalEnd::Broken;
        }
        ++qwSeen;
        const int nLength =
            bReadExtraField(pArchive, zipworker.extralength)
                ? nNameToAnsi(zipworker.bitflags, zipworker.fnlength, zipworker.extralength)
                : zipworker.fnlength;
        vMatchZipMember(nLength, lpstrFileName);
        if (bSizesUnknown(zipworker)) {
            return LocalEnd::NeedsDirectory;
        }
        vSkipForward(pArchive, zipworker.csize);
    }
    return LocalEnd::NeedsDirectory;
}

// ---- The central directory --------------------------------------------------------------
struct Directory {
    uint64_t qwStart = 0; // where the first central directory header is
};

// Finds the end record in the last bytes of the file: its position, or -1. The last one
// whose comment ends with the file is taken (a comment may hold the signature too), else
// the last one found.
int64_t lFindEndRecord(DOSFILE* pArchive, int64_t lLength) {
    const int64_t lTail = std::min<int64_t>(lLength, kEndSearchLength);
    if (lTail < static_cast<int64_t>(sizeof(zip_eocd)) || !bSeekTo(pArchive, lLength - lTail) ||
        dos_fread(cZipTail, static_cast<size_t>(lTail), 1, pArchive) != 1) {
        return -1;
    }
    constexpr int64_t kCommentLengthAt = offsetof(zip_eocd, commentlength);
    int64_t lFound = -1;
    for (int64_t at = lTail - static_cast<int64_t>(sizeof(zip_eocd)); at >= 0; --at) {
        if (!bSignatureIs(Read<DWORD>(cZipTail + at), kEndSignatureHigh)) {
            continue;
        }
        const int64_t lRecord = lLength - lTail + at;
        if (at + static_cast<int64_t>(sizeof(zip_eocd)) +
                Read<WORD>(cZipTail + at + kCommentLengthAt) ==
            lTail) {
            return lRecord;
        }
        lFound = lFound < 0 ? lRecord : lFound;
    }
    return lFound;
}

bool bDirectoryAt(DOSFILE* pArchive, uint64_t qwStart) {
    DWORD signature = 0;
    return bSeekTo(pArchive, qwStart) && bReadRecord(signature, pArchive) &&
           bSignatureIs(signature, kDirectorySignatureHigh);
}

// The first central directory header lies its size before the record that follows the
// directory (also in an archive behind a prefix, a self-extracting one), else where the
// record's offset says.
bool bFindDirectoryStart(DOSFILE* pArchive, uint64_t qwBehind, uint64_t qwSize, uint64_t qwOffset,
                         Directory& directory) {
    if (qwSize <= qwBehind && bDirectoryAt(pArchive, qwBehind - qwSize)) {
        directory.qwStart = qwBehind - qwSize;
        return true;
    }
    if (bDirectoryAt(pArchive, qwOffset)) {
        directory.qwStart = qwOffset;
        return true;
    }
    return false;
}

// The zip64 end record, when a locator lies just before the end record: where the directory is.
bool bFindZip64Directory(DOSFILE* pArchive, int64_t lEnd, Directory& directory) {
    zip64_locator locator;
    zip64_eocd record;
    const int64_t lLocator = lEnd - static_cast<int64_t>(sizeof(zip64_locator));
    if (lLocator < 0 || !bSeekTo(pArchive, static_cast<uint64_t>(lLocator)) ||
        !bReadRecord(locator, pArchive) ||
        !bSignatureIs(locator.signature, kZip64LocatorSignatureHigh)) {
        return false;
    }
    // Where the locator says, or just before the locator (behind a prefix).
    for (const uint64_t qwRecord :
         {locator.endoffset, static_cast<uint64_t>(lLocator) - sizeof(zip64_eocd)}) {
        if (bSeekTo(pArchive, qwRecord) && bReadRecord(record, pArchive) &&
            bSignatureIs(record.signature, kZip64EndSignatureHigh)) {
            return bFindDirectoryStart(pArchive, qwRecord, record.directorysize,
                                       record.directoryoffset, directory);
        }
    }
    return false;
}

bool bFindDirectory(DOSFILE* pArchive, Directory& directory) {
    if (dos_fseeki64(pArchive, 0, DOS_SEEK_END) != 0) {
        return false;
    }
    const int64_t lEnd = lFindEndRecord(pArchive, dos_ftelli64(pArchive));
    zip_eocd record;
    if (lEnd < 0 || !bSeekTo(pArchive, static_cast<uint64_t>(lEnd)) ||
        !bReadRecord(record, pArchive)) {
        return false;
    }
    return bFindZip64Directory(pArchive, lEnd, directory) ||
           bFindDirectoryStart(pArchive, static_cast<uint64_t>(lEnd), record.directorysize,
                               record.directoryoffset, directory);
}

// Walks the central directory headers one after the other, passing over the first qwSeen
// members (those the local walk saw) and matching the rest.
void vWalkDirectory(DOSFILE* pArchive, const Directory& directory, uint64_t qwSeen,
                    LPCSTR lpstrFileName) {
    if (!bSeekTo(pArchive, directory.qwStart)) {
        return;
    }
    for (uint64_t qwEntry = 0; bReadRecord(zipdirworker, pArchive) &&
                               bSignatureIs(zipdirworker.signature, kDirectorySignatureHigh) &&
                               bReadMemberName(pArchive, zipdirworker.fnlength);
         ++qwEntry) {
        const uint64_t qwComment = zipdirworker.commentlength;
        if (qwEntry < qwSeen) {
            vSkipForward(pArchive, zipdirworker.extralength + qwComment);
            continue;
        }
        if (!bReadExtraField(pArchive, zipdirworker.extralength)) {
            return;
        }
        vMatchZipMember(
            nNameToAnsi(zipdirworker.bitflags, zipdirworker.fnlength, zipdirworker.extralength),
            lpstrFileName);
        vSkipForward(pArchive, qwComment);
    }
}

WalkEnd walkzip(DOSFILE* pArchive, LPCSTR lpstrFileName) {
    uint64_t qwSeen = 0;
    Directory directory;
    if (walklocal(pArchive, lpstrFileName, qwSeen) == LocalEnd::NeedsDirectory &&
        bFindDirectory(pArchive, directory)) {
        vWalkDirectory(pArchive, directory, qwSeen, lpstrFileName);
    }
    return WalkEnd::Walked;
}

} // namespace

int16_t processzip(LPCSTR lpstrFileName) {
    return nReadArchive(kZipKind, lpstrFileName, walkzip);
}
