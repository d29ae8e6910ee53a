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
