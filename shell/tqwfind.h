// The shell's shared state and operations: start-up and main window, commands and menus,
// the main form, the busy state and the yield loop, the About box, preferences, the search
// run and the clipboard copy.
#pragma once

#include "platform/win.h"

// ---- Private messages ---------------------------------------------------------------------------
constexpr UINT WM_SEARCHDIR = WM_USER + 253; // 0x4FD, lParam: the pattern; always sent
constexpr UINT WM_POSTINIT = WM_USER + 259;  // 0x503, posted by the main form to itself

// ---- Menu commands ------------------------------------------------------------------------------
constexpr WORD IDM_EXIT = 1002;
constexpr WORD IDM_START = 1003;
constexpr WORD IDM_CANCEL = 1004;
constexpr WORD IDM_GETINFO = 1005;
constexpr WORD IDM_INDEX = 1101;
constexpr WORD IDM_ABOUT = 1102;
constexpr WORD IDM_HELPONHELP = 1103;
constexpr WORD IDM_CONTEXT = 1104;
constexpr WORD IDM_UNDO = 1201;
constexpr WORD IDM_CUT = 1202;
constexpr WORD IDM_COPY = 1203;
constexpr WORD IDM_PASTE = 1204;
constexpr WORD IDM_CLEAR = 1205;
constexpr WORD IDM_SELECTALL = 1206;
constexpr WORD IDM_RESTORE = 1301;
constexpr WORD IDM_SAVE = 1302;

// ---- Main form controls -------------------------------------------------------------------------
constexpr int16_t IDC_ARC = 101;
constexpr int16_t IDC_ARJ = 103;
constexpr int16_t IDC_LZH = 104;
constexpr int16_t IDC_PAK = 106;
constexpr int16_t IDC_ZIP = 107;
constexpr int16_t IDC_ZOO = 108;
constexpr int16_t IDC_FOUNDLIST = 111;
constexpr int16_t IDC_CURRENT = 115;
constexpr int16_t IDC_FILESFOUND = 122;
constexpr int16_t IDC_ARCHIVESFOUND = 123;
constexpr int16_t IDC_DRIVELIST = 125;
constexpr int16_t IDC_SEARCHSPEC = 127;
constexpr int16_t IDC_PROGRESS = 128;
constexpr int16_t IDC_DWC = 129;
constexpr int16_t IDC_ABOUTOK = 301;

// ---- Fixed texts --------------------------------------------------------------------------------
extern const char szAppName[];       // "ZO'd Aroz Adizor"
extern const char szAppClass[];      // "RIDEZU:F"
extern const char szHelpFileName[];  // "TQWFIND.HLP"
extern const char szINIFileName[];   // "RIDEZUW.INI"
extern const char szTRUE[];          // "TRUE"
extern const char szFALSE[];         // "FALSE"
extern const char szInternalError[]; // "Internal Error"

// ---- Shell state --------------------------------------------------------------------------------
extern HINSTANCE hInstance;
extern HWND hwMainForm; // the main window (the top-level frame)
extern HWND hwDialog;   // the main form
extern HCURSOR hArrowCursor;
extern HCURSOR hWaitCursor;
extern HCURSOR hOldCursor;
extern BOOL bWaitCursorActive;
extern BOOL bGotCapture;
extern int16_t nFoundBoxRows;
extern char szScratchBuffer[256];
extern FARPROC lpfnDlgProc;
extern FARPROC lpfnSubClassProc;
extern FARPROC lpfnOldEditProc;
extern FARPROC lpfnAboutProc;
extern HICON hDialogIcon;

// ---- Busy state, yielding and the fatal report --------------------------------------------------
void vWaitCursor(int16_t bDisplayIt);
void vYieldTime();
void vFlushPending();
void vFatal(LPCSTR szCause, LPCSTR szProblem);

// ---- Start-up, main window, commands ------------------------------------------------------------
int16_t WinMain(HINSTANCE hInst, HINSTANCE hPrevInstance, LPSTR lpszCmdLine, int16_t nCmdShow);
LRESULT WndProc(HWND hWnd, UINT iMessage, WPARAM wParam, LPARAM lParam);
void vInitializeMenus(HMENU hInitMenu);
BOOL DlgProc(HWND hDlg, UINT iMessage, WPARAM wParam, LPARAM lParam);
LRESULT EditSubClassProc(HWND hWnd, UINT iMessage, WPARAM wParam, LPARAM lParam);
BOOL AboutDlgProc(HWND hDlg, UINT iMessage, WPARAM wParam, LPARAM lParam);

// ---- Search run, preferences, copy --------------------------------------------------------------
void vStartSearching();
void vBuildDriveList();
void vInitSearchParms();
void vClearSearchTotals();
void vReadPreferences();
void vWritePreferences();
void vCopySelected();

// The system's resources, bound to the instance by the programs before WinMain.
namespace plat {
struct ResourceSet;
}
const plat::ResourceSet& TqwfindResources();

// ---- Shared between the shell's own files -------------------------------------------------------
// The command table of the main window (WM_COMMAND): wParam the command or control id, lParam
// 0 or the control's handle and notification code.
void vRunCommand(WPARAM wParam, LPARAM lParam);
// The drive letter of a Drive list entry ("[-c-]"): skips the leading '[' and '-', raises a
// lower-case letter to upper case in place, and returns the letter's address.
LPSTR lpstrDriveLetterOf(LPSTR lpstrEntry);
