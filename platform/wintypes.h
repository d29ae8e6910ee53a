// Basic types, handles and structures of the platform's Windows-style API.
// Written for this system; values follow Windows 3.0 where the system relies on them.
#pragma once

#include <cstddef>
#include <cstdint>

using BOOL = int16_t; // 16-bit flag: TRUE is 1, FALSE is 0
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint16_t;
using LONG = int32_t;
using LONG_PTR = intptr_t; // where Windows 3.0 carried a far pointer in 32 bits
using WPARAM = uint16_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;

// Handles are 16-bit values, 0 meaning none.
using HANDLE = uint16_t;
using HWND = HANDLE;
using HINSTANCE = HANDLE;
using HMENU = HANDLE;
using HICON = HANDLE;
using HCURSOR = HANDLE;
using HBRUSH = HANDLE;
using HGDIOBJ = HANDLE;
using HDC = HANDLE;
using HGLOBAL = HANDLE;
using HACCEL = HANDLE;
using HFILE = int16_t; // DOS file handle; HFILE_ERROR (-1) on failure

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
constexpr HFILE HFILE_ERROR = -1;

struct POINT {
    int16_t x;
    int16_t y;
};

struct RECT {
    int16_t left;
    int16_t top;
    int16_t right;
    int16_t bottom;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = BOOL (*)(HWND, UINT, WPARAM, LPARAM);
using HOOKPROC = DWORD (*)(int16_t, WPARAM, LPARAM);
// A callback instance: an opaque procedure address, cast to the kind it was made from.
using FARPROC = void (*)();

template <typename Proc> inline FARPROC ToFarProc(Proc p) {
    return reinterpret_cast<FARPROC>(p);
}
template <typename Proc> inline Proc FromFarProc(FARPROC p) {
    return reinterpret_cast<Proc>(p);
}

// Resource names may be integers, as MAKEINTRESOURCE makes them.
inline LPCSTR MAKEINTRESOURCE(WORD id) {
    return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(id));
}
inline bool IS_INTRESOURCE(LPCSTR p) {
    return reinterpret_cast<uintptr_t>(p) <= 0xFFFF;
}

constexpr WORD LOWORD(LONG_PTR v) {
    return static_cast<WORD>(v & 0xFFFF);
}
constexpr WORD HIWORD(LONG_PTR v) {
    return static_cast<WORD>((v >> 16) & 0xFFFF);
}
constexpr LONG MAKELONG(WORD lo, WORD hi) {
    return static_cast<LONG>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) {
    return static_cast<LPARAM>(MAKELONG(lo, hi));
}
