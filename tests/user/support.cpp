/*
 * Logs what reaches the windows of one class and lets a test answer chosen messages itself. The
 * window procedure appends to the log first, then calls the handler set for that message number,
 * or DefWindowProc if there is none. Log and handlers are globals that outlive a test, so
 * StartClean must empty them before a test makes its windows. RunMainLoop then drives the messages
 * through.
 */
#include "tests/user/support.h"

#include <map>

namespace usertest {
namespace {

std::vector<Seen> gLog;
std::map<UINT, Handler> gHandlers;

LRESULT RecorderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    gLog.push_back(Seen{hwnd, message, wParam, lParam});
    auto it = gHandlers.find(message);
    if (it != gHandlers.end()) {
        // A copy, so a handler that calls OnMessage for its own message can finish its run.
        const Handler handler = it->second;
        return handler(hwnd, message, wParam, lParam);
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

} // namespace

std::vector<Seen>& Log() {
    return gLog;
}

void OnMessage(UINT message, Handler handler) {
    gHandlers[message] = std::move(handler);
}

int CountOf(UINT message, HWND hwnd) {
    int count = 0;
    for (const Seen& seen : gLog) {
        if (seen.message == message && (hwnd == 0 || seen.hwnd == hwnd)) {
            ++count;
        }
    }
    return count;
}

void RegisterRecorder(HCURSOR cursor, const char* menuName) {
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = RecorderProc;
    wc.hInstance = kInstance;
    wc.hCursor = cursor;
    wc.hbrBackground = GetStockObject(WHITE_BRUSH);
    wc.lpszMenuName = menuName;
    wc.lpszClassName = "RECORDER";
    ASSERT_TRUE(RegisterClass(&wc));
}

HWND MakeTopLevel(DWORD style) {
    // Window class names compare without regard to case, so this finds "RECORDER".
    return CreateWindow("Recorder", "Top", style, 100, 50, 400, 300, 0, 0, kInstance, nullptr);
}

HWND MakeChild(HWND parent, WORD id, int16_t x, int16_t y, int16_t cx, int16_t cy, DWORD style) {
    return CreateWindow("RECORDER", "", style, x, y, cx, cy, parent, id, kInstance, nullptr);
}

int RunMainLoop(HWND dialog, HACCEL accel, HWND accelWindow) {
    MSG msg{};
    for (int turn = 0; turn < kMostLoopTurns; ++turn) {
        if (!GetMessage(&msg, 0, 0, 0)) {
            return static_cast<int16_t>(msg.wParam);
        }
        // Accelerators come before dialog keys, and a message used by either must not be
        // dispatched again.
        if (accel != 0 && TranslateAccelerator(accelWindow, accel, &msg)) {
            continue;
        }
        if (dialog != 0 && IsDialogMessage(dialog, &msg)) {
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return -1;
}

void StartClean(HCURSOR cursor, const char* menuName) {
    plat::ResetUser();
    gLog.clear();
    // Handlers may refer to locals of the test before, so none may be left when new windows send
    // messages.
    gHandlers.clear();
    RegisterRecorder(cursor, menuName);
}

void UserTest::SetUp() {
    StartClean();
}

} // namespace usertest
