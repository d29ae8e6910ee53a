// The display in use: a null display until another is set.
#include "platform/display/display.h"

#include "platform/display/null/null_display.h"

namespace plat {
namespace {

std::unique_ptr<Display> gDisplay;

} // namespace

Display& CurrentDisplay() {
    if (gDisplay == nullptr) {
        gDisplay = MakeNullDisplay();
    }
    return *gDisplay;
}

void SetDisplay(std::unique_ptr<Display> display) {
    gDisplay = display != nullptr ? std::move(display) : MakeNullDisplay();
}

} // namespace plat
