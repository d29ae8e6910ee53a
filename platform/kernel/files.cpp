// _lopen and _lclose: DOS paths opened read only, behind small 16-bit handles.
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/dos/backend.h"
#include "platform/dos/dos.h"
#include "platform/kernel/internal.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/state.h"

namespace {

using plat::kernel::UniqueFd;

constexpr HFILE kFirstHandle = 5;       // after DOS's five standard devices
constexpr HFILE kHandleLimit = 255;     // handles run from kFirstHandle to kHandleLimit - 1
constexpr int16_t kAccessBits = 0x0003; // OF_READ 0; the write modes 1 and 2 are refused
constexpr int16_t kShareBits = 0x0070;  // sharing modes, accepted and not enforced

using plat::kernel::OpenFile;

// The open files: slot i holds handle kFirstHandle + i.
std::vector<OpenFile>& OpenFiles() {
    return plat::kernel::State().files;
}

OpenFile* SlotOf(HFILE h) {
    auto& files = OpenFiles();
    if (h < kFirstHandle || static_cast<size_t>(h - kFirstHandle) >= files.size()) {
        return nullptr;
    }
    OpenFile& slot = files[static_cast<size_t>(h - kFirstHandle)];
    return slot.valid() ? &slot : nullptr;
}

// The lowest free handle, as DOS gives them; HFILE_ERROR when all are in use.
HFILE TakeHandle(OpenFile file) {
    auto& files = OpenFiles();
    for (size_t i = 0; i < files.size(); ++i) {
        if (!files[i].valid()) {
            files[i] = std::move(file);
            return static_cast<HFILE>(kFirstHandle + static_cast<HFILE>(i));
        }
    }
    if (files.size() >= static_cast<size_t>(kHandleLimit - kFirstHandle)) {
        return HFILE_ERROR;
    }
    files.push_back(std::move(file));
    return static_cast<HFILE>(kFirstHandle + static_cast<HFILE>(files.size() - 1));
}

} // namespace

HFILE _lopen(LPCSTR lpPathName, int16_t iReadWrite) {
    if (lpPathName == nullptr || (iReadWrite & ~(kAccessBits | kShareBits)) != 0 ||
        (iReadWrite & kAccessBits) != OF_READ) {
        return HFILE_ERROR;
    }
    // Only regular files open: a folder is no file to DOS, and the open never waits on a FIFO.
    OpenFile file;
    file.fd = UniqueFd(plat::dos::OpenDosFile(lpPathName));
    if (!file.fd.Valid()) {
        file.served = plat::dos::OpenServedFile(lpPathName);
    }
    if (!file.valid()) {
        return HFILE_ERROR;
    }
    return TakeHandle(std::move(file));
}

HFILE _lclose(HFILE hFile) {
    OpenFile* slot = SlotOf(hFile);
    if (slot == nullptr) {
        return HFILE_ERROR;
    }
    slot->close();
    return 0;
}

namespace plat {

int HostFd(HFILE hFile) {
    const OpenFile* slot = SlotOf(hFile);
    return slot != nullptr ? slot->fd.Get() : -1;
}

plat::dos::DriveFile* ServedFile(HFILE hFile) {
    const OpenFile* slot = SlotOf(hFile);
    return slot != nullptr ? slot->served.get() : nullptr;
}

} // namespace plat
