// The archive reader frame: open, skeleton, member steps and the forward skip.
#include "search/reader_frame.h"

#include "search/text.h"
#include "shell/tqwfind.h"

char szFileNameBuffer[kFileNameBufferSize];
char _szfopenName[260];
char _szfopenMode[5];

namespace {

constexpr char kReadBinary[] = "rb";
constexpr int64_t kLastStreamPosition = 0x7FFFFFFF;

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
    if (comparenames(&member, &matchname) == 0) {
        ++lArchiveFound;
        vAddArchiveMatch(lpstrStored, szNewDriveLetter, lpstrFileName);
    }
}

void vSkipForward(DOSFILE* pArchive, DWORD dwBytes) {
    const int64_t lTarget = int64_t{dos_ftell(pArchive)} + dwBytes;
    if (lTarget > kLastStreamPosition) {
        dos_fseek(pArchive, static_cast<int32_t>(kLastStreamPosition), DOS_SEEK_SET);
    } else {
        dos_fseek(pArchive, static_cast<int32_t>(dwBytes), DOS_SEEK_CUR);
    }
}
