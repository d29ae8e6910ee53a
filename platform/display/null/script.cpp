// The scripted user: its steps, the input it gives as a keyboard and a mouse would, and what
// it can see of the program's windows.
#include "platform/display/null/script.h"

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "platform/display/null/null_display.h"
#include "platform/user/controls.h"
#include "platform/user/display_view.h"

namespace plat::script {
namespace {

struct ScriptState {
    std::deque<Step> steps;
    bool starved = false;
    std::shared_ptr<std::function<void()>> pollHook;
    int pollHooksRunning = 0; // a hook may poll again, so hooks may run inside hooks
    // Hooks replaced while one was running: kept until no hook runs, as one of them may be
    // the hook that replaced itself.
    std::vector<std::shared_ptr<std::function<void()>>> retiredHooks;
    bool stepsOnlyWhenWaiting = false;
    bool autoAnswer = true;
    std::vector<MessageBoxRecord> boxes;
    std::function<void(const MessageBoxRecord&)> boxObserver;
    std::vector<HelpCall> helpCalls;
    std::vector<IconDraw> icons;
    bool clipboardHeld = false;
    std::string hostClipboard; // the text last handed to the host's clipboard
    std::chrono::steady_clock::duration paintInterval{};            // zero: a paint at every turn
    std::optional<std::chrono::steady_clock::time_point> lastPaint; // when PaintDue said yes
    unsigned asksUntilClockLook = 0; // PaintDue looks at the clock once in kAsksPerClockLook
};
ScriptState gScript;

// Out of line, as hooks are seldom replaced while one runs.
[[gnu::noinline]] void DropRetiredHooks() {
    gScript.retiredHooks.clear();
}

// Runs the poll hook without taking a share of it: the walk polls for every entry.
void RunPollHook() {
    struct Running {
        Running() { ++gScript.pollHooksRunning; }
        ~Running() {
            if (--gScript.pollHooksRunning == 0 && !gScript.retiredHooks.empty()) {
                DropRetiredHooks();
            }
        }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
    };
    const Running running;
    (*gScript.pollHook)();
}

// Out of line, so that the walk's polls, which take no step, stay a few instructions.
[[gnu::noinline]] void TakeStep() {
    Step step = std::move(gScript.steps.front());
    gScript.steps.pop_front();
    if (step) {
        step();
    }
}

} // namespace

bool Poll(Wait wait) {
    const unsigned postingsBefore = user::QueuePostings();
    if (gScript.pollHook != nullptr) {
        RunPollHook();
    }
    if (gScript.steps.empty()) {
        if (wait == Wait::Yes && user::QueuePostings() == postingsBefore) {
            gScript.starved = true;
            return false;
        }
        return true;
    }
    if (wait == Wait::No && gScript.stepsOnlyWhenWaiting) {
        return true;
    }
    TakeStep();
    return true;
}

void RecordHelpCall(HWND hwnd, LPCSTR file, UINT command, DWORD data) {
    gScript.helpCalls.push_back(HelpCall{hwnd, file != nullptr ? file : "", command, data});
}

void then(Step step) {
    gScript.steps.push_back(std::move(step));
    user::LiftNoInputQuit(); // the user is back: a loop may wait for input again
}
void clear() {
    gScript.steps.clear();
}
size_t pending() {
    return gScript.steps.size();
}
bool starved() {
    return gScript.starved;
}

void setPollHook(std::function<void()> hook) {
    auto next = hook ? std::make_shared<std::function<void()>>(std::move(hook)) : nullptr;
    if (gScript.pollHooksRunning > 0 && gScript.pollHook != nullptr) {
        gScript.retiredHooks.push_back(std::move(gScript.pollHook));
    }
    gScript.pollHook = std::move(next);
}

void setStepsOnlyWhenWaiting(bool onlyWhenWaiting) {
    gScript.stepsOnlyWhenWaiting = onlyWhenWaiting;
}

void setPaintInterval(std::chrono::milliseconds interval) {
    gScript.paintInterval = interval;
    gScript.lastPaint.reset();
}

bool PaintDue() {
    // NOTE: on a virtual machine a clock read may cost more than the rest of a walk's turn; a
    // few turns between looks hold a paint back by microseconds.
    constexpr unsigned kAsksPerClockLook = 32;
    if (gScript.paintInterval == std::chrono::steady_clock::duration::zero()) {
        return true;
    }
    if (gScript.lastPaint && gScript.asksUntilClockLook > 0) {
        --gScript.asksUntilClockLook;
        return false;
    }
    gScript.asksUntilClockLook = kAsksPerClockLook - 1;
    const auto now = std::chrono::steady_clock::now();
    if (gScript.lastPaint && now - *gScript.lastPaint < gScript.paintInterval) {
        return false;
    }
    gScript.lastPaint = now;
    return true;
}

// ---- Message boxes -----------------------------------------------------------------------------
void setAutoAnswer(bool autoAnswer) {
    gScript.autoAnswer = autoAnswer;
}
void answerMessageBox(int16_t result) {
    user::AnswerMessageBox(result);
}
bool messageBoxOpen() {
    return user::MessageBoxOpen();
}
const std::vector<MessageBoxRecord>& messageBoxes() {
    return gScript.boxes;
}
void setMessageBoxObserver(std::function<void(const MessageBoxRecord&)> observer) {
    gScript.boxObserver = std::move(observer);
}

// ---- What the user sees ------------------------------------------------------------------------
std::string text(HWND hwnd) {
    const int16_t length = GetWindowTextLength(hwnd);
    if (length <= 0) {
        return {};
    }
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
        line.resize(copied > 0 ? std::min(static_cast<size_t>(copied), line.size() - 1) : 0);
        items.push_back(std::move(line));
    }
    return items;
}

std::vector<int16_t> listSelection(HWND list) {
    std::vector<int16_t> selected;
    const LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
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
    return item == nullptr ? 0xFFFF : (item->flags & (MF_GRAYED | MF_DISABLED));
}

HWND activeModal() {
    return user::InnermostModalDialog();
}
const std::vector<HelpCall>& helpCalls() {
    return gScript.helpCalls;
}
std::string clipboardText() {
    return user::ClipboardText();
}
std::string hostClipboardText() {
    return gScript.hostClipboard;
}
void holdClipboardOpen(bool held) {
    gScript.clipboardHeld = held;
}
const std::vector<IconDraw>& iconsDrawn() {
    return gScript.icons;
}

} // namespace plat::script

namespace plat::script {

void NoteMessageBox(const MessageBoxRecord& record) {
    gScript.boxes.push_back(record);
    if (gScript.boxObserver) {
        const auto observer = gScript.boxObserver;
        observer(record);
    }
}

bool AutoAnswerBoxes() {
    return gScript.autoAnswer;
}

void RecordIconDraw(HWND hwnd, int16_t x, int16_t y, HICON icon) {
    gScript.icons.push_back(IconDraw{hwnd, x, y, icon});
}

bool ClipboardHeld() {
    return gScript.clipboardHeld;
}

void NoteHostClipboard(const std::string& text) {
    gScript.hostClipboard = text;
}

void Reset() {
    gScript = ScriptState{};
}

} // namespace plat::script
