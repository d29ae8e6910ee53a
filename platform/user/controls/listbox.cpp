// The "LISTBOX" class: a column of text lines, one character cell high, in the order added
// (or sorted without regard to case with LBS_SORT). A single-selection list has at most one
// selected line, which clicks and arrow keys move; in a LBS_MULTIPLESEL list every click
// toggles a line, the arrows move only the focus frame and the space bar toggles its line.
// It holds at most kListBoxMaxLines lines; the next one is refused with LB_ERRSPACE.
#include <vector>

#include "platform/user/controls.h"
#include "platform/user/controls/common.h"
#include "platform/user/internal.h"
#include "platform/user/state.h"

namespace plat::user {
namespace {

using controls::StateTable;

using controls::ListBoxState;
using controls::ListItem;

// The class's table of per-window state, part of the window manager's state (reset with it).
StateTable<ListBoxState>& ListBoxes() {
    return State().controls.listBoxes;
}

DWORD StyleOf(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
}
bool IsMultiple(HWND hwnd) {
    return (StyleOf(hwnd) & LBS_MULTIPLESEL) != 0;
}
bool IsSorted(HWND hwnd) {
    return (StyleOf(hwnd) & LBS_SORT) != 0;
}
bool Notifies(HWND hwnd) {
    return (StyleOf(hwnd) & LBS_NOTIFY) != 0;
}

// Index arguments are 16-bit signed: 0xFFFF is -1.
int IndexFrom(WPARAM wParam) {
    return static_cast<int16_t>(wParam);
}
int IndexFromLow(LPARAM lParam) {
    return static_cast<int16_t>(LOWORD(lParam));
}

int Count(const ListBoxState& state) {
    return static_cast<int>(state.items.size());
}
bool IsValidIndex(const ListBoxState& state, int index) {
    return index >= 0 && index < Count(state);
}

bool IsSelected(HWND hwnd, const ListBoxState& state, int index) {
    return IsMultiple(hwnd) ? state.items[static_cast<size_t>(index)].selected
                            : index == state.current;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Case-blind order of LBS_SORT: letters compare as their lower case, all else by byte value.
bool LessNoCase(std::string_view a, std::string_view b) {
    size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        auto ca = static_cast<unsigned char>(LowerAscii(a[i]));
        auto cb = static_cast<unsigned char>(LowerAscii(b[i]));
        if (ca != cb) {
            return ca < cb;
        }
    }
    return a.size() < b.size();
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (LowerAscii(text[i]) != LowerAscii(prefix[i])) {
            return false;
        }
    }
    return true;
}

int VisibleRows(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    return std::max(1, (client.bottom - client.top) / kListItemHeight);
}

// A list made with WS_VSCROLL shows its bar only while its lines do not all fit, and its
// lines take the bar's width back when it goes. As the bar is part of the style, the style
// bit says whether it is shown now (the drawing, the clicks and the wheel go by it). With
// every line in view the list shows them from the first.
void UpdateScrollBar(HWND hwnd, ListBoxState& state) {
    const bool overflows = Count(state) > VisibleRows(hwnd);
    if (!overflows) {
        state.top = 0;
    }
    const DWORD style = StyleOf(hwnd);
    const bool shown = (style & WS_VSCROLL) != 0;
    const bool wanted = state.barWanted && overflows;
    if (shown == wanted) {
        return;
    }
    SetWindowLong(hwnd, GWL_STYLE, wanted ? (style | WS_VSCROLL) : (style & ~WS_VSCROLL));
    state.draggingThumb = state.draggingThumb && wanted;
    controls::Redraw(hwnd);
}

void ScrollIntoView(HWND hwnd, ListBoxState& state, int index) {
    int rows = VisibleRows(hwnd);
    if (index < state.top) {
        state.top = index;
    } else if (index >= state.top + rows) {
        state.top = index - rows + 1;
    }
}

// ---- Adding and removing lines ------------------------------------------------------------

// A new line at index: the selection, the focus frame and the top stay with their lines.
void InsertAt(ListBoxState& state, int index, const char* text) {
    state.items.insert(state.items.begin() + index, ListItem{text, 0, false});
    if (state.current >= index) {
        ++state.current;
    }
    if (state.caret >= index && Count(state) > 1) {
        ++state.caret;
    }
}

// Hands a line that was added to the observer. NOTE: the observer may send messages to the
// list box, even destroy it or set another observer; nothing of its state is held across the
// call, and the observer itself lives until the reset (ControlTables::listBoxObservers).
void Observe(HWND hwnd, const char* text) {
    ListBoxState* state = ListBoxes().find(hwnd);
    if (state != nullptr && state->observer != nullptr) {
        (*state->observer)(text);
    }
}

// A line that is only observed: counted, not kept, never refused.
LRESULT AddObserved(HWND hwnd, ListBoxState& state, const char* text) {
    const LRESULT index = state.addedCount++;
    Observe(hwnd, text);
    return index;
}

int SortedPosition(const ListBoxState& state, std::string_view text) {
    auto it = std::upper_bound(
        state.items.begin(), state.items.end(), text,
        [](std::string_view t, const ListItem& item) { return LessNoCase(t, item.text); });
    return static_cast<int>(it - state.items.begin());
}

LRESULT AddLine(HWND hwnd, int index, const char* text) {
    ListBoxState& state = ListBoxes().findOrCreate(hwnd);
    if (!state.keepItems) {
        return AddObserved(hwnd, state, text);
    }
    if (Count(state) >= kListBoxMaxLines) {
        return LB_ERRSPACE;
    }
    InsertAt(state, index, text);
    UpdateScrollBar(hwnd, state);
    controls::Redraw(hwnd);
    Observe(hwnd, text);
    return index;
}

LRESULT OnAddString(HWND hwnd, LPARAM lParam) {
    const auto* text = reinterpret_cast<const char*>(lParam);
    if (text == nullptr) {
        text = "";
    }
    ListBoxState& state = ListBoxes().findOrCreate(hwnd);
    if (!state.keepItems) {
        return AddObserved(hwnd, state, text); // no place to find: nothing is kept
    }
    int index = IsSorted(hwnd) ? SortedPosition(state, text) : Count(state);
    return AddLine(hwnd, index, text);
}

// LB_INSERTSTRING: at the index given (-1: at the end), sorted or not.
LRESULT OnInsertString(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    const auto* text = reinterpret_cast<const char*>(lParam);
    if (text == nullptr) {
        text = "";
    }
    const ListBoxState& state = ListBoxes().findOrCreate(hwnd);
    int index = IndexFrom(wParam);
    if (index == -1) {
        index = Count(state);
    }
    if (index < 0 || index > Count(state)) {
        return LB_ERR;
    }
    return AddLine(hwnd, index, text);
}

LRESULT OnDeleteString(HWND hwnd, WPARAM wParam) {
    ListBoxState& state = ListBoxes().findOrCreate(hwnd);
    int index = IndexFrom(wParam);
    if (!IsValidIndex(state, index)) {
        return LB_ERR;
    }
    state.items.erase(state.items.begin() + index);
    if (state.current == index) {
        state.current = -1;
    } else if (state.current > index) {
        --state.current;
    }
    int last = std::max(0, Count(state) - 1);
    if (state.caret > index) {
        --state.caret;
    }
    if (state.top > index) {
        --state.top;
    }
    state.caret = std::min(state.caret, last);
    state.top = std::min(state.top, last);
    UpdateScrollBar(hwnd, state);
    controls::Redraw(hwnd);
    return Count(state);
}

LRESULT OnResetContent(HWND hwnd) {
    ListBoxState& state = ListBoxes().findOrCreate(hwnd);
    state.items.clear();
    state.current = -1;
    state.caret = 0;
    state.top = 0;
    state.addedCount = 0;
    UpdateScrollBar(hwnd, state);
    controls::Redraw(hwnd);
    return LB_OKAY;
}

LRESULT OnGetCount(HWND hwnd) {
    const ListBoxState& state = ListBoxes().findOrCreate(hwnd);
    return state.keepItems ? static_cast<LRESULT>(Count(state)) : state.addedCount;
}

// ---- Selection ----------------------------------------------------------------------------

LRESULT OnGetSel(HWND hwnd, WPARAM wParam) {
    const ListBoxState& state = ListBoxes().findOrCreate(hwnd);
    int index = IndexFrom(wParam);
    if (!IsValidIndex(state, index)) {
        return LB_ERR;
    }
    return IsSelected(hwnd, state, index) ? 1 : 0;
}

// LB_SETSEL: multiple-selection lists only; index -1 sets every line.
LRESULT OnSetSel(HWND hwnd, WPARAM select, LPARAM lParam) {
    if (!IsMultiple(hwnd)) {
        return LB_ERR;
    }
    ListBoxState& state = ListBoxes().findOrCreate(hwnd);
    int index = IndexFromLow(lParam);
    if (index == -1) {
        for (ListItem& item : state.items) {
            item.selected = select != FALSE;
        }
    } else if (IsValidIndex(state, index)) {
        state.items[static_cast<size_t>(index)].selected = select != FALSE;
    } else {
        return LB_ERR;
    }
    controls::Redraw(hwnd);
    return LB_OKAY;
}

// LB_SELITEMRANGE: first index in the low word, last in the high word, clamped to the list.
LRESULT OnSelItemRange(HWND hwnd, WPARAM select, LPARAM lParam) {
    if (!IsMultiple(hwnd)) {
        return LB_ERR;
    }
    ListBoxState& state = ListBoxes().findOrCreate(hwnd);
    int first = LOWORD(lParam);
    int last = HIWORD(lParam);
    if (first > last) {
        std::swap(first, last);
    }
    last = std::min(last, Count(state) - 1);
    for (int i = first; i <= last; ++i) {
        state.items[static_cast<size_t>(i)].selected = select != FALSE;
    }
    controls::Redraw(hwnd);
    return LB_OKAY;
}

// LB_SETCURSEL: single-selection lists only. -1 removes the selection and, as Windows does,
// answers LB_ERR all the same.
LRESULT OnSetCurSel(HWND hwnd, WPARAM wParam) {
    if (IsMultiple(hwnd)) {
        return LB_ERR;
    }
    ListBoxState& state = ListBoxes().findOrCreate(hwnd);
    int index = IndexFrom(wParam);
    if (index == -1) {
        state.current = -1;
        controls::Redraw(hwnd);
        return LB_ERR;
    }
    if (!IsValidIndex(state, index)) {
        return LB_ERR;
    }
    state.current = index;
    state.caret = index;
    ScrollIntoView(hwnd, state, index);
    controls::Redraw(hwnd);
    return index;
}

// LB_GETCURSEL: the selected line of a single-selection list (a multiple-selection list
// answers its focus line).
LRESULT OnGetCurSel(HWND hwnd) {
    const ListBoxState& state = ListBoxes().findOrCreate(hwnd);
    int index = IsMultiple(hwnd) ? state.caret : state.current;
    return IsValidIndex(state, index) ? index : LB_ERR;
}

LRESULT OnGetSelCount(HWND hwnd) {
    if (!IsMultiple(hwnd)) {
        return LB_ERR;
    }
    const ListBoxState& state = ListBoxes().findOrCreate(hwnd);
    return std::count_if(state.items.begin(), state.items.end(),
                         [](const ListItem& item) { return item.selected; });
}

// LB_GETSELITEMS: at most wParam indexes, ascending, into the int16_t array at lParam.
LRESULT OnGetSelItems(HWND hwnd, WPARAM most, LPARAM lParam) {
    auto* out = reinterpret_cast<int16_t*>(lParam);
    if (!IsMultiple(hwnd) || (out == nullptr && most > 0)) {
        return LB_ERR;
    }
    const ListBoxState& state = ListBoxes().findOrCreate(hwnd);
    LRESULT written = 0;
    for (int i = 0; i < Count(state) && written < most; ++i) {
        if (state.items[static_cast<size_t>(i)].selected) {
            out[written++] = static_cast<int16_t>(i);
        }
    }
    return written;
}

// ---- Lines --------------------------------------------------------------------------------

// LB_GETTEXT: the whole line and a zero; the caller's buffer must hold them, as in Windows.
LRESULT OnGetText(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    const ListBoxState& state = ListBoxes().findOrCreate(hwnd);
    auto* out = reinterpret_cast<char*>(lParam);
    int index = IndexFrom(wParam);
    if (!IsValidIndex(state, index) || out == nullptr) {
        return LB_ERR;
    }
    const std::string& text = state.items[static_cast<size_t>(index)].text;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return static_cast<LRESULT>(text.size());
}

LRESULT OnGetTextLen(HWND hwnd, WPARAM wParam) {
    const ListBoxState& state = ListBoxes().findOrCreate(hwnd);
    int index = IndexFrom(wParam);
    if (!IsValidIndex(state, index)) {
        return LB_ERR;
    }
    return static_cast<LRESULT>(state.items[static_cast<size_t>(index)].text.size());
}

// LB_FINDSTRING: the first line after wParam (-1: from the top) that begins with the text,
// without regard to case, going round past the end.
LRESULT OnFindString(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    const ListBoxState& state = ListBoxes().findOrCreate(hwnd);
    const auto* prefix = reinterpret_cast<const char*>(lParam);
    int count = Count(state);
    if (prefix == nullptr || count == 0) {
        return LB_ERR;
    }
    int after = IndexFrom(wParam);
    int start = IsValidIndex(state, after) ? after + 1 : 0;
    for (int step = 0; step < count; ++step) {
        int index = (start + step) % count;
        if (StartsWithNoCase(state.items[static_cast<size_t>(index)].text, prefix)) {
            return index;
        }
    }
    return LB_ERR;
}

LRESULT OnGetItemData(HWND hwnd, WPARAM wParam) {
    const ListBoxState& state = ListBoxes().findOrCreate(hwnd);
    int index = IndexFrom(wParam);
    return IsValidIndex(state, index) ? state.items[static_cast<size_t>(index)].data : LB_ERR;
}

LRESULT OnSetItemData(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    ListBoxState& state = ListBoxes().findOrCreate(hwnd);
    int index = IndexFrom(wParam);
    if (!IsValidIndex(state, index)) {
        return LB_ERR;
    }
    state.items[static_cast<size_t>(index)].data = lParam;
    return LB_OKAY;
}

// LB_SETTABSTOPS: wParam stops from the int16_t array at lParam (none: the default stops).
LRESULT OnSetTabStops(HWND hwnd, WPARAM count, LPARAM lParam) {
    const auto* stops = reinterpret_cast<const int16_t*>(lParam);
    if ((StyleOf(hwnd) & LBS_USETABSTOPS) == 0 || (stops == nullptr && count > 0)) {
        return FALSE;
    }
    ListBoxes().findOrCreate(hwnd).tabStops.assign(stops, stops + count);
    controls::Redraw(hwnd);
    return TRUE;
}

// ---- Scrolling and geometry ---------------------------------------------------------------

// LB_SETTOPINDEX: a negative or too large index is no line: refused, nothing changes.
LRESULT OnSetTopIndex(HWND hwnd, WPARAM wParam) {
    ListBoxState& state = ListBoxes().findOrCreate(hwnd);
    int index = IndexFrom(wParam);
    if (!IsValidIndex(state, index)) {
        return LB_ERR;
    }
    state.top = index;
    controls::Redraw(hwnd);
    return LB_OKAY;
}

int16_t ClampToInt16(int value) {
    return static_cast<int16_t>(
        std::clamp(value, static_cast<int>(INT16_MIN), static_cast<int>(INT16_MAX)));
}

// LB_GETITEMRECT: rows of kListItemHeight from the top line, as wide as the client area.
// Line 0 of an empty list has the rectangle one line would have.
LRESULT OnGetItemRect(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    const ListBoxState& state = ListBoxes().findOrCreate(hwnd);
    auto* rect = reinterpret_cast<RECT*>(lParam);
    int index = IndexFrom(wParam);
    bool firstOfEmpty = index == 0 && Count(state) == 0;
    if (rect == nullptr || !(IsValidIndex(state, index) || firstOfEmpty)) {
        return LB_ERR;
    }
    RECT client{};
    GetClientRect(hwnd, &client);
    int rowTop = client.top + (index - state.top) * kListItemHeight;
    *rect = RECT{client.left, ClampToInt16(rowTop), client.right,
                 ClampToInt16(rowTop + kListItemHeight)};
    return LB_OKAY;
}

// ---- The user's input ---------------------------------------------------------------------

// The line under a client point, or -1 when there is none.
int LineAt(const ListBoxState& state, POINT pt) {
    if (pt.y < 0) {
        return -1;
    }
    int index = state.top + pt.y / kListItemHeight;
    return IsValidIndex(state, index) ? index : -1;
}

void NotifySelChange(HWND hwnd) {
    if (Notifies(hwnd)) {
        controls::NotifyParent(hwnd, LBN_SELCHANGE);
    }
}

// A click on a line: a multiple-selection list toggles it, a single-selection list selects
// it. True when the selection changed.
bool ClickLine(HWND hwnd, ListBoxState& state, int index) {
    state.caret = index;
    controls::Redraw(hwnd);
    if (IsMultiple(hwnd)) {
        ListItem& item = state.items[static_cast<size_t>(index)];
        item.selected = !item.selected;
        return true;
    }
    if (state.current == index) {
        return false;
    }
    state.current = index;
    return true;
}

// The second press of a double-click does not toggle again: its first press already chose, so
// it only makes sure the line is selected, and the double-click then acts on that line (a
// toggle would undo the first press, and a double-click on a line would leave it unselected).
bool SelectDoubleClickedLine(HWND hwnd, ListBoxState& state, int index) {
    if (!IsMultiple(hwnd)) {
        return ClickLine(hwnd, state, index);
    }
    state.caret = index;
    controls::Redraw(hwnd);
    ListItem& item = state.items[static_cast<size_t>(index)];
    if (item.selected) {
        return false;
    }
    item.selected = true;
    return true;
}

// ---- The vertical scroll bar (WS_VSCROLL): arrows, page areas and the thumb ----------------
// FIXME: this bar belongs in controls/scrollbar.cpp beside the geometry it shares with the
// display's drawing (ScrollBarLayout), as a part the list box uses.

int LastTop(HWND hwnd, const ListBoxState& state) {
    return std::max(0, Count(state) - VisibleRows(hwnd));
}

void ScrollTo(HWND hwnd, ListBoxState& state, int top) {
    const int clamped = std::clamp(top, 0, LastTop(hwnd, state));
    if (clamped != state.top) {
        state.top = clamped;
        controls::Redraw(hwnd);
    }
}

LRESULT OnVScroll(HWND hwnd, WPARAM code, LPARAM lParam) {
    ListBoxState& state = ListBoxes().findOrCreate(hwnd);
    const int page = std::max(1, VisibleRows(hwnd) - 1);
    switch (code) {
    case SB_LINEUP:
        ScrollTo(hwnd, state, state.top - 1);
        break;
    case SB_LINEDOWN:
        ScrollTo(hwnd, state, state.top + 1);
        break;
    case SB_PAGEUP:
        ScrollTo(hwnd, state, state.top - page);
        break;
    case SB_PAGEDOWN:
        ScrollTo(hwnd, state, state.top + page);
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        ScrollTo(hwnd, state, static_cast<int16_t>(LOWORD(lParam)));
        break;
    default:
        break;
    }
    return 0;
}

bool OnScrollBar(HWND hwnd, POINT pt) {
    RECT client{};
    GetClientRect(hwnd, &client);
    return (StyleOf(hwnd) & WS_VSCROLL) != 0 && pt.x >= client.right - kScrollBarWidth;
}

// The top line that puts the thumb's middle at y.
int TopForThumbAt(HWND hwnd, const ListBoxState& state, int y) {
    RECT client{};
    GetClientRect(hwnd, &client);
    const ScrollBarParts parts = ScrollBarLayout(client.bottom, state.top, LastTop(hwnd, state));
    const int track = parts.trackBottom - parts.trackTop - kScrollBarWidth;
    if (track <= 0) {
        return 0;
    }
    const int offset = y - parts.trackTop - kScrollBarWidth / 2;
    return (offset * LastTop(hwnd, state) + track / 2) / track;
}

void ClickScrollBar(HWND hwnd, ListBoxState& state, POINT pt) {
    RECT client{};
    GetClientRect(hwnd, &client);
    const ScrollBarParts parts = ScrollBarLayout(client.bottom, state.top, LastTop(hwnd, state));
    if (pt.y < parts.trackTop) {
        OnVScroll(hwnd, SB_LINEUP, 0);
    } else if (pt.y >= parts.trackBottom) {
        OnVScroll(hwnd, SB_LINEDOWN, 0);
    } else if (pt.y < parts.thumbTop) {
        OnVScroll(hwnd, SB_PAGEUP, 0);
    } else if (pt.y >= parts.thumbTop + kScrollBarWidth) {
        OnVScroll(hwnd, SB_PAGEDOWN, 0);
    } else {
        state.draggingThumb = true;
        SetCapture(hwnd);
    }
}

LRESULT OnMouseMove(HWND hwnd, LPARAM lParam) {
    ListBoxState* state = ListBoxes().find(hwnd);
    if (state != nullptr && state->draggingThumb) {
        ScrollTo(hwnd, *state, TopForThumbAt(hwnd, *state, controls::PointFromParam(lParam).y));
    }
    return 0;
}

LRESULT OnLButtonUp(HWND hwnd) {
    ListBoxState* state = ListBoxes().find(hwnd);
    if (state != nullptr && state->draggingThumb) {
        state->draggingThumb = false;
        if (GetCapture() == hwnd) {
            ReleaseCapture();
        }
    }
    return 0;
}

LRESULT OnLButtonDown(HWND hwnd, LPARAM lParam, bool doubleClick) {
    if (GetFocus() != hwnd) {
        SetFocus(hwnd);
    }
    ListBoxState* state = ListBoxes().find(hwnd);
    if (state == nullptr) {
        return 0;
    }
    if (OnScrollBar(hwnd, controls::PointFromParam(lParam))) {
        ClickScrollBar(hwnd, *state, controls::PointFromParam(lParam));
        return 0;
    }
    int index = LineAt(*state, controls::PointFromParam(lParam));
    if (index < 0) {
        return 0;
    }
    const bool changed =
        doubleClick ? SelectDoubleClickedLine(hwnd, *state, index) : ClickLine(hwnd, *state, index);
    if (changed) {
        NotifySelChange(hwnd);
    }
    if (doubleClick && Notifies(hwnd) && IsWindow(hwnd) != FALSE) {
        controls::NotifyParent(hwnd, LBN_DBLCLK);
    }
    return 0;
}

// Where a movement key takes the focus line, from the line it is on.
int MovedLine(WPARAM vk, int from, int count, int rows) {
    switch (vk) {
    case VK_UP:
        return from - 1;
    case VK_DOWN:
        return from + 1;
    case VK_PRIOR:
        return from - std::max(1, rows - 1);
    case VK_NEXT:
        return from + std::max(1, rows - 1);
    case VK_HOME:
        return 0;
    case VK_END:
        return count - 1;
    default:
        return from;
    }
}

bool IsMovementKey(WPARAM vk) {
    return vk == VK_UP || vk == VK_DOWN || vk == VK_PRIOR || vk == VK_NEXT || vk == VK_HOME ||
           vk == VK_END;
}

// A movement key: a multiple-selection list moves only its focus frame; a single-selection
// list moves its selection (with none yet, the first key selects the focus line).
bool MoveByKey(HWND hwnd, ListBoxState& state, WPARAM vk) {
    int count = Count(state);
    bool noSelection = !IsMultiple(hwnd) && state.current < 0;
    int from = IsMultiple(hwnd) || noSelection ? state.caret : state.current;
    int to = noSelection && (vk == VK_UP || vk == VK_DOWN)
                 ? from
                 : MovedLine(vk, from, count, VisibleRows(hwnd));
    to = std::clamp(to, 0, count - 1);
    state.caret = to;
    ScrollIntoView(hwnd, state, to);
    controls::Redraw(hwnd);
    if (IsMultiple(hwnd) || state.current == to) {
        return false;
    }
    state.current = to;
    return true;
}

LRESULT OnKeyDown(HWND hwnd, WPARAM vk, LPARAM lParam) {
    ListBoxState& state = ListBoxes().findOrCreate(hwnd);
    bool changed = false;
    if (IsMovementKey(vk)) {
        changed = Count(state) > 0 && MoveByKey(hwnd, state, vk);
    } else if (vk == VK_SPACE) {
        changed = IsMultiple(hwnd) && IsValidIndex(state, state.caret) &&
                  ClickLine(hwnd, state, state.caret);
    } else {
        return DefWindowProc(hwnd, WM_KEYDOWN, vk, lParam);
    }
    if (changed) {
        NotifySelChange(hwnd);
    }
    return 0;
}

LRESULT OnFocus(HWND hwnd, bool focused) {
    ListBoxes().findOrCreate(hwnd).focused = focused;
    controls::Redraw(hwnd);
    return 0;
}

LRESULT OnWindowText(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    controls::HandleTextMessage(ListBoxes().findOrCreate(hwnd).text, msg, wParam, lParam, result);
    if (msg == WM_SETTEXT) {
        DefWindowProc(hwnd, msg, wParam, lParam);
    }
    return result;
}

LRESULT OnCreate(HWND hwnd) {
    ListBoxState& state = ListBoxes().create(hwnd);
    state.text = controls::CreationText(hwnd);
    state.barWanted = (StyleOf(hwnd) & WS_VSCROLL) != 0;
    UpdateScrollBar(hwnd, state);
    return 0;
}

// A new size shows another number of lines: the bar may come or go.
LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    if (ListBoxState* state = ListBoxes().find(hwnd)) {
        UpdateScrollBar(hwnd, *state);
    }
    return controls::DefControlProc(hwnd, WM_SIZE, wParam, lParam);
}

LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        return OnCreate(hwnd);
    case WM_DESTROY:
        ListBoxes().erase(hwnd);
        return 0;
    case WM_SIZE:
        return OnSize(hwnd, wParam, lParam);
    case LB_ADDSTRING:
        return OnAddString(hwnd, lParam);
    case LB_INSERTSTRING:
        return OnInsertString(hwnd, wParam, lParam);
    case LB_DELETESTRING:
        return OnDeleteString(hwnd, wParam);
    case LB_RESETCONTENT:
        return OnResetContent(hwnd);
    case LB_GETCOUNT:
        return OnGetCount(hwnd);
    case LB_GETSEL:
        return OnGetSel(hwnd, wParam);
    case LB_SETSEL:
        return OnSetSel(hwnd, wParam, lParam);
    case LB_SELITEMRANGE:
        return OnSelItemRange(hwnd, wParam, lParam);
    case LB_SETCURSEL:
        return OnSetCurSel(hwnd, wParam);
    case LB_GETCURSEL:
        return OnGetCurSel(hwnd);
    case LB_GETSELCOUNT:
        return OnGetSelCount(hwnd);
    case LB_GETSELITEMS:
        return OnGetSelItems(hwnd, wParam, lParam);
    case LB_GETTEXT:
        return OnGetText(hwnd, wParam, lParam);
    case LB_GETTEXTLEN:
        return OnGetTextLen(hwnd, wParam);
    case LB_FINDSTRING:
        return OnFindString(hwnd, wParam, lParam);
    case LB_GETITEMDATA:
        return OnGetItemData(hwnd, wParam);
    case LB_SETITEMDATA:
        return OnSetItemData(hwnd, wParam, lParam);
    case LB_SETTABSTOPS:
        return OnSetTabStops(hwnd, wParam, lParam);
    case LB_SETTOPINDEX:
        return OnSetTopIndex(hwnd, wParam);
    case LB_GETTOPINDEX:
        return ListBoxes().findOrCreate(hwnd).top;
    case LB_GETITEMRECT:
        return OnGetItemRect(hwnd, wParam, lParam);
    case WM_LBUTTONDOWN:
        return OnLButtonDown(hwnd, lParam, false);
    case WM_LBUTTONDBLCLK:
        return OnLButtonDown(hwnd, lParam, true);
    case WM_MOUSEMOVE:
        return OnMouseMove(hwnd, lParam);
    case WM_LBUTTONUP:
        return OnLButtonUp(hwnd);
    case WM_VSCROLL:
        return OnVScroll(hwnd, wParam, lParam);
    case UM_GETFOCUSITEM:
        return ListBoxes().findOrCreate(hwnd).caret;
    case WM_KEYDOWN:
        return OnKeyDown(hwnd, wParam, lParam);
    case WM_SETFOCUS:
        return OnFocus(hwnd, true);
    case WM_KILLFOCUS:
        return OnFocus(hwnd, false);
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
        return OnWindowText(hwnd, msg, wParam, lParam);
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default:
        return controls::DefControlProc(hwnd, msg, wParam, lParam);
    }
}

} // namespace

void RegisterListBoxClass() {
    controls::RegisterControlClass("LISTBOX", ListBoxProc, CS_DBLCLKS);
}

} // namespace plat::user

namespace plat {

// With ListItems::Drop the list drops what it held and from then on only counts and
// observes the lines added.
void ObserveListBox(HWND hList, ListBoxObserver observer, ListItems items) {
    user::ListBoxState* state = user::ListBoxes().find(hList);
    if (state == nullptr) {
        return;
    }
    state->observer = nullptr;
    if (observer) {
        auto& observers = user::State().controls.listBoxObservers;
        observers.push_back(std::make_unique<const ListBoxObserver>(std::move(observer)));
        state->observer = observers.back().get();
    }
    state->keepItems = items == ListItems::Keep;
    if (!state->keepItems) {
        state->items.clear();
        state->current = -1;
        state->caret = 0;
        state->top = 0;
        state->addedCount = 0;
        user::UpdateScrollBar(hList, *state);
    }
}

} // namespace plat
