// The task: the Windows directory, the instance lock that keeps to one running copy, and
// callback instances.
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

#include "platform/kernel/internal.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/state.h"

namespace {

using plat::kernel::UniqueFd;

constexpr char kFolderName[] = "tqwfind";
constexpr char kConfigFolder[] = "/.config";
constexpr char kLockName[] = "tqwfind.lock";
constexpr mode_t kLockMode = 0600;
constexpr HINSTANCE kThisInstance = 1;
constexpr HINSTANCE kEarlierInstance = 2; // what a later copy is told of the running one

// An environment variable's text; an empty one counts as unset.
const char* Setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

void DropTrailingSlashes(std::string& path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
}

std::string LockFolder() {
    if (const char* runtime = Setting("XDG_RUNTIME_DIR")) {
        std::string folder = runtime;
        DropTrailingSlashes(folder);
        return folder;
    }
    return plat::WindowsDirectory();
}

UniqueFd& InstanceLock() {
    return plat::kernel::State().instanceLock;
}

std::map<FARPROC, int>& ProcInstances() {
    return plat::kernel::State().procInstances;
}

} // namespace

FARPROC MakeProcInstance(FARPROC lpProc, HINSTANCE /*hInstance*/) {
    if (lpProc != nullptr) {
        ++ProcInstances()[lpProc];
    }
    return lpProc;
}

// Freeing a procedure that has no live instance changes nothing.
void FreeProcInstance(FARPROC lpProc) {
    auto& live = ProcInstances();
    const auto it = live.find(lpProc);
    if (it != live.end() && --it->second == 0) {
        live.erase(it);
    }
}

namespace plat::kernel {

std::string HomeFolder() {
    if (const char* home = Setting("HOME")) {
        return home;
    }
    const passwd* user = ::getpwuid(::getuid());
    return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "";
}

} // namespace plat::kernel

namespace plat {

// The text lives until the next call.
const char* WindowsDirectory() {
    std::string& folder = kernel::State().windowsDirectory;
    if (const char* windir = Setting("WINDIR")) {
        folder = windir;
    } else if (const char* config = Setting("XDG_CONFIG_HOME")) {
        folder = config;
        folder += '/';
        folder += kFolderName;
    } else {
        folder = plat::kernel::HomeFolder();
        folder += kConfigFolder;
        folder += '/';
        folder += kFolderName;
    }
    DropTrailingSlashes(folder);
    return folder.c_str();
}

// A copy that cannot make its lock file at all still runs: it cannot tell that another copy
// runs, and refusing every start would be worse.
HINSTANCE StartTask(HINSTANCE* hPrevInstance) {
    UniqueFd& lock = InstanceLock();
    HINSTANCE previous = 0;
    if (!lock.Valid()) {
        const std::string folder = LockFolder();
        kernel::MakeDirectories(folder);
        const std::string path = folder + '/' + kLockName;
        // A link at the lock's path is not followed: it could make the lock create or take a
        // file anywhere the user can write.
        UniqueFd fd(
            ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, kLockMode));
        int taken = -1;
        while (fd.Valid() && (taken = ::flock(fd.Get(), LOCK_EX | LOCK_NB)) != 0 &&
               errno == EINTR) {
        }
        if (taken == 0) {
            lock = std::move(fd);
        } else if (fd.Valid() && errno == EWOULDBLOCK) {
            previous = kEarlierInstance;
        }
    }
    if (hPrevInstance != nullptr) {
        *hPrevInstance = previous;
    }
    return kThisInstance;
}

void EndTask() {
    InstanceLock().Close();
}

int LiveProcInstances() {
    int count = 0;
    for (const auto& [proc, instances] : ProcInstances()) {
        count += instances;
    }
    return count;
}

} // namespace plat
