// Menus and accelerators: the class menu, item states, WM_INITMENU each time the bar opens,
// the keyboard's menu loop, grayed items, and accelerator keys with their modifiers.
#include "tests/support/param_names.h"
#include "tests/user/support.h"

namespace usertest {
namespace {

using plat::AccelEntry;
using plat::AccelTemplate;
using plat::MenuItemTemplate;
using plat::MenuTemplate;
namespace script = plat::script;
using script::kAlt;
using script::kCtrl;
using script::kNone;
using script::kShift;

constexpr WORD kStart = 1003;
constexpr WORD kExit = 1002;
constexpr WORD kCut = 1202;
constexpr WORD kCopy = 1203;
constexpr WORD kClear = 1205;
constexpr WORD kIndex = 1101;
constexpr WORD kContext = 1104;

// The table is flat: a MF_POPUP row is followed by the rows of its popup, and MF_END marks the
// last row of a level. Help carries both flags because it is the last name on the bar, and its own
// last item carries MF_END again. On the bar, Search has position 0, Edit 1 and Help 2, and the
// tests that work by position rely on that order.
const MenuItemTemplate kMenuItems[] = {
    {MF_POPUP, 0, "&Search"},
    {MF_STRING, kStart, "&Start\tEnter"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, kExit, "E&xit\tAlt+F4"},
    {MF_POPUP, 0, "&Edit"},
    {MF_GRAYED, kCut, "Cu&t\tDel"},
    {MF_STRING, kCopy, "&Copy\tCtrl+Ins"},
    {MF_GRAYED | MF_END, kClear, "C&lear\tShift+Del"},
    {MF_POPUP | MF_END, 0, "\b&Help"},
    {MF_STRING, kIndex, "&Index\tShift+F1"},
    {MF_STRING | MF_END, kContext, "&Context\tF1"},
};
const MenuTemplate kMenus[] = {{"MenuTag", kMenuItems, std::size(kMenuItems)}};
// Delete and F1 each appear twice, told apart by FSHIFT alone, so a lookup that ignored the
// modifiers would give the wrong command. Both Delete entries name items that the menu template
// grays, which the accelerator tests need.
const AccelEntry kAccelEntries[] = {
    {FVIRTKEY, VK_DELETE, kCut},
    {FVIRTKEY | FCONTROL, VK_INSERT, kCopy},
    {FVIRTKEY | FSHIFT, VK_DELETE, kClear},
    {FVIRTKEY | FALT, VK_F4, kExit},
    {FVIRTKEY | FSHIFT, VK_F1, kIndex},
    {FVIRTKEY, VK_F1, kContext},
};
const AccelTemplate kAccels[] = {{"MenuAccelerators", kAccelEntries, std::size(kAccelEntries)}};
const plat::ResourceSet kResources{
    nullptr, 0, kMenus, std::size(kMenus), kAccels, std::size(kAccels), nullptr, 0};

// Both bits together are what the tests set through EnableMenuItem. The template rows set
// MF_GRAYED alone, so masking the state of Cut with this value leaves MF_GRAYED and not the whole
// mask.
constexpr WORD kGray = MF_GRAYED | MF_DISABLED;

class MenuTest : public UserTest {
  protected:
    // The resources are bound before the window is made, since its class menu is looked for among
    // them. The name given here is "menutag" and the table says "MenuTag", so the lookup has to
    // ignore case.
    void SetUp() override {
        StartClean(0, "menutag");
        plat::BindResources(kInstance, kResources);
        main_ = MakeTopLevel(WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE);
        SetFocus(main_);
        // Cleared last, so that messages from creating and focusing the window don't reach the
        // counts the tests make.
        Log().clear();
    }

    // Gives the command ids in the order they arrived. Commands sent to another window are left
    // out, so a test comparing the whole vector also notices an extra or doubled command to the
    // main window.
    std::vector<WPARAM> Commands() const {
        std::vector<WPARAM> ids;
        for (const Seen& seen : Log()) {
            if (seen.message == WM_COMMAND && seen.hwnd == main_) {
                ids.push_back(seen.wParam);
            }
        }
        return ids;
    }

    // Queues one step and runs the main loop until the script has nothing more to give. The
    // starved exit code is the expected end: another code would mean that the loop ended for some
    // other reason. Because the loop is over before this returns, a step may capture the caller's
    // locals by reference.
    void Drive(script::Step step, HACCEL accel = 0) {
        script::then(std::move(step));
        EXPECT_EQ(RunMainLoop(0, accel, main_), script::kStarvedExitCode);
    }

    HWND main_ = 0;
};

TEST_F(MenuTest, ClassMenuGivesTheWindowItsBarAndClientArea) {
    const HMENU menu = GetMenu(main_);
    ASSERT_NE(menu, 0);
    RECT client{};
    GetClientRect(main_, &client);
    EXPECT_EQ(client.right, 400);
    // Only the caption and the menu bar are taken off the height, and the width stays whole, so
    // this window has no frame that takes up client space.
    EXPECT_EQ(client.bottom, 300 - GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYMENU));
    EXPECT_EQ(GetMenuState(menu, kCut, MF_BYCOMMAND) & kGray, MF_GRAYED);
    // An unknown id answers all bits set, which is -1 in 16 bits. Masking that value would make a
    // missing item look grayed, so it is compared whole.
    EXPECT_EQ(GetMenuState(menu, 9999, MF_BYCOMMAND), 0xFFFF);
    EXPECT_NE(GetMenuState(menu, 0, MF_BYPOSITION) & MF_POPUP, 0u);
}

TEST_F(MenuTest, EnableMenuItemAnswersThePreviousState) {
    const HMENU menu = GetMenu(main_);
    // The answer is the state before the call: 0 here because Start was enabled, then kGray from
    // the next call, which enables it again. An id that isn't in the menu gives -1, which can't be
    // mistaken for an earlier state.
    EXPECT_EQ(EnableMenuItem(menu, kStart, MF_BYCOMMAND | MF_GRAYED | MF_DISABLED), 0);
    EXPECT_EQ(script::menuItemState(main_, kStart), kGray);
    EXPECT_EQ(EnableMenuItem(menu, kStart, MF_BYCOMMAND | MF_ENABLED), kGray);
    EXPECT_EQ(script::menuItemState(main_, kStart), 0);
    EXPECT_EQ(EnableMenuItem(menu, 9999, MF_BYCOMMAND | MF_GRAYED), -1);
    // A popup row has id 0 in the template, so the popup is addressed by its position; 1 is Edit.
    EXPECT_EQ(EnableMenuItem(menu, 1, MF_BYPOSITION | MF_GRAYED), 0); // the whole popup
    EXPECT_EQ(GetMenuState(menu, 1, MF_BYPOSITION) & kGray, MF_GRAYED);
}

TEST_F(MenuTest, ChoosingAnItemInitsTheMenuThenPostsItsCommand) {
    // The handler grays Start on every opening, before the choice is made. That is why choosing
    // Start fails although the template has it enabled.
    OnMessage(WM_INITMENU, [this](HWND, UINT, WPARAM menu, LPARAM) -> LRESULT {
        // What the program decides when the bar opens counts for this very choice.
        EnableMenuItem(static_cast<HMENU>(menu), kStart, MF_BYCOMMAND | MF_GRAYED);
        EXPECT_EQ(menu, GetMenu(main_));
        return 0;
    });
    // The two flags start at the opposite of what is expected, so the checks after the loop fail
    // if the step never ran.
    bool startChosen = true;
    bool copyChosen = false;
    Drive([&] {
        startChosen = script::chooseMenu(main_, "Search", "Start");
        copyChosen = script::chooseMenu(main_, "Edit", "Copy");
        EXPECT_FALSE(script::chooseMenu(main_, "Edit", "Cut"));
        EXPECT_FALSE(script::chooseMenu(main_, "Edit", "Paste"));
        EXPECT_TRUE(script::chooseMenu(main_, "Help", "Index")); // right-aligned popup
    });
    EXPECT_FALSE(startChosen);
    EXPECT_TRUE(copyChosen);
    EXPECT_EQ(Commands(), (std::vector<WPARAM>{kCopy, kIndex}));
    // Each of the five choices opens the bar once, including the three that fail: Start and Cut
    // are grayed and Paste doesn't exist.
    EXPECT_EQ(CountOf(WM_INITMENU, main_), 5);
}

struct MenuKeysCase {
    const char* name;
    std::vector<std::pair<WORD, WORD>> keys;
    std::vector<WPARAM> commands;
};

class MenuKeys : public MenuTest, public ::testing::WithParamInterface<MenuKeysCase> {};

TEST_P(MenuKeys, KeyboardMenuLoop) {
    const MenuKeysCase& c = GetParam();
    std::vector<int16_t> hookCodes;
    // A hook procedure is a plain function and can't capture, so the filter finds the vector
    // through this static pointer. It is set again for each case, because the vector it pointed to
    // before was a local of an earlier run.
    static std::vector<int16_t>* codes;
    codes = &hookCodes;
    const auto filter = [](int16_t code, WPARAM, LPARAM) -> DWORD {
        codes->push_back(code);
        // Zero lets the message go on to the menu; a nonzero answer would swallow the keys the
        // case depends on.
        return 0;
    };
    SetWindowsHook(WH_MSGFILTER, ToFarProc(+filter));
    Drive([&c] {
        for (const auto& [vk, mods] : c.keys) {
            script::key(vk, mods);
        }
    });
    EXPECT_EQ(Commands(), c.commands);
    // Moving from popup to popup stays within one opening of the bar, so WM_INITMENU comes once
    // however many keys are pressed.
    EXPECT_EQ(CountOf(WM_INITMENU, main_), 1);
    ASSERT_FALSE(hookCodes.empty());
    EXPECT_EQ(hookCodes.front(), MSGF_MENU);
}

// In the second case the first Down opens Search at Start and the next one steps over the
// separator to Exit. In the grayed case T leaves the popup open, so one Esc closes it and another
// leaves the bar. The last case needs two Lefts from Search to reach Help, because the system menu
// lies between them in the cycle.
INSTANTIATE_TEST_SUITE_P(
    Bar, MenuKeys,
    ::testing::Values(
        MenuKeysCase{"AltLetterThenItemLetter", {{'S', kAlt}, {'S', kNone}}, {kStart}},
        MenuKeysCase{"AltAloneThenArrowsAndEnter",
                     {{VK_MENU, kNone}, {VK_DOWN, kNone}, {VK_DOWN, kNone}, {VK_RETURN, kNone}},
                     {kExit}},
        MenuKeysCase{"F10ThenRightAndEnter",
                     {{VK_F10, kNone}, {VK_RIGHT, kNone}, {VK_RETURN, kNone}, {'C', kNone}},
                     {kCopy}},
        MenuKeysCase{"GrayedItemChoosesNothing",
                     {{'E', kAlt}, {'T', kNone}, {VK_ESCAPE, kNone}, {VK_ESCAPE, kNone}},
                     {}},
        MenuKeysCase{"LeftWrapsToTheLastPopup",
                     {{'S', kAlt}, {VK_LEFT, kNone}, {VK_LEFT, kNone}, {'I', kNone}},
                     {kIndex}}),
    testsupport::NameByNameField{});

// The mouse, in the main window's client pixels: the bar is the 20 pixels above the client
// area; on the default display a character is 8 pixels wide, a name has 8 on each side
// ("Search" 0-64, "Edit" 64-112, "Help" at the right end, 352-400) and an item is 18 high
// below a one-pixel frame ("Start" 1-19, the separator 19-27, "Exit" 27-45).
struct MenuMouseCase {
    const char* name;
    std::vector<std::pair<int16_t, int16_t>> clicks; // a negative y is on the bar
    std::pair<int16_t, int16_t> moveBefore;          // a move before the last click, if any
    std::vector<WPARAM> commands;
};

class MenuMouse : public MenuTest, public ::testing::WithParamInterface<MenuMouseCase> {};

TEST_P(MenuMouse, MouseMenuLoop) {
    const MenuMouseCase& c = GetParam();
    Drive([this, &c] {
        for (size_t i = 0; i < c.clicks.size(); ++i) {
            // Only x is tested, so {0, 0} stands for no move, and a move to x 0 would be skipped.
            if (i + 1 == c.clicks.size() && c.moveBefore.first != 0) {
                script::moveMouse(main_, c.moveBefore.first, c.moveBefore.second);
            }
            script::clickAt(main_, c.clicks[i].first, c.clicks[i].second);
        }
    });
    EXPECT_EQ(Commands(), c.commands);
    // This also holds for the case with a second click on the name: its third click lands in the
    // client area after the menu has closed, and must not open it again.
    EXPECT_EQ(CountOf(WM_INITMENU, main_), 1);
    EXPECT_EQ(GetCapture(), 0); // the menu let go of the mouse
}

// Traced with the sizes above: y 36 falls in Exit (27-45), y 22 in the separator (19-27) and y 10
// in Start (1-19). In the last case the popup ends at 400 and so begins at 400 - 178 = 222, which
// puts x 240 inside it although the name Help begins at 352.
INSTANTIATE_TEST_SUITE_P(
    Bar, MenuMouse,
    ::testing::Values(
        MenuMouseCase{"NameThenItem", {{30, -10}, {30, 36}}, {0, 0}, {kExit}},
        MenuMouseCase{"GrayedItemStaysOpenUntilAClickOutside",
                      {{80, -10}, {100, 10}, {300, 200}},
                      {0, 0},
                      {}},
        MenuMouseCase{"SecondClickOnTheNameCloses", {{30, -10}, {30, -10}, {30, 36}}, {0, 0}, {}},
        MenuMouseCase{
            "MovingAlongTheBarOpensTheOtherPopup", {{30, -10}, {370, 10}}, {370, -10}, {kIndex}},
        MenuMouseCase{"SeparatorChoosesNothing", {{30, -10}, {30, 22}, {30, 10}}, {0, 0}, {kStart}},
        // The Help popup (178 wide) would pass the window's right edge from 352: it ends at
        // that edge instead, so its Index item lies left of the Help name too.
        MenuMouseCase{
            "PopupAtTheRightEndStaysInTheWindow", {{370, -10}, {240, 10}}, {0, 0}, {kIndex}}),
    testsupport::NameByNameField{});

// Alt released alone opens the bar only in the window that took its press: an Alt pressed in
// a box that went before its release (the host closed the box) opens nothing in the window
// beneath, whose keys then stay its own.
TEST_F(MenuTest, AltPressedInAWindowThatWentOpensNoMenuWhereReleased) {
    const HWND box = MakeTopLevel(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE);
    // Press, closing and release are separate steps, so that the loop can deal with the press
    // while the box still exists.
    script::then([box] {
        SetFocus(box);
        script::keyDown(VK_MENU, kNone);
    });
    script::then([this, box] {
        DestroyWindow(box);
        SetFocus(main_);
    });
    script::then([] {
        script::keyUp(VK_MENU, kNone);
        script::key(VK_DOWN, kNone);
    });
    EXPECT_EQ(RunMainLoop(0, 0, main_), script::kStarvedExitCode);
    EXPECT_EQ(CountOf(WM_INITMENU, main_), 0) << "the release opened the menu bar";
    // An open menu would have taken the arrow for itself. The Alt press isn't counted here, since
    // it went to the box.
    EXPECT_EQ(CountOf(WM_KEYDOWN, main_), 1) << "the arrow is the window's";
}

TEST_F(MenuTest, AltF4ClosesThroughTheSystemCommand) {
    // No accelerator table is passed, so the table's Alt+F4 entry plays no part and the close
    // comes from the default handling of the key.
    Drive([] { script::key(VK_F4, kAlt); });
    EXPECT_FALSE(IsWindow(main_));
    EXPECT_EQ(CountOf(WM_CLOSE), 1);
}

TEST_F(MenuTest, SystemMenuMinimizesAndRestores) {
    Drive([this] { script::chooseSystemMenu(main_, SC_MINIMIZE); });
    EXPECT_TRUE(script::isMinimized(main_));
    Drive([this] { script::chooseSystemMenu(main_, SC_RESTORE); });
    EXPECT_FALSE(script::isMinimized(main_));
    EXPECT_EQ(CountOf(WM_SYSCOMMAND, main_), 2);
    const HMENU system = GetSystemMenu(main_, FALSE);
    EXPECT_NE(system, GetMenu(main_));
    // The window has a caption but no sizing frame, so Size is grayed in its system menu.
    EXPECT_EQ(GetMenuState(system, SC_SIZE, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
}

// The system menu's Move: each arrow moves the window 8 pixels (WM_MOVE with the new client
// origin), Enter or a click keeps the place, Esc puts it back; the caption stays on the screen.
struct MoveCase {
    const char* name;
    std::vector<WORD> keys; // after Move; the last one ends the move (or the click does)
    bool endWithClick;
    POINT place; // the window's top-left corner afterwards (it starts at 100, 50)
};

class MoveTest : public MenuTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveTest, ArrowsMoveTheWindowUntilEnterOrEsc) {
    const MoveCase& c = GetParam();
    // Move and the keys after it are queued one step at a time, so the arrows arrive once the move
    // has begun instead of together with the choice.
    script::then([this] { script::chooseSystemMenu(main_, SC_MOVE); });
    for (WORD vk : c.keys) {
        script::then([vk] { script::key(vk); });
    }
    if (c.endWithClick) {
        script::then([this] { script::clickAt(main_, 10, 10); });
    }
    EXPECT_EQ(RunMainLoop(0, 0, main_), script::kStarvedExitCode);
    RECT rect{};
    GetWindowRect(main_, &rect);
    EXPECT_EQ(rect.left, c.place.x);
    EXPECT_EQ(rect.top, c.place.y);
    EXPECT_EQ(rect.right - rect.left, 400) << "the size stays";
    EXPECT_EQ(GetCapture(), 0) << "the move gave the mouse back";
    EXPECT_EQ(CountOf(WM_LBUTTONDOWN, main_), 0) << "the click that ended the move is its own";
    // A case that ends at 100, 50 is left out, since its place says nothing about a last WM_MOVE.
    // For the others a missing WM_MOVE leaves found empty, and the comparison below fails.
    if (!Log().empty() && (c.place.x != 100 || c.place.y != 50)) {
        const Seen last = [] {
            Seen found{};
            for (const Seen& seen : Log()) {
                if (seen.message == WM_MOVE) {
                    found = seen;
                }
            }
            return found;
        }();
        POINT client{0, 0};
        ClientToScreen(main_, &client);
        // WM_MOVE carries the client origin, x in the low word and y in the high word. It differs
        // from the corner checked above by the caption and the menu bar.
        EXPECT_EQ(last.lParam,
                  MAKELPARAM(static_cast<WORD>(client.x), static_cast<WORD>(client.y)));
    }
}

// The window starts at 100, 50. Two Rights and a Down give 100 + 16 = 116 and 50 + 8 = 58. Eight
// Ups would give 50 - 64 = -14, but the caption is held at the top of the screen, so y ends at 0.
INSTANTIATE_TEST_SUITE_P(
    SystemMenu, MoveTest,
    ::testing::Values(
        MoveCase{"EnterKeepsThePlace", {VK_RIGHT, VK_RIGHT, VK_DOWN, VK_RETURN}, false, {116, 58}},
        MoveCase{"EscPutsItBack", {VK_LEFT, VK_UP, VK_UP, VK_ESCAPE}, false, {100, 50}},
        MoveCase{"AClickKeepsThePlace", {VK_LEFT, VK_DOWN}, true, {92, 58}},
        MoveCase{"OtherKeysDoNothing", {VK_TAB, 'A', VK_RIGHT, VK_RETURN}, false, {108, 50}},
        MoveCase{"TheCaptionStaysOnTheScreen",
                 std::vector<WORD>(8, VK_UP) /* 64 pixels up from 50 */,
                 true,
                 {100, 0}}),
    testsupport::NameByNameField{});

TEST_F(MenuTest, AfterAMoveKeysGoToTheWindowAgain) {
    script::then([this] { script::chooseSystemMenu(main_, SC_MOVE); });
    script::then([] { script::key(VK_RETURN); });
    script::then([] { script::key(VK_RIGHT); });
    EXPECT_EQ(RunMainLoop(0, 0, main_), script::kStarvedExitCode);
    RECT rect{};
    GetWindowRect(main_, &rect);
    EXPECT_EQ(rect.left, 100);
    // One key down proves two things: the arrow reached the window, and the Enter that ended the
    // move did not.
    EXPECT_EQ(CountOf(WM_KEYDOWN, main_), 1) << "the arrow after Enter is the window's";
}

struct AccelCase {
    const char* name;
    WORD vk;
    WORD mods;
    std::vector<WPARAM> commands;
    int keyDownsThrough; // key downs the window itself got (not translated)
};

class Accelerators : public MenuTest, public ::testing::WithParamInterface<AccelCase> {};

TEST_P(Accelerators, KeysWithTheirModifiers) {
    const AccelCase& c = GetParam();
    const HACCEL accel = LoadAccelerators(kInstance, "menuaccelerators");
    ASSERT_NE(accel, 0);
    Drive([&c] { script::key(c.vk, c.mods); }, accel);
    EXPECT_EQ(Commands(), c.commands);
    // Keys pressed with Alt arrive as WM_SYSKEYDOWN, so both kinds are added up. The modifier's
    // own press isn't part of the number: Shift+Del expects 1, not 2.
    EXPECT_EQ(CountOf(WM_KEYDOWN, main_) + CountOf(WM_SYSKEYDOWN, main_), c.keyDownsThrough);
}

// An accelerator of a grayed item sends no command and isn't used up, so Delete reaches the window
// as an ordinary key. Plain Insert goes through for another reason: its entry asks for Ctrl.
INSTANTIATE_TEST_SUITE_P(
    Table, Accelerators,
    ::testing::Values(AccelCase{"CtrlInsert", VK_INSERT, kCtrl, {kCopy}, 0},
                      AccelCase{"PlainInsertIsNoAccelerator", VK_INSERT, kNone, {}, 1},
                      AccelCase{"ShiftF1", VK_F1, kShift, {kIndex}, 0},
                      AccelCase{"F1", VK_F1, kNone, {kContext}, 0},
                      AccelCase{"AltF4", VK_F4, kAlt, {kExit}, 0},
                      AccelCase{"GrayedDeleteGoesThrough", VK_DELETE, kNone, {}, 1},
                      AccelCase{"GrayedShiftDeleteGoesThrough", VK_DELETE, kShift, {}, 1}),
    testsupport::NameByNameField{});

TEST_F(MenuTest, AcceleratorOfAMenuItemInitsTheMenuFirst) {
    const HACCEL accel = LoadAccelerators(kInstance, "MenuAccelerators");
    OnMessage(WM_INITMENU, [](HWND, UINT, WPARAM menu, LPARAM) -> LRESULT {
        // Cut is grayed in the template, and the same key gives no command in the table above. It
        // works here because WM_INITMENU comes before the item's state is looked at.
        EnableMenuItem(static_cast<HMENU>(menu), kCut, MF_BYCOMMAND | MF_ENABLED);
        return 0;
    });
    Drive([] { script::key(VK_DELETE); }, accel);
    EXPECT_EQ(Commands(), (std::vector<WPARAM>{kCut}));
    EXPECT_EQ(CountOf(WM_INITMENU, main_), 1);
    EXPECT_EQ(LoadAccelerators(kInstance, "none such"), 0);
}

} // namespace
} // namespace usertest
