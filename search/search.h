// The search engine: name templates, the directory walk and match reporting, and the archive
// readers.
#pragma once

#include "platform/win.h"

#pragma pack(push, 1)
// A name split into 8 name characters and 3 extension characters, blank-filled.
struct fullfilename {
    char filename[9];
    char fileextension[4];
};
#pragma pack(pop)
static_assert(sizeof(fullfilename) == 13);

// ---- Search state -------------------------------------------------------------------------------
extern char szSearchSpec[256];
extern char szTemplate[260];
extern fullfilename matchname;
extern fullfilename tempfullname;
extern char szNewDriveLetter[3];
extern char szDriveList[27];
extern BOOL bSearchARCFiles;
extern BOOL bSearchARJFiles;
extern BOOL bSearchDWCFiles;
extern BOOL bSearchLZHFiles;
extern BOOL bSearchPAKFiles;
extern BOOL bSearchZIPFiles;
extern BOOL bSearchZOOFiles;
extern BOOL bShowProgress;
extern LONG lFound;
extern LONG lArchiveFound;
extern BOOL bBroken;
extern LPSTR lpstrExtension;

// ---- Name templates -----------------------------------------------------------------------------
void maketemplate();
void makefullname(fullfilename* ffn, LPCSTR lpstrPath);
int16_t comparenames(const fullfilename* left, const fullfilename* right);

// ---- Directory walk and match reporting ---------------------------------------------------------
void vSearchDir(LPCSTR lpstrDirName);
int16_t nDoFindFirst(LPCSTR lpstrPath, WORD wMask, find_t* psDPB);
int16_t nDoFindNext(find_t* psDPB);
int16_t processnormal(LPCSTR lpstrFileName);
// Whether the walk, handed a file of this DOS name under the run's template and switches,
// could add a line or say anything of it: its name matches, or it goes to a reader whose kind
// is ticked (which reads it, and may find members or a damaged archive). The walk itself
// hands files by the same rule.
bool bFileCanGiveLine(LPCSTR lpstrName);
// Its two halves: the name matches the run's template; the file goes to a reader whose kind
// is ticked, which depends on its extension (from the first '.') alone.
bool bNameMatchesTemplate(LPCSTR lpstrName);
bool bHandedToTickedReader(LPCSTR lpstrName);
void vAddMatch(LPCSTR lpstrDriveLetter, LPCSTR lpstrFileName);
void vAddArchiveMatch(LPCSTR lpstrInside, LPCSTR lpstrDriveLetter, LPCSTR lpstrFileName);
// The name of the member being matched as its archive stores it, where a reader converted it
// into the code page (ZIP's UTF-8 names): told to the host edge beside the member's line.
// Forgotten once the member is matched; without it the member's name is its stored form.
void vKeepStoredName(const char* pStored, int nLength, BOOL bUtf8);
void vForgetStoredName();
// Whether a member, its name split and upper-cased as the readers compare it (pReplaced: 1 at
// each character that stands for one the code page lacks), matches the run's template: what
// the readers ask of every member before they look for the line's room. It changes nothing.
bool bMemberCanMatch(const fullfilename* pName, const fullfilename* pReplaced);
// Told what the archive readers compare, while a front end records a walk: each member as
// bMemberCanMatch is asked of it, and the end of each archive's read once it was opened
// (TRUE when the read gave nothing but member matches: no message, no stopped read, no read
// error). nullptr: nothing is told.
struct ArchiveWatch {
    void (*pfnMemberCompared)(const fullfilename* pName, const fullfilename* pReplaced);
    void (*pfnArchiveRead)(BOOL bOnlyMembers);
};
extern const ArchiveWatch* pArchiveWatch;
// Whether a member line of this archive can hold at least one character of a member name.
bool bMemberLineFits(LPCSTR lpstrDriveLetter, LPCSTR lpstrFileName);
void vShowProgress(LPCSTR lpstrFileName);
void vUpdateStats();

// ---- Archive readers ----------------------------------------------------------------------------
int16_t processzip(LPCSTR lpstrFileName);
int16_t processarc(LPCSTR lpstrFileName);
int16_t processpak(LPCSTR lpstrFileName);
int16_t processlzh(LPCSTR lpstrFileName);
int16_t processzoo(LPCSTR lpstrFileName);
int16_t processdwc(LPCSTR lpstrFileName);
int16_t processarj(LPCSTR lpstrFileName);
