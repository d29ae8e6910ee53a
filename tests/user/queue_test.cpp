// The message queue: order of messages, filters, re-entrant sending from inside a yield loop,
// the quit request, starvation, destroyed windows.
#include <memory>
#include <string>

#include "tests/user/support.h"

namespace usertest {
namespace {

// The walk's own message: WPARAM carries the level, and a handler enters the next level by sending
// it again with WPARAM one higher.
constexpr UINT kWalk = WM_USER + 1; // wParam: the depth of this call
constexpr UINT kPosted = WM_USER + 2;
// A multiple of 10, so the last level posts a message too: 41 nested calls, of which those at 0,
// 10, 20, 30 and 40 post.
constexpr WPARAM kDeepest = 40;

// The walk's yield: every waiting message is dispatched, the quit request included.
void Yield() {
    MSG msg{};
    // PeekMessage answers true for WM_QUIT as for other messages, so the quit request is taken
    // here and does not end the loop; only an empty queue does.
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

using QueueTest = UserTest;

TEST_F(QueueTest, NestedSendsYieldAndStillSeePostedMessages) {
    const HWND hwnd = MakeTopLevel();
    WPARAM deepest = 0;
    std::vector<WPARAM> postedSeenAt;
    // Shared by both handlers: the walk writes its level here and the posted message's handler
    // reads it, which shows whose yield dispatched the message.
    WPARAM depthNow = 0;
    OnMessage(kWalk, [&](HWND h, UINT, WPARAM depth, LPARAM) -> LRESULT {
        depthNow = depth;
        deepest = std::max(deepest, depth);
        if (depth % 10 == 0) {
            PostMessage(h, kPosted, depth, 0);
        }
        // The yield must come before the deeper send. The message posted at level 10 is then taken
        // while depthNow is still 10; with the send first, level 11 would yield before it and the
        // message would be recorded as 11.
        Yield();
        if (depth < kDeepest) {
            SendMessage(h, kWalk, depth + 1, 0);
        }
        // The nested call left its own level here, so it is set back while the calls unwind.
        depthNow = depth;
        return 0;
    });
    OnMessage(kPosted, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        postedSeenAt.push_back(depthNow);
        return 0;
    });
    SendMessage(hwnd, kWalk, 0, 0);
    EXPECT_EQ(deepest, kDeepest);
    // Each posted message ran in the yield of the very call that posted it.
    EXPECT_EQ(postedSeenAt, (std::vector<WPARAM>{0, 10, 20, 30, 40}));
}

TEST_F(QueueTest, QuitSurvivesTheYieldLoopThatSwallowsIt) {
    const HWND hwnd = MakeTopLevel();
    // WM_CLOSE has no handler, so DefWindowProc destroys the window, and this turns the
    // destruction into a quit request with code 3.
    OnMessage(WM_DESTROY, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        PostQuitMessage(3);
        return 0;
    });
    int nested = 0;
    OnMessage(kWalk, [&](HWND h, UINT, WPARAM depth, LPARAM) -> LRESULT {
        ++nested;
        if (depth == 2) {
            PostMessage(h, WM_CLOSE, 0, 0); // the teardown runs inside the walk
        }
        // At level 2 this one loop takes WM_CLOSE, which destroys the window and posts the quit
        // request, and then takes that request as well. The main loop must still learn of it once
        // the walk has unwound.
        Yield();
        // Level 2 would go on to 3 by its depth alone; the dead window stops it. The calls are
        // thus 0, 1 and 2, where an undisturbed walk would make five.
        if (depth < 4 && IsWindow(h)) {
            SendMessage(h, kWalk, depth + 1, 0);
        }
        return 0;
    });
    // Posted, not sent, so the walk starts inside the main loop's dispatch and the quit request is
    // swallowed below the GetMessage that has to report it.
    PostMessage(hwnd, kWalk, 0, 0);
    EXPECT_EQ(RunMainLoop(), 3);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(nested, 3); // the levels after the teardown found no window
    MSG msg{};
    EXPECT_FALSE(GetMessage(&msg, 0, 0, 0)); // and the request stays
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3);
}

TEST_F(QueueTest, PeekHandsTheQuitRequestOutOnce) {
    PostQuitMessage(5);
    MSG msg{};
    // PM_NOREMOVE leaves the request in place, so the next peek sees it again and is the one that
    // uses it up.
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 5);
    // A peek no longer finds the request once one has removed it, but GetMessage goes on answering
    // 0 with the same code. A yield loop can therefore end, and the main loop can still quit.
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_FALSE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(msg.wParam, 5);
}

TEST_F(QueueTest, WaitingWithNoScriptLeftStarves) {
    MakeTopLevel();
    int stepsRun = 0;
    plat::script::then([&] { ++stepsRun; });
    plat::script::then([&] { ++stepsRun; });
    // Neither step posts a message, so once both have run nothing can wake the wait. It ends the
    // loop with the starvation code and does not block.
    EXPECT_EQ(RunMainLoop(), plat::script::kStarvedExitCode);
    EXPECT_EQ(stepsRun, 2);
    EXPECT_TRUE(plat::script::starved());
}

TEST_F(QueueTest, FilteredWaitStillStarvesWhileOtherMessagesWait) {
    const HWND a = MakeTopLevel();
    const HWND b = MakeTopLevel();
    PostMessage(a, kPosted, 0, 0);
    MSG msg{};
    // The waiting message belongs to the other window, so it does not satisfy the filter and the
    // wait counts as starved.
    EXPECT_FALSE(GetMessage(&msg, b, 0, 0));
    EXPECT_EQ(msg.wParam, plat::script::kStarvedExitCode);
}

TEST_F(QueueTest, PollHookRunsAtEveryPollAndWhatItPostsIsNoStarvation) {
    const HWND hwnd = MakeTopLevel();
    int polls = 0;
    plat::script::setPollHook([&] {
        // The two peeks below are polls 1 and 2 and find nothing. Poll 3 comes from the main
        // loop's wait, and the WM_CLOSE it posts arrives in time to save that wait from starving.
        if (++polls == 3) {
            PostMessage(hwnd, WM_CLOSE, 0, 0); // as Ctrl+C turns into Cancel
        }
    });
    MSG msg{};
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    OnMessage(WM_DESTROY, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        PostQuitMessage(0);
        return 0;
    });
    EXPECT_EQ(RunMainLoop(), 0);
    EXPECT_FALSE(plat::script::starved());
    // The wait that picks up the quit request adds no poll, so the count stays at 3.
    EXPECT_EQ(polls, 3);
    plat::script::setPollHook(nullptr); // it refers to this test's locals
}

// A hook that replaces itself, also from a poll nested inside it, keeps what it captured
// until its run ends; the new hook runs from the next poll on.
TEST_F(QueueTest, PollHookThatReplacesItselfFinishesItsRun) {
    std::vector<std::string> seen;
    // Held by the hook's capture, so its lifetime shows whether the running hook outlives its own
    // replacement.
    auto ownData = std::make_shared<std::string>("first");
    plat::script::setPollHook([ownData, &seen] {
        plat::script::setPollHook([&seen] { seen.emplace_back("second"); });
        MSG nested{};
        PeekMessage(&nested, 0, 0, 0, PM_REMOVE); // polls the new hook
        // Read after the replacement and the nested poll: if setting the new hook destroyed the
        // running one, this string would be gone already.
        seen.push_back(*ownData);
    });
    ownData.reset(); // only the hook holds it now
    MSG msg{};
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    // The first peek starts the old hook, whose nested poll adds "second" before it adds "first"
    // itself. The second peek runs the new hook alone.
    EXPECT_EQ(seen, (std::vector<std::string>{"second", "first", "second"}));
    plat::script::setPollHook(nullptr);
}

TEST_F(QueueTest, StepsOnlyWhenWaitingStayOutOfTheYield) {
    int ran = 0;
    plat::script::setStepsOnlyWhenWaiting(true);
    plat::script::then([&] { ++ran; });
    MSG msg{};
    // The queue is empty and a step is ready, yet a peek does not wait, so the step stays where it
    // is.
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(ran, 0);
    EXPECT_FALSE(GetMessage(&msg, 0, 0, 0)); // runs it, then starves
    EXPECT_EQ(ran, 1);
    plat::script::then([&] { ++ran; }); // the user is back: the loop may wait again
    EXPECT_FALSE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(ran, 2);
}

TEST_F(QueueTest, PostedMessagesComeBeforePaintAndPaintOnlyForInvalidWindows) {
    const HWND hwnd = MakeTopLevel(WS_OVERLAPPED | WS_VISIBLE);
    MSG msg{};
    // Dispatching is what ends this loop: WM_PAINT comes back for as long as the window is
    // invalid, and removing the message does not validate it.
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        DispatchMessage(&msg); // the first paint of the new window
    }
    // Drops the first paint's messages, so the WM_ERASEBKGND counted at the end belongs to the
    // repaint below.
    Log().clear();
    // TRUE asks for the background to be erased. The window is invalid before the message is
    // posted, yet the posted message has to come out first.
    InvalidateRect(hwnd, nullptr, TRUE);
    PostMessage(hwnd, kPosted, 1, 0);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, kPosted);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_PAINT);
    DispatchMessage(&msg); // DefWindowProc validates
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(CountOf(WM_ERASEBKGND, hwnd), 1);
}

TEST_F(QueueTest, PeekFiltersByWindowAndRange) {
    const HWND a = MakeTopLevel();
    const HWND b = MakeTopLevel();
    PostMessage(a, kPosted, 1, 0);
    PostMessage(b, kWalk, 2, 0);
    PostMessage(a, kWalk, 3, 0);
    MSG msg{};
    // The window filter passes over message 1, and PM_NOREMOVE keeps message 2 for the range
    // filter that follows.
    ASSERT_TRUE(PeekMessage(&msg, b, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 2);
    // Window 0 matches both windows, and equal bounds let a single message number through: 2 and 3
    // come out in the order posted, whichever window they belong to.
    ASSERT_TRUE(PeekMessage(&msg, 0, kWalk, kWalk, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 2);
    ASSERT_TRUE(PeekMessage(&msg, 0, kWalk, kWalk, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3);
    EXPECT_FALSE(PeekMessage(&msg, 0, kWalk, kWalk, PM_REMOVE));
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 1); // the others kept their place
}

TEST_F(QueueTest, DestroyTellsOwnedPopupsAndChildrenFirstAndLeavesDeadHandlesHarmless) {
    const HWND top = MakeTopLevel();
    const HWND child = MakeChild(top, 1, 0, 0, 10, 10);
    const HWND grandchild = MakeChild(child, 2, 0, 0, 5, 5);
    // The popup names the child as its parent, which makes it a popup of the child's top-level
    // window.
    const HWND owned =
        CreateWindow("RECORDER", "", WS_POPUP, 0, 0, 10, 10, child, 0, kInstance, nullptr);
    EXPECT_EQ(GetParent(owned), top); // a popup is owned by the top-level window
    Log().clear();
    ASSERT_TRUE(DestroyWindow(top));
    std::vector<HWND> destroyed;
    for (const Seen& seen : Log()) {
        if (seen.message == WM_DESTROY) {
            destroyed.push_back(seen.hwnd);
        }
    }
    // The owned popup goes first although it was made last; then the tree goes from the bottom up,
    // so a parent hears of its end after its children.
    EXPECT_EQ(destroyed, (std::vector<HWND>{owned, grandchild, child, top}));
    // Calls on a dead handle must fail with zero, for the window destroyed directly and for those
    // that went with it.
    for (HWND gone : {top, child, grandchild, owned}) {
        EXPECT_FALSE(IsWindow(gone));
        EXPECT_EQ(SendMessage(gone, WM_USER, 0, 0), 0);
        EXPECT_FALSE(PostMessage(gone, WM_USER, 0, 0));
        EXPECT_FALSE(DestroyWindow(gone));
        EXPECT_EQ(GetParent(gone), 0);
    }
}

TEST_F(QueueTest, KeyDownsThatCarryACharacterBecomeCharacters) {
    const HWND hwnd = MakeTopLevel(WS_OVERLAPPED | WS_VISIBLE);
    // Key messages go to the window with the focus.
    SetFocus(hwnd);
    plat::script::then([] {
        plat::script::type("a*");
        plat::script::key(VK_RETURN);
        plat::script::key(VK_F1);
    });
    RunMainLoop();
    std::vector<WPARAM> characters;
    for (const Seen& seen : Log()) {
        if (seen.message == WM_CHAR) {
            characters.push_back(seen.wParam);
        }
    }
    // F1 carries no character, so four keys give three WM_CHAR messages but four downs and four
    // ups. TranslateMessage in the main loop makes the characters.
    EXPECT_EQ(characters, (std::vector<WPARAM>{'a', '*', '\r'}));
    EXPECT_EQ(CountOf(WM_KEYDOWN, hwnd), 4);
    EXPECT_EQ(CountOf(WM_KEYUP, hwnd), 4);
}

TEST_F(QueueTest, KeyStateFollowsTheMessageTaken) {
    const HWND hwnd = MakeTopLevel(WS_OVERLAPPED | WS_VISIBLE);
    SetFocus(hwnd);
    std::vector<bool> shiftAtKeyDown;
    OnMessage(WM_KEYDOWN, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        // GetKeyState sets the top bit of its signed result while the key is down, hence the test
        // for a negative value.
        shiftAtKeyDown.push_back(GetKeyState(VK_SHIFT) < 0);
        return 0;
    });
    // One step queues both keys before either is dispatched. Shift is already up again by then, so
    // the first WM_KEYDOWN sees it down only if the key state moves with the messages taken.
    plat::script::then([] {
        plat::script::key(VK_TAB, plat::script::kShift);
        plat::script::key(VK_TAB);
    });
    RunMainLoop();
    EXPECT_EQ(shiftAtKeyDown, (std::vector<bool>{true, false}));
}

} // namespace
} // namespace usertest
