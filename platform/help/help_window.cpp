// The help window. It stands beside the program's window (owned by it, so it stays above it
// and goes with it), is not modal, and is driven by the same messages as every window: a
// click or Enter on a link row opens its topic, Tab and Shift+Tab move between the links,
// Back and Index are push buttons (B, I and Backspace too), F1 shows the help on help, Esc
// and Close shut the window.
// Its controls are the platform's own classes; their keys are seen first by a subclass.
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "platform/help/help.h"
#include "platform/help/help_layout.h"
#include "platform/help/help_window.h"
#include "platform/user/companion.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"

namespace plat::help {
namespace {

const char kHelpClassName[] = "#HelpWindow";

// Layout in dialog units (the base units make them pixels, as for a dialog template).
constexpr int16_t kClientWidthUnits = 200;
constexpr int16_t kClientHeightUnits = 222;
constexpr int16_t kMarginUnits = 6;
constexpr int16_t kTitleTopUnits = 4;
constexpr int16_t kTitleHeightUnits = 10;
constexpr int16_t kTextTopUnits = 16;
constexpr int16_t kTextHeightUnits = 182;
constexpr int16_t kButtonTopUnits = 202;
constexpr int16_t kButtonWidthUnits = 40;
constexpr int16_t kButtonHeightUnits = 14;
constexpr int16_t kButtonGapUnits = 6;
// Columns kept free at the right of the text for the list's scroll bar.
constexpr int kScrollBarColumns = 2;
// Pixels between the owner's window and the help window beside it.
constexpr int16_t kGapToOwner = 4;

// Control ids, out of the way of any program's ids.
constexpr WORD kTitleId = 0x7E01;
constexpr WORD kTextId = 0x7E02;
constexpr WORD kBackId = 0x7E03;
constexpr WORD kIndexId = 0x7E04;

// What the window showed: Back returns to it, scrolled and selected as it was.
struct Place {
    Page page;
    int16_t top = 0;
    int16_t selected = -1;
};

struct HelpState {
    HWND window = 0;                  // the help window, 0 while closed
    HelpControls controls;            // its four controls
    std::map<HWND, FARPROC> oldProcs; // each subclassed control's own procedure
    std::string fileName;             // the program's help file, as named
    Page current;                     // the page shown
    Page index;                       // what Index shows
    std::vector<Place> history;       // pages shown before, the latest last
    std::vector<Row> rows;            // the current page laid out, one per list line
    HWND focusBefore = 0;             // where the focus was before the window took it
    int pressedRow = -1;              // the row the left button went down on, -1 for none
    bool swallowDoubleClick = false;  // the click before it opened a link already
    bool escapeDown = false;          // Esc went down in the window; its release closes it
};

// FIXME: a global of its own, dropped through the window manager's companion hook at
// ResetUser; it belongs in an object the help engine hands the window manager to reset.
HelpState gHelp;

bool IsChild(HWND hwnd) {
    return (static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & WS_CHILD) != 0;
}

// The top-level window that hwnd is or is inside.
HWND TopLevelWindowOf(HWND hwnd) {
    HWND w = hwnd;
    while (IsWindow(w) != FALSE && IsChild(w)) {
        w = GetParent(w);
    }
    return IsWindow(w) != FALSE ? w : 0;
}

// The window and each parent are enabled: the focus may go back to it.
bool CanTakeFocus(HWND hwnd) {
    for (HWND w = hwnd; IsWindow(w) != FALSE; w = GetParent(w)) {
        if (IsWindowEnabled(w) == FALSE) {
            return false;
        }
        if (!IsChild(w)) {
            return true;
        }
    }
    return false;
}

// ---- Showing a page -------------------------------------------------------------------------

const Topic* TopicOf(const Page& page) {
    return page.document != nullptr ? page.document->find(page.topic) : nullptr;
}

int Columns() {
    RECT client{};
    GetClientRect(gHelp.controls.text, &client);
    return client.right / std::max<int>(1, LOWORD(GetDialogBaseUnits())) - kScrollBarColumns;
}

LRESULT ToText(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendMessage(gHelp.controls.text, msg, wParam, lParam);
}

void Display(const Page& page, int16_t top, int16_t selected) {
    gHelp.current = page;
    const Topic* topic = TopicOf(page);
    SetWindowText(gHelp.controls.title, topic != nullptr ? topic->title.c_str() : "");
    gHelp.rows = topic != nullptr ? LayOutTopic(*topic, Columns()) : std::vector<Row>{};
    ToText(LB_RESETCONTENT);
    for (std::size_t i = 0; i < gHelp.rows.size(); ++i) {
        if (ToText(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(gHelp.rows[i].text.c_str())) < 0) {
            gHelp.rows.resize(i); // a topic longer than a list holds ends where the list does
            break;
        }
    }
    ToText(LB_SETTOPINDEX, static_cast<WPARAM>(std::max<int16_t>(top, 0)));
    ToText(LB_SETCURSEL, static_cast<WPARAM>(selected));
    EnableWindow(gHelp.controls.back, gHelp.history.empty() ? FALSE : TRUE);
}

// Goes to a page, keeping the one shown for Back.
void GoTo(const Page& page) {
    gHelp.history.push_back(Place{gHelp.current, static_cast<int16_t>(ToText(LB_GETTOPINDEX)),
                                  static_cast<int16_t>(ToText(LB_GETCURSEL))});
    Display(page, 0, -1);
}

void Follow(const Target& target) {
    const Page page{gHelp.current.document, target};
    if (TopicOf(page) != nullptr) {
        GoTo(page);
    } else {
        GoTo(MissingTopicPage(gHelp.fileName, target.number));
    }
}

void GoBack() {
    if (gHelp.history.empty()) {
        return;
    }
    const Place place = gHelp.history.back();
    gHelp.history.pop_back();
    Display(place.page, place.top, place.selected);
}

void GoToIndex() {
    GoTo(gHelp.index);
}

// ---- The user's input ---------------------------------------------------------------------------

int SelectedRow() {
    return static_cast<int16_t>(ToText(LB_GETCURSEL));
}

const Row* RowAt(int index) {
    return index >= 0 && index < static_cast<int>(gHelp.rows.size())
               ? &gHelp.rows[static_cast<std::size_t>(index)]
               : nullptr;
}

void FollowRow(int index) {
    const Row* row = RowAt(index);
    if (row != nullptr && row->link) {
        const Target target = *row->link; // the rows change as the link is followed
        Follow(target);
    }
}

// Tab: the first row of the next link after the selection (Shift+Tab: before it), round
// past the end.
void SelectNextLink(bool backwards) {
    const int count = static_cast<int>(gHelp.rows.size());
    if (count == 0) {
        return;
    }
    const int from = SelectedRow();
    int index = from < 0 ? (backwards ? 0 : count - 1) : from;
    for (int step = 0; step < count; ++step) {
        index = backwards ? (index + count - 1) % count : (index + 1) % count;
        if (gHelp.rows[static_cast<std::size_t>(index)].linkStart) {
            ToText(LB_SETCURSEL, static_cast<WPARAM>(index));
            return;
        }
    }
}

void FocusText() {
    if (GetFocus() != gHelp.controls.text) {
        SetFocus(gHelp.controls.text);
    }
}

// The list line under a point of the list's client area, -1 for none.
int RowAtPoint(LPARAM lParam) {
    const auto y = static_cast<int16_t>(HIWORD(lParam));
    RECT item{};
    const LRESULT top = ToText(LB_GETTOPINDEX);
    if (y < 0 || ToText(LB_GETITEMRECT, static_cast<WPARAM>(top),
                        reinterpret_cast<LPARAM>(&item)) == LB_ERR) {
        return -1;
    }
    const int height = std::max(1, item.bottom - item.top);
    const int index = static_cast<int>(top) + y / height;
    return RowAt(index) != nullptr ? index : -1;
}

bool IsShiftDown() {
    return GetKeyState(static_cast<int16_t>(VK_SHIFT)) < 0;
}

void Press(HWND button) {
    if (IsWindowEnabled(button) != FALSE) {
        SendMessage(gHelp.window, WM_COMMAND, GetDlgCtrlID(button), MAKELPARAM(button, BN_CLICKED));
    }
}

// The keys the help window takes from whichever of its controls has the focus; true when
// the key was one of them.
bool TakeKeyDown(HWND control, WPARAM vk) {
    switch (vk) {
    case VK_TAB:
        FocusText();
        SelectNextLink(IsShiftDown());
        return true;
    case VK_RETURN:
        if (control == gHelp.controls.text) {
            FollowRow(SelectedRow());
        } else {
            Press(control);
        }
        return true;
    case VK_ESCAPE:
        gHelp.escapeDown = true; // closed when released, so the release reaches no window after
        return true;
    case VK_BACK:
        Press(gHelp.controls.back);
        return true;
    case VK_F1: // help on the help window itself
        GoTo(Page{HelpOnHelpDocument(), Target{true, 0}});
        return true;
    default:
        return false;
    }
}

// The characters of those keys are dropped; B and I press their buttons.
bool TakeCharacter(WPARAM character) {
    switch (static_cast<char>(character)) {
    case '\t':
    case '\r':
    case '\x1b':
    case '\b':
        return true;
    case 'b':
    case 'B':
        Press(gHelp.controls.back);
        return true;
    case 'i':
    case 'I':
        Press(gHelp.controls.index);
        return true;
    default:
        return false;
    }
}

LRESULT CallOld(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const auto it = gHelp.oldProcs.find(hwnd);
    if (it == gHelp.oldProcs.end()) {
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    const FARPROC old = it->second;
    if (msg == WM_DESTROY) {
        gHelp.oldProcs.erase(it);
    }
    return CallWindowProc(old, hwnd, msg, wParam, lParam);
}

// A press and release on the same link row opens it; the double-click that may follow is
// dropped, so it cannot open a second link from the new topic.
LRESULT TextMouse(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_LBUTTONDOWN:
        gHelp.swallowDoubleClick = false;
        gHelp.pressedRow = RowAtPoint(lParam);
        return CallOld(hwnd, msg, wParam, lParam);
    case WM_LBUTTONDBLCLK:
        if (gHelp.swallowDoubleClick) {
            gHelp.swallowDoubleClick = false;
            gHelp.pressedRow = -1;
            return 0;
        }
        gHelp.pressedRow = -1;
        return CallOld(hwnd, msg, wParam, lParam);
    default: { // WM_LBUTTONUP
        const LRESULT result = CallOld(hwnd, msg, wParam, lParam);
        const int row = RowAtPoint(lParam);
        const int pressed = std::exchange(gHelp.pressedRow, -1);
        if (row >= 0 && row == pressed && RowAt(row)->link) {
            gHelp.swallowDoubleClick = true;
            FollowRow(row);
        }
        return result;
    }
    }
}

LRESULT HelpControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_KEYDOWN && TakeKeyDown(hwnd, wParam)) {
        return 0;
    }
    if (msg == WM_KEYUP && wParam == VK_ESCAPE && gHelp.escapeDown) {
        CloseHelp();
        return 0;
    }
    if (msg == WM_CHAR && TakeCharacter(wParam)) {
        return 0;
    }
    if (hwnd == gHelp.controls.text &&
        (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_LBUTTONDBLCLK)) {
        return TextMouse(hwnd, msg, wParam, lParam);
    }
    return CallOld(hwnd, msg, wParam, lParam);
}

// ---- The window ---------------------------------------------------------------------------------

void OnCommand(WPARAM wParam, LPARAM lParam) {
    const WORD code = HIWORD(lParam);
    switch (static_cast<WORD>(wParam)) {
    case kBackId:
        GoBack();
        FocusText();
        break;
    case kIndexId:
        GoToIndex();
        FocusText();
        break;
    case kTextId:
        if (code == LBN_DBLCLK) {
            FollowRow(SelectedRow());
        }
        break;
    default:
        break;
    }
}

LRESULT HelpWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COMMAND:
        OnCommand(wParam, lParam);
        return 0;
    case WM_CLOSE:
        CloseHelp();
        return 0;
    case WM_SETFOCUS:
        FocusText();
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && !IsInHelpWindow(GetFocus())) {
            FocusText();
        }
        return 0;
    case WM_SYSCHAR:
        if (TakeCharacter(wParam)) {
            return 0;
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_DESTROY:
        if (hwnd == gHelp.window) {
            gHelp = HelpState{};
        }
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

void RegisterHelpClass() {
    WNDCLASS wc{};
    wc.lpfnWndProc = HelpWindowProc;
    wc.hbrBackground = GetStockObject(WHITE_BRUSH);
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.lpszClassName = kHelpClassName;
    RegisterClass(&wc); // refused, harmlessly, when it is registered already
}

enum class Keys { Own, Help }; // the help window takes the control's keys first, or not

HWND MakeControl(LPCSTR className, LPCSTR text, DWORD style, RECT units, WORD id, Keys keys) {
    RECT pixels = units;
    MapDialogRect(gHelp.window, &pixels);
    const HWND control =
        CreateWindow(className, text, WS_CHILD | WS_VISIBLE | style, pixels.left, pixels.top,
                     pixels.right, pixels.bottom, gHelp.window, static_cast<HMENU>(id), 0, nullptr);
    if (control != 0 && keys == Keys::Help) {
        gHelp.oldProcs[control] = reinterpret_cast<FARPROC>(
            SetWindowLong(control, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&HelpControlProc)));
    }
    return control;
}

// A control's position and size in dialog units: right and bottom hold the size, as
// MapDialogRect converts each field on its own.
RECT Units(int16_t x, int16_t y, int16_t cx, int16_t cy) {
    return RECT{x, y, cx, cy};
}

void MakeControls() {
    constexpr int16_t kWidth = kClientWidthUnits - 2 * kMarginUnits;
    constexpr int16_t kIndexLeft = kMarginUnits + kButtonWidthUnits + kButtonGapUnits;
    constexpr DWORD kTextStyle =
        WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
    gHelp.controls.title = MakeControl(
        "STATIC", "", SS_LEFT | SS_NOPREFIX,
        Units(kMarginUnits, kTitleTopUnits, kWidth, kTitleHeightUnits), kTitleId, Keys::Own);
    gHelp.controls.text = MakeControl("LISTBOX", "", kTextStyle,
                                      Units(kMarginUnits, kTextTopUnits, kWidth, kTextHeightUnits),
                                      kTextId, Keys::Help);
    gHelp.controls.back =
        MakeControl("BUTTON", "&Back", BS_PUSHBUTTON | WS_TABSTOP,
                    Units(kMarginUnits, kButtonTopUnits, kButtonWidthUnits, kButtonHeightUnits),
                    kBackId, Keys::Help);
    gHelp.controls.index =
        MakeControl("BUTTON", "&Index", BS_PUSHBUTTON | WS_TABSTOP,
                    Units(kIndexLeft, kButtonTopUnits, kButtonWidthUnits, kButtonHeightUnits),
                    kIndexId, Keys::Help);
}

// Beside the owner's window, on the right when the screen has room there, else on the left,
// else at the right edge of the screen; never above or below the screen.
POINT PlaceBeside(HWND owner, int16_t width, int16_t height) {
    const int16_t screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int16_t screenHeight = GetSystemMetrics(SM_CYSCREEN);
    RECT rect{0, 0, 0, 0};
    if (IsWindow(owner) != FALSE) {
        GetWindowRect(owner, &rect);
    }
    int x = screenWidth - width;
    if (rect.right + kGapToOwner + width <= screenWidth) {
        x = rect.right + kGapToOwner;
    } else if (rect.left - kGapToOwner - width >= 0) {
        x = rect.left - kGapToOwner - width;
    }
    const int y = std::clamp<int>(rect.top, 0, std::max(0, screenHeight - height));
    return POINT{static_cast<int16_t>(std::max(0, x)), static_cast<int16_t>(y)};
}

bool OpenWindow(HWND owner, const std::string& caption) {
    RegisterHelpClass();
    RECT client{0, 0, kClientWidthUnits, kClientHeightUnits};
    MapDialogRect(0, &client);
    const int16_t width = client.right;
    const int16_t height = static_cast<int16_t>(client.bottom + GetSystemMetrics(SM_CYCAPTION));
    const POINT at = PlaceBeside(TopLevelWindowOf(owner), width, height);
    gHelp.window = CreateWindow(kHelpClassName, caption.c_str(),
                                WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, at.x,
                                at.y, width, height, owner, 0, 0, nullptr);
    if (gHelp.window == 0) {
        return false;
    }
    MakeControls();
    if (gHelp.controls.text == 0 || gHelp.controls.back == 0 || gHelp.controls.index == 0 ||
        gHelp.controls.title == 0) {
        DestroyWindow(gHelp.window);
        return false;
    }
    ShowWindow(gHelp.window, SW_SHOWNORMAL);
    return true;
}

// The same topic asked for again (F1 twice): shown anew, with nothing added for Back.
bool SameTopic(const Page& a, const Page& b) {
    const Topic* first = TopicOf(a);
    const Topic* second = TopicOf(b);
    return first != nullptr && second != nullptr && first->id == second->id &&
           first->title == second->title;
}

} // namespace

void ShowHelp(const HelpRequest& request) {
    user::SetCompanion(user::Companion{&ResetHelp, &IsInHelpWindow});
    const HWND focus = GetFocus();
    const bool wasOpen = gHelp.window != 0 && IsWindow(gHelp.window) != FALSE;
    if (!wasOpen) {
        gHelp = HelpState{};
        if (!OpenWindow(request.owner, request.caption)) {
            gHelp = HelpState{};
            return;
        }
    } else {
        SetWindowText(gHelp.window, request.caption.c_str());
        if (IsIconic(gHelp.window) != FALSE) {
            ShowWindow(gHelp.window, SW_RESTORE);
        }
    }
    if (!IsInHelpWindow(focus)) {
        gHelp.focusBefore = focus;
    }
    gHelp.fileName = request.fileName;
    gHelp.index = request.index;
    if (wasOpen && !SameTopic(gHelp.current, request.page)) {
        GoTo(request.page);
    } else {
        Display(request.page, 0, -1);
    }
    FocusText();
}

void CloseHelp() {
    const HWND window = gHelp.window;
    if (window == 0 || IsWindow(window) == FALSE) {
        gHelp = HelpState{};
        return;
    }
    const HWND before = gHelp.focusBefore;
    if (IsInHelpWindow(GetFocus()) && before != 0 && !IsInHelpWindow(before) &&
        CanTakeFocus(before)) {
        SetFocus(before);
    }
    DestroyWindow(window);
    gHelp = HelpState{};
}

void ResetHelp() {
    gHelp = HelpState{};
}

bool IsInHelpWindow(HWND hwnd) {
    const HWND window = gHelp.window;
    if (window == 0 || hwnd == 0) {
        return false;
    }
    for (HWND w = hwnd; IsWindow(w) != FALSE; w = GetParent(w)) {
        if (w == window) {
            return true;
        }
        if (!IsChild(w)) {
            return false;
        }
    }
    return false;
}

} // namespace plat::help

namespace plat {

HWND HelpWindow() {
    return help::gHelp.window;
}

HelpControls HelpWindowControls() {
    return help::gHelp.controls;
}

} // namespace plat
