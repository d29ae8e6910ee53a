// The information box: the selected Found list lines shown one at a time with the name, size
// and stamp of the file (or of the archive that holds the member), the stamp and size texts,
// and running a found file.
#pragma once

#include "platform/win.h"

// ---- Information box controls and commands ------------------------------------------------
constexpr int16_t IDC_INFOFILENAME = 2101;
constexpr int16_t IDC_INFOFILESIZE = 2104;
constexpr int16_t IDC_INFONEXT = 2106;
constexpr int16_t IDC_INFOOK = 2108;
constexpr int16_t IDC_INFOSTAMP = 2109;
constexpr int16_t IDC_INFORUN = 2111;
constexpr int16_t IDC_INFOPREVIOUS = 2115;
constexpr int16_t IDC_INFOPOSITION = 2121;
constexpr int16_t IDC_INFOARCSTAMP = 2125;
constexpr int16_t IDC_INFOARCSIZE = 2126;
constexpr int16_t IDC_INFOARCNAME = 2129;
constexpr WORD IDM_INFOHELP = 2151; // posted by the F1 hook; no control carries it

// ---- Information box state ----------------------------------------------------------------
extern int16_t nTotalSelected;        // selected lines when the box opened
extern int16_t nCurrentSelection;     // position of the shown line within the selection
extern HGLOBAL ghSelectedList;        // the block of the selected lines' indexes
extern int16_t* lpintSelectedNumbers; // the locked block, ascending list indexes
extern HWND hwInfoBox;                // the box while it exists
extern FARPROC lpfnBoxFilter;         // instance of InfoBoxFilter while the box exists
extern FARPROC lpfnOldHook;           // the message-filter hook installed before ours
extern const char szUnavailable[];    // "<<Unavailable>>"

// ---- File information dialog --------------------------------------------------------------
void vDoGetInfo();
BOOL GetInfoDlgProc(HWND hDlg, UINT iMessage, WPARAM wParam, LPARAM lParam);
void vGetSelection(HWND hwParent);
DWORD InfoBoxFilter(int16_t nCode, WPARAM wParam, LPARAM lParam);

// ---- Stamp and size text ------------------------------------------------------------------
// Both buffers (132 characters each) are always written.
void vGetFileInfo(LPSTR lpstrDateBuffer, LPSTR lpstrSizeBuffer, LPCSTR lpstrFileName);
// The stamp text of a DOS date and time word; "<<Unavailable>>" for a month outside 1 to 12.
void vMakeStampText(LPSTR lpstrDateBuffer, WORD uDate, WORD uTime);

// ---- Running a found file -----------------------------------------------------------------
// 1 when a program was started, 0 otherwise.
BOOL bRunFile(HWND hDlg);
