// One search in the desktop program with its window shown: the real program on the SDL2
// display, with the search spec typed and Enter pressed as soon as the window waits for
// input. Prints the seconds from Enter to the end of the search and the Found list's line
// count, then closes the program.
//
//   gui_search PATTERN       (DISPLAY set; WINDIR, the drive table and the preferences as
//                             for the desktop program: run.sh prepares them)
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/display/display.h"
#include "platform/display/null/null_display.h"
#include "platform/display/sdl/sdl_display.h"
#include "platform/win.h"
#include "shell/tqwfind.h"

namespace {

using Clock = std::chrono::steady_clock;

// The SDL2 display with a person at the keyboard who types the pattern once the program
// first waits, then watches the busy state until the search is over.
class TimedDisplay final : public plat::Display {
  public:
    TimedDisplay(std::unique_ptr<plat::Display> inner, std::string pattern)
        : inner_(std::move(inner)), pattern_(std::move(pattern)) {}

    bool pumpInput(plat::Wait wait) override {
        if (phase_ == Phase::Idle && wait == plat::Wait::Yes && hwDialog != 0) {
            Type();
            return true; // the keys are in the queue: nothing to wait for
        }
        if (phase_ == Phase::Searching && bWaitCursorActive != 0) {
            sawBusy_ = true;
        } else if (phase_ == Phase::Searching && sawBusy_ && bWaitCursorActive == 0) {
            Finish();
        }
        return inner_->pumpInput(wait);
    }
    void invalidate(HWND hwnd) override { inner_->invalidate(hwnd); }
    void windowChanged(HWND hwnd, const plat::TopLevelLook& look) override {
        inner_->windowChanged(hwnd, look);
    }
    void windowDestroyed(HWND hwnd) override { inner_->windowDestroyed(hwnd); }
    void iconDrawn(HWND hwnd, int16_t x, int16_t y, HICON icon) override {
        inner_->iconDrawn(hwnd, x, y, icon);
    }
    void paintStarted(HWND hwnd) override { inner_->paintStarted(hwnd); }
    int16_t textWidth(std::string_view text) override { return inner_->textWidth(text); }
    plat::ScreenSize screenSize() override { return inner_->screenSize(); }
    void cursorChanged(HCURSOR cursor) override { inner_->cursorChanged(cursor); }
    void captureChanged(HWND hwnd) override { inner_->captureChanged(hwnd); }
    void clipboardChanged(const std::string& text) override { inner_->clipboardChanged(text); }
    std::optional<std::string> clipboardText() override { return inner_->clipboardText(); }
    bool clipboardHeldElsewhere() override { return inner_->clipboardHeldElsewhere(); }
    plat::BoxWait messageBoxShown(const plat::MessageBoxShown& box) override {
        std::fprintf(stderr, "gui_search: message box: %s\n", box.text.c_str());
        return plat::BoxWait::FirstButton;
    }

  private:
    enum class Phase { Idle, Searching, Done };

    void Type() {
        for (char c : pattern_) {
            plat::user::PostKeyInput(0, plat::user::KeyMotion::Down, plat::kModNone, c);
            plat::user::PostKeyInput(0, plat::user::KeyMotion::Up, plat::kModNone, c);
        }
        plat::user::PostKeyInput(VK_RETURN, plat::user::KeyMotion::Down, plat::kModNone, '\r');
        plat::user::PostKeyInput(VK_RETURN, plat::user::KeyMotion::Up, plat::kModNone, '\r');
        start_ = Clock::now();
        phase_ = Phase::Searching;
    }

    void Finish() {
        const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
        const LRESULT lines = SendDlgItemMessage(hwDialog, IDC_FOUNDLIST, LB_GETCOUNT, 0, 0);
        std::printf("%.6f %ld\n", seconds, static_cast<long>(lines));
        std::fflush(stdout);
        phase_ = Phase::Done;
        PostMessage(hwMainForm, WM_CLOSE, 0, 0);
    }

    std::unique_ptr<plat::Display> inner_;
    std::string pattern_;
    Phase phase_ = Phase::Idle;
    bool sawBusy_ = false;
    Clock::time_point start_{};
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gui_search PATTERN\n");
        return 2;
    }
    std::string whyNot;
    std::unique_ptr<plat::Display> sdl = plat::MakeSdlDisplay(&whyNot);
    if (sdl == nullptr) {
        std::fprintf(stderr, "gui_search: %s\n", whyNot.c_str());
        return 1;
    }
    plat::ResetUser();
    plat::SetDisplay(std::make_unique<TimedDisplay>(std::move(sdl), argv[1]));
    plat::dos::LoadDriveTable();
    plat::dos::SetFindDetail(plat::dos::FindDetail::NamesOnly);
    HINSTANCE hPrevInstance = 0;
    HINSTANCE hInst = plat::StartTask(&hPrevInstance);
    plat::BindResources(hInst, TqwfindResources());
    char commandLine[] = "";
    const int16_t status = WinMain(hInst, hPrevInstance, commandLine, SW_SHOWNORMAL);
    plat::EndTask();
    plat::SetDisplay(nullptr);
    return status;
}
