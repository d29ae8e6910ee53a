// The display in use: a null display until another is set.
#include "platform/display/display.h"

#include "platform/display/null/null_display.h"

namespace plat {
namespace {

std::unique_ptr<Display>& DisplaySlot() {
    static std::unique_ptr<Display> display;
    return display;
}

} // namespace

Display& CurrentDisplay() {
    std::unique_ptr<Display>& display = DisplaySlot();
    if (display == nullptr) {
        display = MakeNullDisplay();
    }
    return *display;
}

void SetDisplay(std::unique_ptr<Display> display) {
    DisplaySlot() = display != nullptr ? std::move(display) : MakeNullDisplay();
}

void ResetUser() {
    // The old display goes first: a scripted user's steps may hold windows' handles.
    DisplaySlot().reset();
    user::ResetWindowManager();
    script::Reset();
    SetDisplay(MakeNullDisplay());
}

} // namespace plat
