// Match reporting: the lines of the Found list, the progress text of the Current field and
// the two counters.
#include "search/search.h"
#include "search/text.h"
#include "shell/tqwfind.h"

namespace {

constexpr int kLineSize = 256; // a found-list line or progress text: 255 characters at most
constexpr char kFoundIn[] = " found in ";
constexpr char kTooManyFound[] = "Too many found files!";
constexpr char kDecimal[] = "%ld";
constexpr int kStoredNameSize = 4096; // a stored member name: the readers' name buffer

char szStoredName[kStoredNameSize];
int nStoredLength = -1; // -1: no stored name kept
BOOL bStoredUtf8 = FALSE;

// Composes the drive text and a path in szLine; a path too long for a line is cut there.
void vComposeDrivePath(char (&szLine)[kLineSize], LPCSTR lpstrDriveLetter, LPCSTR lpstrPath) {
    const int nUsed = nAppendBounded(szLine, 0, kLineSize, lpstrDriveLetter);
    nAppendBounded(szLine, nUsed, kLineSize, lpstrPath);
}

void vShowCount(int16_t nIDField, LONG lCount) {
    wsprintf(szScratchBuffer, kDecimal, lCount);
    SetDlgItemText(hwDialog, nIDField, szScratchBuffer);
}

} // namespace

void vAddMatch(LPCSTR lpstrDriveLetter, LPCSTR lpstrFileName) {
    char szLine[kLineSize];
    vComposeDrivePath(szLine, lpstrDriveLetter, lpstrFileName);
    const LRESULT lIndex = SendDlgItemMessage(hwDialog, IDC_FOUNDLIST, LB_ADDSTRING, 0,
                                              reinterpret_cast<LPARAM>(szLine));
    if (lIndex == LB_ERRSPACE) {
        bBroken = 1;
        vWaitCursor(0);
        MessageBox(hwDialog, kTooManyFound, szAppName, MB_OK | MB_ICONHAND);
        return;
    }
    // Keeps the newest line in view; while the list is shorter than its rows the top index is
    // negative, which names no line, and the list stays where it is.
    const int16_t nTopIndex = static_cast<int16_t>(LOWORD(lIndex) - nFoundBoxRows);
    SendDlgItemMessage(hwDialog, IDC_FOUNDLIST, LB_SETTOPINDEX, static_cast<WPARAM>(nTopIndex), 0);
    vUpdateStats();
}

namespace {

// Room left in a line for the member name, once " found in ", the drive text and the path are in.
int nMemberRoom(LPCSTR lpstrDriveLetter, LPCSTR lpstrFileName) {
    const int nTail =
        nTextLength(kFoundIn) + nTextLength(lpstrDriveLetter) + nTextLength(lpstrFileName);
    return kLineSize - 1 - nTail;
}

} // namespace

bool bMemberLineFits(LPCSTR lpstrDriveLetter, LPCSTR lpstrFileName) {
    return nMemberRoom(lpstrDriveLetter, lpstrFileName) > 0;
}

void vAddArchiveMatch(LPCSTR lpstrInside, LPCSTR lpstrDriveLetter, LPCSTR lpstrFileName) {
    // The line must split at its first " found in " into a member and a path that opens, so
    // a member name too long for the line gives up its front; its last part, the one that
    // was compared, stays. An archive path that leaves no room for any of it adds no line.
    const int nRoom = nMemberRoom(lpstrDriveLetter, lpstrFileName);
    if (nRoom > 0) {
        const int nInside = nTextLength(lpstrInside);
        LPCSTR lpstrKept = lpstrInside + (nInside > nRoom ? nInside - nRoom : 0);
        char szLine[kLineSize];
        int nUsed = nAppendBounded(szLine, 0, kLineSize, lpstrKept);
        nUsed = nAppendBounded(szLine, nUsed, kLineSize, kFoundIn);
        nUsed = nAppendBounded(szLine, nUsed, kLineSize, lpstrDriveLetter);
        nAppendBounded(szLine, nUsed, kLineSize, lpstrFileName);
        // The host edge is told the name as stored beside the line. A full list refuses the
        // line without a word; the run goes on.
        if (nStoredLength >= 0) {
            SetStoredMemberName(szStoredName, nStoredLength, bStoredUtf8 ? SN_UTF8 : 0);
        } else {
            SetStoredMemberName(lpstrInside, nInside, 0);
        }
        SendDlgItemMessage(hwDialog, IDC_FOUNDLIST, LB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(szLine));
        SetStoredMemberName(nullptr, 0, 0);
    }
    vUpdateStats();
}

void vKeepStoredName(const char* pStored, int nLength, BOOL bUtf8) {
    nStoredLength = nLength < 0 ? 0 : (nLength < kStoredNameSize ? nLength : kStoredNameSize - 1);
    std::memcpy(szStoredName, pStored, static_cast<size_t>(nStoredLength));
    bStoredUtf8 = bUtf8;
}

void vForgetStoredName() {
    nStoredLength = -1;
    bStoredUtf8 = FALSE;
}

void vShowProgress(LPCSTR lpstrFileName) {
    char szLine[kLineSize];
    vComposeDrivePath(szLine, szNewDriveLetter, lpstrFileName);
    SetDlgItemText(hwDialog, IDC_CURRENT, szLine);
}

void vUpdateStats() {
    vShowCount(IDC_FILESFOUND, lFound);
    vShowCount(IDC_ARCHIVESFOUND, lArchiveFound);
}
