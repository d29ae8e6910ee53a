// What the four control classes share: the table of per-window state, notifying the parent,
// the window-text messages, and reading mouse points and keys.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/user/dialog.h"
#include "platform/user/window.h"

namespace plat::user::controls {

// Each control's state, one entry per window, made at its first message and dropped at
// WM_DESTROY. A handle is a 16-bit number, so the table is an array by handle that grows to
// the highest one seen. References stay valid while other windows come and go (each state
// is allocated on its own).
template <typename State> class StateTable {
  public:
    State& create(HWND hwnd) {
        std::unique_ptr<State>& state = slot(hwnd);
        if (state) {
            *state = State{};
        } else {
            state = std::make_unique<State>();
        }
        return *state;
    }
    State* find(HWND hwnd) { return hwnd < table_.size() ? table_[hwnd].get() : nullptr; }
    // Every message to a control looks its state up: the state that is there already is
    // found without a call, and only a first look-up makes it.
    State& findOrCreate(HWND hwnd) {
        if (State* state = find(hwnd)) {
            return *state;
        }
        return create(hwnd);
    }
    void erase(HWND hwnd) {
        if (hwnd < table_.size()) {
            table_[hwnd].reset();
        }
    }
    void clear() { table_.clear(); }

  private:
    std::unique_ptr<State>& slot(HWND hwnd) {
        if (hwnd >= table_.size()) {
            table_.resize(std::size_t{hwnd} + 1);
        }
        return table_[hwnd];
    }
    std::vector<std::unique_ptr<State>> table_;
};

// WM_COMMAND to the parent: wParam the control's id, lParam its handle and the code.
// NOTE: the parent may do anything here, even destroy the control; callers look their
// state up again afterwards.
inline void NotifyParent(HWND hwnd, WORD code) {
    HWND parent = GetParent(hwnd);
    if (parent == 0) {
        return;
    }
    SendMessage(parent, WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(hwnd)),
                MAKELPARAM(hwnd, code));
}

// The text a window was created with, as the window manager keeps it for the default
// procedure. Read once at WM_CREATE; from then on the control keeps its own text.
inline std::string CreationText(HWND hwnd) {
    LRESULT length = DefWindowProc(hwnd, WM_GETTEXTLENGTH, 0, 0);
    if (length <= 0) {
        return {};
    }
    std::string text(static_cast<size_t>(length) + 1, '\0');
    LRESULT copied = DefWindowProc(hwnd, WM_GETTEXT, static_cast<WPARAM>(text.size()),
                                   reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(std::clamp<LRESULT>(copied, 0, length)));
    return text;
}

// The zero-terminated text an lParam points at; none is the empty text.
inline std::string TextFromParam(LPARAM lParam) {
    const auto* text = reinterpret_cast<const char*>(lParam);
    return text == nullptr ? std::string() : std::string(text);
}

// The same, written over a control's text in place (its storage is reused).
inline void SetTextFromParam(std::string& text, LPARAM lParam) {
    const auto* given = reinterpret_cast<const char*>(lParam);
    if (given == nullptr) {
        text.clear();
    } else {
        text.assign(given);
    }
}

// WM_GETTEXT: at most bufferSize - 1 characters and a zero; answers the number copied.
inline LRESULT CopyTextOut(std::string_view text, WPARAM bufferSize, LPARAM buffer) {
    auto* out = reinterpret_cast<char*>(buffer);
    if (out == nullptr || bufferSize == 0) {
        return 0;
    }
    size_t count = std::min<size_t>(text.size(), bufferSize - 1);
    std::memcpy(out, text.data(), count);
    out[count] = '\0';
    return static_cast<LRESULT>(count);
}

// Answers WM_SETTEXT, WM_GETTEXT and WM_GETTEXTLENGTH from a control's own text.
// Returns false for any other message.
inline bool HandleTextMessage(std::string& text, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) {
    switch (msg) {
    case WM_SETTEXT:
        SetTextFromParam(text, lParam);
        result = TRUE;
        return true;
    case WM_GETTEXT:
        result = CopyTextOut(text, wParam, lParam);
        return true;
    case WM_GETTEXTLENGTH:
        result = static_cast<LRESULT>(text.size());
        return true;
    default:
        return false;
    }
}

// A mouse message's point, in client pixels (signed: a captured mouse may be outside).
inline POINT PointFromParam(LPARAM lParam) {
    return POINT{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
}

inline bool IsInClient(HWND hwnd, POINT pt) {
    RECT client{};
    GetClientRect(hwnd, &client);
    return PtInRect(&client, pt) != FALSE;
}

inline bool IsKeyDown(WORD vk) {
    return GetKeyState(static_cast<int16_t>(vk)) < 0;
}

// The look changed: the display repaints the whole control when it likes.
inline void Redraw(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, TRUE);
}

// WM_PAINT: nothing is drawn here yet; the display draws from the control's state.
inline LRESULT PaintNothing(HWND hwnd) {
    PAINTSTRUCT ps{};
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
    return 0;
}

// What every control does with the messages it has no handler of its own for: a change of
// its enabled state repaints it, WM_PAINT draws nothing yet, the rest goes to DefWindowProc.
inline LRESULT DefControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_ENABLE:
        Redraw(hwnd);
        return 0;
    case WM_PAINT:
        return PaintNothing(hwnd);
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

// Registers a control class with its procedure (and class style).
inline void RegisterControlClass(LPCSTR className, WNDPROC proc, UINT style = 0) {
    WNDCLASS wc{};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = className;
    RegisterClass(&wc);
}

} // namespace plat::user::controls
