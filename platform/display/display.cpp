// The display in use: a null display until another is set.
#include "platform/display/display.h"

#include "platform/display/null/null_display.h"

namespace plat {
namespace {

// A plain object rather than a function's static: the message loop asks for the display
// several times a turn, and this costs no guard. Made before main, it holds no display then.
constinit std::unique_ptr<Display> gDisplay;

std::unique_ptr<Display>& DisplaySlot() {
    return gDisplay;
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
