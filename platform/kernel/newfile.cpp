// New files written whole before they take their name: a profile's new text over the old
// file, or a file made once that never replaces one already there.
//
// The text goes into a file of its own beside the name and is flushed to disk before that file
// is put in place, so the name always holds either what it held or the whole new text. Where
// the host allows it, the file stays unnamed while it is written: a writer killed then leaves
// nothing, and a file made once is linked in under its name directly, which never replaces
// anything. A replacement is named "<name>.~<pid>.<n>" just before it is renamed over the old
// file; where the host has no unnamed files, the text is written under that name from the
// start. A writer killed while such a name stands leaves it behind: the next write beside the
// same name removes those of writers that are gone. A writer holds a lock on its temporary
// file from before the file has that name until it is renamed, so a file whose lock can be
// taken has no writer left; the process id in the name alone cannot tell (a writer in another
// PID namespace, or on another machine that shares the folder, looks gone from here).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/kernel/internal.h"
#include "platform/kernel/state.h"

namespace plat::kernel {

namespace {

constexpr std::string_view kTempMark = ".~"; // the temporary file: "<name>.~<pid>.<n>"
constexpr int kTempNameTries = 100;
constexpr mode_t kNewFileMode = 0666; // less the user's umask
constexpr size_t kMostPidDigits = 9;
// Where the folder's file system has no locks: a temporary file this old whose writer is gone
// from here is taken as left behind (a writer holds one for a moment only).
constexpr time_t kLeftBehindSeconds = time_t{60} * 60;

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t put = ::write(fd, text.data(), text.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        text.remove_prefix(static_cast<size_t>(put));
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Removes a file that is no longer wanted, leaving errno as it was.
void RemoveQuietly(const std::string& path) {
    const int error = errno;
    ::unlink(path.c_str());
    errno = error;
}

// ---- Temporary names -----------------------------------------------------------------------

// A name beside path that this process has not used before.
std::string NextTempName(const std::string& path) {
    unsigned& serial = State().tempNameSerial;
    std::string temp = path;
    temp += kTempMark;
    temp += std::to_string(::getpid());
    temp += '.';
    temp += std::to_string(++serial);
    return temp;
}

// The process id in a temporary file's name "<name>.~<pid>.<n>", or 0 when the folder entry
// is no temporary file of that name.
pid_t WriterOf(std::string_view entry, std::string_view name) {
    if (!entry.starts_with(name) || !entry.substr(name.size()).starts_with(kTempMark)) {
        return 0;
    }
    entry.remove_prefix(name.size() + kTempMark.size());
    const size_t dot = entry.find('.');
    if (dot == 0 || dot == std::string_view::npos || dot + 1 == entry.size()) {
        return 0;
    }
    auto allDigits = [](std::string_view digits) {
        return std::all_of(digits.begin(), digits.end(),
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    if (dot > kMostPidDigits || !allDigits(entry.substr(0, dot)) ||
        !allDigits(entry.substr(dot + 1))) {
        return 0;
    }
    return static_cast<pid_t>(std::stol(std::string(entry.substr(0, dot))));
}

bool IsGone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Takes the writer's lock on a temporary file: held until the file is renamed (or the writer
// ends, killed or not). Where the file system has no locks the file goes without one.
void HoldWritersLock(int fd) {
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// A second descriptor of the same open file, which keeps its lock while the first one is
// closed (and its close checked for a lost write).
UniqueFd LockKeeper(int fd) {
    return UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the temporary file `entry` of the folder when no writer holds it any more: its lock
// can be taken, or, where there are no locks, it is old and its writer is gone from here.
void RemoveIfLeftBehind(int folderFd, const char* entry, pid_t writer) {
    const UniqueFd file(
        ::openat(folderFd, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (!file.Valid() || ::fstat(file.Get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
        return;
    }
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
        const bool noLocksHere = errno != EWOULDBLOCK && errno != EINTR;
        if (!noLocksHere || std::time(nullptr) - opened.st_mtime < kLeftBehindSeconds ||
            !IsGone(writer)) {
            return; // a writer holds it, or may
        }
    }
    // Still the same file under that name: removed while the lock is held, so no writer can
    // have taken it meanwhile.
    struct stat named {};
    if (::fstatat(folderFd, entry, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(opened, named)) {
        ::unlinkat(folderFd, entry, 0);
    }
}

// The temporary files beside path whose writers are gone.
void RemoveStaleTempFiles(const std::string& path) {
    UniqueFd folderFd(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* folder = folderFd.Valid() ? ::fdopendir(folderFd.Get()) : nullptr;
    if (folder == nullptr) {
        return;
    }
    const int fd = folderFd.Release(); // the stream owns it now
    const std::string name = NameOf(path);
    while (const dirent* entry = ::readdir(folder)) {
        const pid_t writer = WriterOf(entry->d_name, name);
        if (writer > 0 && writer != ::getpid()) {
            RemoveIfLeftBehind(fd, entry->d_name, writer);
        }
    }
    ::closedir(folder);
}

// ---- Writing -------------------------------------------------------------------------------

// The whole text in the new file, flushed to disk. A replacement takes the mode of the file
// it replaces.
bool WriteText(int fd, const std::string& path, std::string_view text, Placement how) {
    struct stat old {};
    if (how == Placement::Replace && ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        ::fchmod(fd, old.st_mode & ~static_cast<mode_t>(S_IFMT));
    }
    return WriteAll(fd, text) && ::fsync(fd) == 0;
}

// A complete new file beside path that has no name yet; none where the host has no unnamed
// files or the text could not be written.
UniqueFd WriteUnnamed(const std::string& path, std::string_view text, Placement how) {
    UniqueFd fd(::open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kNewFileMode));
    if (fd.Valid()) {
        HoldWritersLock(fd.Get()); // before it has a name
    }
    if (fd.Valid() && !WriteText(fd.Get(), path, text, how)) {
        fd.Close(); // an unnamed file goes with its descriptor
    }
    return fd;
}

// The name of an open file in /proc, which opens and links that very file.
std::string ProcNameOf(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// Gives an unnamed file a name; never replaces a file of that name (errno EEXIST).
bool LinkUnnamed(int fd, const std::string& name) {
    if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    // Without the right to link a descriptor itself, through its name in /proc.
    return ::linkat(AT_FDCWD, ProcNameOf(fd).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) ==
           0;
}

// Gives an unnamed file a temporary name beside path; false when no name could be given.
bool NameUnnamed(int fd, const std::string& path, std::string& tempPath) {
    for (int tries = 0; tries < kTempNameTries; ++tries) {
        tempPath = NextTempName(path);
        if (LinkUnnamed(fd, tempPath)) {
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    tempPath.clear();
    return false;
}

// Whether the open file still has a name: another writer may have found it unlocked in the
// moment between its making and its lock, and removed it.
bool StillNamed(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_nlink > 0;
}

// The whole text under a fresh temporary name beside path, its lock kept by lockKeeper; false
// (and no file left) when that fails.
bool WriteNamed(const std::string& path, std::string_view text, Placement how,
                std::string& tempPath, UniqueFd& lockKeeper) {
    for (int tries = 0; tries < kTempNameTries; ++tries) {
        tempPath = NextTempName(path);
        UniqueFd fd(
            ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode));
        if (!fd.Valid() && errno == EEXIST) {
            continue;
        }
        if (!fd.Valid()) {
            break;
        }
        HoldWritersLock(fd.Get());
        if (!StillNamed(fd.Get())) {
            continue;
        }
        const bool written = WriteText(fd.Get(), path, text, how);
        lockKeeper = LockKeeper(fd.Get());
        if (fd.Close() && written) {
            return true;
        }
        lockKeeper = UniqueFd();
        RemoveQuietly(tempPath);
        break;
    }
    tempPath.clear();
    return false;
}

// ---- Placing -------------------------------------------------------------------------------

// A placed name lasts once its folder is flushed; a failure here loses nothing.
void SyncFolderOf(const std::string& path) {
    UniqueFd folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Valid()) {
        ::fsync(folder.Get());
    }
}

// What became of a placing: a file made once finds one there (errno EEXIST) or fails; a
// replacement only fails.
NewFile Placed(bool placed, Placement how) {
    if (placed) {
        return NewFile::Written;
    }
    return how == Placement::CreateOnly && errno == EEXIST ? NewFile::AlreadyThere
                                                           : NewFile::Failed;
}

// Puts the temporary file in place under path unless path exists: errno EEXIST when it was.
bool RenameWithoutReplacing(const std::string& tempPath, const std::string& path) {
    if (::renameat2(AT_FDCWD, tempPath.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the no-replace rename: a hard link is just as exclusive.
    if (::link(tempPath.c_str(), path.c_str()) != 0) {
        return false;
    }
    RemoveQuietly(tempPath); // the file stays under path alone
    return true;
}

// The temporary file takes path's place; it never stays behind under its own name.
NewFile PlaceNamed(const std::string& tempPath, const std::string& path, Placement how,
                   BeforePlacing hook) {
    if (hook != nullptr) {
        hook(tempPath.c_str(), path.c_str());
    }
    const bool placed = how == Placement::Replace ? ::rename(tempPath.c_str(), path.c_str()) == 0
                                                  : RenameWithoutReplacing(tempPath, path);
    if (!placed) {
        RemoveQuietly(tempPath);
    }
    return Placed(placed, how);
}

// The unnamed file takes path's place: under a temporary name renamed over path, or, made
// once, linked in under path itself. Nullopt when it could not be named at all.
std::optional<NewFile> PlaceUnnamed(UniqueFd fd, const std::string& path, Placement how,
                                    BeforePlacing hook) {
    if (how == Placement::Replace) {
        std::string tempPath;
        if (!NameUnnamed(fd.Get(), path, tempPath)) {
            return std::nullopt;
        }
        const UniqueFd lockKeeper = LockKeeper(fd.Get()); // held until the rename is done
        if (!fd.Close()) {
            RemoveQuietly(tempPath);
            return NewFile::Failed;
        }
        return PlaceNamed(tempPath, path, how, hook);
    }
    if (hook != nullptr) {
        hook(ProcNameOf(fd.Get()).c_str(), path.c_str());
    }
    if (LinkUnnamed(fd.Get(), path)) {
        return NewFile::Written; // flushed before: the close loses nothing
    }
    if (errno == EEXIST) {
        return NewFile::AlreadyThere;
    }
    return std::nullopt;
}

NewFile WriteAndPlace(const std::string& path, std::string_view text, Placement how,
                      BeforePlacing hook) {
    RemoveStaleTempFiles(path);
    if (UniqueFd unnamed = WriteUnnamed(path, text, how); unnamed.Valid()) {
        if (const std::optional<NewFile> placed =
                PlaceUnnamed(std::move(unnamed), path, how, hook)) {
            return *placed;
        }
    }
    std::string tempPath;
    UniqueFd lockKeeper;
    if (!WriteNamed(path, text, how, tempPath, lockKeeper)) {
        return NewFile::Failed;
    }
    return PlaceNamed(tempPath, path, how, hook);
}

} // namespace

NewFile WriteNewFile(const std::string& path, std::string_view text, Placement how,
                     BeforePlacing hook) {
    const NewFile result = WriteAndPlace(path, text, how, hook);
    if (result == NewFile::Written) {
        SyncFolderOf(path);
    }
    return result;
}

} // namespace plat::kernel
