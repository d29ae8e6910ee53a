// Start-up and the main window: the one copy, the window class and the window, the message
// loop, and the main window procedure with its cursor rule, system-command filter and
// teardown.
#include "search/search.h"
#include "shell/tqwfind.h"

namespace {

// The main form's size in dialog units; the client area is made to hold it exactly.
constexpr WORD kFormWidthUnits = 288;
constexpr WORD kFormHeightUnits = 185;
constexpr int kHorizontalUnitShift = 2; // dialog x units are quarters of the base unit
constexpr int kVerticalUnitShift = 3;   // dialog y units are eighths of the base unit
constexpr WPARAM kSystemCommandMask = 0xFFF0;

// Each product is taken in 16 bits, as the sizes of a 16-bit system are.
int16_t nUnitsToPixels(WORD wBaseUnit, WORD wUnits, int nShift) {
    return static_cast<int16_t>(static_cast<WORD>(wBaseUnit * wUnits) >> nShift);
}

int16_t nMainWindowWidth(LONG lDialogBase) {
    return nUnitsToPixels(LOWORD(lDialogBase), kFormWidthUnits, kHorizontalUnitShift);
}

int16_t nMainWindowHeight(LONG lDialogBase) {
    return static_cast<int16_t>(
        GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU) +
        nUnitsToPixels(HIWORD(lDialogBase), kFormHeightUnits, kVerticalUnitShift));
}

BOOL bRegisterMainClass() {
    WNDCLASS wndclass = {};
    wndclass.style = CS_HREDRAW | CS_VREDRAW;
    wndclass.lpfnWndProc = WndProc;
    wndclass.cbClsExtra = 0;
    wndclass.cbWndExtra = 0;
    wndclass.hInstance = hInstance;
    wndclass.hIcon = LoadIcon(hInstance, "Magnify");
    wndclass.hCursor = 0; // the window procedure sets the cursor itself
    wndclass.hbrBackground = GetStockObject(WHITE_BRUSH);
    wndclass.lpszMenuName = "MenuTag";
    wndclass.lpszClassName = szAppClass;
    return RegisterClass(&wndclass);
}

HWND hwCreateMainWindow(int16_t nParentXSize, int16_t nParentYSize) {
    return CreateWindow(szAppClass, szAppName,
                        WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT,
                        CW_USEDEFAULT, nParentXSize, nParentYSize, 0, 0, hInstance, nullptr);
}

// Accelerators first (their commands go to the main window, whichever window the key is
// for), then the main form's dialog keys, then the usual translation.
int16_t nRunMessageLoop(HACCEL hAccel) {
    MSG msg = {};
    while (GetMessage(&msg, 0, 0, 0)) {
        if (TranslateAccelerator(hwMainForm, hAccel, &msg)) {
            continue;
        }
        if (hwDialog != 0 && IsDialogMessage(hwDialog, &msg)) {
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return static_cast<int16_t>(msg.wParam);
}

void vCreateMainForm(HWND hWnd) {
    lpfnDlgProc = MakeProcInstance(ToFarProc(DlgProc), hInstance);
    hwDialog = CreateDialog(hInstance, "MAINFORM", hWnd, lpfnDlgProc);
}

// Idle, or over the main window's own caption, menu bar or border: the arrow. Busy and over
// the main form or one of its controls: the hourglass.
void vApplyCursorRule(HWND hWnd, HWND hwUnderCursor) {
    if (bWaitCursorActive == 0 || hwUnderCursor == hWnd) {
        SetCursor(hArrowCursor);
    } else {
        SetCursor(hWaitCursor);
    }
}

// The window is neither sized nor maximized; Close runs Exit first, then the default, which
// sends WM_CLOSE at once, so the teardown runs inside this call.
LRESULT lFilterSystemCommand(HWND hWnd, WPARAM wParam, LPARAM lParam) {
    switch (wParam & kSystemCommandMask) {
    case SC_SIZE:
    case SC_MAXIMIZE:
        return 0;
    case SC_CLOSE:
        SendMessage(hWnd, WM_COMMAND, IDM_EXIT, 0);
        return DefWindowProc(hWnd, WM_SYSCOMMAND, wParam, lParam);
    default:
        return DefWindowProc(hWnd, WM_SYSCOMMAND, wParam, lParam);
    }
}

// Runs once: the WM_CLOSE that Exit posts arrives after the window is gone and is dropped.
// bBroken goes up first, so a walk that this teardown interrupts stops at its next test
// and touches nothing of the destroyed form on its way out.
void vTearDown(HWND hWnd) {
    bBroken = 1;
    vWaitCursor(0);
    vFlushPending();
    DestroyWindow(hwDialog);
    FreeProcInstance(lpfnDlgProc);
    DestroyWindow(hWnd);
    // NOTE: the search field is hooked only once the loop has run WM_POSTINIT.
    if (lpfnSubClassProc != nullptr) {
        FreeProcInstance(lpfnSubClassProc);
    }
}

void vWalkDirectory(LPARAM lParam) {
    if (bBroken == 1) {
        return;
    }
    vSearchDir(reinterpret_cast<LPCSTR>(lParam));
}

} // namespace

int16_t WinMain(HINSTANCE hInst, HINSTANCE hPrevInstance, LPSTR /*lpszCmdLine*/, int16_t nCmdShow) {
    hInstance = hInst;
    if (hPrevInstance != 0) {
        MessageBox(0, "Only one instance of this application may be loaded.", szAppName,
                   MB_ICONHAND | MB_OK);
        return 0;
    }
    if (!bRegisterMainClass()) {
        return 0;
    }
    LONG lDialogBase = GetDialogBaseUnits();
    int16_t nParentXSize = nMainWindowWidth(lDialogBase);
    int16_t nParentYSize = nMainWindowHeight(lDialogBase);
    hwMainForm = hwCreateMainWindow(nParentXSize, nParentYSize);
    // Without a main window no message could ever end the program.
    if (hwMainForm == 0) {
        return 0;
    }
    HACCEL hAccel = LoadAccelerators(hInstance, "MenuAccelerators");
    hArrowCursor = LoadCursor(0, IDC_ARROW);
    hWaitCursor = LoadCursor(0, IDC_WAIT);
    ShowWindow(hwMainForm, nCmdShow);
    UpdateWindow(hwMainForm);
    return nRunMessageLoop(hAccel);
}

LRESULT WndProc(HWND hWnd, UINT iMessage, WPARAM wParam, LPARAM lParam) {
    switch (iMessage) {
    case WM_CREATE:
        vCreateMainForm(hWnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_SETFOCUS:
        if (hwDialog != 0) {
            SetFocus(hwDialog);
        }
        return 0;
    case WM_CLOSE:
        vTearDown(hWnd);
        return 0;
    case WM_SETCURSOR:
        vApplyCursorRule(hWnd, static_cast<HWND>(wParam));
        return TRUE;
    case WM_COMMAND:
        vRunCommand(wParam, lParam);
        return 0;
    case WM_SYSCOMMAND:
        return lFilterSystemCommand(hWnd, wParam, lParam);
    case WM_INITMENU:
        if (static_cast<HMENU>(wParam) == GetMenu(hwMainForm)) {
            vInitializeMenus(static_cast<HMENU>(wParam));
            return 0;
        }
        break;
    case WM_SEARCHDIR:
        vWalkDirectory(lParam);
        return 0;
    default:
        break;
    }
    return DefWindowProc(hWnd, iMessage, wParam, lParam);
}
