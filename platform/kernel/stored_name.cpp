// The stored name of the member line being added, kept for the line's observers.
#include "platform/kernel/stored_name.h"

#include "platform/kernel/state.h"

namespace plat {
namespace {

std::optional<StoredMemberName>& Pending() {
    return kernel::State().pendingStoredName;
}

} // namespace

const std::optional<StoredMemberName>& PendingStoredMemberName() {
    return Pending();
}

} // namespace plat

void SetStoredMemberName(LPCSTR lpName, int cbName, UINT fuFlags) {
    if (lpName == nullptr || cbName < 0) {
        plat::Pending().reset();
        return;
    }
    plat::Pending() = plat::StoredMemberName{std::string(lpName, static_cast<size_t>(cbName)),
                                             (fuFlags & SN_UTF8) != 0};
}
