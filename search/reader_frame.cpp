// The archive reader frame: open, skeleton, member steps and the forward skip.
#include "search/reader_frame.h"

#include <array>
#include <cstring>
#include <string_view>

#include "search/text.h"
#include "shell/tqwfind.h"

char szFileNameBuffer[kFileNameBufferSize];
const ArchiveWatch* pArchiveWatch = nullptr;
char _szfopenName[260];
char _szfopenMode[5];

namespace {

constexpr char kReadBinary[] = "rb";

// Whether a message was shown while the archive being read was open.
BOOL bMessageInRead = 0;

// The archive file itself is a file like any other: its own name may match.
void vMatchOwnName(LPCSTR lpstrFileName) {
    if (comparenames(&tempfullname, &matchname) != 0) {
        return;
    }
    ++lFound;
    vAddMatch(szNewDriveLetter, lpstrFileName);
    if (bShowProgress == 1) {
        vShowProgress(lpstrFileName);
    }
}

// Upper-cases the letters a to z of eight bytes at once: a byte gets 0x20 taken off when it is
// at least 'a' and at most 'z'; every other byte (and every byte from 0x80) stays.
uint64_t qwUpperLetters(uint64_t qw) {
    constexpr uint64_t kOnes = 0x0101010101010101;
    constexpr uint64_t kHighBits = 0x8080808080808080;
    const uint64_t qwLow = qw & ~kHighBits;
    const uint64_t qwFromA = qwLow + kOnes * (0x80 - 'a');
    const uint64_t qwBeyondZ = qwLow + kOnes * (0x80 - 'z' - 1);
    const uint64_t qwLetters = qwFromA & ~qwBeyondZ & ~qw & kHighBits;
    return qw ^ (qwLetters >> 2U);
}

// Upper-cases a split name in place, as the search spec is upper-cased ('.' and '\\', where
// it was split, are no letters, so splitting first changes nothing).
void vUpperSplitName(fullfilename& name) {
    static_assert(sizeof(name.filename) - 1 == sizeof(uint64_t));
    static_assert(sizeof(name.fileextension) == sizeof(uint32_t));
    uint64_t qwName = 0;
    std::memcpy(&qwName, name.filename, sizeof(qwName));
    qwName = qwUpperLetters(qwName);
    std::memcpy(name.filename, &qwName, sizeof(qwName));
    uint32_t dwExtension = 0;
    std::memcpy(&dwExtension, name.fileextension, sizeof(dwExtension));
    dwExtension = static_cast<uint32_t>(qwUpperLetters(dwExtension));
    std::memcpy(name.fileextension, &dwExtension, sizeof(dwExtension));
}

constexpr int kShortNameLength = 8;
constexpr int kShortExtensionLength = 3;
constexpr int kAliasBaseLength = 6;
constexpr char kAliasTail[] = "~1";
constexpr char kBlank = ' ';
constexpr char kDot = '.';
constexpr char kTemplateWildcard = '?';

// Whether a name of nLength characters is an 8.3 name: at most 8 characters before its dot
// and 3 after it, at most one dot, no blank.
bool bIsShortName(LPCSTR lpstrName, int nLength) {
    int nDot = -1;
    for (int n = 0; n < nLength; ++n) {
        if (lpstrName[n] == kBlank || (lpstrName[n] == kDot && nDot >= 0)) {
            return false;
        }
        if (lpstrName[n] == kDot) {
            nDot = n;
        }
    }
    return nDot < 0 ? nLength <= kShortNameLength
                    : nDot <= kShortNameLength && nLength - nDot - 1 <= kShortExtensionLength;
}

// A member name split as makefullname splits a file's name, with the flags of its
// characters split alike.
struct SplitMember {
    fullfilename name;
    fullfilename replaced; // 1 where the character stands for one the code page lacks
};

// Puts the characters of lpstrFrom (their flags from pbFrom, or none) that are not among
// lpstrLeftOut into one part of the record, at most nRoom of them, from position nAt on;
// answers the position after them.
int nPutPart(char* pPart, char* pReplaced, int nAt, int nRoom, LPCSTR lpstrFrom, int nLength,
             const BYTE* pbFrom, LPCSTR lpstrLeftOut) {
    for (int n = 0; n < nLength && nAt < nRoom; ++n) {
        if (std::strchr(lpstrLeftOut, lpstrFrom[n]) == nullptr) {
            pReplaced[nAt] = static_cast<char>(pbFrom != nullptr ? pbFrom[n] : 0);
            pPart[nAt++] = lpstrFrom[n];
        }
    }
    return nAt;
}

void vFillPart(char* pPart, char* pReplaced, int nFrom, int nLength) {
    for (int n = nFrom; n < nLength; ++n) {
        pPart[n] = kBlank;
        pReplaced[n] = 0;
    }
    pPart[nLength] = '\0';
    pReplaced[nLength] = '\0';
}

// The name as compared: an 8.3 name as it is; any other name as the alias a long host name
// gets: the first six characters before its last dot, blanks and dots left out, "~1", and the
// first three of its last extension, blanks left out.
void vSplitMemberName(LPCSTR lpstrName, const BYTE* pbReplaced, SplitMember& member) {
    const int nLength = nTextLength(lpstrName);
    LPCSTR lpstrLastDot = std::strrchr(lpstrName, kDot);
    const int nBase =
        lpstrLastDot == nullptr ? nLength : static_cast<int>(lpstrLastDot - lpstrName);
    const int nExtensionAt = lpstrLastDot == nullptr ? nLength : nBase + 1;
    const BYTE* pbExtension = pbReplaced != nullptr ? pbReplaced + nExtensionAt : nullptr;
    fullfilename& name = member.name;
    fullfilename& replaced = member.replaced;
    int nAt = 0;
    if (bIsShortName(lpstrName, nLength)) {
        nAt = nPutPart(name.filename, replaced.filename, 0, kShortNameLength, lpstrName, nBase,
                       pbReplaced, "");
    } else {
        nAt = nPutPart(name.filename, replaced.filename, 0, kAliasBaseLength, lpstrName, nBase,
                       pbReplaced, " .");
        nAt = nPutPart(name.filename, replaced.filename, nAt, kShortNameLength, kAliasTail,
                       nTextLength(kAliasTail), nullptr, "");
    }
    vFillPart(name.filename, replaced.filename, nAt, kShortNameLength);
    nAt = nPutPart(name.fileextension, replaced.fileextension, 0, kShortExtensionLength,
                   lpstrName + nExtensionAt, nLength - nExtensionAt, pbExtension, " ");
    vFillPart(name.fileextension, replaced.fileextension, nAt, kShortExtensionLength);
}

// A character that stands for one the code page lacks agrees only with a '?' of the template.
bool bReplacedOnlyUnderWildcards(const char* pReplaced, const char* pTemplate) {
    for (; *pTemplate != '\0'; ++pReplaced, ++pTemplate) {
        if (*pReplaced != 0 && *pTemplate != kTemplateWildcard) {
            return false;
        }
    }
    return true;
}

// Whether two characters of a split part agree as comparenames has them agree.
bool bPartCharactersAgree(char cName, char cTemplate) {
    return cName == cTemplate || cName == kTemplateWildcard || cTemplate == kTemplateWildcard;
}

// Whether the extension part of the name, as vSplitMemberName makes it and upper-cased,
// agrees with the template's: the first three characters after the last dot, blanks left
// out, filled with blanks (all blanks without a dot). It alone turns most members away, at a
// fraction of the split's cost; a member it lets pass is split and compared in full.
bool bExtensionMayAgree(LPCSTR lpstrName) {
    const std::string_view name(lpstrName);
    const std::size_t nLastDot = name.rfind(kDot);
    LPCSTR lpstrAt = lpstrName + (nLastDot == std::string_view::npos ? name.size() : nLastDot + 1);
    LPCSTR lpstrEnd = lpstrName + name.size();
    std::array<char, kShortExtensionLength> acExtension;
    acExtension.fill(kBlank);
    for (std::size_t nAt = 0; lpstrAt != lpstrEnd && nAt < acExtension.size(); ++lpstrAt) {
        if (*lpstrAt != kBlank) {
            acExtension[nAt++] = *lpstrAt;
        }
    }
    // A template part ends at its zero, as comparenames reads it.
    for (std::size_t n = 0; n < acExtension.size() && matchname.fileextension[n] != '\0'; ++n) {
        const char c = acExtension[n];
        const char cUpper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        if (!bPartCharactersAgree(cUpper, matchname.fileextension[n])) {
            return false;
        }
    }
    return true;
}

void vMatchSplitMember(LPCSTR lpstrStored, LPCSTR lpstrCompared, LPCSTR lpstrFileName,
                       const BYTE* pbReplaced) {
    // The part compared is that of a file's name: what follows its last '\\'.
    LPCSTR lpstrOwn = lpstrAfterLast(lpstrCompared, '\\');
    // A watch of the archive's members (while cataloguing) sees every member, whatever the
    // template; without one, a member whose extension disagrees is turned away unsplit.
    if (pArchiveWatch == nullptr && !bExtensionMayAgree(lpstrOwn)) {
        return;
    }
    SplitMember member;
    vSplitMemberName(
        lpstrOwn, pbReplaced != nullptr ? pbReplaced + (lpstrOwn - lpstrStored) : nullptr, member);
    // A member is a file like any other, and file names have no case.
    vUpperSplitName(member.name);
    if (pArchiveWatch != nullptr) {
        pArchiveWatch->pfnMemberCompared(&member.name, &member.replaced);
    }
    // A member that could get no line is not counted either: the counts equal the lines.
    if (bMemberCanMatch(&member.name, &member.replaced) &&
        bMemberLineFits(szNewDriveLetter, lpstrFileName)) {
        ++lArchiveFound;
        vAddArchiveMatch(lpstrStored, szNewDriveLetter, lpstrFileName);
    }
}

} // namespace

bool bMemberCanMatch(const fullfilename* pName, const fullfilename* pReplaced) {
    return comparenames(pName, &matchname) == 0 &&
           bReplacedOnlyUnderWildcards(pReplaced->filename, matchname.filename) &&
           bReplacedOnlyUnderWildcards(pReplaced->fileextension, matchname.fileextension);
}

DOSFILE* _ffopen(LPCSTR lpstrFileName, LPCSTR lpstrMode) {
    nAppendBounded(_szfopenName, 0, sizeof(_szfopenName), lpstrFileName);
    nAppendBounded(_szfopenMode, 0, sizeof(_szfopenMode), lpstrMode);
    return dos_fopen(_szfopenName, _szfopenMode);
}

void vArchiveMessage(const ArchiveKind& kind, LPCSTR lpstrFileName) {
    const int nUsed =
        nAppendBounded(szScratchBuffer, 0, sizeof(szScratchBuffer), kind.lpstrMessage);
    nAppendBounded(szScratchBuffer, nUsed, sizeof(szScratchBuffer), lpstrFileName);
    bMessageInRead = 1;
    MessageBox(hwMainForm, szScratchBuffer, szAppName, MB_OK | MB_ICONHAND);
}

int16_t nReadArchive(const ArchiveKind& kind, LPCSTR lpstrFileName, HeaderWalk walk) {
    vMatchOwnName(lpstrFileName);
    if (*kind.pbSwitch == 0) {
        return 0;
    }
    DOSFILE* pArchive = _ffopen(lpstrFileName, kReadBinary);
    if (pArchive == nullptr) {
        vArchiveMessage(kind, lpstrFileName);
        return 0;
    }
    bMessageInRead = 0;
    const WalkEnd end = walk(pArchive, lpstrFileName);
    if (pArchiveWatch != nullptr) {
        pArchiveWatch->pfnArchiveRead(end == WalkEnd::Walked && bMessageInRead == 0 &&
                                              dos_ferror(pArchive) == 0 && bBroken == 0
                                          ? TRUE
                                          : FALSE);
    }
    dos_fclose(pArchive);
    if (kind.bProgressAfterWalk == 1 && end == WalkEnd::Walked && bShowProgress == 1) {
        vShowProgress(lpstrFileName);
    }
    return 0;
}

void vMatchMember(LPCSTR lpstrStored, LPCSTR lpstrCompared, LPCSTR lpstrFileName) {
    vMatchSplitMember(lpstrStored, lpstrCompared, lpstrFileName, nullptr);
}

void vMatchConvertedMember(LPCSTR lpstrStored, LPCSTR lpstrCompared, LPCSTR lpstrFileName,
                           const BYTE* pbReplaced) {
    vMatchSplitMember(lpstrStored, lpstrCompared, lpstrFileName, pbReplaced);
}

void vSkipForward(DOSFILE* pArchive, uint64_t qwBytes) {
    constexpr auto kLastPosition = static_cast<uint64_t>(INT64_MAX);
    const auto qwHere = static_cast<uint64_t>(dos_ftelli64(pArchive));
    const uint64_t qwTarget = qwBytes > kLastPosition - qwHere ? kLastPosition : qwHere + qwBytes;
    dos_fseeki64(pArchive, static_cast<int64_t>(qwTarget), DOS_SEEK_SET);
}

bool bSeekTo(DOSFILE* pArchive, uint64_t qwPosition) {
    return qwPosition <= static_cast<uint64_t>(INT64_MAX) &&
           dos_fseeki64(pArchive, static_cast<int64_t>(qwPosition), DOS_SEEK_SET) == 0;
}
