// What the window manager's tests share: a window class that records its messages, and a
// message loop with a step limit (the watchdog beside the script's starvation).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/display/display.h"
#include "platform/display/null/null_display.h"
#include "platform/display/null/script.h"
#include "platform/win.h"

namespace usertest {

constexpr HINSTANCE kInstance = 7;
constexpr int kMostLoopTurns = 10000;

struct Seen {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Every message any window of the class "RECORDER" got, in order.
std::vector<Seen>& Log();
// What the procedure answers for a message of a given number (default: DefWindowProc).
using Handler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;
void OnMessage(UINT message, Handler handler);
int CountOf(UINT message, HWND hwnd = 0);

// Registers "RECORDER" (CS_DBLCLKS, no class cursor unless given).
void RegisterRecorder(HCURSOR cursor = 0, const char* menuName = nullptr);
HWND MakeTopLevel(DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU);
HWND MakeChild(HWND parent, WORD id, int16_t x, int16_t y, int16_t cx, int16_t cy,
               DWORD style = WS_CHILD | WS_VISIBLE);

// The main loop of a program: GetMessage until it answers 0 or the turns run out. Answers the
// quit code, or -1 when the step limit ended the loop.
int RunMainLoop(HWND dialog = 0, HACCEL accel = 0, HWND accelWindow = 0);

// A clean platform, an empty log, no handlers, and "RECORDER" registered.
void StartClean(HCURSOR cursor = 0, const char* menuName = nullptr);

// Each test starts with a clean platform and the recorder class.
class UserTest : public ::testing::Test {
  protected:
    void SetUp() override;
};

} // namespace usertest
