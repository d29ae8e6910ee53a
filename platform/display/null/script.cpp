// The scripted user: its steps, the input it gives as a keyboard and a mouse would, and what
// it can see of the program's windows.
#include "platform/display/null/script.h"

#include <memory>
#include <vector>

#include "platform/display/null/null_display.h"
#include "platform/user/controls.h"
#include "platform/user/display_view.h"

namespace plat::script {

// Out of line, as hooks are seldom replaced while one runs.
[[gnu::noinline]] void ScriptState::dropRetiredHooks() {
    retiredHooks_.clear();
}

// Runs the poll hook without taking a share of it: the walk polls for every entry.
void ScriptState::runPollHook() {
    // Counts the hook runs in progress. As a destructor does the counting down, the count also
    // falls when a hook throws.
    struct Running {
        explicit Running(ScriptState& state) : state_(state) { ++state_.pollHooksRunning_; }
        ~Running() {
            // Only the outermost run may free the retired hooks. If a hook polls again, the count
            // goes 1, 2, 1, 0, and at the inner end a replaced hook may still be running.
            if (--state_.pollHooksRunning_ == 0 && !state_.retiredHooks_.empty()) {
                state_.dropRetiredHooks();
            }
        }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
        ScriptState& state_;
    };
    // Must stand before the call: setPollHook reads the count to decide whether the old hook has
    // to be kept alive.
    const Running running(*this);
    (*pollHook_)();
}

// Out of line, so that the walk's polls, which take no step, stay a few instructions.
[[gnu::noinline]] void ScriptState::takeStep() {
    // The step leaves the queue before it runs, so it may add steps, clear them or poll again. A
    // nested poll then takes the following step, not this one a second time.
    Step step = std::move(steps.front());
    steps.pop_front();
    // An empty step does nothing but still uses up its poll.
    if (step) {
        step();
    }
}

bool ScriptState::poll(Wait wait) {
    // Read before the hook runs, so that whatever the hook posts counts as input.
    const unsigned postingsBefore = user::QueuePostings();
    if (pollHook_ != nullptr) {
        runPollHook();
    }
    if (steps.empty()) {
        // A waiting poll with no steps left fails only if the hook posted nothing: a count of 7
        // that is 8 after the hook means there is a message to take.
        if (wait == Wait::Yes && user::QueuePostings() == postingsBefore) {
            starved = true;
            return false;
        }
        return true;
    }
    // The step stays queued until the program blocks for input; true says that input can still
    // come.
    if (wait == Wait::No && stepsOnlyWhenWaiting) {
        return true;
    }
    // One step a poll, so the program can handle what a step posted before the next one runs.
    takeStep();
    return true;
}

void ScriptState::setPollHook(std::function<void()> hook) {
    // An empty function becomes a null pointer, so the null test in poll is enough to keep an
    // empty hook from being called.
    auto next = hook ? std::make_shared<std::function<void()>>(std::move(hook)) : nullptr;
    // Overwriting the pointer would destroy a function that may be executing. With no hook
    // running, the assignment below frees the old one at once.
    if (pollHooksRunning_ > 0 && pollHook_ != nullptr) {
        retiredHooks_.push_back(std::move(pollHook_));
    }
    pollHook_ = std::move(next);
}

void then(Step step) {
    if (ScriptState* script = CurrentScript()) {
        script->steps.push_back(std::move(step));
        user::LiftNoInputQuit(); // the user is back: a loop may wait for input again
    }
}
void clear() {
    if (ScriptState* script = CurrentScript()) {
        // Called from inside a step, this drops only the steps after it, as the running one has
        // already left the queue.
        script->steps.clear();
    }
}
size_t pending() {
    const ScriptState* script = CurrentScript();
    return script != nullptr ? script->steps.size() : 0;
}
bool starved() {
    const ScriptState* script = CurrentScript();
    return script != nullptr && script->starved;
}

void setPollHook(std::function<void()> hook) {
    if (ScriptState* script = CurrentScript()) {
        script->setPollHook(std::move(hook));
    }
}

void setStepsOnlyWhenWaiting(bool onlyWhenWaiting) {
    if (ScriptState* script = CurrentScript()) {
        script->stepsOnlyWhenWaiting = onlyWhenWaiting;
    }
}

void setPaintInterval(std::chrono::milliseconds interval) {
    if (ScriptState* script = CurrentScript()) {
        script->setPaintInterval(interval);
    }
}

void ScriptState::setPaintInterval(std::chrono::steady_clock::duration interval) {
    paintInterval_ = interval;
    // Forgetting the last paint makes the next ask answer yes at once, whatever is left of the
    // countdown.
    lastPaint_.reset();
}

bool ScriptState::paintDue() {
    // NOTE: on a virtual machine a clock read may cost more than the rest of a walk's turn; a
    // few turns between looks hold a paint back by microseconds.
    constexpr unsigned kAsksPerClockLook = 32;
    if (paintInterval_ == std::chrono::steady_clock::duration::zero()) {
        return true;
    }
    // After a look at the clock the next 31 asks are answered no without another, even if the
    // interval ends meanwhile; the 32nd looks again.
    if (lastPaint_ && asksUntilClockLook_ > 0) {
        --asksUntilClockLook_;
        return false;
    }
    asksUntilClockLook_ = kAsksPerClockLook - 1;
    const auto now = std::chrono::steady_clock::now();
    // With an interval of 16 ms and a paint at 100 ms, a look at 110 ms says no and one at 117 ms
    // says yes. The next interval then runs from 117.
    if (lastPaint_ && now - *lastPaint_ < paintInterval_) {
        return false;
    }
    lastPaint_ = now;
    return true;
}

// ---- Message boxes -----------------------------------------------------------------------------
void setAutoAnswer(bool autoAnswer) {
    if (ScriptState* script = CurrentScript()) {
        script->autoAnswer = autoAnswer;
    }
}
void answerMessageBox(int16_t result) {
    user::AnswerMessageBox(result);
}
bool messageBoxOpen() {
    return user::MessageBoxOpen();
}
// The reference is to the live record: it grows with later boxes and ends with the display, so
// copy what must outlast a reset.
const std::vector<MessageBoxRecord>& messageBoxes() {
    static const std::vector<MessageBoxRecord> kNone;
    const ScriptState* script = CurrentScript();
    return script != nullptr ? script->boxes : kNone;
}
void setMessageBoxObserver(std::function<void(const MessageBoxRecord&)> observer) {
    if (ScriptState* script = CurrentScript()) {
        script->boxObserver = std::move(observer);
    }
}

// ---- What the user sees ------------------------------------------------------------------------
std::string text(HWND hwnd) {
    const int16_t length = GetWindowTextLength(hwnd);
    if (length <= 0) {
        return {};
    }
    // One character more than the length, for the closing null; the resize below cuts it off
    // again.
    std::string result(static_cast<size_t>(length) + 1, '\0');
    const int16_t copied = GetWindowText(hwnd, result.data(), static_cast<int16_t>(result.size()));
    result.resize(static_cast<size_t>(copied));
    return result;
}

bool isChecked(HWND button) {
    return SendMessage(button, BM_GETCHECK, 0, 0) != 0;
}
bool isEnabled(HWND hwnd) {
    return IsWindowEnabled(hwnd) != FALSE;
}
bool isVisible(HWND hwnd) {
    return IsWindowVisible(hwnd) != FALSE;
}
bool isMinimized(HWND hwnd) {
    return IsIconic(hwnd) != FALSE;
}

std::vector<std::string> listItems(HWND list) {
    std::vector<std::string> items;
    const LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        std::string line(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
        const LRESULT copied = SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i),
                                           reinterpret_cast<LPARAM>(line.data()));
        // A failed read gives an empty line, which is still added so that positions match the
        // list's indexes. The cap keeps the closing null out of the text.
        line.resize(copied > 0 ? std::min(static_cast<size_t>(copied), line.size() - 1) : 0);
        items.push_back(std::move(line));
    }
    return items;
}

std::vector<int16_t> listSelection(HWND list) {
    std::vector<int16_t> selected;
    const LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        // LB_GETSEL answers a negative LB_ERR on failure, so a test for nonzero would take an
        // error for a selected line.
        if (SendMessage(list, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0) {
            selected.push_back(static_cast<int16_t>(i));
        }
    }
    return selected;
}

int16_t listTopIndex(HWND list) {
    return static_cast<int16_t>(SendMessage(list, LB_GETTOPINDEX, 0, 0));
}

EditState editState(HWND edit) {
    const LRESULT selection = SendMessage(edit, EM_GETSEL, 0, 0);
    // The answer packs both ends: 0x00050002 is a selection from 2 to 5.
    const auto start = static_cast<int16_t>(LOWORD(selection));
    const auto end = static_cast<int16_t>(HIWORD(selection));
    const auto caret = static_cast<int16_t>(SendMessage(edit, plat::user::UM_GETCARET, 0, 0));
    return EditState{text(edit), caret, start, end};
}

HWND focus() {
    return GetFocus();
}
HWND capture() {
    return GetCapture();
}
HCURSOR cursor() {
    return user::CurrentCursor();
}
int16_t cursorCount() {
    return user::CursorCount();
}

UINT menuItemState(HWND topLevel, WORD id) {
    const user::MenuItem* item = user::FindMenuCommand(GetMenu(topLevel), id, nullptr);
    // 0xFFFF means no such command. It can't be mistaken for a state, as an enabled item gives 0
    // and the two flags together give 3.
    return item == nullptr ? 0xFFFF : (item->flags & (MF_GRAYED | MF_DISABLED));
}

HWND activeModal() {
    return user::InnermostModalDialog();
}
const std::vector<HelpCall>& helpCalls() {
    static const std::vector<HelpCall> kNone;
    const ScriptState* script = CurrentScript();
    return script != nullptr ? script->helpCalls : kNone;
}
std::string clipboardText() {
    return user::ClipboardText();
}
std::string hostClipboardText() {
    const ScriptState* script = CurrentScript();
    return script != nullptr ? script->hostClipboard : std::string();
}
void holdClipboardOpen(bool held) {
    if (ScriptState* script = CurrentScript()) {
        script->clipboardHeld = held;
    }
}
// Icons from earlier paints stay in the record, as the null display does nothing when a new paint
// starts.
const std::vector<IconDraw>& iconsDrawn() {
    static const std::vector<IconDraw> kNone;
    const ScriptState* script = CurrentScript();
    return script != nullptr ? script->icons : kNone;
}

} // namespace plat::script
