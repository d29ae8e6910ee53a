// The null display: input comes from the script's steps, message boxes, icons and help calls
// are recorded, nothing is drawn.
#include "platform/display/null/null_display.h"

namespace plat {
namespace {

class NullDisplay final : public Display {
  public:
    bool pumpInput(Wait wait) override { return script::Poll(wait); }
    bool paintDue() override { return script::PaintDue(); }
    void iconDrawn(HWND hwnd, int16_t x, int16_t y, HICON icon) override {
        script::RecordIconDraw(hwnd, x, y, icon);
    }
    bool clipboardHeldElsewhere() override { return script::ClipboardHeld(); }
    void clipboardChanged(const std::string& text) override { script::NoteHostClipboard(text); }
    BoxWait messageBoxShown(const MessageBoxShown& box) override {
        script::NoteMessageBox(box);
        return script::AutoAnswerBoxes() ? BoxWait::FirstButton : BoxWait::Answer;
    }
    void help(HWND hwnd, LPCSTR file, UINT command, DWORD data) override {
        script::RecordHelpCall(hwnd, file, command, data);
    }
};

} // namespace

std::unique_ptr<Display> MakeNullDisplay() {
    return std::make_unique<NullDisplay>();
}

} // namespace plat
