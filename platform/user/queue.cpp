// The message queue: sent messages (a direct, re-entrant call of the procedure), posted
// messages, the input of the display, synthesized WM_PAINT, and the quit request.
//
// The order in which messages are taken, as Windows takes them: posted messages first, then
// the quit request (GetMessage), then input, then WM_PAINT for a window that needs it, and
// only then is the display asked for more. PeekMessage with nothing queued is the walk's
// yield path: it allocates nothing. PeekMessage hands out WM_PAINT only when the display says
// a frame is due: a window set for every file a walk passes is painted once a frame, and at
// the latest when the program next waits.
#include <deque>

#include "platform/display/display.h"
#include "platform/dos/dos.h"
#include "platform/user/manager.h"
#include "platform/user/state.h"

namespace plat::user {
namespace {

QueueState& Queue() {
    return State().queue;
}

} // namespace

namespace {

bool WantsWindow(HWND filter, HWND hwnd) {
    return filter == 0 || filter == hwnd || IsDescendant(filter, hwnd);
}

bool WantsMessage(UINT first, UINT last, UINT message) {
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

bool TakePosted(MSG* msg, HWND hwnd, UINT first, UINT last, bool remove) {
    for (auto it = Queue().posted.begin(); it != Queue().posted.end(); ++it) {
        if (WantsWindow(hwnd, it->hwnd) && WantsMessage(first, last, it->message)) {
            *msg = *it;
            if (remove) {
                Queue().posted.erase(it);
            }
            return true;
        }
    }
    return false;
}

bool TakeQuitForPeek(MSG* msg, HWND hwnd, UINT first, UINT last, bool remove) {
    if (!Queue().quitForPeek || hwnd != 0 || !WantsMessage(first, last, WM_QUIT)) {
        return false;
    }
    *msg = MSG{0, WM_QUIT, static_cast<WPARAM>(Queue().quitCode), 0, Queue().time, POINT{0, 0}};
    if (remove) {
        Queue().quitForPeek = false;
    }
    return true;
}

// Whether WM_PAINT may be handed out on this turn: GetMessage paints at once, PeekMessage when
// the display's next frame is due.
enum class PaintTurn { Now, AtNextFrame };

// Asks the display only when a paint could be taken, once a turn.
PaintTurn PeekPaintTurn(UINT first, UINT last) {
    const bool wouldPaint = AnyInvalid() && WantsMessage(first, last, WM_PAINT);
    return wouldPaint && !plat::CurrentDisplay().paintDue() ? PaintTurn::AtNextFrame
                                                            : PaintTurn::Now;
}

bool PaintWaiting(PaintTurn turn) {
    return turn == PaintTurn::Now && AnyInvalid();
}

bool TakePaint(MSG* msg, HWND hwnd, UINT first, UINT last, PaintTurn turn) {
    if (!PaintWaiting(turn) || !WantsMessage(first, last, WM_PAINT)) {
        return false;
    }
    const HWND invalid = NextInvalidWindow();
    if (invalid == 0 || !WantsWindow(hwnd, invalid)) {
        return false;
    }
    *msg = MSG{invalid, WM_PAINT, 0, 0, Queue().time, POINT{0, 0}};
    return true;
}

// Nothing posted, no quit to hand out, no input, no window to paint: the walk's yield finds
// this on most of its turns, so it is asked before anything else.
bool NothingQueued(PaintTurn turn) {
    return Queue().posted.empty() && !Queue().quitForPeek && !HasInput() && !PaintWaiting(turn);
}

// Out of line, so that the walk's turns, which find nothing, stay a few instructions.
[[gnu::noinline]] bool TakeWaiting(MSG* msg, HWND hwnd, UINT first, UINT last, bool remove,
                                   PaintTurn turn) {
    if (!Queue().posted.empty() && TakePosted(msg, hwnd, first, last, remove)) {
        return true;
    }
    if (TakeQuitForPeek(msg, hwnd, first, last, remove)) {
        return true;
    }
    if (HasInput() && TakeInput(msg, hwnd, first, last, remove)) {
        return true;
    }
    return TakePaint(msg, hwnd, first, last, turn);
}

bool TakeQueued(MSG* msg, HWND hwnd, UINT first, UINT last, bool remove, PaintTurn turn) {
    return !NothingQueued(turn) && TakeWaiting(msg, hwnd, first, last, remove, turn);
}

void QuitForNoInput() {
    if (!Queue().quitPosted) {
        PostQuitMessage(plat::kNoInputExitCode);
        Queue().quitFromNoInput = true;
    }
}

} // namespace

// The procedure runs at once, on the caller's stack: it may send, create and destroy in turn.
LRESULT CallProcedure(const Window& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    const HWND hwnd = w.hwnd;
    const WNDPROC proc = w.proc;
    if (proc == nullptr) {
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    return proc(hwnd, msg, wParam, lParam);
}

bool QuitPosted() {
    return Queue().quitPosted;
}

unsigned QueuePostings() {
    return Queue().postings;
}
void NotePosting() {
    ++Queue().postings;
}
DWORD NextMessageTime() {
    return ++Queue().time;
}

void LiftNoInputQuit() {
    if (!Queue().quitFromNoInput) {
        return;
    }
    Queue().quitFromNoInput = false;
    if (Queue().programQuitWaiting) {
        Queue().programQuitWaiting = false;
        Queue().quitCode = Queue().programQuitCode;
        Queue().quitForPeek = true;
        return;
    }
    Queue().quitPosted = false;
    Queue().quitForPeek = false;
    Queue().quitCode = 0;
}

bool ModalLoopTurn(int16_t filterCode, HWND dialog) {
    MSG msg{};
    if (!GetMessage(&msg, 0, 0, 0)) {
        return false;
    }
    if (CallMessageFilter(&msg, filterCode)) {
        return true;
    }
    if (dialog != 0 && IsWindow(dialog) && IsDialogMessage(dialog, &msg)) {
        return true;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    return true;
}

HWND InnermostModalDialog() {
    for (auto it = Queue().modalDialogs.rbegin(); it != Queue().modalDialogs.rend(); ++it) {
        if (IsWindow(*it)) {
            return *it;
        }
    }
    return 0;
}

void PushModalDialog(HWND hwnd) {
    Queue().modalDialogs.push_back(hwnd);
}

void PopModalDialog() {
    if (!Queue().modalDialogs.empty()) {
        Queue().modalDialogs.pop_back();
    }
}

} // namespace plat::user

LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const plat::user::Window* w = plat::user::FindWindow(hWnd);
    if (w == nullptr) {
        return 0;
    }
    return plat::user::CallProcedure(*w, msg, wParam, lParam);
}

BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hWnd != 0 && !IsWindow(hWnd)) {
        return FALSE;
    }
    plat::user::Queue().posted.push_back(
        MSG{hWnd, msg, wParam, lParam, plat::user::NextMessageTime(), POINT{0, 0}});
    plat::user::NotePosting();
    return TRUE;
}

void PostQuitMessage(int16_t nExitCode) {
    using namespace plat::user;
    if (Queue().quitPosted) {
        // The first request's code stands; the program's own request outlives a starvation
        // that new steps withdraw.
        if (Queue().quitFromNoInput && !Queue().programQuitWaiting) {
            Queue().programQuitWaiting = true;
            Queue().programQuitCode = nExitCode;
        }
        return;
    }
    plat::user::NotePosting();
    plat::user::Queue().quitPosted = true;
    plat::user::Queue().quitForPeek = true;
    plat::user::Queue().quitCode = nExitCode;
}

BOOL GetMessage(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    using namespace plat::user;
    // The program waits for input: no walk runs now, so the DOS layer's read-ahead ends.
    plat::dos::EndReadAhead();
    MSG msg{};
    for (;;) {
        if (!Queue().posted.empty() && TakePosted(&msg, hWnd, wMsgFilterMin, wMsgFilterMax, true)) {
            break;
        }
        if (Queue().quitPosted) {
            Queue().quitForPeek = false;
            msg = MSG{0, WM_QUIT,      static_cast<WPARAM>(Queue().quitCode),
                      0, Queue().time, POINT{0, 0}};
            if (lpMsg != nullptr) {
                *lpMsg = msg;
            }
            return FALSE;
        }
        if (TakeQueued(&msg, hWnd, wMsgFilterMin, wMsgFilterMax, true, PaintTurn::Now)) {
            break;
        }
        if (!plat::CurrentDisplay().pumpInput(plat::Wait::Yes)) {
            QuitForNoInput();
        }
    }
    if (lpMsg != nullptr) {
        *lpMsg = msg;
    }
    return TRUE;
}

BOOL PeekMessage(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
    using namespace plat::user;
    const bool remove = (wRemoveMsg & PM_REMOVE) != 0;
    MSG msg{};
    const PaintTurn turn = PeekPaintTurn(wMsgFilterMin, wMsgFilterMax);
    bool found = TakeQueued(&msg, hWnd, wMsgFilterMin, wMsgFilterMax, remove, turn);
    if (!found) {
        if (!plat::CurrentDisplay().pumpInput(plat::Wait::No)) {
            QuitForNoInput();
        }
        found = TakeQueued(&msg, hWnd, wMsgFilterMin, wMsgFilterMax, remove, turn);
    }
    if (found && lpMsg != nullptr) {
        *lpMsg = msg;
    }
    return found ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG* lpMsg) {
    if (lpMsg == nullptr) {
        return FALSE;
    }
    if (lpMsg->message != WM_KEYDOWN && lpMsg->message != WM_SYSKEYDOWN) {
        return FALSE;
    }
    constexpr int kCharacterShift = 16;
    constexpr LPARAM kCharacterMask = 0xFF;
    const auto character = static_cast<WPARAM>((lpMsg->lParam >> kCharacterShift) & kCharacterMask);
    if (character == 0) {
        return FALSE;
    }
    const UINT charMessage = lpMsg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    return PostMessage(lpMsg->hwnd, charMessage, character, lpMsg->lParam);
}

LRESULT DispatchMessage(const MSG* lpMsg) {
    const plat::user::Window* w = lpMsg != nullptr ? plat::user::FindWindow(lpMsg->hwnd) : nullptr;
    if (w == nullptr) {
        return 0;
    }
    const LRESULT result =
        plat::user::CallProcedure(*w, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
    if (lpMsg->message == WM_PAINT) {
        // A procedure that paints without BeginPaint would be asked again forever.
        plat::user::Validate(lpMsg->hwnd);
    }
    return result;
}
