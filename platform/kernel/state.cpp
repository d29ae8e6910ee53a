// The kernel's state and its reset.
#include "platform/kernel/state.h"

#include "platform/dos/backend.h"

namespace plat::kernel {
namespace {

// Made at the first use, so it outlives whatever uses the kernel from main on.
std::unique_ptr<KernelState>& Slot() {
    static std::unique_ptr<KernelState> state = std::make_unique<KernelState>();
    return state;
}

} // namespace

OpenFile::OpenFile() = default;
OpenFile::OpenFile(OpenFile&&) noexcept = default;
OpenFile& OpenFile::operator=(OpenFile&&) noexcept = default;
OpenFile::~OpenFile() = default;

void OpenFile::close() {
    fd.Close();
    served.reset();
}

KernelState::KernelState() = default;
KernelState::~KernelState() = default;

KernelState& State() {
    return *Slot();
}

} // namespace plat::kernel

namespace plat {

void ResetKernel() {
    std::unique_ptr<kernel::KernelState>& slot = kernel::Slot();
    slot.reset(); // the old state goes first: its lock is let go before a new one is taken
    slot = std::make_unique<kernel::KernelState>();
}

} // namespace plat
