// What the control tests share: a parent window that records every notification its
// controls send, a way to make controls in it, and a watched message loop for the scripted
// user.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/display/null/null_display.h"
#include "platform/display/null/script.h"
#include "platform/user/internal.h"
#include "platform/win.h"

namespace controls_test {

// One WM_COMMAND notification as the parent heard it.
struct Note {
    int16_t id; // wParam: the control's id
    WORD code;  // the high word of lParam
    bool operator==(const Note&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Note& note) {
    return out << "{id " << note.id << ", code 0x" << std::hex << note.code << std::dec << "}";
}

// Everything the parent heard since the fixture began (or since it was last cleared).
inline std::vector<Note>& Heard() {
    static std::vector<Note> notes;
    return notes;
}

// Left-button presses and double-clicks that reached the parent itself.
inline int& ParentClicks() {
    static int clicks = 0;
    return clicks;
}
inline int& ParentDoubleClicks() {
    static int doubleClicks = 0;
    return doubleClicks;
}

// Run for each notification as it arrives (the control's state at that moment).
inline std::function<void(HWND control, WORD code)>& OnNote() {
    static std::function<void(HWND, WORD)> onNote;
    return onNote;
}

// Notes whose handle (low word of lParam) was not the sender's own, id for id.
inline int& ForeignHandles() {
    static int count = 0;
    return count;
}

inline LRESULT ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COMMAND: {
        auto control = static_cast<HWND>(LOWORD(lParam));
        if (GetDlgCtrlID(control) != static_cast<int16_t>(wParam)) {
            ++ForeignHandles();
        }
        Heard().push_back(Note{static_cast<int16_t>(wParam), HIWORD(lParam)});
        if (OnNote()) {
            OnNote()(control, HIWORD(lParam));
        }
        return 0;
    }
    case WM_LBUTTONDOWN:
        ++ParentClicks();
        return 0;
    case WM_LBUTTONDBLCLK:
        ++ParentDoubleClicks();
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

constexpr const char* kParentClass = "ControlTestParent";
// Enough messages for any script here; a loop that takes more has lost its end.
constexpr int kMessageLimit = 200000;

class ControlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::ResetUser();
        WNDCLASS wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = kParentClass;
        ASSERT_TRUE(RegisterClass(&wc));
        parent_ = CreateWindow(kParentClass, "Parent", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 640, 480,
                               0, 0, 0, nullptr);
        ASSERT_NE(parent_, 0);
        Heard().clear();
        ParentClicks() = 0;
        ParentDoubleClicks() = 0;
        ForeignHandles() = 0;
        OnNote() = nullptr;
    }

    void TearDown() override {
        OnNote() = nullptr;
        EXPECT_EQ(ForeignHandles(), 0) << "a notification carried another window's handle";
    }

    HWND Make(LPCSTR cls, LPCSTR text, DWORD style, int16_t id, int16_t x = 10, int16_t y = 10,
              int16_t cx = 200, int16_t cy = 100) {
        HWND hwnd = CreateWindow(cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, parent_,
                                 static_cast<HMENU>(id), 0, nullptr);
        EXPECT_NE(hwnd, 0) << cls;
        return hwnd;
    }

    // Runs the message loop over the steps given; the null display's starvation rule ends it
    // (WM_QUIT) once the script has run out, and a message limit backs that up.
    static void RunScript(std::vector<plat::script::Step> steps) {
        for (auto& step : steps) {
            plat::script::then(std::move(step));
        }
        MSG msg{};
        int taken = 0;
        while (GetMessage(&msg, 0, 0, 0) != FALSE) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
            ASSERT_LT(++taken, kMessageLimit) << "the message loop did not end";
        }
        EXPECT_TRUE(plat::script::starved());
        EXPECT_EQ(plat::script::pending(), 0u);
    }

    HWND parent_ = 0;
};

// One thing the user does: type a text, or press a key with modifiers.
struct Input {
    const char* typed; // nullptr for a key
    WORD vk;
    WORD mods;
};
inline Input Type(const char* text) {
    return Input{text, 0, plat::script::kNone};
}
inline Input Key(WORD vk, WORD mods = plat::script::kNone) {
    return Input{nullptr, vk, mods};
}
// The script steps that do the inputs, one step each.
inline std::vector<plat::script::Step> StepsFor(const std::vector<Input>& inputs) {
    std::vector<plat::script::Step> steps;
    for (const Input& input : inputs) {
        if (input.typed != nullptr) {
            std::string typed = input.typed;
            steps.emplace_back([typed] { plat::script::type(typed); });
        } else {
            steps.emplace_back([input] { plat::script::key(input.vk, input.mods); });
        }
    }
    return steps;
}

inline LPARAM Text(const char* text) {
    return reinterpret_cast<LPARAM>(text);
}

} // namespace controls_test
