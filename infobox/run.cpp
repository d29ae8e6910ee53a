// Running a found file: a ".EXE" directly, anything else through the association of its
// extension in the [EXTENSIONS] section of the Windows profile, where '^' stands for the
// file's name without its extension.
#include "infobox/infobox.h"
#include "shell/tqwfind.h"

namespace {

constexpr int16_t kTextSize = 256; // the name, the association and the command line
constexpr char kCaret = '^';
constexpr UINT kLowestStarted = 33; // WinExec's answers up to 32 are error codes

// The '.' that begins the extension of the file's own name (a '.' in a folder's name does not
// count), or none.
LPSTR lpstrExtensionDot(LPSTR lpstrFileName) {
    LPSTR lpstrOwnName = lpstrFileName;
    for (LPSTR lpstr = lpstrFileName; *lpstr != '\0'; ++lpstr) {
        if (*lpstr == '\\') {
            lpstrOwnName = lpstr + 1;
        }
    }
    for (LPSTR lpstr = lpstrOwnName; *lpstr != '\0'; ++lpstr) {
        if (*lpstr == '.') {
            return lpstr;
        }
    }
    return nullptr;
}

// The association text with every caret replaced by the cut name; FALSE, with nothing
// written past the line, when the result would not fit its 255 characters.
BOOL bBuildCommandLine(LPSTR lpstrDest, LPCSTR lpstrBinding, LPCSTR lpstrName) {
    const int16_t nNameLength = lstrlen(lpstrName);
    int16_t nUsed = 0;
    for (LPCSTR lpstrSource = lpstrBinding; *lpstrSource != '\0'; ++lpstrSource) {
        const int16_t nPiece = *lpstrSource == kCaret ? nNameLength : 1;
        if (nUsed + nPiece > kTextSize - 1) {
            lpstrDest[0] = '\0';
            return FALSE;
        }
        if (*lpstrSource == kCaret) {
            lstrcpy(lpstrDest + nUsed, lpstrName);
        } else {
            lpstrDest[nUsed] = *lpstrSource;
        }
        nUsed = static_cast<int16_t>(nUsed + nPiece);
    }
    lpstrDest[nUsed] = '\0';
    return TRUE;
}

void vRefuse(HWND hDlg, LPCSTR lpstrText) {
    MessageBox(hDlg, lpstrText, szAppName, MB_ICONHAND);
}

BOOL bStart(LPCSTR lpstrCommandLine) {
    vWaitCursor(1);
    UINT uResult = WinExec(lpstrCommandLine, SW_SHOW);
    vWaitCursor(0);
    return static_cast<WORD>(uResult) >= kLowestStarted ? 1 : 0;
}

} // namespace

BOOL bRunFile(HWND hDlg) {
    char szFileName[kTextSize];
    char szCommandBinding[kTextSize];
    char szCommandLine[kTextSize];
    GetDlgItemText(hDlg, IDC_INFOFILENAME, szFileName, kTextSize);
    LPSTR lpstrSource = lpstrExtensionDot(szFileName);
    if (lpstrSource == nullptr) {
        vRefuse(hDlg, "Can't run a file without an extension.");
        return 0;
    }
    if (lstrcmp(lpstrSource, ".EXE") == 0) {
        return bStart(szFileName);
    }
    GetProfileString("EXTENSIONS", lpstrSource + 1, szAppName, szCommandBinding, kTextSize);
    if (lstrcmp(szCommandBinding, szAppName) == 0) {
        vRefuse(hDlg, "Unrecognized extension.");
        return 0;
    }
    *lpstrSource = '\0';
    // A line that would not fit starts nothing, silently, as any other failed start.
    if (!bBuildCommandLine(szCommandLine, szCommandBinding, szFileName)) {
        return 0;
    }
    return bStart(szCommandLine);
}
