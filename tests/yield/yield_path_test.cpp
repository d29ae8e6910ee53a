// The walk's turn through the window manager: a new text for the Current field, then every
// waiting message taken and dispatched (the field's paint among them). It runs for every file
// a search passes, so once the text has its room it allocates nothing. This executable counts
// every allocation through its own operator new, which is why it stands apart.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/display/display.h"
#include "platform/display/null/null_display.h"
#include "platform/display/null/script.h"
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

// A display that shows frames at a rate: the walk's turns hand out no paint between frames,
// while posted messages (Cancel among them) still come at every turn; the field is painted,
// once, with its last text when the program waits again.
TEST(YieldPath, PaintsWaitForTheNextFrameWhileMessagesStillCome) {
    plat::ResetUser();
    plat::script::setPaintInterval(std::chrono::hours(1)); // one frame in the whole test
    WNDCLASS wc{};
    wc.lpfnWndProc = FormProc;
    wc.hInstance = kInstance;
    wc.lpszClassName = "FRAMEFORM";
    ASSERT_TRUE(RegisterClass(&wc));
    const HWND form = CreateWindow("FRAMEFORM", "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 640, 100, 0,
                                   0, kInstance, nullptr);
    const HWND field = CreateWindow("STATIC", "", WS_CHILD | WS_VISIBLE | SS_LEFT, 8, 8, 600, 16,
                                    form, kFieldId, kInstance, nullptr);
    ASSERT_NE(field, 0);
    MSG msg{};
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT)) << "the first frame is due at once";
    DispatchMessage(&msg);

    int paints = 0;
    int posted = 0;
    char line[kLongestText + 1];
    for (int turn = 0; turn < kTurns; ++turn) {
        std::snprintf(line, sizeof line, "C:\\TREE\\F%07d.TXT", turn);
        SetDlgItemText(form, kFieldId, line);
        PostMessage(form, WM_USER, static_cast<WPARAM>(turn), 0);
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
            paints += msg.message == WM_PAINT ? 1 : 0;
            posted += msg.message == WM_USER && msg.wParam == static_cast<WPARAM>(turn) ? 1 : 0;
            DispatchMessage(&msg);
        }
    }
    EXPECT_EQ(paints, 0);
    EXPECT_EQ(posted, kTurns) << "every posted message came in its own turn";

    // The program waits: the field is painted now, once, and the wait then runs out.
    int fieldPaints = 0;
    while (GetMessage(&msg, 0, 0, 0)) {
        fieldPaints += msg.message == WM_PAINT && msg.hwnd == field ? 1 : 0;
        DispatchMessage(&msg);
    }
    EXPECT_EQ(fieldPaints, 1);
    char shown[kLongestText + 1] = "";
    GetDlgItemText(form, kFieldId, shown, sizeof shown);
    EXPECT_STREQ(shown, line);
}

} // namespace
