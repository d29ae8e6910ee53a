// The search run, from the Start command to the end of the last drive, and the three small
// steps it shares with saving the preferences: the drive list, the archive switches and the
// counters.
#include "search/search.h"
#include "shell/tqwfind.h"

namespace {

constexpr int16_t kMostDrives = 26;
constexpr int16_t kEntryTextSize = 80; // a list entry's text, and the Current field's
constexpr char kDriveNumberBase = 64;  // 'A' is drive 1
constexpr char szRootPattern[] = "\\*.*";
constexpr char szSearching[] = "Searching drive ";

LPSTR lpstrCurrentDrive = nullptr; // the letter in szDriveList of the drive being searched
UINT uNewDrive = 0;                // its DOS drive number: 1 for A

char cUpperCase(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Letters a to z become A to Z; every other character stays.
void vUpperCaseInPlace(LPSTR lpstr) {
    for (; *lpstr != 0; ++lpstr) {
        *lpstr = cUpperCase(*lpstr);
    }
}

void vAppendChar(LPSTR lpstrText, char c) {
    int16_t nLength = lstrlen(lpstrText);
    lpstrText[nLength] = c;
    lpstrText[nLength + 1] = 0;
}

LRESULT lDriveList(UINT iMessage, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendDlgItemMessage(hwDialog, IDC_DRIVELIST, iMessage, wParam, lParam);
}

void vRefuse(LPCSTR lpstrText, int16_t nFocusControl) {
    MessageBox(hwDialog, lpstrText, szAppName, MB_ICONHAND | MB_OK);
    SetFocus(GetDlgItem(hwDialog, nFocusControl));
}

// Everything up to the first drive: false when the start is refused.
bool bPrepareRun() {
    GetDlgItemText(hwDialog, IDC_SEARCHSPEC, szSearchSpec, sizeof szSearchSpec);
    if (szSearchSpec[0] == 0) {
        vRefuse("Please supply a filename to search for.", IDC_SEARCHSPEC);
        return false;
    }
    vUpperCaseInPlace(szSearchSpec);
    maketemplate();
    makefullname(&matchname, szTemplate);
    vBuildDriveList();
    if (szDriveList[0] == 0) {
        vRefuse("Select at least one drive to search.", IDC_DRIVELIST);
        return false;
    }
    vInitSearchParms();
    vClearSearchTotals();
    vWaitCursor(1);
    bBroken = 0;
    SendDlgItemMessage(hwDialog, IDC_FOUNDLIST, LB_RESETCONTENT, 0, 0);
    return true;
}

// Select disk leaves the current drive as it was when the letter names no drive (one taken
// out of the drive table since the Drive list was filled): such a drive is not walked, so
// no other drive's files are listed under its letter.
bool bMakeDriveCurrent(char cLetter) {
    uNewDrive = static_cast<UINT>(cLetter - kDriveNumberBase);
    unsigned uDrives = 0;
    _dos_setdrive(uNewDrive, &uDrives);
    unsigned uCurrent = 0;
    _dos_getdrive(&uCurrent);
    return uCurrent == uNewDrive;
}

void vSearchDrive(char cLetter) {
    if (!bMakeDriveCurrent(cLetter)) {
        return;
    }
    szNewDriveLetter[0] = cLetter;
    szNewDriveLetter[1] = ':';
    szNewDriveLetter[2] = 0;
    char szUpdateBuffer[kEntryTextSize];
    lstrcpy(szUpdateBuffer, szSearching);
    lstrcat(szUpdateBuffer, szNewDriveLetter);
    SetDlgItemText(hwDialog, IDC_CURRENT, szUpdateBuffer);
    SendMessage(hwMainForm, WM_SEARCHDIR, 0, reinterpret_cast<LPARAM>(szRootPattern));
}

// NOTE: after a cancel, and after a teardown that ran inside the walk, the form is left
// alone: bBroken is set in both cases.
void vEndRun() {
    if (bBroken == 0) {
        SetDlgItemText(hwDialog, IDC_CURRENT, "");
    }
    vWaitCursor(0);
}

struct ArchiveSwitch {
    BOOL* pbSwitch;
    int16_t nBox;
};

const ArchiveSwitch kArchiveSwitches[] = {
    {&bSearchARCFiles, IDC_ARC}, {&bSearchZOOFiles, IDC_ZOO}, {&bSearchZIPFiles, IDC_ZIP},
    {&bSearchPAKFiles, IDC_PAK}, {&bSearchLZHFiles, IDC_LZH}, {&bSearchARJFiles, IDC_ARJ},
    {&bSearchDWCFiles, IDC_DWC},
};

} // namespace

LPSTR lpstrDriveLetterOf(LPSTR lpstrEntry) {
    while (*lpstrEntry == '[' || *lpstrEntry == '-') {
        ++lpstrEntry;
    }
    *lpstrEntry = cUpperCase(*lpstrEntry);
    return lpstrEntry;
}

void vStartSearching() {
    if (bPrepareRun()) {
        for (lpstrCurrentDrive = szDriveList; *lpstrCurrentDrive != 0 && bBroken == 0;
             ++lpstrCurrentDrive) {
            vSearchDrive(*lpstrCurrentDrive);
        }
    }
    vEndRun();
}

// One letter per selected entry, in the Drive list's order.
void vBuildDriveList() {
    szDriveList[0] = 0;
    LONG wCount = static_cast<LONG>(lDriveList(LB_GETSELCOUNT));
    if (wCount > kMostDrives) {
        vFatal(szInternalError, "How could you have selected\nmore than 26 drives?");
    }
    int16_t nSelected[kMostDrives] = {};
    LONG lGot = static_cast<LONG>(
        lDriveList(LB_GETSELITEMS, kMostDrives, reinterpret_cast<LPARAM>(nSelected)));
    if (lGot != wCount) {
        vFatal(szInternalError, "Couldn't build search drive list");
        return;
    }
    for (LONG wWorker = 0; wWorker < wCount; ++wWorker) {
        char szBuffer[kEntryTextSize] = {};
        lDriveList(LB_GETTEXT, static_cast<WPARAM>(nSelected[wWorker]),
                   reinterpret_cast<LPARAM>(szBuffer));
        vAppendChar(szDriveList, *lpstrDriveLetterOf(szBuffer));
    }
}

void vInitSearchParms() {
    for (const ArchiveSwitch& entry : kArchiveSwitches) {
        *entry.pbSwitch = static_cast<BOOL>(IsDlgButtonChecked(hwDialog, entry.nBox));
    }
}

void vClearSearchTotals() {
    lArchiveFound = 0;
    lFound = 0;
    vUpdateStats();
}
