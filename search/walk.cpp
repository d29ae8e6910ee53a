// The directory walk: one level per call, each subdirectory walked through WM_SEARCHDIR sent
// to the main window, each file matched by name or handed to the reader of its kind.
#include "search/search.h"
#include "search/text.h"
#include "shell/tqwfind.h"

namespace {

constexpr int kPathSize = 260;
constexpr WORD kWalkMask = _A_SUBDIR; // plain files and directories; hidden and system left out
constexpr char kSubdirectoryPattern[] = "\\*.*";
constexpr int kSubdirectoryPatternLength = sizeof(kSubdirectoryPattern) - 1;
constexpr unsigned kDriveNumberBase = 'A' - 1; // drive 1 is A

// The find wrappers' own record and path: every call carries a level's whole record in and
// out, so a nested walk's searches never disturb the search of the level that waits for it.
find_t _ftDirInfo;
char _szPath[kPathSize];

using Reader = int16_t (*)(LPCSTR);
struct ReaderEntry {
    LPCSTR lpstrExtension;
    Reader pfnReader;
    const BOOL* pbSwitch; // the reader reads members only while its kind is ticked
};
// Tried in this order; ".ARJ" comes last so that its reader is reached too.
constexpr ReaderEntry kReaders[] = {
    {".LZH", processlzh, &bSearchLZHFiles}, {".PAK", processpak, &bSearchPAKFiles},
    {".ARC", processarc, &bSearchARCFiles}, {".ZOO", processzoo, &bSearchZOOFiles},
    {".ZIP", processzip, &bSearchZIPFiles}, {".DWC", processdwc, &bSearchDWCFiles},
    {".ARJ", processarj, &bSearchARJFiles},
};
// ZIP containers by other names (.JAR, .DOCX as .DOC ...), when the user listed any.
constexpr ReaderEntry kZipByOtherName = {nullptr, processzip, &bSearchZIPFiles};

bool bSameText(LPCSTR a, LPCSTR b) {
    for (; *a != '\0' && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

// The run makes a drive current without looking at the outcome, and a letter that names no
// drive leaves the previous drive current: such a walk finds nothing rather than show another
// drive's files under this drive's letter.
bool bOnDriveBeingSearched() {
    unsigned uDrive = 0;
    _dos_getdrive(&uDrive);
    return uDrive + kDriveNumberBase == static_cast<unsigned char>(szNewDriveLetter[0]);
}

// Appends the entry's name behind the directory part of szThisFileName in one pass, noting
// its first '.'. Returns the path's length, or 0 when the name does not fit the buffer (the
// platform lists no such entry; the bound keeps the buffer whole all the same).
int nAppendEntryName(LPSTR szThisFileName, int nDirectoryPart, const find_t& dirinfo,
                     LPSTR* plpstrDot) {
    *plpstrDot = nullptr;
    int nUsed = nDirectoryPart;
    for (size_t n = 0; n < sizeof(dirinfo.name) && dirinfo.name[n] != '\0'; ++n) {
        if (nUsed == kPathSize - 1) {
            return 0;
        }
        szThisFileName[nUsed] = dirinfo.name[n];
        if (dirinfo.name[n] == '.' && *plpstrDot == nullptr) {
            *plpstrDot = szThisFileName + nUsed;
        }
        ++nUsed;
    }
    szThisFileName[nUsed] = '\0';
    return nUsed;
}

void vWalkSubdirectory(LPSTR szThisFileName, int nUsed) {
    // The platform lists no folder whose pattern would not fit a path buffer; the bound keeps
    // the buffer whole all the same.
    if (nUsed + kSubdirectoryPatternLength >= kPathSize) {
        return;
    }
    nAppendBounded(szThisFileName, nUsed, kPathSize, kSubdirectoryPattern);
    SendMessage(hwMainForm, WM_SEARCHDIR, 0, reinterpret_cast<LPARAM>(szThisFileName));
}

// The first '.' of a name, nullptr when it has none: what the walk takes as its extension.
LPCSTR lpstrFirstDot(LPCSTR lpstrName) {
    for (; *lpstrName != '\0'; ++lpstrName) {
        if (*lpstrName == '.') {
            return lpstrName;
        }
    }
    return nullptr;
}

// The reader a file of this extension (from its first '.', nullptr for none) is handed to,
// nullptr when it is matched as a plain file.
const ReaderEntry* pReaderOf(LPCSTR lpstrDotted) {
    if (lpstrDotted == nullptr) {
        return nullptr;
    }
    for (const ReaderEntry& entry : kReaders) {
        if (bSameText(lpstrDotted, entry.lpstrExtension)) {
            return &entry;
        }
    }
    if (bSearchZIPFiles == 1 && IsZipName(lpstrDotted) == TRUE) {
        return &kZipByOtherName;
    }
    return nullptr;
}

void vHandFile(LPCSTR lpstrPath, LPCSTR lpstrName) {
    // The name part holds no backslash, so splitting it splits the whole path.
    makefullname(&tempfullname, lpstrName);
    if (const ReaderEntry* pEntry = pReaderOf(lpstrExtension)) {
        pEntry->pfnReader(lpstrPath);
        return;
    }
    processnormal(lpstrPath);
}

void vLookAtEntry(const find_t& dirinfo, LPSTR szThisFileName, int nDirectoryPart) {
    LPSTR lpstrDot = nullptr;
    const int nUsed = nAppendEntryName(szThisFileName, nDirectoryPart, dirinfo, &lpstrDot);
    if (nUsed == 0) {
        return;
    }
    LPCSTR lpstrName = szThisFileName + nDirectoryPart;
    const bool bDirectory = (static_cast<unsigned char>(dirinfo.attrib) & _A_SUBDIR) != 0;
    if (bDirectory && *lpstrName != '.' && bBroken == 0) {
        vWalkSubdirectory(szThisFileName, nUsed);
    } else if (bBroken == 0) {
        lpstrExtension = lpstrDot;
        if (*lpstrName == '.') {
            return; // "." and ".."
        }
        vHandFile(szThisFileName, lpstrName);
    }
}

} // namespace

int16_t nDoFindFirst(LPCSTR lpstrPath, WORD wMask, find_t* psDPB) {
    nAppendBounded(_szPath, 0, kPathSize, lpstrPath);
    _ftDirInfo = *psDPB;
    const unsigned uResult = _dos_findfirst(_szPath, wMask, &_ftDirInfo);
    *psDPB = _ftDirInfo;
    return static_cast<int16_t>(uResult);
}

int16_t nDoFindNext(find_t* psDPB) {
    _ftDirInfo = *psDPB;
    const unsigned uResult = _dos_findnext(&_ftDirInfo);
    *psDPB = _ftDirInfo;
    return static_cast<int16_t>(uResult);
}

void vSearchDir(LPCSTR lpstrDirName) {
    char szTempPath[kPathSize];
    char szThisFileName[kPathSize];
    find_t dirinfo = {};
    if (bBroken == 1 || !bOnDriveBeingSearched()) {
        return;
    }
    nAppendBounded(szTempPath, 0, kPathSize, lpstrDirName);
    if (nDoFindFirst(szTempPath, kWalkMask, &dirinfo) != 0) {
        return;
    }
    // The directory part of the pattern, up to and including its last backslash, stays in
    // place; each entry's name is written behind it.
    nAppendBounded(szThisFileName, 0, kPathSize, lpstrDirName);
    const int nDirectoryPart =
        static_cast<int>(lpstrAfterLast(szThisFileName, '\\') - szThisFileName);
    do {
        vLookAtEntry(dirinfo, szThisFileName, nDirectoryPart);
        vYieldTime();
    } while (nDoFindNext(&dirinfo) == 0 && bBroken == 0);
}

bool bNameMatchesTemplate(LPCSTR lpstrName) {
    fullfilename name;
    makefullname(&name, lpstrName);
    return comparenames(&name, &matchname) == 0;
}

bool bHandedToTickedReader(LPCSTR lpstrName) {
    const ReaderEntry* pEntry = pReaderOf(lpstrFirstDot(lpstrName));
    return pEntry != nullptr && *pEntry->pbSwitch != 0;
}

bool bFileCanGiveLine(LPCSTR lpstrName) {
    if (*lpstrName == '.') {
        return false; // "." and "..": the walk passes them by
    }
    return bNameMatchesTemplate(lpstrName) || bHandedToTickedReader(lpstrName);
}

int16_t processnormal(LPCSTR lpstrFileName) {
    if (comparenames(&tempfullname, &matchname) == 0) {
        ++lFound;
        vAddMatch(szNewDriveLetter, lpstrFileName);
    } else if (bShowProgress == 1) {
        vShowProgress(lpstrFileName);
    }
    return 0;
}
