// The window manager's state: one object, reset by one assignment (ResetWindowManager).
// Each area of platform/user keeps its part here; nothing outside platform/user sees it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/user/controls/states.h"
#include "platform/user/manager.h"

namespace plat::user {

struct ClassState {
    std::vector<std::unique_ptr<WindowClass>> classes; // in registration order
};

// GetDlgItem's answers, remembered until a window's children or ids change: the walk names
// the Found list and the two counters for every line it adds. A small table indexed by the
// id, so that the few items named in turn each keep a cell of their own.
struct DialogItemLookup {
    std::uint64_t familyChanges = 0; // the count when it was looked up; another makes it stale
    HWND dialog = 0;                 // 0: the cell holds nothing
    WORD id = 0;
    HWND item = 0; // 0 when the dialog had no child with the id
};
constexpr std::size_t kDialogItemLookups = 16;

struct WindowState {
    WindowTable table;           // every window by its handle
    std::vector<HWND> topLevels; // from the top of the screen down
    // Counts changes to any window's children or ids. Carried over a reset, so that a lookup
    // remembered before it is never taken for one made after.
    std::uint64_t familyChanges = 0;
    std::array<DialogItemLookup, kDialogItemLookups> dialogItems{};
};

struct HandleState {
    std::array<HANDLE, 4> next{}; // the next handle to try, one per HandleKind
};

struct QueueState {
    std::deque<MSG> posted;
    bool quitPosted = false;  // sticky: GetMessage and every modal loop see it from now on
    bool quitForPeek = false; // PeekMessage has not handed WM_QUIT out yet
    int16_t quitCode = 0;
    bool quitFromNoInput = false;    // the display ran out of input; new input lifts it
    bool programQuitWaiting = false; // the program asked to quit after input ran out
    int16_t programQuitCode = 0;
    DWORD time = 0;                 // a message's time: a count, so that runs repeat exactly
    unsigned postings = 0;          // every message, input event or quit request put in the queue
    std::vector<HWND> modalDialogs; // the dialogs running a modal loop, the innermost last
};

// One input event as the display hands it in; the target is chosen when it is taken.
struct InputEvent {
    bool mouse = false;
    // Keys.
    WORD vk = 0;
    bool down = false;
    WORD mods = 0;
    char character = 0;
    // Mouse.
    POINT screen{0, 0};
    MouseAction action = MouseAction::Move;
};

constexpr size_t kKeyCount = 256;

struct InputState {
    std::deque<InputEvent> events;
    std::array<int16_t, kKeyCount> keys{}; // GetKeyState's answers
    HWND altAloneIn = 0; // the last key down was Alt by itself, taken by this top-level window
    bool leftButtonDown = false;
    POINT cursorPos{0, 0};     // on the screen, as the last mouse event left it
    UINT caretBlinkTime = 530; // GetCaretBlinkTime's answer, in milliseconds
};

struct FocusState {
    HWND focus = 0;
    HWND active = 0;
    HWND capture = 0;
};

struct LoadedIcon {
    HICON handle;
    HINSTANCE instance;
    const IconTemplate* picture;
};

struct CursorState {
    std::vector<LoadedIcon> icons; // every icon loaded, one handle per resource
    HCURSOR cursor = 0;            // the cursor set last
    int16_t count = 0;             // ShowCursor's display count
};

struct PaintState {
    std::vector<HWND> invalid; // in the order they became invalid
};

struct HookState {
    std::vector<FARPROC> filters; // installed message-filter hooks, the newest last
    int handOnDepth = 0;          // DefHookProc calls on the stack
};

struct MenuState {
    std::unordered_map<HMENU, std::unique_ptr<Menu>> menus;
    MenuLoopView loop; // the menu loop running now, as a display draws it
};

struct LoadedAccelTable {
    HACCEL handle;
    const AccelTemplate* table;
};

struct AccelState {
    std::vector<LoadedAccelTable> tables;
};

struct OpenMessageBox {
    HWND hwnd = 0;
    UINT flags = 0;
    bool answered = false;
    int16_t result = 0;
};

struct MessageBoxState {
    std::vector<OpenMessageBox> open; // the innermost box last
};

struct ClipboardState {
    bool open = false;
    HWND opener = 0;
    std::map<UINT, HANDLE> formats; // each block owned by the clipboard once set
};

struct ResourceState {
    std::unordered_map<HINSTANCE, ResourceSet> bound; // what each program bound to its instance
};

struct UserState {
    ClassState classes;
    controls::ControlTables controls; // each control class's state by window
    WindowState windows;
    HandleState handles;
    QueueState queue;
    InputState input;
    FocusState focus;
    CursorState cursor;
    PaintState paint;
    HookState hooks;
    MenuState menus;
    AccelState accel;
    MessageBoxState boxes;
    ClipboardState clipboard;
    ResourceState resources;
};

// The one window manager. A plain object rather than a function's static, so that the many
// uses on the message path cost neither a call nor a guard. NOTE: it is made before main, so
// it outlives whatever the program makes from main on (a display dropped at exit included).
extern UserState gUserState;

inline UserState& State() {
    return gUserState;
}

// What the message queue asks on every turn, answered without a call: whether input waits
// (input.cpp takes it) and whether any window waits for WM_PAINT (paint.cpp chooses which).
inline bool HasInput() {
    return !State().input.events.empty();
}
inline bool AnyInvalid() {
    return !State().paint.invalid.empty();
}

} // namespace plat::user
