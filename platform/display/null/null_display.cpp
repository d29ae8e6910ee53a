// The null display: input comes from the script's steps, message boxes, icons and help calls
// are recorded, nothing is drawn.
#include "platform/display/null/null_display.h"

namespace plat {
namespace {

class NullDisplay final : public Display {
  public:
    bool pumpInput(Wait wait) override { return script_.poll(wait); }
    bool paintDue() override { return script_.paintDue(); }
    void iconDrawn(HWND hwnd, int16_t x, int16_t y, HICON icon) override {
        script_.icons.push_back(script::IconDraw{hwnd, x, y, icon});
    }
    bool clipboardHeldElsewhere() override { return script_.clipboardHeld; }
    void clipboardChanged(const std::string& text) override { script_.hostClipboard = text; }
    BoxWait messageBoxShown(const MessageBoxShown& box) override {
        script_.boxes.push_back(box);
        if (script_.boxObserver) {
            const auto observer = script_.boxObserver; // it may replace itself
            observer(box);
        }
        return script_.autoAnswer ? BoxWait::FirstButton : BoxWait::Answer;
    }
    void help(HWND hwnd, LPCSTR file, UINT command, DWORD data) override {
        script_.helpCalls.push_back(
            script::HelpCall{hwnd, file != nullptr ? file : "", command, data});
    }

    script::ScriptState& script() { return script_; }

  private:
    script::ScriptState script_;
};

} // namespace

std::unique_ptr<Display> MakeNullDisplay() {
    return std::make_unique<NullDisplay>();
}

void ResetUser() {
    user::ResetWindowManager(); // the old display, and with it its script, goes first
    SetDisplay(MakeNullDisplay());
}

namespace script {

ScriptState* CurrentScript() {
    auto* display = dynamic_cast<NullDisplay*>(&CurrentDisplay());
    return display != nullptr ? &display->script() : nullptr;
}

} // namespace script

} // namespace plat
