// The stored name of the member line being added, kept for the line's observers.
#include "platform/kernel/stored_name.h"

namespace plat {
namespace {

std::optional<StoredMemberName>& Pending() {
    static std::optional<StoredMemberName> pending;
    return pending;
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
