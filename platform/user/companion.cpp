// The one companion of the window manager (see companion.h). It is kept outside UserState
// so that ResetUser, which drops UserState, still finds it and can reset it.
#include "platform/user/companion.h"
#include "platform/user/manager.h"

namespace plat::user {
namespace {

Companion gCompanion;

} // namespace

void SetCompanion(const Companion& companion) {
    gCompanion = companion;
}

bool IsCompanionWindow(HWND hwnd) {
    return gCompanion.owns != nullptr && gCompanion.owns(hwnd);
}

void ResetCompanion() {
    if (gCompanion.reset != nullptr) {
        gCompanion.reset();
    }
}

} // namespace plat::user
