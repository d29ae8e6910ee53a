// The display backend: where the platform's windows are drawn and where input comes from.
// Two homes: null/ (headless, scripted input, a log for tests) and, later, sdl/.
#pragma once

#include <memory>
#include <string>

#include "platform/wintypes.h"

namespace plat {

class Display {
  public:
    virtual ~Display() = default;
    // Called by the message queue when it has nothing to hand out. The display posts the
    // input it has (keys, mouse) into the platform's queue. With wait true the caller would
    // otherwise block: the display waits for input. Returns false when no input can ever
    // come (a headless script that has run out): the queue then posts WM_QUIT.
    virtual bool pumpInput(bool wait) = 0;
    // A window's look changed; the display repaints when it likes (coalesced).
    virtual void invalidate(HWND) {}
    // The clipboard's CF_TEXT changed (the null display keeps it in the process).
    virtual void clipboardChanged(const std::string& /*text*/) {}
    // A help request, recorded by the null display.
    virtual void help(HWND, LPCSTR /*file*/, UINT /*command*/, DWORD /*data*/) {}
};

// The display in use (a null display unless another was set).
Display& CurrentDisplay();
void SetDisplay(std::unique_ptr<Display> display);

// Starts the platform's USER half on a fresh null display: no windows, classes, queue,
// focus, capture, hooks, menus or clipboard contents left from before. Tests call it first.
void ResetUser();

} // namespace plat
