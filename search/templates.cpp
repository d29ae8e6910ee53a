// Name templates: the typed search spec turned into an 8.3 template, names split into their
// two blank-filled parts, and the position-by-position comparison with '?' as a wildcard.
#include "search/search.h"
#include "search/text.h"

namespace {

constexpr int16_t kSpecCharacterLimit = 13; // characters a spec contributes at most
constexpr int16_t kExtensionStepLimit = 4;  // steps into the extension that end the template
constexpr int16_t kNamePartLength = 8;
constexpr int16_t kExtensionPartLength = 3;
constexpr int16_t kFirstExtensionCount = kNamePartLength + 1; // the ninth character placed
constexpr char kWildcardAll = '*';
constexpr char kWildcardOne = '?';
constexpr char kBlank = ' ';

static_assert(sizeof(fullfilename::filename) == kNamePartLength + 1);
static_assert(sizeof(fullfilename::fileextension) == kExtensionPartLength + 1);

// One part of two split names: 0 when they agree, 1 when they do not. A left part that ends
// while the right one goes on never agrees; the rest of a longer left part is not looked at.
int16_t nComparePart(const char* left, const char* right) {
    while (*left != '\0' && *right != '\0') {
        if (*left != kWildcardOne && *right != kWildcardOne && *left != *right) {
            return 1;
        }
        ++left;
        ++right;
    }
    return (*left == '\0' && *right != '\0') ? 1 : 0;
}

} // namespace

void maketemplate() {
    int16_t count = 0;
    int16_t inextension = 0;
    LPCSTR lpstrSpec = szSearchSpec;
    int nPlaced = 0;
    szTemplate[nPlaced++] = '\\';
    while (*lpstrSpec != '\0' && count < kSpecCharacterLimit && inextension < kExtensionStepLimit) {
        if (*lpstrSpec != kWildcardAll) {
            szTemplate[nPlaced++] = *lpstrSpec;
            ++count;
            if (count == kFirstExtensionCount || *lpstrSpec == '.') {
                ++inextension;
            }
            ++lpstrSpec;
        } else if (inextension == 0) {
            // A '*' in the name fills the name part; what follows it is read as extension.
            for (; count < kNamePartLength; ++count) {
                szTemplate[nPlaced++] = kWildcardOne;
            }
            szTemplate[nPlaced++] = '.';
            inextension = 1;
            ++lpstrSpec;
            if (*lpstrSpec == '.') {
                ++lpstrSpec;
            }
        } else {
            // A '*' in the extension fills it and ends the template.
            for (; inextension < kExtensionStepLimit; ++inextension) {
                szTemplate[nPlaced++] = kWildcardOne;
            }
            break;
        }
    }
    szTemplate[nPlaced] = '\0';
}

void makefullname(fullfilename* ffn, LPCSTR lpstrPath) {
    LPCSTR lpstrPart = lpstrAfterLast(lpstrPath, '\\');
    for (int16_t n = 0; n < kNamePartLength; ++n) {
        if (*lpstrPart == '\0' || *lpstrPart == '.') {
            ffn->filename[n] = kBlank;
        } else {
            ffn->filename[n] = *lpstrPart++;
        }
    }
    ffn->filename[kNamePartLength] = '\0';
    // Steps over the '.' of an 8.3 name, or over the ninth character of a longer name.
    if (*lpstrPart != '\0') {
        ++lpstrPart;
    }
    for (int16_t n = 0; n < kExtensionPartLength; ++n) {
        ffn->fileextension[n] = (*lpstrPart != '\0') ? *lpstrPart++ : kBlank;
    }
    ffn->fileextension[kExtensionPartLength] = '\0';
}

int16_t comparenames(const fullfilename* left, const fullfilename* right) {
    if (nComparePart(left->filename, right->filename) != 0) {
        return 1;
    }
    return nComparePart(left->fileextension, right->fileextension);
}
