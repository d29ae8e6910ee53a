// Bad input to the window manager: handles that are no (or no longer) windows, missing
// pointers and names, damaged templates. Every call answers quietly; nothing crashes.
#include "tests/user/support.h"

namespace usertest {
namespace {

using BadInputTest = UserTest;
// Fixed numbers standing for a window and a menu that were never created.
constexpr HWND kNoWindow = 0x7777;
constexpr HMENU kNoMenu = 0x1234;

TEST_F(BadInputTest, CallsOnHandlesThatAreNoWindows) {
    const HWND gone = MakeTopLevel();
    DestroyWindow(gone);
    // The three ways a handle can be wrong: null, never given out, and given out but destroyed
    // since.
    for (HWND hwnd : {HWND{0}, kNoWindow, gone}) {
        // The output arguments start with values that are not the expected answers, so a call that
        // leaves them alone can be told from one that writes them. GetClientRect must turn the 1
        // into 0, and GetWindowText must turn "x" into an empty string.
        RECT rect{1, 1, 1, 1};
        POINT pt{3, 4};
        char text[8] = "x";
        EXPECT_EQ(ShowWindow(hwnd, SW_SHOW), FALSE);
        EXPECT_EQ(EnableWindow(hwnd, FALSE), FALSE);
        EXPECT_EQ(IsWindowEnabled(hwnd), FALSE);
        SetWindowText(hwnd, "a");
        EXPECT_EQ(GetWindowText(hwnd, text, sizeof text), 0);
        EXPECT_STREQ(text, "");
        GetClientRect(hwnd, &rect);
        EXPECT_EQ(rect.right, 0);
        // Unlike the rectangle, the point is left as it was: there is no window origin to add, so
        // x stays 3.
        ClientToScreen(hwnd, &pt);
        EXPECT_EQ(pt.x, 3);
        EXPECT_EQ(SetWindowLong(hwnd, GWL_STYLE, 0), 0);
        EXPECT_EQ(GetDlgItem(hwnd, 1), 0);
        EXPECT_EQ(GetMenu(hwnd), 0);
        EXPECT_EQ(GetSystemMenu(hwnd, FALSE), 0);
        EXPECT_EQ(SetFocus(hwnd), 0);
        EXPECT_EQ(IsDialogMessage(hwnd, nullptr), FALSE);
        EXPECT_EQ(CreateDialog(kInstance, "none", hwnd, nullptr), 0);
        EXPECT_EQ(DefWindowProc(hwnd, WM_CLOSE, 0, 0), 0);
        // These three return nothing to compare; the check is that the loop gets past them for
        // each handle.
        UpdateWindow(hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);
        EndDialog(hwnd, 1);
    }
    MSG msg{kNoWindow, WM_PAINT, 0, 0, 0, {0, 0}};
    EXPECT_EQ(DispatchMessage(&msg), 0);
    EXPECT_EQ(DispatchMessage(nullptr), 0);
    EXPECT_EQ(TranslateMessage(nullptr), FALSE);
    EXPECT_EQ(TranslateAccelerator(kNoWindow, 0, &msg), 0);
}

TEST_F(BadInputTest, MissingNamesAndClasses) {
    EXPECT_FALSE(RegisterClass(nullptr));
    WNDCLASS wc{};
    EXPECT_FALSE(RegisterClass(&wc)); // no name, no procedure
    wc.lpszClassName = "recorder";
    // The structure now has both a name and a procedure, so only the clash with the class already
    // registered is left as a reason to refuse it.
    wc.lpfnWndProc = DefWindowProc;
    EXPECT_FALSE(RegisterClass(&wc)); // taken, whatever the case
    EXPECT_EQ(CreateWindow(nullptr, "", 0, 0, 0, 1, 1, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(CreateWindow("NO SUCH", "", 0, 0, 0, 1, 1, 0, 0, 0, nullptr), 0);
    // The class is a known one here, so the refusal comes from the parent: a child window needs a
    // parent that exists.
    EXPECT_EQ(CreateWindow("RECORDER", nullptr, WS_CHILD, 0, 0, 1, 1, kNoWindow, 0, 0, nullptr), 0);
    EXPECT_EQ(LoadMenu(kInstance, nullptr), 0);
    EXPECT_EQ(LoadIcon(kInstance, nullptr), 0);
    EXPECT_EQ(LoadAccelerators(99, "x"), 0);
    EXPECT_EQ(EnableMenuItem(kNoMenu, 1, MF_GRAYED), -1);
    // 0xFFFF is -1 in 16 bits, so a missing menu cannot be mistaken for an item with state 0,
    // which is an enabled one.
    EXPECT_EQ(GetMenuState(kNoMenu, 1, MF_BYPOSITION), 0xFFFF);
    EXPECT_EQ(DefHookProc(0, 0, 0, nullptr), 0u);
    // The end of a hook chain comes in two forms, no pointer at all and a pointer to a null
    // procedure; both answer 0 and call nothing.
    FARPROC none = nullptr;
    EXPECT_EQ(DefHookProc(0, 0, 0, &none), 0u);
    EXPECT_EQ(SetWindowsHook(WH_MSGFILTER, nullptr), nullptr);
    EXPECT_FALSE(UnhookWindowsHook(WH_MSGFILTER, nullptr));
    EXPECT_EQ(SetClipboardData(CF_TEXT, 0), 0); // not open
    EXPECT_EQ(GetClipboardData(CF_TEXT), 0);
}

TEST_F(BadInputTest, CreateAnsweringMinusOneMakesNoWindow) {
    // The return type is spelled out because a bare -1 would make the lambda return int.
    OnMessage(WM_CREATE, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return -1; });
    EXPECT_EQ(MakeTopLevel(), 0);
    // The refused window still gets its WM_DESTROY, exactly once, so a window procedure can
    // release what it took before it refused.
    EXPECT_EQ(CountOf(WM_DESTROY), 1);
}

// A damaged template: an unclosed popup at the end, a control class nobody registered.
const plat::MenuItemTemplate kUnclosed[] = {
    {MF_POPUP, 0, "&File"}, {MF_STRING, 7, "&Open"}, {MF_POPUP, 0, "&Last"}};
// The second entry claims five items but has no array, so the loader must test the pointer and not
// rely on the count. The dialog "NoItems" below does the same with three.
const plat::MenuTemplate kMenus[] = {{"Unclosed", kUnclosed, std::size(kUnclosed)},
                                     {"Empty", nullptr, 5}};
const plat::DlgItemTemplate kBadItems[] = {
    {"NOSUCHCLASS", "", 1, 0, 0, 10, 10, WS_CHILD | WS_VISIBLE}};
const plat::DlgTemplate kDialogs[] = {
    {"BadItem", WS_POPUP, 0, 0, 50, 50, "", kBadItems, std::size(kBadItems)},
    {"NoItems", WS_POPUP, 0, 0, 50, 50, "", nullptr, 3}};
const plat::ResourceSet kResources{
    kDialogs, std::size(kDialogs), kMenus, std::size(kMenus), nullptr, 0, nullptr, 0};

TEST_F(BadInputTest, DamagedTemplates) {
    plat::BindResources(kInstance, kResources);
    // The name is looked up without regard to case: the template is called "Unclosed". The missing
    // end marks do not stop it from loading.
    const HMENU menu = LoadMenu(kInstance, "unclosed");
    ASSERT_NE(menu, 0);
    // Item 7 sits inside the File popup, so finding it by command shows that the search goes down
    // into submenus; 0 means present and enabled.
    EXPECT_EQ(GetMenuState(menu, 7, MF_BYCOMMAND), 0u);
    EXPECT_EQ(LoadMenu(kInstance, "Empty"), 0);
    EXPECT_EQ(CreateDialog(kInstance, "BadItem", 0, nullptr), 0);
    // DialogBox reports failure as -1, where CreateDialog above answers with a null handle.
    EXPECT_EQ(DialogBox(kInstance, "NoItems", 0, nullptr), -1);
    EXPECT_TRUE(plat::script::messageBoxes().empty());
}

} // namespace
} // namespace usertest
