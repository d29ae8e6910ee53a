// DOS services: drives, find first and find next, file stamps and lengths, the buffered
// streams of the run time, and the turning of DOS paths into host paths and back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

// Attribute bits.
constexpr unsigned _A_NORMAL = 0x00;
constexpr unsigned _A_RDONLY = 0x01;
constexpr unsigned _A_HIDDEN = 0x02;
constexpr unsigned _A_SYSTEM = 0x04;
constexpr unsigned _A_VOLID = 0x08;
constexpr unsigned _A_SUBDIR = 0x10;
constexpr unsigned _A_ARCH = 0x20;

// DOS error codes that the find services answer.
constexpr unsigned DOSERR_FILE_NOT_FOUND = 2;
constexpr unsigned DOSERR_PATH_NOT_FOUND = 3;
constexpr unsigned DOSERR_INVALID_DRIVE = 15;
constexpr unsigned DOSERR_NO_MORE_FILES = 18;

#pragma pack(push, 1)
// One directory entry as find first and find next return it: 43 bytes. The reserved bytes
// carry the platform's own search state, so the record may be copied in and out freely.
struct find_t {
    char reserved[21];
    char attrib;
    uint16_t wr_time;
    uint16_t wr_date;
    int32_t size;
    char name[13];
};
#pragma pack(pop)
static_assert(sizeof(find_t) == 43, "find_t is DOS's 43-byte record");

// Find first: path pattern (drive text optional; "\*.*", "\DIR\*.*", "C:\DIR\*.*") on the
// current drive, attribute mask as DOS's. 0 when an entry is in *buf, else a DOS error code.
unsigned _dos_findfirst(const char* path, unsigned attrib, find_t* buf);
unsigned _dos_findnext(find_t* buf);

// Select disk: drive 1 is A. A letter not in the drive table leaves the current drive.
// *ndrives receives the number of possible drives (26).
void _dos_setdrive(unsigned drive, unsigned* ndrives);
void _dos_getdrive(unsigned* drive);

// Date and time words of an open file's last write (local time); 0 on success.
unsigned _dos_getftime(HFILE handle, unsigned* date, unsigned* time);
// Length of an open file, -1 on failure; the position stays where it was.
int32_t filelength(HFILE handle);

// ---- Buffered streams (read only) ---------------------------------------------------------
struct DOSFILE; // opaque
constexpr int DOS_EOF = -1;
constexpr int DOS_SEEK_SET = 0;
constexpr int DOS_SEEK_CUR = 1;
constexpr int DOS_SEEK_END = 2;

// Opens a DOS path with mode "rb" (any mode that writes is refused); nullptr on failure.
DOSFILE* dos_fopen(const char* path, const char* mode);
// Whole items read; a read that reaches the end sets the end-of-file indicator and leaves
// the rest of the destination unchanged; 0 bytes asked reads nothing and returns 0.
size_t dos_fread(void* dest, size_t size, size_t count, DOSFILE* f);
// 0 on success; a target before the start is refused (position kept); always clears EOF.
// The 32-bit pair names positions up to 2 GiB - 1 only: a target beyond is refused, and tell
// answers -1 there. The 64-bit pair (_fseeki64, _ftelli64) names every position of a file.
int dos_fseek(DOSFILE* f, int32_t offset, int origin);
int32_t dos_ftell(DOSFILE* f);
int dos_fseeki64(DOSFILE* f, int64_t offset, int origin);
int64_t dos_ftelli64(DOSFILE* f);
int dos_fgetc(DOSFILE* f); // 0..255, or DOS_EOF (and the indicator set)
int dos_getw(DOSFILE* f);  // 16-bit little-endian word, or -1 when EOF or error is set after
int dos_feof(DOSFILE* f);
int dos_ferror(DOSFILE* f);
int dos_fclose(DOSFILE* f);

namespace plat::dos {
// Host-side services of the DOS layer. Not for the system's code.

struct Drive {
    char letter;      // 'A' to 'Z'
    std::string root; // host folder, absolute, or a disk or CD image file
};
// The drive table: read from [Drives] of WIN.INI (C=/home/ann, E=/srv/cds/SHARE01.ISO);
// without it C: is $HOME. An image is opened when the table is installed, and the drive reads
// that very file until the table is replaced.
void LoadDriveTable();
void SetDriveTable(std::vector<Drive> drives); // replaces the table (command-line front end)
const std::vector<Drive>& DriveTable();
bool DriveExists(char letter);
char CurrentDriveLetter(); // 0 when no drive is current

// True when the host file is a disk or CD image that a drive can serve (known from its
// content); else false with the reason in `why`.
bool IsDriveImage(const std::string& hostPath, std::string& why);

// True when the DOS path lies on a drive that a disk or CD image serves: its host form
// (DosToHost) is the image's path, "//" and the path inside, which no host program opens.
bool IsServedPath(std::string_view dosPath);

// True when the DOS path lies on a drive that a disk or CD image serves and names something
// there: `imagePath` is the image file's host path, `pathInside` the path inside it, its names
// joined by '/' ("ARC/PACK.ZIP", long names where the image has them), the two parts that
// DosToHost joins with "//". False for a host drive or any other kind of drive.
bool DosToImage(std::string_view dosPath, std::string& imagePath, std::string& pathInside);

// DOS path ("C:\DIR\FILE.TXT", or "\DIR\FILE.TXT" on the current drive) to host path;
// false when the drive is not mapped or a component does not resolve. On an image's drive the
// host form is the image's path, "//" and the path inside it (long names where it has them).
bool DosToHost(std::string_view dosPath, std::string& hostPath);
// Host path to the DOS path that names it; false when it is on no mapped drive or too long.
bool HostToDos(std::string_view hostPath, std::string& dosPath);
// A DOS path's file opened for reading: a host descriptor, or -1 when the path does not lead
// to a regular file (folders, devices, FIFOs and the files of pseudo file systems never open).
int OpenDosFile(std::string_view dosPath);

// The walk of the system reads only names and attributes. With names only, find first and
// find next leave size and stamp 0 and save a stat of every entry.
enum class FindDetail { Full, NamesOnly };
void SetFindDetail(FindDetail detail);
int OpenSearches(); // searches the platform keeps state for (bounded)

// A folder that find first had to list, or a file that a stream had to open, which the host
// refused (no right, an I/O error), or a stream's read that failed in the file's middle (an
// I/O error; once a stream). The services go on as DOS does, so the walk skips it (the reader
// stops where the read failed); the command-line front end observes this to say so. An entry that
// vanished or became a link since it was listed is not told: that is the walk's ordinary race, not
// a refusal.
enum class Refused { Folder, File };
using RefusalObserver = void (*)(Refused what, const char* hostPath, int error);
void ObserveRefusals(RefusalObserver observer); // nullptr: none

// Entries of a folder that the services leave out although the host shows them: names for
// which no 8.3 alias is left (every tail of their base is taken), and entries that a search
// would answer but whose DOS path with its drive would pass 255 characters. Told for the
// folder whenever find first lists it; the command-line front end observes this to say so.
enum class LeftOut { NoAlias, PathTooLong };
using LeftOutObserver = void (*)(LeftOut why, const char* hostFolder);
void ObserveLeftOut(LeftOutObserver observer); // nullptr: none

// Read-ahead of the walk on worker threads (TQWFIND_READAHEAD: off, one, on; unset or auto,
// from the disk). EndReadAhead drops what was queued and ends the workers before it returns:
// the window manager calls it whenever the program waits for input, so no worker outlives a
// walk. The counts are for the tests and benchmarks.
void EndReadAhead();
// Tests: ends the read-ahead and every open search, and forgets the drive table, the folders,
// what was learnt of the mounts and the observers, as at the start.
void ResetDos();
struct ReadAheadCounts {
    long foldersTaken = 0; // folder listings made from a worker's read
    long filesAdvised = 0; // files a worker asked the host for, or found cached
    int workersAlive = 0;  // worker threads now
};
ReadAheadCounts CurrentReadAheadCounts();
} // namespace plat::dos
