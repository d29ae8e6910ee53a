// The message-filter hook. Each program keeps the hook it follows (SetWindowsHook returns it)
// and hands it on with DefHookProc; the platform calls only the newest one.
#include <algorithm>
#include <vector>

#include "platform/user/manager.h"
#include "platform/user/state.h"

namespace plat::user {
namespace {

HookState& Hooks() {
    return State().hooks;
}

// Far more than any real chain: a hook whose "next" leads back to itself ends here.
constexpr int kMostHandOns = 64;

} // namespace

bool CallMessageFilter(MSG* msg, int16_t code) {
    if (Hooks().filters.empty() || msg == nullptr) {
        return false;
    }
    const auto hook = FromFarProc<HOOKPROC>(Hooks().filters.back());
    return hook(code, 0, reinterpret_cast<LPARAM>(msg)) != 0;
}

} // namespace plat::user

FARPROC SetWindowsHook(int16_t nFilterType, FARPROC lpfn) {
    auto& filters = plat::user::Hooks().filters;
    if (nFilterType != WH_MSGFILTER || lpfn == nullptr) {
        return nullptr;
    }
    FARPROC previous = filters.empty() ? nullptr : filters.back();
    filters.push_back(lpfn);
    return previous;
}

BOOL UnhookWindowsHook(int16_t nFilterType, FARPROC lpfn) {
    auto& filters = plat::user::Hooks().filters;
    if (nFilterType != WH_MSGFILTER) {
        return FALSE;
    }
    auto it = std::find(filters.rbegin(), filters.rend(), lpfn);
    if (it == filters.rend()) {
        return FALSE;
    }
    filters.erase(std::next(it).base());
    return TRUE;
}

DWORD DefHookProc(int16_t nCode, WPARAM wParam, LPARAM lParam, FARPROC* lplpfnNextHook) {
    using plat::user::Hooks;
    if (lplpfnNextHook == nullptr || *lplpfnNextHook == nullptr ||
        Hooks().handOnDepth >= plat::user::kMostHandOns) {
        return 0;
    }
    ++Hooks().handOnDepth;
    const DWORD result = FromFarProc<HOOKPROC>(*lplpfnNextHook)(nCode, wParam, lParam);
    --Hooks().handOnDepth;
    return result;
}
