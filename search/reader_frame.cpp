// The archive reader frame: open, skeleton, member steps and the forward skip.
#include "search/reader_frame.h"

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
    // A member is a file like any other, and file names have no case: its split name is
    // upper-cased as the search spec is ('.' and '\', where it was split, are no letters).
    vUpperInPlace(member.filename);
    vUpperInPlace(member.fileextension);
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
