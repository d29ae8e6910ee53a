// KERNEL: profiles, global memory, text copying, formatting, files, running programs,
// and the instance lock.
#pragma once

#include "platform/wintypes.h"

// ---- Profiles (INI files) ---------------------------------------------------------------
// Section and key names match without regard to case. A missing file, section or key gives
// the default. Values are cut to nSize - 1 characters. Results: characters copied. A null
// key lists the section's keys, each ended by a zero, the list by one more zero. A file
// name without a directory lives in the Windows directory.
int16_t GetPrivateProfileString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszDefault,
                                LPSTR lpszReturn, int16_t nSize, LPCSTR lpszFile);
// Writes key=value, keeping every other line; creates the file and the Windows directory.
// The file is replaced atomically (written beside it, then renamed over it).
BOOL WritePrivateProfileString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszValue,
                               LPCSTR lpszFile);
// The same on WIN.INI in the Windows directory.
int16_t GetProfileString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszDefault, LPSTR lpszReturn,
                         int16_t nSize);
BOOL WriteProfileString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszValue);

// ---- Global memory ----------------------------------------------------------------------
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;

HGLOBAL GlobalAlloc(UINT wFlags, DWORD dwBytes); // 0 on failure (0 bytes included)
LPVOID GlobalLock(HGLOBAL hMem);                 // nullptr on failure
BOOL GlobalUnlock(HGLOBAL hMem);
HGLOBAL GlobalFree(HGLOBAL hMem); // 0 on success, the handle on failure
DWORD GlobalSize(HGLOBAL hMem);

// ---- Text -------------------------------------------------------------------------------
LPSTR lstrcpy(LPSTR lpDest, LPCSTR lpSrc);
LPSTR lstrcat(LPSTR lpDest, LPCSTR lpSrc);
int16_t lstrlen(LPCSTR lpStr);
int16_t lstrcmp(LPCSTR a, LPCSTR b);
int16_t lstrcmpi(LPCSTR a, LPCSTR b);
// Formats as Windows does: %d %i %u %x %X %ld %lu %lx %s %c, flags '-' '0', width and
// precision; 16-bit arguments for %d, 32-bit for %l.. Never writes more than 1024 bytes,
// the terminator included. Returns the characters written, without the terminator.
int16_t wsprintf(LPSTR lpOut, LPCSTR lpFmt, ...);

// ---- Files ------------------------------------------------------------------------------
constexpr int16_t OF_READ = 0x0000;
// Opens a DOS path (drive text and path) read only; HFILE_ERROR when it cannot be opened.
HFILE _lopen(LPCSTR lpPathName, int16_t iReadWrite);
HFILE _lclose(HFILE hFile); // 0 on success, HFILE_ERROR on failure

// ---- Running programs -------------------------------------------------------------------
// Splits the command line into words, turns DOS paths of mapped drives into host paths,
// starts the program without a shell (a bare name is looked up on PATH; a DOS or Windows
// program goes to dosbox or wine). Above 32 on success; 2 when the program is not found.
UINT WinExec(LPCSTR lpCmdLine, UINT nCmdShow);

// ---- Tasks and callback instances ---------------------------------------------------------
// Callback instances are the procedure itself; the platform counts the live ones.
FARPROC MakeProcInstance(FARPROC lpProc, HINSTANCE hInstance);
void FreeProcInstance(FARPROC lpProc);

namespace plat::dos {
class DriveFile;
}

namespace plat {
// Host-side services of the kernel that have no Windows name. Not for the system's code.

// The Windows directory: $WINDIR, else $XDG_CONFIG_HOME/tqwfind (~/.config/tqwfind).
const char* WindowsDirectory();
// Starts the task: takes the instance lock ($XDG_RUNTIME_DIR, else the Windows directory)
// for the life of the process. Returns this instance; *hPrevInstance is nonzero when an
// earlier copy holds the lock.
HINSTANCE StartTask(HINSTANCE* hPrevInstance);
void EndTask();          // releases the lock (also released by the process's end)
int LiveProcInstances(); // callback instances made and not yet freed
int LiveGlobalBlocks();  // global memory blocks allocated and not yet freed
// Tests: GlobalAlloc fails for any block that would take the total past this many bytes
// (0: no limit).
void SetGlobalMemoryLimit(DWORD bytes);
// The host file descriptor behind a handle of _lopen, -1 for none (the DOS layer's stamp and
// length services use it).
int HostFd(HFILE hFile);
// The served drive's file behind a handle of _lopen (a file inside a disk image), nullptr for
// none.
plat::dos::DriveFile* ServedFile(HFILE hFile);
// Tests: called after a profile's new text is written and flushed beside it, just before it
// is renamed over the profile (nullptr: no hook).
using ProfileReplaceHook = void (*)(const char* tempPath, const char* profilePath);
void SetProfileReplaceHook(ProfileReplaceHook hook);
} // namespace plat
