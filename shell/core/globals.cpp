// The shell's fixed texts and shared state.
#include "shell/tqwfind.h"

// Defines the texts and state the shell's files share; szAppName is also the INI section name, so
// changing it leaves saved preferences unread.
const char szAppName[] = "ZO'd Aroz Adizor";
const char szAppClass[] = "RIDEZU:F";
const char szHelpFileName[] = "TQWFIND.HLP";
const char szINIFileName[] = "RIDEZUW.INI";
const char szTRUE[] = "TRUE";
const char szFALSE[] = "FALSE";
const char szInternalError[] = "Internal Error";

HINSTANCE hInstance = 0;
HWND hwMainForm = 0;
HWND hwDialog = 0;
HCURSOR hArrowCursor = 0;
HCURSOR hWaitCursor = 0;
HCURSOR hOldCursor = 0;
BOOL bWaitCursorActive = 0;
// Separate from the busy flag, since vCaptureRule releases and retakes the mouse while busy.
BOOL bGotCapture = 0;
int16_t nFoundBoxRows = 0;
char szScratchBuffer[256] = {};
FARPROC lpfnDlgProc = nullptr;
FARPROC lpfnSubClassProc = nullptr;
FARPROC lpfnOldEditProc = nullptr;
FARPROC lpfnAboutProc = nullptr;
HICON hDialogIcon = 0;
