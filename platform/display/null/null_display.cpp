// The null display: input comes from the script's steps, help calls are recorded, nothing is
// drawn.
#include "platform/display/null/null_display.h"

namespace plat {
namespace {

class NullDisplay final : public Display {
  public:
    bool pumpInput(bool wait) override { return script::Poll(wait); }
    void help(HWND hwnd, LPCSTR file, UINT command, DWORD data) override {
        script::RecordHelpCall(hwnd, file, command, data);
    }
};

} // namespace

std::unique_ptr<Display> MakeNullDisplay() {
    return std::make_unique<NullDisplay>();
}

} // namespace plat
