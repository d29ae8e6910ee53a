// Handles: 16-bit values, each kind in its own range so that no handle of one kind is ever
// taken for another, and none handed out again while the old one could still be in use.
#include <array>
#include <unordered_set>

#include "platform/user/manager.h"
#include "platform/user/state.h"

namespace plat::user {
namespace {

HandleState& Handles() {
    return State().handles;
}

struct HandleRange {
    HANDLE first;
    HANDLE last;
};
// Windows get the widest range: a walk may create and destroy many message boxes.
constexpr std::array<HandleRange, 4> kRanges{{
    {0x0100, 0xBFFF}, // windows
    {0xC000, 0xDFFF}, // menus
    {0xE000, 0xEFFF}, // accelerator tables
    {0xF000, 0xF7FF}, // icons
}};

bool InUse(HandleKind kind, HANDLE h) {
    switch (kind) {
    case HandleKind::Window:
        return FindWindow(h) != nullptr;
    case HandleKind::Menu:
        return FindMenu(h) != nullptr;
    case HandleKind::Accel:
    case HandleKind::Icon:
        return false; // never freed before ResetUser, and far fewer than the range
    }
    return false;
}

} // namespace

HANDLE NewHandle(HandleKind kind) {
    const auto index = static_cast<size_t>(kind);
    const HandleRange& range = kRanges[index];
    HANDLE& next = Handles().next[index];
    const unsigned span = static_cast<unsigned>(range.last - range.first) + 1;
    for (unsigned tries = 0; tries < span; ++tries) {
        if (next < range.first || next > range.last) {
            next = range.first;
        }
        const HANDLE candidate = next++;
        if (!InUse(kind, candidate)) {
            return candidate;
        }
    }
    return 0;
}

} // namespace plat::user
