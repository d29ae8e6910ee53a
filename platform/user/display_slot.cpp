// The display in use: a headless one until another is set.
#include "platform/display/display.h"

namespace plat {
namespace {

// A screen no one looks at: no input ever comes, and a message box takes its first button as
// a headless user would. The window manager works on it before any display is set and after
// the last one is dropped; the null display (with its scripted user) is what tests set.
class HeadlessDisplay final : public Display {
  public:
    bool pumpInput(Wait wait) override { return wait == Wait::No; }
    BoxWait messageBoxShown(const MessageBoxShown& /*box*/) override {
        return BoxWait::FirstButton;
    }
};

// A plain object rather than a function's static: the message loop asks for the display
// several times a turn, and this costs no guard. Made before main, it holds no display then.
constinit std::unique_ptr<Display> gDisplay;

} // namespace

Display& CurrentDisplay() {
    if (gDisplay == nullptr) {
        gDisplay = std::make_unique<HeadlessDisplay>();
    }
    return *gDisplay;
}

void SetDisplay(std::unique_ptr<Display> display) {
    gDisplay = display != nullptr ? std::move(display) : std::make_unique<HeadlessDisplay>();
}

} // namespace plat
