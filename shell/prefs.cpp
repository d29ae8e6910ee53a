// The preferences: the seven archive switches, the Progress switch and the chosen drives, in
// the section "ZO'd Aroz Adizor" of RIDEZUW.INI. Read at start-up and on Restore, written on
// Save only.
#include "search/search.h"
#include "shell/tqwfind.h"

namespace {

constexpr int16_t kFlagBufferSize = 80;
constexpr int16_t kListItemSize = 80;
constexpr char kOnMark = 'T'; // a value is on when it begins with a capital T
constexpr char szDriveListKey[] = "DriveList";
// With no saved drives, drive C: is chosen when there is one.
constexpr char szDefaultDriveList[] = "C";

struct FlagKey {
    LPCSTR lpstrKey;
    BOOL* pbFlag;
};

// The keys are read in one order and written in another.
const FlagKey kReadOrder[] = {
    {"SearchARC", &bSearchARCFiles}, {"SearchDWC", &bSearchDWCFiles},
    {"SearchARJ", &bSearchARJFiles}, {"SearchZIP", &bSearchZIPFiles},
    {"SearchZOO", &bSearchZOOFiles}, {"SearchPAK", &bSearchPAKFiles},
    {"SearchLZH", &bSearchLZHFiles}, {"Progress", &bShowProgress},
};

const FlagKey kWriteOrder[] = {
    {"SearchLZH", &bSearchLZHFiles}, {"SearchZOO", &bSearchZOOFiles},
    {"SearchARJ", &bSearchARJFiles}, {"SearchZIP", &bSearchZIPFiles},
    {"SearchARC", &bSearchARCFiles}, {"SearchPAK", &bSearchPAKFiles},
    {"SearchDWC", &bSearchDWCFiles}, {"Progress", &bShowProgress},
};

struct FlagBox {
    BOOL* pbFlag;
    int16_t nBox;
};

const FlagBox kBoxOrder[] = {
    {&bSearchARCFiles, IDC_ARC},    {&bSearchZIPFiles, IDC_ZIP}, {&bSearchPAKFiles, IDC_PAK},
    {&bSearchZOOFiles, IDC_ZOO},    {&bSearchARJFiles, IDC_ARJ}, {&bSearchLZHFiles, IDC_LZH},
    {&bShowProgress, IDC_PROGRESS}, {&bSearchDWCFiles, IDC_DWC},
};

BOOL bReadFlag(LPCSTR lpstrKey) {
    char szBuffer[kFlagBufferSize] = {};
    GetPrivateProfileString(szAppName, lpstrKey, szTRUE, szBuffer, kFlagBufferSize, szINIFileName);
    return szBuffer[0] == kOnMark ? 1 : 0;
}

// Exact comparison up to the terminator: a lower-case letter of the file matches no drive.
bool bIsInDriveList(char cLetter) {
    for (LPCSTR lpstr = szDriveList; *lpstr != 0; ++lpstr) {
        if (*lpstr == cLetter) {
            return true;
        }
    }
    return false;
}

// Every entry of the Drive list is selected or cleared by the saved letters.
void vSelectSavedDrives() {
    GetPrivateProfileString(szAppName, szDriveListKey, szDefaultDriveList, szDriveList,
                            sizeof szDriveList, szINIFileName);
    int16_t nCount =
        static_cast<int16_t>(SendDlgItemMessage(hwDialog, IDC_DRIVELIST, LB_GETCOUNT, 0, 0));
    for (int16_t nWorker = 0; nWorker < nCount; ++nWorker) {
        char szListItem[kListItemSize] = {};
        SendDlgItemMessage(hwDialog, IDC_DRIVELIST, LB_GETTEXT, static_cast<WPARAM>(nWorker),
                           reinterpret_cast<LPARAM>(szListItem));
        LPSTR lpstrParser = lpstrDriveLetterOf(szListItem);
        BOOL bFound = bIsInDriveList(*lpstrParser) ? TRUE : FALSE;
        SendDlgItemMessage(hwDialog, IDC_DRIVELIST, LB_SETSEL, static_cast<WPARAM>(bFound),
                           nWorker);
    }
}

} // namespace

void vReadPreferences() {
    vWaitCursor(1);
    for (const FlagKey& entry : kReadOrder) {
        *entry.pbFlag = bReadFlag(entry.lpstrKey);
    }
    for (const FlagBox& entry : kBoxOrder) {
        CheckDlgButton(hwDialog, entry.nBox, static_cast<UINT>(*entry.pbFlag));
    }
    vSelectSavedDrives();
    vWaitCursor(0);
}

void vWritePreferences() {
    vWaitCursor(1);
    vInitSearchParms();
    for (const FlagKey& entry : kWriteOrder) {
        WritePrivateProfileString(szAppName, entry.lpstrKey, *entry.pbFlag != 0 ? szTRUE : szFALSE,
                                  szINIFileName);
    }
    vBuildDriveList();
    WritePrivateProfileString(szAppName, szDriveListKey, szDriveList, szINIFileName);
    vWaitCursor(0);
}
