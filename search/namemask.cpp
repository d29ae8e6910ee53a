// The template check as a masked compare (see namemask.h).
#include "search/namemask.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr int kNamePart = 8;
constexpr int kExtensionPart = 3;
constexpr char kBlank = ' ';
constexpr char kDot = '.';
constexpr char kWildcardOne = '?';

static_assert(kNamePart + kExtensionPart == kMaskedLength);
static_assert(sizeof(fullfilename::filename) == kNamePart + 1);
static_assert(sizeof(fullfilename::fileextension) == kExtensionPart + 1);

void vMaskPart(const char* pPart, int nLength, char* pValue, BYTE* pCare) {
    bool bEnded = false;
    for (int n = 0; n < nLength; ++n) {
        bEnded = bEnded || pPart[n] == '\0';
        pValue[n] = bEnded ? kBlank : pPart[n];
        pCare[n] = (bEnded || pPart[n] == kWildcardOne) ? 0 : 1;
    }
}

// The name split as makefullname splits it: up to 8 characters before a '.', blank-filled;
// then one character stepped over (the '.', or the ninth of a longer name) and the next 3 as
// they are, blank-filled.
void vSplitName(const char* pName, int nLength, char* pSplit) {
    int nAt = 0;
    for (int n = 0; n < kNamePart; ++n) {
        const bool bTake = nAt < nLength && pName[nAt] != kDot;
        pSplit[n] = bTake ? pName[nAt] : kBlank;
        nAt += bTake ? 1 : 0;
    }
    if (nAt < nLength) {
        ++nAt;
    }
    for (int n = kNamePart; n < kMaskedLength; ++n) {
        pSplit[n] = nAt < nLength ? pName[nAt++] : kBlank;
    }
}

} // namespace

void vMakeNameMask(const fullfilename* pTemplate, NameMask* pMask) {
    vMaskPart(pTemplate->filename, kNamePart, pMask->cValue, pMask->bCare);
    vMaskPart(pTemplate->fileextension, kExtensionPart, pMask->cValue + kNamePart,
              pMask->bCare + kNamePart);
    pMask->qwNameValue = 0;
    pMask->qwNameCare = 0;
    pMask->dwExtensionValue = 0;
    pMask->dwExtensionCare = 0;
    for (int n = 0; n < kMaskedLength; ++n) {
        const uint64_t qwValue = static_cast<unsigned char>(pMask->cValue[n]);
        const uint64_t qwCare = pMask->bCare[n] != 0 ? 0xFF : 0;
        const unsigned uShift = 8U * static_cast<unsigned>(n < kNamePart ? n : n - kNamePart);
        if (n < kNamePart) {
            pMask->qwNameValue |= qwValue << uShift;
            pMask->qwNameCare |= qwCare << uShift;
        } else {
            pMask->dwExtensionValue |= static_cast<uint32_t>(qwValue << uShift);
            pMask->dwExtensionCare |= static_cast<uint32_t>(qwCare << uShift);
        }
    }
}

namespace {

// The place-by-place compare, for any split name.
bool bSplitMatches(const NameMask* pMask, const char* pSplit) {
    unsigned uMismatch = 0;
    for (int n = 0; n < kMaskedLength; ++n) {
        const bool bAgrees = pSplit[n] == pMask->cValue[n] || pSplit[n] == kWildcardOne;
        uMismatch |= (pMask->bCare[n] != 0 && !bAgrees) ? 1U : 0U;
    }
    return uMismatch == 0;
}

constexpr int kShortest = kMaskedLength + 1; // the longest name the quick split takes
constexpr uint64_t kBlanks = 0x2020202020202020ULL;

// The little-endian word of the bytes at pAt.
template <typename T> T Load(const char* pAt) {
    T value = 0;
    std::memcpy(&value, pAt, sizeof(value));
    return value;
}

constexpr uint64_t kLowBits = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// The high bit of each byte of qw that is 0, and perhaps of bytes above the lowest such (the
// lowest set bit is always exact).
uint64_t qwZeroBytes(uint64_t qw) {
    return (qw - kLowBits) & ~qw & kHighBits;
}

uint64_t qwBytesOf(uint64_t qw, char c) {
    return qwZeroBytes(qw ^ (kLowBits * static_cast<unsigned char>(c)));
}

// The split and the compare a word at a time, for a name of at most kShortest characters;
// false in `bPlain` for a name that holds a '?', '\\' or NUL, which the place-by-place compare
// is to judge.
bool bQuickMatches(const NameMask* pMask, const char* pName, int nLength, bool& bPlain) {
    char buffer[2 * sizeof(uint64_t) + sizeof(uint32_t)];
    std::memset(buffer, kBlank, sizeof(buffer));
    std::memcpy(buffer, pName, static_cast<size_t>(nLength));
    const uint64_t qwLow = Load<uint64_t>(buffer);
    const uint64_t qwHigh = Load<uint64_t>(buffer + sizeof(uint64_t));
    const uint64_t qwSpecial = qwBytesOf(qwLow, kWildcardOne) | qwBytesOf(qwLow, '\\') |
                               qwZeroBytes(qwLow) | qwBytesOf(qwHigh, kWildcardOne) |
                               qwBytesOf(qwHigh, '\\') | qwZeroBytes(qwHigh);
    bPlain = qwSpecial == 0;
    const uint64_t qwDots = qwBytesOf(qwLow, kDot);
    const int nBase = qwDots != 0 ? std::countr_zero(qwDots) / 8 : std::min(nLength, kNamePart);
    const int nExtensionAt = nBase < nLength ? nBase + 1 : nBase;
    const uint64_t qwKeep =
        nBase == kNamePart ? ~0ULL : (1ULL << (8U * static_cast<unsigned>(nBase))) - 1;
    const uint64_t qwName = (qwLow & qwKeep) | (kBlanks & ~qwKeep);
    const uint32_t dwExtension = Load<uint32_t>(buffer + nExtensionAt);
    return ((qwName ^ pMask->qwNameValue) & pMask->qwNameCare) == 0 &&
           ((dwExtension ^ pMask->dwExtensionValue) & pMask->dwExtensionCare) == 0;
}

} // namespace

bool bNameMaskMatches(const NameMask* pMask, const char* pName, int nLength) {
    if (nLength <= kShortest) {
        bool bPlain = false;
        const bool bMatches = bQuickMatches(pMask, pName, nLength, bPlain);
        if (bPlain) {
            return bMatches;
        }
    }
    // What makefullname looks at: the text up to its end (a NUL), from after its last '\\'.
    int nEnd = 0;
    while (nEnd < nLength && pName[nEnd] != '\0') {
        ++nEnd;
    }
    int nStart = nEnd;
    while (nStart > 0 && pName[nStart - 1] != '\\') {
        --nStart;
    }
    char split[kMaskedLength];
    vSplitName(pName + nStart, nEnd - nStart, split);
    return bSplitMatches(pMask, split);
}
