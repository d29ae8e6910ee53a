// Bounded appending of zero-terminated text, shared by the search source.
#include "search/text.h"

#include <cstring>

// NOTE: the walk composes a path for every entry it passes, so this copies in one block.
int nAppendBounded(LPSTR lpstrDest, int nUsed, int nSize, LPCSTR lpstrSource) {
    const int nRoom = nSize - 1 - nUsed;
    if (nRoom > 0) {
        const void* pEnd = std::memchr(lpstrSource, '\0', static_cast<size_t>(nRoom));
        const int nCopied =
            pEnd == nullptr ? nRoom : static_cast<int>(static_cast<LPCSTR>(pEnd) - lpstrSource);
        std::memcpy(lpstrDest + nUsed, lpstrSource, static_cast<size_t>(nCopied));
        nUsed += nCopied;
    }
    lpstrDest[nUsed] = '\0';
    return nUsed;
}

namespace {

constexpr char kNoSuchCharacter = '?';
constexpr uint32_t kFirstHighAnsi = 0x80;
constexpr uint32_t kLatin1Start = 0xA0; // from here to 0xFF the code page is Latin-1
constexpr uint32_t kLatin1End = 0xFF;

// The characters of 0x80 to 0x9F of Windows-1252; 0 where the code page has none.
constexpr uint32_t kHighAnsi[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char cAnsiOf(uint32_t codePoint) {
    if (codePoint < kFirstHighAnsi || (codePoint >= kLatin1Start && codePoint <= kLatin1End)) {
        return static_cast<char>(codePoint);
    }
    for (uint32_t n = 0; n < 32; ++n) {
        if (kHighAnsi[n] != 0 && kHighAnsi[n] == codePoint) {
            return static_cast<char>(kFirstHighAnsi + n);
        }
    }
    return kNoSuchCharacter;
}

// Decodes the sequence at p (nLeft bytes left); its length goes to nTaken. 0xFFFFFFFF when
// the bytes begin no valid sequence (the byte is then taken alone).
uint32_t dwDecodeUtf8(const unsigned char* p, int nLeft, int& nTaken) {
    constexpr uint32_t kInvalid = 0xFFFFFFFF;
    nTaken = 1;
    const unsigned char lead = p[0];
    int nFollowing = 0;
    uint32_t codePoint = 0;
    uint32_t least = 0;
    if (lead < 0x80) {
        return lead;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        nFollowing = 1, codePoint = lead & 0x1FU, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        nFollowing = 2, codePoint = lead & 0x0FU, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        nFollowing = 3, codePoint = lead & 0x07U, least = 0x10000;
    } else {
        return kInvalid;
    }
    if (nFollowing >= nLeft) {
        return kInvalid;
    }
    for (int n = 1; n <= nFollowing; ++n) {
        if ((p[n] & 0xC0U) != 0x80U) {
            return kInvalid;
        }
        codePoint = (codePoint << 6U) | (p[n] & 0x3FU);
    }
    if (codePoint < least || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return kInvalid;
    }
    nTaken = 1 + nFollowing;
    return codePoint;
}

} // namespace

int nUtf8ToAnsiInPlace(LPSTR lpstr, int nLength, BYTE* pbReplaced) {
    auto* p = reinterpret_cast<unsigned char*>(lpstr);
    int nRead = 0;
    int nWritten = 0;
    while (nRead < nLength) {
        int nTaken = 1;
        const uint32_t codePoint = dwDecodeUtf8(p + nRead, nLength - nRead, nTaken);
        const char c = codePoint == 0xFFFFFFFF ? kNoSuchCharacter : cAnsiOf(codePoint);
        if (pbReplaced != nullptr) {
            pbReplaced[nWritten] = c == kNoSuchCharacter && codePoint != kNoSuchCharacter ? 1 : 0;
        }
        lpstr[nWritten++] = c;
        nRead += nTaken;
    }
    return nWritten;
}
