// The display backend: where the platform's windows are drawn and where input comes from.
// Two homes, each a library of its own over the window manager: null/ (headless, scripted
// input, a record for tests) and sdl/ (real host windows).
//
// This is the one boundary between the window manager (platform/user) and a display. The
// window manager calls a Display for everything a screen does: it asks it for input, tells it
// what to draw, hands it the clipboard text and the cursor, and lets it say how long a message
// box waits. A display hands input back through the functions at the end of this header and
// reads the windows through the platform's Windows-style API.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/wintypes.h"

namespace plat {

enum class Wait { No, Yes };

// Modifier keys held with a key event.
enum KeyMods : WORD { kModNone = 0, kModShift = 1, kModCtrl = 2, kModAlt = 4 };

// The quit code the queue posts when the display says no input can ever come (a headless
// script that ran out while the program waits): a program that misses its own end stops.
constexpr int16_t kNoInputExitCode = 99;

// A message box as it is shown.
struct MessageBoxShown {
    HWND owner; // the window given as the box's parent
    std::string text;
    std::string caption;
    UINT flags;         // MB_ICONHAND and the rest, as passed
    bool ownerDisabled; // the owner was disabled while the box was up
};

// What a message box waits for: the first button at once (a headless user that answers every
// box), or a person's answer in the box's own modal loop.
enum class BoxWait { FirstButton, Answer };

// A top-level window as its host window shows it.
struct TopLevelLook {
    RECT rect;             // the outer rectangle on the screen, caption included
    int16_t captionHeight; // 0 without WS_CAPTION
    std::string title;
    DWORD style;    // WS_VISIBLE, WS_CAPTION, WS_THICKFRAME and the rest
    bool minimized; // shown as an icon
    HWND owner;     // the top-level window that owns it, 0 for none
    HICON icon;     // its class's icon, 0 for none
};

struct ScreenSize {
    int16_t cx;
    int16_t cy;
};

class Display {
  public:
    virtual ~Display() = default;
    // Called by the message queue when it has nothing to hand out. The display posts the
    // input it has (keys, mouse) into the platform's queue. With Wait::Yes the caller would
    // otherwise block: the display waits for input. Returns false when no input can ever
    // come (a headless script that has run out): the queue then posts WM_QUIT.
    virtual bool pumpInput(Wait wait) = 0;

    // ---- Drawing --------------------------------------------------------------------------
    // A window's look changed; the display repaints when it likes (coalesced).
    virtual void invalidate(HWND) {}
    // A top-level window was made, shown, hidden, moved, renamed, enabled or disabled: the
    // display keeps its host window in step.
    virtual void windowChanged(HWND /*topLevel*/, const TopLevelLook& /*look*/) {}
    // A top-level window is about to go.
    virtual void windowDestroyed(HWND /*topLevel*/) {}
    // The program drew an icon into a window's client area (during WM_PAINT).
    virtual void iconDrawn(HWND, int16_t /*x*/, int16_t /*y*/, HICON) {}
    // A new paint of the window starts: what was drawn into it before is gone.
    virtual void paintStarted(HWND) {}
    // Whether a window that needs painting may be handed WM_PAINT by PeekMessage now. A
    // display that shows frames at a rate says no between frames, so that a walk that sets a
    // field for every file paints it once a frame; GetMessage always paints.
    virtual bool paintDue() { return true; }
    // The width of a text in the system font, in pixels (menus are laid out with it).
    virtual int16_t textWidth(std::string_view text) {
        constexpr int16_t kCellWidth = 8;
        return static_cast<int16_t>(text.size() * kCellWidth);
    }
    // The screen's size in the platform's pixels.
    virtual ScreenSize screenSize() { return ScreenSize{1024, 768}; }

    // ---- Cursor and capture ---------------------------------------------------------------
    virtual void cursorChanged(HCURSOR) {}
    virtual void captureChanged(HWND /*capture*/) {}

    // ---- Clipboard --------------------------------------------------------------------------
    // The program put CF_TEXT on the clipboard ("" when it emptied it).
    virtual void clipboardChanged(const std::string& /*text*/) {}
    // The text another program put on the host's clipboard since, if any.
    virtual std::optional<std::string> clipboardText() { return std::nullopt; }
    // Another program holds the clipboard open: OpenClipboard fails.
    virtual bool clipboardHeldElsewhere() { return false; }

    // ---- Message boxes and help -------------------------------------------------------------
    virtual BoxWait messageBoxShown(const MessageBoxShown&) { return BoxWait::Answer; }
    // A help request (the null display records it for the tests).
    virtual void help(HWND, LPCSTR /*file*/, UINT /*command*/, DWORD /*data*/) {}
};

// The display in use: a headless one (no input, message boxes take their first button) until
// another is set, and again after SetDisplay(nullptr). The null display's ResetUser sets one
// with a scripted user.
Display& CurrentDisplay();
void SetDisplay(std::unique_ptr<Display> display);

} // namespace plat

// What the window manager offers a display.
namespace plat::user {

// A wheel step scrolls by one line the window under the mouse that has a vertical scroll bar.
enum class MouseAction { Move, LeftDown, LeftUp, LeftDoubleDown, WheelUp, WheelDown };
// Input as the hardware gives it; the target is chosen when the message is taken.
enum class KeyMotion { Down, Up };
void PostKeyInput(WORD vk, KeyMotion motion, WORD mods, char character);
void PostMouseInput(POINT screen, MouseAction action);
// Counts every message, input event and quit request put in the queue (a display sees whether
// what it did gave the program something to do).
unsigned QueuePostings();
// A quit request that running out of input made is withdrawn when new input comes.
void LiftNoInputQuit();
// Drops the display in use (a headless one takes its place), then every window, class,
// message and the rest, with no message sent to anything, and registers the platform's own
// classes again.
void ResetWindowManager();

} // namespace plat::user
