// USER: menus from templates, the menu bar, and accelerator tables.
#pragma once

#include "platform/user/window.h"

constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_END = 0x0080; // last item of its level, in a menu template
constexpr UINT MF_SEPARATOR = 0x0800;

HMENU LoadMenu(HINSTANCE hInstance, LPCSTR lpMenuName);
HMENU GetMenu(HWND hWnd);
HMENU GetSystemMenu(HWND hWnd, BOOL bRevert);
// Returns the item's previous state (MF_GRAYED, MF_DISABLED bits), or -1 when not found.
int16_t EnableMenuItem(HMENU hMenu, UINT wIDEnableItem, UINT wEnable);
UINT GetMenuState(HMENU hMenu, UINT wId, UINT wFlags); // 0xFFFF when not found
void DrawMenuBar(HWND hWnd);

constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FNOINVERT = 0x02;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

HACCEL LoadAccelerators(HINSTANCE hInstance, LPCSTR lpTableName); // 0 when not found
// A key down (WM_KEYDOWN or WM_SYSKEYDOWN) that matches an entry with the modifier state
// of the moment sends WM_COMMAND (the entry's id) to hWnd and answers 1. When the id is an
// item of hWnd's menu, WM_INITMENU is sent first, as Windows does; if the item is then grayed
// or disabled nothing is sent and 0 is answered, so the key goes on to the focused control.
int16_t TranslateAccelerator(HWND hWnd, HACCEL hAccTable, MSG* lpMsg);
