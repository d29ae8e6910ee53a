// A small program as the system is built: a main window with a class menu and accelerators,
// whose whole client area is a modeless child dialog from a template, driven only through
// the scripted user while the test watches every state it can see.
#include <cstring>
#include <string>

#include "tests/support/param_names.h"
#include "tests/user/support.h"

namespace usertest {
namespace {

namespace script = plat::script;
using plat::DlgItemTemplate;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr int16_t kSpec = 127;
constexpr int16_t kCurrent = 115;
constexpr int16_t kArc = 101;
constexpr int16_t kZip = 107;
constexpr int16_t kDrives = 125;
constexpr int16_t kFound = 111;
constexpr WORD kExit = 1002;
constexpr WORD kStart = 1003;
constexpr WORD kCancel = 1004;
constexpr WORD kCopy = 1203;
constexpr WORD kContext = 1104;
constexpr UINT kGray = MF_GRAYED | MF_DISABLED;

// The order of the rows matters: a mnemonic on a label or group box moves the focus to the next
// control that can take it, so "&Archives" leads to ARC. Both lists allow several selections,
// which LB_GETSELCOUNT needs. The drive list is sorted, while the found list keeps the order in
// which lines were added.
const DlgItemTemplate kFormItems[] = {
    {"STATIC", "Search &For:", -1, 13, 7, 41, 8, kChild},
    {"EDIT", "", kSpec, 55, 6, 100, 12, kChild | WS_BORDER | WS_TABSTOP},
    {"STATIC", "", kCurrent, 55, 23, 120, 8, kChild},
    {"BUTTON", "&Archives", -1, 12, 34, 58, 40, kChild | BS_GROUPBOX},
    {"BUTTON", "ARC", kArc, 16, 45, 24, 12, kChild | BS_CHECKBOX | WS_TABSTOP},
    {"BUTTON", "ZIP", kZip, 16, 59, 24, 12, kChild | BS_CHECKBOX | WS_TABSTOP},
    {"STATIC", "&Drives", -1, 78, 37, 23, 8, kChild},
    {"LISTBOX", "", kDrives, 102, 34, 50, 40,
     kChild | LBS_NOTIFY | LBS_SORT | LBS_MULTIPLESEL | WS_BORDER | WS_TABSTOP},
    {"LISTBOX", "", kFound, 11, 80, 160, 40,
     kChild | LBS_NOTIFY | LBS_MULTIPLESEL | WS_BORDER | WS_TABSTOP},
};
// SetUp works out the size of the main window from the same 180 by 125 dialog units. Changing them
// in one place alone would leave the form too small or too large for the client area.
const plat::DlgTemplate kDialogs[] = {
    {"FORM", kChild | DS_ABSALIGN, 0, 0, 180, 125, "", kFormItems, std::size(kFormItems)}};
// Cancel isn't grayed here; InitMenus does that when the bar opens. Until then its state is 0,
// which the scripted test checks.
const plat::MenuItemTemplate kMenuItems[] = {
    {MF_POPUP, 0, "&Search"},
    {MF_STRING, kStart, "&Start\tEnter"},
    {MF_STRING, kCancel, "&Cancel\tEsc"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_END, kExit, "E&xit\tAlt+F4"},
    {MF_POPUP | MF_END, 0, "&Edit"},
    {MF_END, kCopy, "&Copy\tCtrl+Ins"},
};
const plat::MenuTemplate kMenus[] = {{"Bar", kMenuItems, std::size(kMenuItems)}};
// F1 gives a command that has no menu item, so no item state can hold it back.
const plat::AccelEntry kAccelEntries[] = {{FVIRTKEY | FALT, VK_F4, kExit},
                                          {FVIRTKEY, VK_F1, kContext}};
const plat::AccelTemplate kAccels[] = {{"Keys", kAccelEntries, std::size(kAccelEntries)}};
const plat::ResourceSet kResources{kDialogs, std::size(kDialogs), kMenus,  std::size(kMenus),
                                   kAccels,  std::size(kAccels),  nullptr, 0};

// The program's state, as the system keeps its own: globals.
HWND gMain = 0;
HWND gForm = 0;
bool gBusy = false;
bool gCancelled = false;
bool gWalkDone = false; // the scripted user says the pretended walk has finished
int gContextCalls = 0;

// Turns the wait cursor, the mouse capture and the cursor count on and off together. A call that
// changes nothing returns at once, which keeps ShowCursor balanced: WM_CLOSE may ask for false
// when no search is running. The old cursor is static because it has to last from the call that
// turns this on to the one that turns it off.
void Busy(bool on) {
    static HCURSOR old = 0;
    if (on == gBusy) {
        return;
    }
    gBusy = on;
    if (on) {
        old = SetCursor(LoadCursor(0, IDC_WAIT));
        SetCapture(gForm);
        ShowCursor(TRUE);
    } else {
        SetCursor(old);
        ShowCursor(FALSE);
        ReleaseCapture();
    }
}

// The walk's yield until it is done or cancelled; the turn limit is the watchdog (a yield
// never waits, so the script's starvation cannot end it).
void YieldUntilDone() {
    constexpr int kMostYields = 1000;
    // The flags are looked at between rounds, after the queue has been emptied, so a step that
    // sets one still runs to its end. Messages dispatched here can enter MainProc again while
    // Start is on the stack.
    for (int i = 0; i < kMostYields && !gCancelled && !gWalkDone; ++i) {
        MSG msg{};
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
}

// LB_GETSELCOUNT answers LB_ERR (-1) for a list with single selection. Start compares with 0 and
// would then let an empty selection pass, so the lists must keep LBS_MULTIPLESEL.
LRESULT ItemCount(int16_t id, UINT msg) {
    return SendDlgItemMessage(gForm, id, msg, 0, 0);
}

// Runs the whole search inside the handling of one command. The flags are cleared before the
// yield, because Esc sets gCancelled even when nothing is running and would otherwise end the next
// search at once. The result is one line: "*.TXT" gives "C:\*.TXT".
void Start() {
    if (ItemCount(kDrives, LB_GETSELCOUNT) == 0) {
        MessageBox(gForm, "Please select at least one drive to search on.", "Finder",
                   MB_OK | MB_ICONHAND);
        return;
    }
    char spec[32] = {};
    GetDlgItemText(gForm, kSpec, spec, sizeof spec);
    SetFocus(GetDlgItem(gForm, kSpec));
    gCancelled = false;
    gWalkDone = false;
    Busy(true);
    SetDlgItemText(gForm, kCurrent, "Searching drive C:");
    YieldUntilDone();
    if (gCancelled) {
        return;
    }
    const std::string line = std::string("C:\\") + spec;
    SendDlgItemMessage(gForm, kFound, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    SetDlgItemText(gForm, kCurrent, "");
    Busy(false);
}

void Copy() {
    // The longest line Start can add has 3 characters for the drive and 31 from its 32-byte
    // buffer. With the line end and the null that makes 37 of these 64 bytes.
    char line[64] = {};
    SendDlgItemMessage(gForm, kFound, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(line));
    std::strcat(line, "\r\n");
    // The extra byte is for the null that CF_TEXT needs: "C:\*.TXT" with its line end is 10
    // characters, so 11 bytes are asked for.
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(std::strlen(line) + 1));
    std::strcpy(static_cast<char*>(GlobalLock(block)), line);
    GlobalUnlock(block);
    if (OpenClipboard(gForm)) {
        EmptyClipboard();
        // From here the block belongs to the clipboard, so it is unlocked beforehand and not freed
        // here.
        SetClipboardData(CF_TEXT, block);
        CloseClipboard();
    }
}

// Each item is set both ways every time, because the menu keeps its state from the last opening.
// Start and Cancel are opposites; Copy needs an idle program and a selected line.
void InitMenus(HMENU menu) {
    const bool anySelected = ItemCount(kFound, LB_GETSELCOUNT) > 0;
    EnableMenuItem(menu, kStart, MF_BYCOMMAND | (gBusy ? kGray : MF_ENABLED));
    EnableMenuItem(menu, kCancel, MF_BYCOMMAND | (gBusy ? MF_ENABLED : kGray));
    EnableMenuItem(menu, kCopy, MF_BYCOMMAND | (!gBusy && anySelected ? MF_ENABLED : kGray));
}

BOOL FormProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG: {
        // DlgDirList may write to its path argument, so it gets a local array and not a literal.
        // The list is filled through hDlg, because gForm isn't set until CreateDialog has
        // returned.
        char all[] = "*.*";
        DlgDirList(hDlg, all, kDrives, 0, DDL_DRIVES | DDL_EXCLUSIVE);
        return TRUE;
    }
    case WM_COMMAND:
        if (wParam == IDOK || wParam == IDCANCEL) {
            // Enter and Esc arrive as IDOK and IDCANCEL although the form has no such buttons. The
            // command is posted, not sent, so this procedure returns before Start begins its long
            // yield.
            PostMessage(gMain, WM_COMMAND, wParam == IDOK ? kStart : kCancel, 0);
            return TRUE;
        }
        if (wParam == kArc || wParam == kZip) {
            // A BS_CHECKBOX button doesn't change its own mark, so the form turns it over on each
            // click.
            CheckDlgButton(hDlg, static_cast<int16_t>(wParam),
                           IsDlgButtonChecked(hDlg, static_cast<int16_t>(wParam)) ? 0 : 1);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        gForm = CreateDialog(kInstance, "Form", hwnd, ToFarProc(FormProc));
        return 0;
    case WM_SETFOCUS:
        SetFocus(gForm);
        return 0;
    case WM_SETCURSOR:
        // wParam is the window under the mouse. While busy the wait cursor is shown over the form
        // and its controls, but the main window's own area keeps the arrow.
        SetCursor(LoadCursor(0, gBusy && static_cast<HWND>(wParam) != hwnd ? IDC_WAIT : IDC_ARROW));
        return TRUE;
    case WM_INITMENU:
        // The check keeps other menus, such as the system menu, away from InitMenus, which expects
        // the ids of the bar.
        if (static_cast<HMENU>(wParam) == GetMenu(hwnd)) {
            InitMenus(static_cast<HMENU>(wParam));
            return 0;
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_COMMAND:
        switch (wParam) {
        case kStart:
            Start();
            break;
        case kCancel:
            gCancelled = true;
            break;
        case kCopy:
            Copy();
            break;
        case kContext:
            ++gContextCalls;
            break;
        case kExit:
            // Exit goes through WM_CLOSE, so the menu, its accelerator and the system menu all end
            // in the same cleanup.
            PostMessage(hwnd, WM_CLOSE, 0, 0);
            break;
        default:
            break;
        }
        return 0;
    case WM_CLOSE:
        // Set first, so that a search still on the stack leaves its yield and returns without
        // touching the form destroyed below. Busy(false) comes before the form goes, as the form
        // holds the capture.
        gCancelled = true;
        Busy(false);
        DestroyWindow(gForm);
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

class ProgramTest : public UserTest {
  protected:
    void SetUp() override {
        UserTest::SetUp();
        // The globals outlive a test, so they are reset here; otherwise a closed or cancelled
        // program would leak into the next case.
        gMain = gForm = 0;
        gBusy = gCancelled = gWalkDone = false;
        gContextCalls = 0;
        plat::BindResources(kInstance, kResources);
        // D is given before C on purpose for the form test: the sorted list has to show C first.
        plat::dos::SetDriveTable({{'D', "/tmp"}, {'C', "/"}});
        WNDCLASS wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = MainProc;
        wc.hInstance = kInstance;
        wc.hbrBackground = GetStockObject(WHITE_BRUSH);
        wc.lpszMenuName = "Bar";
        wc.lpszClassName = "Finder";
        ASSERT_TRUE(RegisterClass(&wc));
        // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of
        // the base height. With a base width of 8 this gives 8 * 180 / 4 = 360 pixels. Caption and
        // menu bar are added to the height because the size passed is that of the whole window.
        const int16_t width = static_cast<int16_t>(LOWORD(GetDialogBaseUnits()) * 180 / 4);
        const int16_t height =
            static_cast<int16_t>(GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU) +
                                 HIWORD(GetDialogBaseUnits()) * 125 / 8);
        gMain = CreateWindow("FINDER", "Finder", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                             CW_USEDEFAULT, CW_USEDEFAULT, width, height, 0, 0, kInstance, nullptr);
        ASSERT_NE(gMain, 0);
        ShowWindow(gMain, SW_SHOWNORMAL);
        UpdateWindow(gMain);
        accel_ = LoadAccelerators(kInstance, "keys");
    }

    HWND Item(int16_t id) const { return GetDlgItem(gForm, id); }

    HACCEL accel_ = 0;
};

TEST_F(ProgramTest, TheFormFillsTheClientAreaAndHoldsTheFocus) {
    RECT client{};
    GetClientRect(gMain, &client);
    RECT form{};
    GetWindowRect(gForm, &form);
    POINT origin{0, 0};
    ClientToScreen(gMain, &origin);
    EXPECT_EQ(form.left, origin.x);
    EXPECT_EQ(form.top, origin.y);
    EXPECT_EQ(form.right - form.left, client.right);
    EXPECT_EQ(form.bottom - form.top, client.bottom);
    EXPECT_EQ(script::focus(), Item(kSpec));
    EXPECT_EQ(script::listItems(Item(kDrives)), (std::vector<std::string>{"[-c-]", "[-d-]"}));
}

TEST_F(ProgramTest, DrivenThroughTheScriptedUser) {
    // Fill the form as a user would.
    script::then([this] {
        script::type("*.TXT");
        script::clickListItem(Item(kDrives), 0);
        script::click(Item(kZip));
        script::key('A', script::kAlt); // the group box's mnemonic: to ARC
    });
    script::then([this] {
        EXPECT_EQ(script::text(Item(kSpec)), "*.TXT");
        EXPECT_EQ(script::listSelection(Item(kDrives)), (std::vector<int16_t>{0}));
        EXPECT_TRUE(script::isChecked(Item(kZip)));
        EXPECT_FALSE(script::isChecked(Item(kArc)));
        EXPECT_EQ(script::focus(), Item(kArc));
        EXPECT_EQ(script::menuItemState(gMain, kCancel), 0u); // not opened yet: as loaded
        script::key(VK_RETURN);                               // Start, through IDOK
    });
    // Inside the search: its yield runs this step.
    bool sawBusy = false;
    // This step runs when the yield finds the queue empty, so Start is still on the stack. Setting
    // gWalkDone doesn't cut the step short, since YieldUntilDone looks at it only afterwards.
    // sawBusy shows after the loop that the step was reached.
    script::then([&, this] {
        sawBusy = true;
        gWalkDone = true;
        EXPECT_EQ(script::capture(), gForm);
        EXPECT_EQ(script::cursor(), LoadCursor(0, IDC_WAIT));
        EXPECT_EQ(script::cursorCount(), 1);
        EXPECT_EQ(script::text(Item(kCurrent)), "Searching drive C:");
        EXPECT_EQ(script::focus(), Item(kSpec));
        EXPECT_FALSE(script::chooseMenu(gMain, "Search", "Start")); // grayed while busy
        EXPECT_EQ(script::menuItemState(gMain, kStart), kGray);
    });
    script::then([this] {
        EXPECT_EQ(script::capture(), 0);
        EXPECT_EQ(script::cursorCount(), 0);
        EXPECT_EQ(script::listItems(Item(kFound)), (std::vector<std::string>{"C:\\*.TXT"}));
        EXPECT_EQ(script::text(Item(kCurrent)), "");
        EXPECT_FALSE(script::chooseMenu(gMain, "Edit", "Copy")); // nothing selected
        script::clickListItem(Item(kFound), 0);
    });
    script::then([this] {
        EXPECT_EQ(script::listSelection(Item(kFound)), (std::vector<int16_t>{0}));
        EXPECT_TRUE(script::chooseMenu(gMain, "Edit", "Copy"));
        // Moving the mouse over a control brings a WM_SETCURSOR, and the next step checks that the
        // cursor is the arrow again now that the search is over.
        script::moveMouse(Item(kArc), 2, 2);
    });
    script::then([this] {
        EXPECT_EQ(script::clipboardText(), "C:\\*.TXT\r\n");
        EXPECT_EQ(script::cursor(), LoadCursor(0, IDC_ARROW));
        // In a list with multiple selection a second click on the same item takes the selection
        // away. Enter then makes Start show its message box instead of searching.
        script::clickListItem(Item(kDrives), 0); // no drive now
        script::key(VK_F1);
        script::key(VK_RETURN);
    });
    script::then([] {
        ASSERT_EQ(script::messageBoxes().size(), 1u);
        EXPECT_EQ(script::messageBoxes()[0].text, "Please select at least one drive to search on.");
        EXPECT_EQ(script::messageBoxes()[0].owner, gForm);
        EXPECT_TRUE(script::messageBoxes()[0].ownerDisabled);
        // The box belongs to the form, so the form alone is disabled and the main window stays
        // enabled.
        EXPECT_TRUE(script::isEnabled(gMain));
        EXPECT_EQ(gContextCalls, 1);
        script::key(VK_F4, script::kAlt);
    });
    EXPECT_EQ(RunMainLoop(gForm, accel_, gMain), 0);
    EXPECT_TRUE(sawBusy);
    // No step is left and the script never ran dry, so the loop ended through the quit message
    // from Alt+F4.
    EXPECT_EQ(script::pending(), 0u);
    EXPECT_FALSE(script::starved());
    EXPECT_FALSE(IsWindow(gMain));
    EXPECT_FALSE(IsWindow(gForm));
}

struct BarCase {
    const char* name;
    std::vector<std::pair<WORD, WORD>> keys;
};

class MenuFromTheForm : public ProgramTest, public ::testing::WithParamInterface<BarCase> {};

// Keys for the menu bar reach it from the focused control, through the form.
TEST_P(MenuFromTheForm, OpensTheBarAndChoosesStart) {
    script::then([] {
        for (const auto& [vk, mods] : GetParam().keys) {
            script::key(vk, mods);
        }
    });
    script::then([] { script::key(VK_F4, script::kAlt); });
    EXPECT_EQ(RunMainLoop(gForm, accel_, gMain), 0);
    // No drive is selected in a fresh form, so the message box is the proof that Start was chosen,
    // and no search has to be ended.
    ASSERT_EQ(script::messageBoxes().size(), 1u); // Start without a drive
    EXPECT_EQ(script::messageBoxes()[0].owner, gForm);
}

// After Alt alone, the first Enter opens Search with Start marked and the second chooses it. After
// F10, Down does the opening.
INSTANTIATE_TEST_SUITE_P(
    Keys, MenuFromTheForm,
    ::testing::Values(
        BarCase{"AltLetter", {{'S', script::kAlt}, {'S', script::kNone}}},
        BarCase{"AltAlone",
                {{VK_MENU, script::kNone}, {VK_RETURN, script::kNone}, {VK_RETURN, script::kNone}}},
        BarCase{"F10",
                {{VK_F10, script::kNone}, {VK_DOWN, script::kNone}, {VK_RETURN, script::kNone}}}),
    testsupport::NameByNameField{});

TEST_F(ProgramTest, ClosingInsideTheSearchEndsTheProgram) {
    script::then([this] {
        // Item 1 is drive D. Start needs some drive to be selected but doesn't look at which one.
        script::clickListItem(Item(kDrives), 1);
        script::key(VK_RETURN);
    });
    script::then([] {
        EXPECT_TRUE(gBusy);
        script::chooseSystemMenu(gMain, SC_CLOSE);
    });
    EXPECT_EQ(RunMainLoop(gForm, accel_, gMain), 0);
    EXPECT_FALSE(IsWindow(gMain));
    // The form had the capture when the close came; Busy(false) in WM_CLOSE gave it back.
    EXPECT_EQ(script::capture(), 0);
}

} // namespace
} // namespace usertest
