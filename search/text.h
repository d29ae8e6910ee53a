// Small operations on zero-terminated 8-bit text that the search source shares: finding a
// character, bounded copying and appending, and upper-casing in place.
#pragma once

#include <cstring>

#include "platform/win.h"

// The text after the last occurrence of c, or the whole text when c does not occur.
// NOTE: every file of the walk and every member is split here, so the run time's search does it.
inline LPCSTR lpstrAfterLast(LPCSTR lpstr, char c) {
    LPCSTR lpstrLast = std::strrchr(lpstr, c);
    return lpstrLast == nullptr ? lpstr : lpstrLast + 1;
}

// Length of a zero-terminated text, as a count that fits any of the system's buffers.
inline int nTextLength(LPCSTR lpstr) {
    int n = 0;
    while (lpstr[n] != '\0') {
        ++n;
    }
    return n;
}

// Appends lpstrSource to the text of nUsed characters in lpstrDest, a buffer of nSize
// characters, as far as it fits with the terminating zero. Returns the new length.
int nAppendBounded(LPSTR lpstrDest, int nUsed, int nSize, LPCSTR lpstrSource);

// Copies at most nField characters of a fixed name field that need not be zero-terminated,
// and terminates the copy: lpstrDest holds at least nField + 1 characters.
inline void vCopyField(LPSTR lpstrDest, const char* pField, int nField) {
    int n = 0;
    while (n < nField && pField[n] != '\0') {
        lpstrDest[n] = pField[n];
        ++n;
    }
    lpstrDest[n] = '\0';
}

// Upper-cases the letters a to z in place; every other byte stays.
inline void vUpperInPlace(LPSTR lpstr) {
    constexpr char kCaseDistance = 'a' - 'A';
    for (; *lpstr != '\0'; ++lpstr) {
        if (*lpstr >= 'a' && *lpstr <= 'z') {
            *lpstr = static_cast<char>(*lpstr - kCaseDistance);
        }
    }
}

// Turns nLength bytes of UTF-8 at lpstr, in place, into the ANSI code page (Windows-1252):
// a character the code page lacks, and a byte that begins no valid sequence, becomes '?'.
// Each character takes at most as many bytes as before. Returns the new length (no zero
// is put behind it). When pbReplaced is given, it gets for each character of the result 1
// where such a '?' was put and 0 elsewhere (a '?' of the name itself included).
int nUtf8ToAnsiInPlace(LPSTR lpstr, int nLength, BYTE* pbReplaced = nullptr);
