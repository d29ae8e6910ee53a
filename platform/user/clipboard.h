// USER: the clipboard.
#pragma once

#include "platform/wintypes.h"

constexpr UINT CF_TEXT = 1;

BOOL OpenClipboard(HWND hWnd); // FALSE while another window holds it open
BOOL CloseClipboard();
BOOL EmptyClipboard();
// The block passes to the clipboard, which frees it when emptied.
HANDLE SetClipboardData(UINT wFormat, HANDLE hMem);
HANDLE GetClipboardData(UINT wFormat);
