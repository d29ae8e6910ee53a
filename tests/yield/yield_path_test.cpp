// The walk's turn through the window manager: a new text for the Current field, then every
// waiting message taken and dispatched (the field's paint among them). It runs for every file
// a search passes, so once the text has its room it allocates nothing. This executable counts
// every allocation through its own operator new, which is why it stands apart.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/display/display.h"
#include "platform/display/null/null_display.h"
#include "platform/win.h"

namespace {

std::atomic<long> gAllocations{0};

} // namespace

void* operator new(std::size_t size) {
    ++gAllocations;
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t /*size*/) noexcept {
    std::free(block);
}

namespace {

constexpr HINSTANCE kInstance = 7;
constexpr int16_t kFieldId = 115;
constexpr size_t kLongestText = 79; // the walk's line, as the system composes it
constexpr int kTurns = 2000;

LRESULT FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// The yield of the walk; answers how often the field was painted. The turn limit is the
// watchdog: a field painted for ever would take them all.
int YieldCountingPaints(HWND field) {
    constexpr int kMostTurns = 20;
    int paints = 0;
    MSG msg{};
    for (int turn = 0; turn < kMostTurns && PeekMessage(&msg, 0, 0, 0, PM_REMOVE); ++turn) {
        paints += msg.message == WM_PAINT && msg.hwnd == field ? 1 : 0;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return paints;
}

TEST(YieldPath, TheWalksTurnPaintsOnceAndAllocatesNothing) {
    plat::ResetUser();
    WNDCLASS wc{};
    wc.lpfnWndProc = FormProc;
    wc.hInstance = kInstance;
    wc.lpszClassName = "YIELDFORM";
    ASSERT_TRUE(RegisterClass(&wc));
    const HWND form = CreateWindow("YIELDFORM", "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 640, 100, 0,
                                   0, kInstance, nullptr);
    const HWND field = CreateWindow("STATIC", "", WS_CHILD | WS_VISIBLE | SS_LEFT, 8, 8, 600, 16,
                                    form, kFieldId, kInstance, nullptr);
    ASSERT_NE(field, 0);
    YieldCountingPaints(field); // the windows' first paints
    const std::string longest(kLongestText, 'X');
    SetDlgItemText(form, kFieldId, longest.c_str()); // the field's text finds its room
    ASSERT_EQ(YieldCountingPaints(field), 1);

    const long before = gAllocations.load();
    ASSERT_GT(before, 0) << "making the windows allocated, and the count saw it";
    int paints = 0;
    char line[kLongestText + 1];
    for (int turn = 0; turn < kTurns; ++turn) {
        std::snprintf(line, sizeof line, "C:\\TREE\\D%d\\F%07d.TXT", turn % 97, turn);
        SetDlgItemText(form, kFieldId, line);
        paints += YieldCountingPaints(field);
    }
    EXPECT_EQ(gAllocations.load() - before, 0);
    EXPECT_EQ(paints, kTurns) << "each new text painted once";
    char shown[kLongestText + 1] = "";
    GetDlgItemText(form, kFieldId, shown, sizeof shown);
    EXPECT_STREQ(shown, line);
}

} // namespace
