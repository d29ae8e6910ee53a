// The run's template check as a masked compare, for a front end that asks it of many names
// before a walk: for any name it answers as makefullname and comparenames against the
// template it was made of.
#pragma once

#include "search/search.h"

constexpr int kMaskedLength = 11; // 8 of name, 3 of extension

struct NameMask {
    char cValue[kMaskedLength]; // the template's character at each place
    BYTE bCare[kMaskedLength];  // 1 where the template asks for that character
    // The same a part at a time, a byte for each place (0xFF where it cares).
    uint64_t qwNameValue;
    uint64_t qwNameCare;
    uint32_t dwExtensionValue;
    uint32_t dwExtensionCare;
};

// The mask of a split template (matchname): a place cares unless the template has '?' there
// or its part ended before it (comparenames looks no further than the shorter part).
void vMakeNameMask(const fullfilename* pTemplate, NameMask* pMask);
// Whether a name of nLength characters matches: split as makefullname splits it (up to a NUL,
// from after the last '\\'), each place that cares holds the template's character or '?'.
bool bNameMaskMatches(const NameMask* pMask, const char* pName, int nLength);
