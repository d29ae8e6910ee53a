// The kernel's state: one object, with one reset for tests (ResetKernel). Shared by the
// kernel's own files; not for the system's code.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/kernel/internal.h"
#include "platform/kernel/stored_name.h"
#include "platform/wintypes.h"

namespace plat::dos {
class DriveFile;
}

namespace plat::kernel {

// ---- Global memory -----------------------------------------------------------------------------
struct Block {
    std::unique_ptr<std::byte[]> data; // the block's bytes
    DWORD size = 0;                    // bytes asked for
    WORD locks = 0;                    // GlobalLock calls not yet undone
};

struct Heap {
    std::map<HGLOBAL, Block> blocks; // live blocks by handle
    HGLOBAL lastIssued = 0;          // handles are issued in rising order, then wrap
    DWORD liveBytes = 0;             // the sum of the live blocks' sizes
    DWORD limit = 0;                 // tests: most bytes live at once, 0 for no limit
};

// ---- Open files --------------------------------------------------------------------------------
// One open file: a host descriptor, or a file of a served drive (inside a disk image).
struct OpenFile {
    OpenFile();
    OpenFile(OpenFile&&) noexcept;
    OpenFile& operator=(OpenFile&&) noexcept;
    ~OpenFile();
    UniqueFd fd;
    std::unique_ptr<plat::dos::DriveFile> served;
    bool valid() const { return fd.Valid() || served != nullptr; }
    void close();
};

// ---- Profiles ----------------------------------------------------------------------------------
// The file as it was when its text was read.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const FileStamp& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

// A profile's text as last read.
struct ProfileText {
    std::string path;
    FileStamp stamp;
    bool settled = false;    // the file had not changed for a while when it was read
    bool refused = false;    // too large: read as empty, never written
    bool unreadable = false; // there, but could not be read: read as empty, never written
    std::string text;
    unsigned long lastUse = 0;
};

struct ProfileCache {
    std::vector<ProfileText> kept;
    unsigned long clock = 0;
    std::set<std::string> saidUnreadable; // profiles already said to be unreadable
    ProfileText none;                     // what a missing or unreadable profile reads as
};

// ---- The whole ---------------------------------------------------------------------------------
struct KernelState {
    KernelState();
    KernelState(const KernelState&) = delete;
    KernelState& operator=(const KernelState&) = delete;
    ~KernelState();

    // NOTE: members go in the reverse of this order: the open files first, since a file of a
    // served drive closes through the DOS layer, and the instance lock last, so that a later
    // copy of the program cannot start while this one still tears down.
    UniqueFd instanceLock;                // held while this copy runs (one running copy)
    std::string windowsDirectory;         // WindowsDirectory's text, until the next call
    std::map<FARPROC, int> procInstances; // live callback instances by procedure
    unsigned tempNameSerial = 0;          // the last temporary name's number
    std::optional<StoredMemberName> pendingStoredName; // of the member line being added
    ProfileCache profiles;
    Heap heap;
    std::vector<OpenFile> files; // slot i holds handle kFirstHandle + i (files.cpp)
};

KernelState& State();

// FIXME: the DOS layer's state is still spread over objects of its files' own, each with its
// own reset; it wants one state object with one reset, as the kernel and the window manager
// have.

} // namespace plat::kernel

namespace plat {
// Tests: closes every open file, frees every global block and forgets every kept profile,
// callback instance, temporary name number and the instance lock, as at the start.
void ResetKernel();
} // namespace plat
