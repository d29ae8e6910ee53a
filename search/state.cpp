// The search state shared by the search run, the walk and the readers.
#include "search/search.h"

char szSearchSpec[256] = {};
char szTemplate[260] = {};
fullfilename matchname = {};
fullfilename tempfullname = {};
char szNewDriveLetter[3] = {};
char szDriveList[27] = {};
BOOL bSearchARCFiles = 0;
BOOL bSearchARJFiles = 0;
BOOL bSearchDWCFiles = 0;
BOOL bSearchLZHFiles = 0;
BOOL bSearchPAKFiles = 0;
BOOL bSearchZIPFiles = 0;
BOOL bSearchZOOFiles = 0;
BOOL bShowProgress = 0;
LONG lFound = 0;
LONG lArchiveFound = 0;
BOOL bBroken = 0;
LPSTR lpstrExtension = nullptr;
