// The frame that every archive reader shares: the module buffers, the open routine, the
// common skeleton around a format's header walk, the steps for one member, and the reading
// and skipping that every walk does.
#pragma once

#include "platform/win.h"
#include "search/search.h"

// The records are read from the files as they lie there: byte-packed, little-endian.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "archive records are little-endian");

// ---- Module buffers -------------------------------------------------------------------------
constexpr int kFileNameBufferSize = 4096;
extern char szFileNameBuffer[kFileNameBufferSize]; // member names: 4095 characters and a zero
extern char _szfopenName[260];                     // the path of the last open
extern char _szfopenMode[5];                       // the mode of the last open

// Opens an archive as a buffered stream through copies of its path and mode; nullptr when
// the open fails.
DOSFILE* _ffopen(LPCSTR lpstrFileName, LPCSTR lpstrMode);

// ---- The common skeleton ----------------------------------------------------------------------
// What sets one kind of archive apart around its header walk.
struct ArchiveKind {
    const BOOL* pbSwitch;    // the kind's archive switch
    LPCSTR lpstrMessage;     // the kind's message text, "Error in ZIP file "
    BOOL bProgressAfterWalk; // the progress display follows the walk (every kind but PAK)
};

// How a header walk ended: whether the progress display may follow.
enum class WalkEnd { Walked, WithoutProgress };

// Walks the member headers of an open archive, from the stream's start.
using HeaderWalk = WalkEnd (*)(DOSFILE* pArchive, LPCSTR lpstrFileName);

// The archive's own-name match, the gate on its switch, the open (or its message), the walk,
// the close and the progress display. Always 0.
int16_t nReadArchive(const ArchiveKind& kind, LPCSTR lpstrFileName, HeaderWalk walk);

// The kind's message text and the path, in a stop box owned by the main window.
void vArchiveMessage(const ArchiveKind& kind, LPCSTR lpstrFileName);

// One member: lpstrCompared (the stored name without its directory part) is split, its
// letters upper-cased, and compared with the template; on a match lpstrStored is reported
// (and counted) when a line can hold it. A compared name that is no 8.3 name is compared as
// the alias a long host name gets (MYLONG~1.TXT for "my long notes.txt").
void vMatchMember(LPCSTR lpstrStored, LPCSTR lpstrCompared, LPCSTR lpstrFileName);
// The same for a name converted into the code page: pbReplaced, one flag for each character
// of lpstrStored, marks the '?' that stand for characters the code page lacks; such a '?'
// agrees only with a '?' of the template.
void vMatchConvertedMember(LPCSTR lpstrStored, LPCSTR lpstrCompared, LPCSTR lpstrFileName,
                           const BYTE* pbReplaced);

// ---- Reading and skipping ---------------------------------------------------------------------
// Reads one whole record; false when it did not come back whole.
template <typename Record> bool bReadRecord(Record& record, DOSFILE* pArchive) {
    return dos_fread(&record, sizeof(Record), 1, pArchive) == 1;
}

// Moves qwBytes forward. Sizes in headers are unsigned, the stream's positions signed 64-bit:
// a skip past the last position a stream can hold goes to that position instead (beyond the
// end of any file, so the next read ends the walk), and no size turns a walk back.
void vSkipForward(DOSFILE* pArchive, uint64_t qwBytes);
// Moves to a position from the start of the file; false when the stream refused it.
bool bSeekTo(DOSFILE* pArchive, uint64_t qwPosition);
