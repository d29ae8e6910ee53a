// Message boxes, the clipboard, help calls and icons: what the scripted user sees of them.
#include <cstring>

#include "tests/user/support.h"

namespace usertest {
namespace {

namespace script = plat::script;

// The tests share a captioned top-level window and a child, since an owner may be either while it
// is the top-level one that gets disabled. Boxes are answered in two ways: at once by the script,
// or, after setAutoAnswer(false), by queued steps that run inside MessageBox's own loop. Such
// steps have to be queued before the call, because MessageBox does not return until the box has
// ended.
class BoxTest : public UserTest {
  protected:
    void SetUp() override {
        UserTest::SetUp();
        main_ = MakeTopLevel(WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE);
        child_ = MakeChild(main_, 5, 0, 0, 50, 50);
    }
    HWND main_ = 0;
    HWND child_ = 0;
};

TEST_F(BoxTest, EveryBoxIsRecordedAndAnsweredWithItsFirstButton) {
    std::vector<std::string> observed;
    // The observer holds a reference to the local vector, so it must not be called after this
    // test; both boxes open within it.
    script::setMessageBoxObserver(
        [&](const script::MessageBoxRecord& box) { observed.push_back(box.text); });
    // Gives the focus a known place, so that its return can be checked after the boxes.
    SetFocus(child_);
    // The first button follows from the flags: OK for MB_OK, Yes for MB_YESNO.
    EXPECT_EQ(MessageBox(child_, "Clipboard is unavailable!", "ZO'd", MB_OK | MB_ICONHAND), IDOK);
    EXPECT_EQ(MessageBox(0, "No owner", "Caption", MB_YESNO), IDYES);
    ASSERT_EQ(script::messageBoxes().size(), 2u);
    const script::MessageBoxRecord& first = script::messageBoxes()[0];
    // The record keeps the owner as it was passed, the child, although main_ is the window that
    // was disabled.
    EXPECT_EQ(first.owner, child_);
    EXPECT_EQ(first.text, "Clipboard is unavailable!");
    EXPECT_EQ(first.caption, "ZO'd");
    EXPECT_EQ(first.flags, MB_OK | MB_ICONHAND);
    EXPECT_TRUE(first.ownerDisabled); // the owner's top-level window
    // With no owner there is no window to disable.
    EXPECT_FALSE(script::messageBoxes()[1].ownerDisabled);
    EXPECT_EQ(observed, (std::vector<std::string>{"Clipboard is unavailable!", "No owner"}));
    EXPECT_TRUE(IsWindowEnabled(main_));
    EXPECT_EQ(GetFocus(), child_); // back where it was
}

TEST_F(BoxTest, WithoutAutoAnswerTheBoxRunsItsOwnLoopUntilAnswered) {
    script::setAutoAnswer(false);
    // Static because the hook must be a plain function, so its lambda can capture nothing; cleared
    // because a static outlives one run of the test.
    static std::vector<int16_t> codes;
    codes.clear();
    const auto filter = [](int16_t code, WPARAM, LPARAM) -> DWORD {
        codes.push_back(code);
        // 0 lets the message go on to the box; any other value would claim it as handled.
        return 0;
    };
    // The plus turns the captureless lambda into a function pointer, which ToFarProc can take.
    SetWindowsHook(WH_MSGFILTER, ToFarProc(+filter));
    bool openInside = false;
    bool ownerDisabledInside = false;
    // Runs inside the MessageBox call below, so the locals it refers to are still alive.
    script::then([&] {
        openInside = script::messageBoxOpen();
        ownerDisabledInside = !script::isEnabled(main_);
        // Disabling main_ stops its input only; a posted message must still be dispatched, which
        // the count after the box shows.
        PostMessage(main_, WM_USER, 0, 0); // the owner's messages still run
    });
    // A step of its own, so that the box's loop can take the posted WM_USER before the answer ends
    // it.
    script::then([] { script::answerMessageBox(IDCANCEL); });
    EXPECT_EQ(MessageBox(main_, "Sure?", "Caption", MB_OKCANCEL), IDCANCEL);
    EXPECT_TRUE(openInside);
    EXPECT_TRUE(ownerDisabledInside);
    EXPECT_FALSE(script::messageBoxOpen());
    EXPECT_EQ(CountOf(WM_USER, main_), 1);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), MSGF_MESSAGEBOX);
}

TEST_F(BoxTest, TheBoxTakesEnterAndAnUnansweredBoxEndsWhenTheScriptRunsOut) {
    script::setAutoAnswer(false);
    script::then([] { script::key(VK_RETURN); });
    EXPECT_EQ(MessageBox(main_, "Enter", "Caption", MB_OK), IDOK);
    // The one step was used up by the first box. With nothing left to wait for, this one gives 0,
    // which is no button's id, and its owner must still be enabled again.
    EXPECT_EQ(MessageBox(main_, "Nobody answers", "Caption", MB_OK), 0);
    EXPECT_TRUE(script::starved());
    EXPECT_TRUE(IsWindowEnabled(main_));
}

// A box shows its text and a push button per answer; a click on one gives its answer, and the
// stop icon is drawn into the box.
TEST_F(BoxTest, TheBoxHasItsTextAndButtonsAndAClickAnswers) {
    script::setAutoAnswer(false);
    std::vector<std::string> buttons;
    std::string text;
    HWND box = 0;
    script::then([&] {
        // While the box is open the focus is on the box window itself, which is how the step gets
        // its handle.
        box = GetFocus();
        // Each button's control id is the answer it gives. The texts are copied out now because
        // the controls go away with the box.
        buttons = {script::text(GetDlgItem(box, IDOK)), script::text(GetDlgItem(box, IDCANCEL))};
        // The message text is the control with id -1.
        text = script::text(GetDlgItem(box, -1));
        script::click(GetDlgItem(box, IDCANCEL));
    });
    EXPECT_EQ(MessageBox(main_, "Two\nlines", "Caption", MB_OKCANCEL | MB_ICONHAND), IDCANCEL);
    EXPECT_EQ(buttons, (std::vector<std::string>{"OK", "Cancel"}));
    EXPECT_EQ(text, "Two\nlines");
    EXPECT_FALSE(IsWindow(box));
    bool stopIconDrawn = false;
    for (const script::IconDraw& draw : script::iconsDrawn()) {
        // Once true it stays true, so other icons drawn before or after do not matter. The box's
        // handle is only compared here, its window being gone.
        stopIconDrawn = stopIconDrawn || (draw.hwnd == box && draw.icon == LoadIcon(0, IDI_HAND));
    }
    EXPECT_TRUE(stopIconDrawn);
}

// An answer from a step ends the box at once, before any later step runs, also when that
// step posts nothing.
TEST_F(BoxTest, AnAnswerEndsTheBoxBeforeTheNextStep) {
    script::setAutoAnswer(false);
    bool laterStepRan = false;
    script::then([] { script::answerMessageBox(IDOK); });
    script::then([&] { laterStepRan = true; });
    EXPECT_EQ(MessageBox(main_, "Answered", "Caption", MB_OK), IDOK);
    EXPECT_FALSE(laterStepRan);
    // The later step is still queued, and starved() is false: the answer ended the box, not an
    // empty script.
    EXPECT_EQ(script::pending(), 1u);
    EXPECT_FALSE(script::starved());
}

// Makes a movable block holding the text and its terminating null: "C:\A.TXT" with its line end is
// 10 characters, so 11 bytes. The caller owns the block until SetClipboardData takes it.
HGLOBAL TextBlock(const char* text) {
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(std::strlen(text) + 1));
    std::memcpy(GlobalLock(block), text, std::strlen(text) + 1);
    GlobalUnlock(block);
    return block;
}

TEST_F(BoxTest, ClipboardOwnershipAndItsBlocks) {
    // Compared as a difference, so blocks that were already alive do not matter.
    const int blocksBefore = plat::LiveGlobalBlocks();
    ASSERT_TRUE(OpenClipboard(main_));
    EXPECT_FALSE(OpenClipboard(child_)); // another window holds it open
    // Makes the window that opened the clipboard its owner; this comes before the new data, as
    // emptying afterwards would throw that away.
    EXPECT_TRUE(EmptyClipboard());
    // On success the block belongs to the clipboard, so the test must not free it.
    EXPECT_NE(SetClipboardData(CF_TEXT, TextBlock("C:\\A.TXT\r\n")), 0);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(script::clipboardText(), "C:\\A.TXT\r\n");
    EXPECT_EQ(plat::LiveGlobalBlocks(), blocksBefore + 1); // the clipboard owns it

    // Stands for another program having the clipboard open: none of the windows here does, and
    // opening fails all the same.
    script::holdClipboardOpen(true);
    EXPECT_FALSE(OpenClipboard(main_));
    script::holdClipboardOpen(false);

    // A different window may read and empty what main_ put there.
    ASSERT_TRUE(OpenClipboard(child_));
    EXPECT_NE(GetClipboardData(CF_TEXT), 0);
    EXPECT_TRUE(EmptyClipboard()); // frees the block it held
    EXPECT_EQ(GetClipboardData(CF_TEXT), 0);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(plat::LiveGlobalBlocks(), blocksBefore);
    EXPECT_EQ(script::clipboardText(), "");
    // The clipboard was closed just above, so a second close has nothing to do.
    EXPECT_FALSE(CloseClipboard());
    EXPECT_FALSE(EmptyClipboard()); // not open
}

TEST_F(BoxTest, HelpCallsAreRecorded) {
    EXPECT_TRUE(WinHelp(main_, "TQWFIND.HLP", HELP_CONTEXT, 10002));
    ASSERT_EQ(script::helpCalls().size(), 1u);
    EXPECT_EQ(script::helpCalls()[0].hwnd, main_);
    EXPECT_EQ(script::helpCalls()[0].file, "TQWFIND.HLP");
    EXPECT_EQ(script::helpCalls()[0].command, HELP_CONTEXT);
    EXPECT_EQ(script::helpCalls()[0].data, 10002u);
}

// The resource set keeps a pointer to this array and its length, so both live at file scope and
// outlast the test body.
const plat::IconTemplate kIcons[] = {{"Magnify", {}}};
const plat::ResourceSet kIconSet{nullptr, 0, nullptr, 0, nullptr, 0, kIcons, std::size(kIcons)};

TEST_F(BoxTest, IconsLoadByNameAndDrawingIsRecorded) {
    // Must come before the first LoadIcon, which looks names up in the set bound to the instance.
    plat::BindResources(kInstance, kIconSet);
    const HICON icon = LoadIcon(kInstance, "MAGNIFY");
    ASSERT_NE(icon, 0);
    // Case does not matter, and a second load gives the same handle.
    EXPECT_EQ(LoadIcon(kInstance, "magnify"), icon);
    EXPECT_EQ(LoadIcon(kInstance, "RUD"), 0);
    EXPECT_NE(LoadIcon(0, IDI_APPLICATION), 0);
    OnMessage(WM_PAINT, [icon](HWND hwnd, UINT, WPARAM, LPARAM) -> LRESULT {
        PAINTSTRUCT ps{};
        // BeginPaint validates the window. Without it the window would stay invalid and the last
        // UpdateWindow would paint again, making two draws.
        const HDC dc = BeginPaint(hwnd, &ps);
        DrawIcon(dc, 60, 120, icon);
        EndPaint(hwnd, &ps);
        return 0;
    });
    InvalidateRect(main_, nullptr, TRUE);
    // Sends WM_PAINT straight to the window, so the test needs no message loop.
    UpdateWindow(main_);
    ASSERT_EQ(script::iconsDrawn().size(), 1u);
    EXPECT_EQ(script::iconsDrawn()[0].hwnd, main_);
    EXPECT_EQ(script::iconsDrawn()[0].x, 60);
    EXPECT_EQ(script::iconsDrawn()[0].icon, icon);
    UpdateWindow(main_); // valid now: no second paint
    EXPECT_EQ(script::iconsDrawn().size(), 1u);
}

} // namespace
} // namespace usertest
