// The help engine: the call goes to the display, which shows the topic (the null display
// records the call).
#include "platform/display/display.h"
#include "platform/user/window.h"

BOOL WinHelp(HWND hWnd, LPCSTR lpHelpFile, UINT wCommand, DWORD dwData) {
    plat::CurrentDisplay().help(hWnd, lpHelpFile, wCommand, dwData);
    return TRUE;
}
