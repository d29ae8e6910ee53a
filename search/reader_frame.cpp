// The archive reader frame: open, skeleton, member steps and the forward skip.
#include "search/reader_frame.h"

#include <cstring>

#include "search/text.h"
#include "shell/tqwfind.h"

char szFileNameBuffer[kFileNameBufferSize];
char _szfopenName[260];
char _szfopenMode[5];

namespace {

constexpr char kReadBinary[] = "rb";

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

} // namespace

DOSFILE* _ffopen(LPCSTR lpstrFileName, LPCSTR lpstrMode) {
    nAppendBounded(_szfopenName, 0, sizeof(_szfopenName), lpstrFileName);
    nAppendBounded(_szfopenMode, 0, sizeof(_szfopenMode), lpstrMode);
    return dos_fopen(_szfopenName, _szfopenMode);
}

void vArchiveMessage(const ArchiveKind& kind, LPCSTR lpstrFileName) {
    const int nUsed =
        nAppendBounded(szScratchBuffer, 0, sizeof(szScratchBuffer), kind.lpstrMessage);
    nAppendBounded(szScratchBuffer, nUsed, sizeof(szScratchBuffer), lpstrFileName);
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
    const WalkEnd end = walk(pArchive, lpstrFileName);
    dos_fclose(pArchive);
    if (kind.bProgressAfterWalk == 1 && end == WalkEnd::Walked && bShowProgress == 1) {
        vShowProgress(lpstrFileName);
    }
    return 0;
}

void vMatchMember(LPCSTR lpstrStored, LPCSTR lpstrCompared, LPCSTR lpstrFileName) {
    fullfilename member;
    makefullname(&member, lpstrCompared);
    // A member is a file like any other, and file names have no case.
    vUpperSplitName(member);
    // A member that could get no line is not counted either: the counts equal the lines.
    if (comparenames(&member, &matchname) == 0 &&
        bMemberLineFits(szNewDriveLetter, lpstrFileName)) {
        ++lArchiveFound;
        vAddArchiveMatch(lpstrStored, szNewDriveLetter, lpstrFileName);
    }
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
