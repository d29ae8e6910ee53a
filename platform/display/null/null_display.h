// The null display: no screen, input from the scripted user, a record of what was shown.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/display/null/script.h"

namespace plat {

std::unique_ptr<Display> MakeNullDisplay();

// Starts the platform's USER half on a fresh null display: no windows, classes, queue,
// focus, capture, hooks, menus, clipboard contents or scripted steps left from before. Tests
// call it first.
void ResetUser();

namespace script {

// What the scripted user has still to do and what it saw: the null display owns it, so it
// goes with the display (ResetUser makes a fresh one).
class ScriptState {
  public:
    // One poll of the display by the queue: the poll hook, then (when the program may take
    // one) the next step. False when the program waits and the script has nothing left.
    bool poll(Wait wait);
    void setPollHook(std::function<void()> hook);
    // True at most once a paint interval (always when none is set).
    bool paintDue();
    void setPaintInterval(std::chrono::steady_clock::duration interval);

    std::deque<Step> steps;
    bool starved = false;
    bool stepsOnlyWhenWaiting = false;
    bool autoAnswer = true;
    std::vector<MessageBoxRecord> boxes;
    std::function<void(const MessageBoxRecord&)> boxObserver;
    std::vector<HelpCall> helpCalls;
    std::vector<IconDraw> icons;
    bool clipboardHeld = false;
    std::string hostClipboard; // the text last handed to the host's clipboard

  private:
    void runPollHook();
    void takeStep();
    void dropRetiredHooks();

    std::chrono::steady_clock::duration paintInterval_{};            // zero: a paint at every turn
    std::optional<std::chrono::steady_clock::time_point> lastPaint_; // when paintDue said yes
    unsigned asksUntilClockLook_ = 0; // paintDue looks at the clock once in kAsksPerClockLook
    std::shared_ptr<std::function<void()>> pollHook_;
    int pollHooksRunning_ = 0; // a hook may poll again, so hooks may run inside hooks
    // Hooks replaced while one was running: kept until no hook runs, as one of them may be
    // the hook that replaced itself.
    std::vector<std::shared_ptr<std::function<void()>>> retiredHooks_;
};

// The state of the null display in use; nullptr while another display is (it has no
// scripted user: steps given then are dropped and its records are empty).
ScriptState* CurrentScript();

} // namespace script

} // namespace plat
