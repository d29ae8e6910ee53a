// USER: dialogs from templates, the dialog keyboard interface, dialog items, the drive
// listing of list boxes, and message boxes.
#pragma once

#include "platform/user/window.h"

constexpr DWORD DS_ABSALIGN = 0x0001;
constexpr DWORD DS_SYSMODAL = 0x0002;
constexpr DWORD DS_LOCALEDIT = 0x0020;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_NOIDLEMSG = 0x0100;

// Answers of WM_GETDLGCODE: what a control wants of the dialog keyboard interface.
constexpr UINT DLGC_WANTARROWS = 0x0001;
constexpr UINT DLGC_WANTTAB = 0x0002;
constexpr UINT DLGC_WANTALLKEYS = 0x0004;
constexpr UINT DLGC_HASSETSEL = 0x0008;
constexpr UINT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr UINT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr UINT DLGC_RADIOBUTTON = 0x0040;
constexpr UINT DLGC_WANTCHARS = 0x0080;
constexpr UINT DLGC_STATIC = 0x0100;
constexpr UINT DLGC_BUTTON = 0x2000;

// The default push button of a dialog: DM_GETDEFID answers MAKELONG(its id, DC_HASDEFID), or 0
// for a dialog without one; DM_SETDEFID (wParam: a push button's id) makes it the default.
constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr WORD DC_HASDEFID = 0x534B;

constexpr int16_t IDOK = 1;
constexpr int16_t IDCANCEL = 2;

// A modeless dialog from the template named lpTemplateName; WM_INITDIALOG before it returns
// (TRUE from it gives the focus to the first tab-stop control).
HWND CreateDialog(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                  FARPROC lpDialogFunc);
// A modal dialog: the owner is disabled, the dialog runs its own loop (calling the
// message-filter hook with MSGF_DIALOGBOX), and the call returns EndDialog's value; -1 when
// the dialog could not be made.
int16_t DialogBox(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                  FARPROC lpDialogFunc);
void EndDialog(HWND hDlg, int16_t nResult);
// Tab, Shift+Tab, arrows, mnemonics, Enter (IDOK or the default push button), Esc (IDCANCEL).
BOOL IsDialogMessage(HWND hDlg, MSG* lpMsg);

// Dialog units to pixels: x and width by a quarter of the base width, y and height by an
// eighth of the base height (GetDialogBaseUnits: every dialog has the system font). Each of
// the four fields is converted on its own, so a RECT that holds a position and a size maps as
// well as one that holds two corners.
void MapDialogRect(HWND hDlg, RECT* lpRect);

HWND GetDlgItem(HWND hDlg, int16_t nIDDlgItem);
int16_t GetDlgCtrlID(HWND hWnd); // 0 for a window that is no control (a top-level or dialog)
void SetDlgItemText(HWND hDlg, int16_t nIDDlgItem, LPCSTR lpString);
int16_t GetDlgItemText(HWND hDlg, int16_t nIDDlgItem, LPSTR lpString, int16_t nMaxCount);
LRESULT SendDlgItemMessage(HWND hDlg, int16_t nIDDlgItem, UINT msg, WPARAM wParam, LPARAM lParam);
void CheckDlgButton(HWND hDlg, int16_t nIDButton, UINT wCheck);
UINT IsDlgButtonChecked(HWND hDlg, int16_t nIDButton);

constexpr UINT DDL_READWRITE = 0x0000;
constexpr UINT DDL_READONLY = 0x0001;
constexpr UINT DDL_HIDDEN = 0x0002;
constexpr UINT DDL_SYSTEM = 0x0004;
constexpr UINT DDL_DIRECTORY = 0x0010;
constexpr UINT DDL_ARCHIVE = 0x0020;
constexpr UINT DDL_POSTMSGS = 0x2000;
constexpr UINT DDL_DRIVES = 0x4000;
constexpr UINT DDL_EXCLUSIVE = 0x8000;
// With DDL_DRIVES | DDL_EXCLUSIVE: one entry per drive of the drive table, "[-c-]".
int16_t DlgDirList(HWND hDlg, LPSTR lpPathSpec, int16_t nIDListBox, int16_t nIDStaticPath,
                   UINT wFiletype);

constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_ICONHAND = 0x0010;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONASTERISK = 0x0040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
// Modal: the owner is disabled while it is up. Returns the button chosen (IDOK for MB_OK).
int16_t MessageBox(HWND hWndParent, LPCSTR lpText, LPCSTR lpCaption, UINT wType);

// The answers of MB_YESNO boxes.
constexpr int16_t IDYES = 6;
constexpr int16_t IDNO = 7;
