// USER: window classes, windows, the message queue, focus, mouse capture, cursors, icons,
// painting, hooks and help.
#pragma once

#include "platform/wintypes.h"

// ---- Messages ---------------------------------------------------------------------------
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_MOUSEACTIVATE = 0x0021;
constexpr UINT WM_NEXTDLGCTL = 0x0028;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_NCLBUTTONUP = 0x00A2;
constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_KEYLAST = 0x0108;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_INITMENU = 0x0116;
constexpr UINT WM_INITMENUPOPUP = 0x0117;
constexpr UINT WM_MENUSELECT = 0x011F;
constexpr UINT WM_MOUSEFIRST = 0x0200;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MOUSELAST = 0x0209;
constexpr UINT WM_USER = 0x0400;

// Scroll-bar codes (WM_VSCROLL's wParam; the thumb's position in the low word of lParam).
constexpr WORD SB_LINEUP = 0;
constexpr WORD SB_LINEDOWN = 1;
constexpr WORD SB_PAGEUP = 2;
constexpr WORD SB_PAGEDOWN = 3;
constexpr WORD SB_THUMBPOSITION = 4;
constexpr WORD SB_THUMBTRACK = 5;

// Hit-test codes (WM_SETCURSOR's low lParam word, WM_NCHITTEST's answer).
constexpr int16_t HTTRANSPARENT = -1; // a static: the mouse goes to the window beneath
constexpr int16_t HTNOWHERE = 0;
constexpr int16_t HTCLIENT = 1;
constexpr int16_t HTCAPTION = 2;
constexpr int16_t HTSYSMENU = 3;
constexpr int16_t HTMENU = 5;
constexpr int16_t HTBORDER = 18;

// ---- Classes and windows ----------------------------------------------------------------
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;

constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;

constexpr int16_t CW_USEDEFAULT = static_cast<int16_t>(0x8000);

struct WNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    int16_t cbClsExtra;
    int16_t cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

BOOL RegisterClass(const WNDCLASS* lpWndClass);
// WM_CREATE is sent before this returns; 0 when the window could not be made or WM_CREATE
// answered -1.
HWND CreateWindow(LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int16_t x, int16_t y,
                  int16_t nWidth, int16_t nHeight, HWND hWndParent, HMENU hMenu,
                  HINSTANCE hInstance, LPVOID lpParam);
BOOL DestroyWindow(HWND hWnd); // children first; WM_DESTROY to each
BOOL IsWindow(HWND hWnd);
HWND GetParent(HWND hWnd);

constexpr int16_t SW_HIDE = 0;
constexpr int16_t SW_SHOWNORMAL = 1;
constexpr int16_t SW_SHOWMINIMIZED = 2;
constexpr int16_t SW_SHOWMAXIMIZED = 3;
constexpr int16_t SW_SHOWNOACTIVATE = 4;
constexpr int16_t SW_SHOW = 5;
constexpr int16_t SW_MINIMIZE = 6;
constexpr int16_t SW_SHOWMINNOACTIVE = 7;
constexpr int16_t SW_SHOWNA = 8;
constexpr int16_t SW_RESTORE = 9;

BOOL ShowWindow(HWND hWnd, int16_t nCmdShow); // previous visibility
void UpdateWindow(HWND hWnd);
BOOL IsWindowVisible(HWND hWnd);
BOOL IsIconic(HWND hWnd);
BOOL EnableWindow(HWND hWnd, BOOL bEnable); // previous state: nonzero when it was disabled
BOOL IsWindowEnabled(HWND hWnd);
void SetWindowText(HWND hWnd, LPCSTR lpString);
int16_t GetWindowText(HWND hWnd, LPSTR lpString, int16_t nMaxCount);
int16_t GetWindowTextLength(HWND hWnd);
void GetClientRect(HWND hWnd, RECT* lpRect);
void GetWindowRect(HWND hWnd, RECT* lpRect); // screen coordinates, border included
void ClientToScreen(HWND hWnd, POINT* lpPoint);
void ScreenToClient(HWND hWnd, POINT* lpPoint);
BOOL PtInRect(const RECT* lpRect, POINT pt);
void InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);

constexpr int16_t GWL_WNDPROC = -4;
constexpr int16_t GWL_STYLE = -16;
constexpr int16_t GWW_ID = -12;
// GWL_WNDPROC takes and returns the window procedure as a pointer-sized value.
LONG_PTR SetWindowLong(HWND hWnd, int16_t nIndex, LONG_PTR dwNewLong);
LONG_PTR GetWindowLong(HWND hWnd, int16_t nIndex);
LRESULT CallWindowProc(FARPROC lpPrevWndFunc, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// WM_SYSCOMMAND SC_CLOSE sends WM_CLOSE at once; the default WM_CLOSE destroys the window.
LRESULT DefWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

constexpr WORD SC_SIZE = 0xF000;
constexpr WORD SC_MOVE = 0xF010;
constexpr WORD SC_MINIMIZE = 0xF020;
constexpr WORD SC_MAXIMIZE = 0xF030;
constexpr WORD SC_CLOSE = 0xF060;
constexpr WORD SC_RESTORE = 0xF120;

// ---- Metrics and stock objects ----------------------------------------------------------
constexpr int16_t SM_CXSCREEN = 0;
constexpr int16_t SM_CYSCREEN = 1;
constexpr int16_t SM_CYCAPTION = 4;
constexpr int16_t SM_CXBORDER = 5;
constexpr int16_t SM_CYBORDER = 6;
constexpr int16_t SM_CYMENU = 15;
int16_t GetSystemMetrics(int16_t nIndex);
// Horizontal base unit in the low word, vertical in the high word (8 and 16 pixels).
LONG GetDialogBaseUnits();

constexpr int16_t WHITE_BRUSH = 0;
HGDIOBJ GetStockObject(int16_t nIndex);

// ---- Messages and the queue ---------------------------------------------------------------
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

// Synchronous and re-entrant: the target's procedure runs before it returns.
LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int16_t nExitCode);
// Waits for a message (the display is asked for input meanwhile); 0 for WM_QUIT.
BOOL GetMessage(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
// Never waits. hWnd 0 takes any window; both filters 0 take any message.
BOOL PeekMessage(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
BOOL TranslateMessage(const MSG* lpMsg); // key downs of characters post WM_CHAR
LRESULT DispatchMessage(const MSG* lpMsg);
int16_t GetKeyState(int16_t nVirtKey); // high bit set while the key is down

// ---- Focus, capture, cursor -----------------------------------------------------------------
HWND SetFocus(HWND hWnd); // WM_KILLFOCUS to the old, WM_SETFOCUS to the new; previous focus
HWND GetFocus();
HWND SetCapture(HWND hWnd); // mouse messages go to hWnd until released; previous capture
void ReleaseCapture();
HWND GetCapture();
// The most milliseconds between the two presses of a double click.
UINT GetDoubleClickTime();
// The milliseconds the caret stays shown, and then hidden, as it blinks (530 unless set).
UINT GetCaretBlinkTime();
void SetCaretBlinkTime(UINT uMSeconds);

#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
HCURSOR LoadCursor(HINSTANCE hInstance, LPCSTR lpCursorName);
HCURSOR SetCursor(HCURSOR hCursor);                     // the cursor it replaces
int16_t ShowCursor(BOOL bShow);                         // the new display count
HICON LoadIcon(HINSTANCE hInstance, LPCSTR lpIconName); // the system's icons by name

// ---- Painting -----------------------------------------------------------------------------
struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[16];
};
HDC BeginPaint(HWND hWnd, PAINTSTRUCT* lpPaint);
void EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
BOOL DrawIcon(HDC hDC, int16_t x, int16_t y, HICON hIcon);

// ---- Message-filter hook ------------------------------------------------------------------
constexpr int16_t WH_MSGFILTER = -1;
constexpr int16_t MSGF_DIALOGBOX = 0;
constexpr int16_t MSGF_MESSAGEBOX = 1;
constexpr int16_t MSGF_MENU = 2;
constexpr int16_t MSGF_MOVE = 3;
// Installs a hook procedure (a HOOKPROC made into a FARPROC); returns the one it follows.
FARPROC SetWindowsHook(int16_t nFilterType, FARPROC lpfn);
BOOL UnhookWindowsHook(int16_t nFilterType, FARPROC lpfn);
// Calls the next hook through *lplpfnNextHook; 0 when there is none.
DWORD DefHookProc(int16_t nCode, WPARAM wParam, LPARAM lParam, FARPROC* lplpfnNextHook);

// ---- Help (defined by the help engine, platform/help, library platform_help) ---------------
constexpr UINT HELP_CONTEXT = 0x0001;
constexpr UINT HELP_QUIT = 0x0002;
constexpr UINT HELP_INDEX = 0x0003;
constexpr UINT HELP_HELPONHELP = 0x0004;
BOOL WinHelp(HWND hWnd, LPCSTR lpHelpFile, UINT wCommand, DWORD dwData);

// ---- Virtual keys ---------------------------------------------------------------------------
constexpr WORD VK_BACK = 0x08;
constexpr WORD VK_TAB = 0x09;
constexpr WORD VK_RETURN = 0x0D;
constexpr WORD VK_SHIFT = 0x10;
constexpr WORD VK_CONTROL = 0x11;
constexpr WORD VK_MENU = 0x12;
constexpr WORD VK_ESCAPE = 0x1B;
constexpr WORD VK_SPACE = 0x20;
constexpr WORD VK_PRIOR = 0x21;
constexpr WORD VK_NEXT = 0x22;
constexpr WORD VK_END = 0x23;
constexpr WORD VK_HOME = 0x24;
constexpr WORD VK_LEFT = 0x25;
constexpr WORD VK_UP = 0x26;
constexpr WORD VK_RIGHT = 0x27;
constexpr WORD VK_DOWN = 0x28;
constexpr WORD VK_INSERT = 0x2D;
constexpr WORD VK_DELETE = 0x2E;
constexpr WORD VK_F1 = 0x70;
constexpr WORD VK_F4 = 0x73;
constexpr WORD VK_F10 = 0x79;

// ---- Added for the window manager's details ---------------------------------------------------
// WM_CREATE's lParam points at the creation record.
struct CREATESTRUCT {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int16_t cy;
    int16_t cx;
    int16_t y;
    int16_t x;
    DWORD style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
};

// WM_SYSCOMMAND: the menu bar opened from the keyboard (lParam the mnemonic, 0 for none) or
// by the mouse.
constexpr WORD SC_KEYMENU = 0xF100;
constexpr WORD SC_MOUSEMENU = 0xF090;

// WM_ACTIVATE's wParam.
constexpr WORD WA_INACTIVE = 0;
constexpr WORD WA_ACTIVE = 1;
constexpr WORD WA_CLICKACTIVE = 2;

// WM_SIZE's wParam.
constexpr WORD SIZE_RESTORED = 0;
constexpr WORD SIZE_MINIMIZED = 1;

// The wParam of mouse messages: buttons and keys held.
constexpr WORD MK_LBUTTON = 0x0001;
constexpr WORD MK_SHIFT = 0x0004;
constexpr WORD MK_CONTROL = 0x0008;
