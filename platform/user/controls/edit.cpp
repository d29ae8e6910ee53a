// The "EDIT" class: one line of 8-bit text with a caret and a selection.
//
// The user types printable characters (in place of the selection), deletes with Backspace
// and Delete, moves with Home, End, Left and Right (Shift extends the selection from its
// anchor), cuts with Shift+Delete, copies with Ctrl+Insert, pastes with Shift+Insert and
// undoes the last change with Alt+Backspace. Every change the user makes sends EN_UPDATE and
// EN_CHANGE to the parent; WM_SETTEXT sends EN_CHANGE alone.
#include <optional>

#include "platform/display/display.h"
#include "platform/kernel/kernel.h"
#include "platform/user/clipboard.h"
#include "platform/user/controls.h"
#include "platform/user/controls/common.h"
#include "platform/user/internal.h"
#include "platform/user/state.h"

namespace plat::user {
namespace {

using controls::StateTable;

// The most the control ever holds: its positions travel as 16-bit signed values.
constexpr int kMostCharacters = 32767;
// Characters of WM_CHAR: Backspace deletes; below the first printable one and Delete
// (127) nothing is typed (Tab, Enter and Esc among them).
constexpr WPARAM kBackspaceChar = 8;
constexpr WPARAM kFirstPrintable = 32;
constexpr WPARAM kDeleteChar = 127;
constexpr WPARAM kLastCharacter = 255;
// A key message's lParam bit that says Alt was held.
constexpr LPARAM kAltHeldBit = LPARAM{1} << 29;

using controls::EditState;

// The class's table of per-window state, part of the window manager's state (reset with it).
StateTable<EditState>& Edits() {
    return State().controls.edits;
}

int Length(const EditState& state) {
    return static_cast<int>(state.text.size());
}
int SelStart(const EditState& state) {
    return std::min(state.anchor, state.caret);
}
int SelEnd(const EditState& state) {
    return std::max(state.anchor, state.caret);
}
bool HasSelection(const EditState& state) {
    return state.anchor != state.caret;
}

std::string_view Selected(const EditState& state) {
    return std::string_view(state.text)
        .substr(static_cast<size_t>(SelStart(state)),
                static_cast<size_t>(SelEnd(state) - SelStart(state)));
}

void FoldCase(HWND hwnd, std::string& text) {
    auto style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    for (char& c : text) {
        if ((style & ES_UPPERCASE) != 0 && c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if ((style & ES_LOWERCASE) != 0 && c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
}

// The width of the characters from..to of the text in the display's system font.
int WidthOf(const EditState& state, int from, int to) {
    return CurrentDisplay().textWidth(
        std::string_view(state.text)
            .substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
}

// Keeps the caret between the first and the last visible character.
void ScrollToCaret(HWND hwnd, EditState& state) {
    RECT client{};
    GetClientRect(hwnd, &client);
    const int width = std::max<int>(kCharWidth, client.right - client.left);
    state.firstVisible = std::clamp(state.firstVisible, 0, Length(state));
    if (state.caret < state.firstVisible) {
        state.firstVisible = state.caret;
    }
    while (state.firstVisible < state.caret &&
           WidthOf(state, state.firstVisible, state.caret) > width) {
        ++state.firstVisible;
    }
}

// The character under x pixels from the left edge: the caret goes before it.
int PositionAt(const EditState& state, int x) {
    int position = state.firstVisible;
    while (position < Length(state) && WidthOf(state, state.firstVisible, position + 1) <= x) {
        ++position;
    }
    return position;
}

// Moves the caret; extending keeps the anchor where it is, otherwise both go there.
void Place(HWND hwnd, EditState& state, int position, bool extend) {
    state.caret = std::clamp(position, 0, Length(state));
    if (!extend) {
        state.anchor = state.caret;
    }
    state.typingRun = false;
    ScrollToCaret(hwnd, state);
    controls::Redraw(hwnd);
}

void NotifyChanged(HWND hwnd) {
    controls::NotifyParent(hwnd, EN_UPDATE);
    controls::NotifyParent(hwnd, EN_CHANGE);
}

// Keeps what Alt+Backspace brings back; typing that goes on keeps the state before it began.
void RememberForUndo(EditState& state, bool typing) {
    if (typing && state.typingRun) {
        return;
    }
    state.undoText = state.text;
    state.undoAnchor = state.anchor;
    state.undoCaret = state.caret;
    state.canUndo = true;
}

// ---- Changes --------------------------------------------------------------------------------

// Puts text in place of the selection, as much of it as the limit lets in; the caret ends
// after it. Text cut by the limit sends EN_MAXTEXT; nothing of it fitting changes nothing.
void ReplaceSelection(HWND hwnd, std::string inserted, bool typing) {
    EditState& state = Edits().findOrCreate(hwnd);
    FoldCase(hwnd, inserted);
    int start = SelStart(state);
    int end = SelEnd(state);
    int room = std::max(0, state.limit - (Length(state) - (end - start)));
    bool cut = static_cast<int>(inserted.size()) > room;
    if (cut) {
        inserted.resize(static_cast<size_t>(room));
    }
    if (cut && inserted.empty()) {
        controls::NotifyParent(hwnd, EN_MAXTEXT);
        return;
    }
    if (inserted.empty() && start == end) {
        return;
    }
    RememberForUndo(state, typing);
    state.text.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), inserted);
    Place(hwnd, state, start + static_cast<int>(inserted.size()), false);
    state.typingRun = typing;
    if (cut) {
        controls::NotifyParent(hwnd, EN_MAXTEXT);
    }
    NotifyChanged(hwnd);
}

void EraseRange(HWND hwnd, int start, int end) {
    EditState& state = Edits().findOrCreate(hwnd);
    start = std::clamp(start, 0, Length(state));
    end = std::clamp(end, start, Length(state));
    if (start == end) {
        return;
    }
    RememberForUndo(state, false);
    state.text.erase(static_cast<size_t>(start), static_cast<size_t>(end - start));
    Place(hwnd, state, start, false);
    NotifyChanged(hwnd);
}

// Backspace: the selection, or the character before the caret.
void EraseBackward(HWND hwnd) {
    const EditState& state = Edits().findOrCreate(hwnd);
    if (HasSelection(state)) {
        EraseRange(hwnd, SelStart(state), SelEnd(state));
    } else {
        EraseRange(hwnd, state.caret - 1, state.caret);
    }
}

// Delete: the selection, or the character after the caret.
void EraseForward(HWND hwnd) {
    const EditState& state = Edits().findOrCreate(hwnd);
    if (HasSelection(state)) {
        EraseRange(hwnd, SelStart(state), SelEnd(state));
    } else {
        EraseRange(hwnd, state.caret, state.caret + 1);
    }
}

// Alt+Backspace: back to the text before the last change (a second time takes that back).
void Undo(HWND hwnd) {
    EditState& state = Edits().findOrCreate(hwnd);
    if (!state.canUndo) {
        return;
    }
    std::swap(state.text, state.undoText);
    std::swap(state.anchor, state.undoAnchor);
    std::swap(state.caret, state.undoCaret);
    state.anchor = std::clamp(state.anchor, 0, Length(state));
    Place(hwnd, state, state.caret, true);
    NotifyChanged(hwnd);
}

// ---- The clipboard ----------------------------------------------------------------------------

bool PutOnClipboard(HWND hwnd, std::string_view text) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(text.size() + 1));
    if (block == 0) {
        return false;
    }
    auto* out = static_cast<char*>(GlobalLock(block));
    if (out == nullptr) {
        GlobalFree(block);
        return false;
    }
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    GlobalUnlock(block);
    if (OpenClipboard(hwnd) == FALSE) {
        GlobalFree(block);
        return false;
    }
    EmptyClipboard();
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
    return true;
}

// The first line of the clipboard's text; nothing when the clipboard cannot be opened.
std::optional<std::string> ClipboardLine(HWND hwnd) {
    if (OpenClipboard(hwnd) == FALSE) {
        return std::nullopt;
    }
    std::string text;
    HANDLE block = GetClipboardData(CF_TEXT);
    const auto* in = block == 0 ? nullptr : static_cast<const char*>(GlobalLock(block));
    if (in != nullptr) {
        text.assign(in, strnlen(in, GlobalSize(block)));
        GlobalUnlock(block);
    }
    CloseClipboard();
    return text.substr(0, text.find_first_of("\r\n"));
}

void Copy(HWND hwnd) {
    const EditState& state = Edits().findOrCreate(hwnd);
    if (HasSelection(state)) {
        PutOnClipboard(hwnd, std::string(Selected(state)));
    }
}

void Cut(HWND hwnd) {
    const EditState& state = Edits().findOrCreate(hwnd);
    if (HasSelection(state) && PutOnClipboard(hwnd, std::string(Selected(state)))) {
        EraseForward(hwnd);
    }
}

void Paste(HWND hwnd) {
    std::optional<std::string> line = ClipboardLine(hwnd);
    if (line && !line->empty()) {
        ReplaceSelection(hwnd, *line, false);
    }
}

// ---- Messages -----------------------------------------------------------------------------------

LRESULT OnChar(HWND hwnd, WPARAM ch) {
    if (ch == kBackspaceChar) {
        EraseBackward(hwnd);
    } else if (ch >= kFirstPrintable && ch <= kLastCharacter && ch != kDeleteChar) {
        ReplaceSelection(hwnd, std::string(1, static_cast<char>(ch)), true);
    }
    return 0;
}

// Where a movement key takes the caret; without Shift, Left and Right first drop the
// selection at its own end.
int TargetOf(const EditState& state, WPARAM vk, bool extend) {
    bool collapse = !extend && HasSelection(state);
    switch (vk) {
    case VK_LEFT:
    case VK_UP:
        return collapse ? SelStart(state) : state.caret - 1;
    case VK_RIGHT:
    case VK_DOWN:
        return collapse ? SelEnd(state) : state.caret + 1;
    case VK_HOME:
        return 0;
    default:
        return Length(state);
    }
}

LRESULT OnKeyDown(HWND hwnd, WPARAM vk, LPARAM lParam) {
    bool shift = controls::IsKeyDown(VK_SHIFT);
    bool ctrl = controls::IsKeyDown(VK_CONTROL);
    switch (vk) {
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_HOME:
    case VK_END: {
        EditState& state = Edits().findOrCreate(hwnd);
        Place(hwnd, state, TargetOf(state, vk, shift), shift);
        return 0;
    }
    case VK_DELETE:
        if (shift) {
            Cut(hwnd);
        } else {
            EraseForward(hwnd);
        }
        return 0;
    case VK_INSERT:
        if (ctrl) {
            Copy(hwnd);
        } else if (shift) {
            Paste(hwnd);
        }
        return 0;
    default:
        return DefWindowProc(hwnd, WM_KEYDOWN, vk, lParam);
    }
}

// Alt+Backspace may come as a key down, a WM_SYSCHAR, or both (the key down translated):
// it undoes once.
LRESULT OnSysKeyDown(HWND hwnd, WPARAM vk, LPARAM lParam) {
    bool alt = (lParam & kAltHeldBit) != 0 || controls::IsKeyDown(VK_MENU);
    if (vk != VK_BACK || !alt) {
        return DefWindowProc(hwnd, WM_SYSKEYDOWN, vk, lParam);
    }
    Edits().findOrCreate(hwnd).altBackspaceDown = true;
    Undo(hwnd);
    return 0;
}

LRESULT OnSysChar(HWND hwnd, WPARAM ch, LPARAM lParam) {
    if (ch != kBackspaceChar) {
        return DefWindowProc(hwnd, WM_SYSCHAR, ch, lParam);
    }
    EditState& state = Edits().findOrCreate(hwnd);
    if (state.altBackspaceDown) {
        state.altBackspaceDown = false;
    } else {
        Undo(hwnd);
    }
    return 0;
}

LRESULT OnSysKeyUp(HWND hwnd, WPARAM vk, LPARAM lParam) {
    if (vk == VK_BACK) {
        Edits().findOrCreate(hwnd).altBackspaceDown = false;
    }
    return DefWindowProc(hwnd, WM_SYSKEYUP, vk, lParam);
}

// A click puts the caret before the character under it (Shift: extends the selection).
LRESULT OnLButtonDown(HWND hwnd, LPARAM lParam) {
    if (GetFocus() != hwnd) {
        SetFocus(hwnd);
    }
    EditState* state = Edits().find(hwnd);
    if (state == nullptr) {
        return 0;
    }
    const int x = std::max<int>(0, controls::PointFromParam(lParam).x);
    Place(hwnd, *state, PositionAt(*state, x), controls::IsKeyDown(VK_SHIFT));
    // The field keeps the mouse while the button is held, so that a drag selects text.
    SetCapture(hwnd);
    return 0;
}

// A move with the button held after a click in the field: the selection reaches the character
// under the mouse (left of the field: its first visible character).
LRESULT OnMouseMove(HWND hwnd, WPARAM keys, LPARAM lParam) {
    EditState* state = Edits().find(hwnd);
    if (state == nullptr || GetCapture() != hwnd || (keys & MK_LBUTTON) == 0) {
        return 0;
    }
    const int x = std::max<int>(0, controls::PointFromParam(lParam).x);
    if (const int position = PositionAt(*state, x); position != state->caret) {
        Place(hwnd, *state, position, true);
    }
    return 0;
}

LRESULT OnLButtonUp(HWND hwnd) {
    if (GetCapture() == hwnd) {
        ReleaseCapture();
    }
    return 0;
}

LRESULT OnFocus(HWND hwnd, bool focused) {
    Edits().findOrCreate(hwnd).focused = focused;
    controls::Redraw(hwnd);
    controls::NotifyParent(hwnd, focused ? EN_SETFOCUS : EN_KILLFOCUS);
    return 0;
}

// The whole text replaced: caret at its start, nothing to undo, EN_CHANGE.
void ResetText(HWND hwnd, std::string text) {
    FoldCase(hwnd, text);
    if (static_cast<int>(text.size()) > kMostCharacters) {
        text.resize(static_cast<size_t>(kMostCharacters));
    }
    EditState& state = Edits().findOrCreate(hwnd);
    state.text = std::move(text);
    state.canUndo = false;
    state.undoText.clear();
    state.firstVisible = 0;
    Place(hwnd, state, 0, false);
}

LRESULT OnSetText(HWND hwnd, LPARAM lParam) {
    ResetText(hwnd, controls::TextFromParam(lParam));
    controls::NotifyParent(hwnd, EN_CHANGE);
    return TRUE;
}

LRESULT OnGetSel(HWND hwnd) {
    const EditState& state = Edits().findOrCreate(hwnd);
    return MAKELONG(static_cast<WORD>(SelStart(state)), static_cast<WORD>(SelEnd(state)));
}

// EM_SETSEL: start in the low word, end in the high word; -1 (or past the text) is its end.
// The caret goes to the end given.
LRESULT OnSetSel(HWND hwnd, LPARAM lParam) {
    EditState& state = Edits().findOrCreate(hwnd);
    auto toPosition = [&state](WORD value) {
        int position = static_cast<int16_t>(value);
        return position < 0 || position > Length(state) ? Length(state) : position;
    };
    state.anchor = toPosition(LOWORD(lParam));
    Place(hwnd, state, toPosition(HIWORD(lParam)), true);
    return TRUE;
}

LRESULT OnLimitText(HWND hwnd, WPARAM most) {
    int limit = most == 0 ? kMostCharacters : std::min<int>(most, kMostCharacters);
    Edits().findOrCreate(hwnd).limit = limit;
    return 0;
}

LRESULT OnGetText(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    controls::HandleTextMessage(Edits().findOrCreate(hwnd).text, msg, wParam, lParam, result);
    return result;
}

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        Edits().create(hwnd);
        ResetText(hwnd, controls::CreationText(hwnd));
        return 0;
    case WM_DESTROY:
        Edits().erase(hwnd);
        return 0;
    case WM_CHAR:
        return OnChar(hwnd, wParam);
    case WM_KEYDOWN:
        return OnKeyDown(hwnd, wParam, lParam);
    case WM_SYSKEYDOWN:
        return OnSysKeyDown(hwnd, wParam, lParam);
    case WM_SYSCHAR:
        return OnSysChar(hwnd, wParam, lParam);
    case WM_SYSKEYUP:
        return OnSysKeyUp(hwnd, wParam, lParam);
    case WM_LBUTTONDOWN:
        return OnLButtonDown(hwnd, lParam);
    case WM_MOUSEMOVE:
        return OnMouseMove(hwnd, wParam, lParam);
    case WM_LBUTTONUP:
        return OnLButtonUp(hwnd);
    case WM_SETFOCUS:
        return OnFocus(hwnd, true);
    case WM_KILLFOCUS:
        return OnFocus(hwnd, false);
    case WM_SETTEXT:
        return OnSetText(hwnd, lParam);
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
        return OnGetText(hwnd, msg, wParam, lParam);
    case EM_GETSEL:
        return OnGetSel(hwnd);
    case EM_SETSEL:
        return OnSetSel(hwnd, lParam);
    case EM_LIMITTEXT:
        return OnLimitText(hwnd, wParam);
    case UM_GETCARET:
        return Edits().findOrCreate(hwnd).caret;
    case UM_GETFIRSTVISIBLE:
        return Edits().findOrCreate(hwnd).firstVisible;
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    default:
        return controls::DefControlProc(hwnd, msg, wParam, lParam);
    }
}

} // namespace

void RegisterEditClass() {
    controls::RegisterControlClass("EDIT", EditProc);
}

} // namespace plat::user
