// Text copying and comparing: lstrcpy, lstrcat, lstrlen, lstrcmp, lstrcmpi.
// A null pointer is taken as an empty text where one is read and makes the call fail where
// one would be written, so a bad argument never faults.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "platform/kernel/internal.h"
#include "platform/kernel/kernel.h"

namespace plat::kernel {

namespace {
constexpr unsigned char kCaseBit = 'a' - 'A';

unsigned char FoldCase(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - kCaseBit) : u;
}

int Sign(int v) {
    return (v > 0) - (v < 0);
}
} // namespace

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
    return CompareIgnoringCase(a, b) == 0;
}

int CompareIgnoringCase(std::string_view a, std::string_view b) {
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
        const int diff = FoldCase(a[i]) - FoldCase(b[i]);
        if (diff != 0) {
            return Sign(diff);
        }
    }
    return Sign(static_cast<int>(a.size() > b.size()) - static_cast<int>(a.size() < b.size()));
}

} // namespace plat::kernel

namespace {
std::string_view TextOf(LPCSTR s) {
    return s != nullptr ? std::string_view(s) : std::string_view();
}

int CompareBytes(std::string_view a, std::string_view b) {
    const int c = a.compare(b);
    return (c > 0) - (c < 0);
}
} // namespace

LPSTR lstrcpy(LPSTR lpDest, LPCSTR lpSrc) {
    if (lpDest == nullptr) {
        return nullptr;
    }
    const std::string_view src = TextOf(lpSrc);
    if (!src.empty()) {
        std::memmove(lpDest, src.data(), src.size()); // the texts may overlap
    }
    lpDest[src.size()] = '\0';
    return lpDest;
}

LPSTR lstrcat(LPSTR lpDest, LPCSTR lpSrc) {
    if (lpDest == nullptr) {
        return nullptr;
    }
    lstrcpy(lpDest + std::strlen(lpDest), lpSrc);
    return lpDest;
}

// The length as a 16-bit count: a text longer than 32767 characters counts as 32767.
int16_t lstrlen(LPCSTR lpStr) {
    const size_t length = TextOf(lpStr).size();
    constexpr auto kLongest = static_cast<size_t>(std::numeric_limits<int16_t>::max());
    return static_cast<int16_t>(length < kLongest ? length : kLongest);
}

// Byte order of the 8-bit codes: -1, 0 or 1.
int16_t lstrcmp(LPCSTR a, LPCSTR b) {
    return static_cast<int16_t>(CompareBytes(TextOf(a), TextOf(b)));
}

// As lstrcmp, with the letters a to z taken as A to Z.
int16_t lstrcmpi(LPCSTR a, LPCSTR b) {
    return static_cast<int16_t>(plat::kernel::CompareIgnoringCase(TextOf(a), TextOf(b)));
}
