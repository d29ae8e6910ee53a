// The scripted user of the null display: what a test (or the command-line front end) does
// as a person would, and what it can see of every window.
//
// A script is a list of steps. Whenever the program waits for input (GetMessage with an empty
// queue, a modal dialog's or a message box's loop, PeekMessage with an empty queue in a yield
// loop), the null display runs the next step; a step is any code, usually one of the inputs
// below, which post the messages a real keyboard and mouse would. When the script has run out
// and the program waits, the run is starved: WM_QUIT is posted (with code kStarvedExitCode),
// so that a test whose program misses its own end fails instead of hanging.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display/display.h"
#include "platform/wintypes.h"

namespace plat::script {

constexpr int16_t kStarvedExitCode = kNoInputExitCode;

using Step = std::function<void()>;
void then(Step step); // appends a step
void clear();         // drops the steps not yet run
size_t pending();     // steps not yet run
bool starved();       // the program waited after the last step (since ResetUser)
// A hook run at every poll of the display (each empty-queue GetMessage or PeekMessage),
// before any step: the command-line front end turns Ctrl+C into Cancel here.
void setPollHook(std::function<void()> hook);
// When set, a step runs only at an idle GetMessage or modal loop, never inside PeekMessage.
void setStepsOnlyWhenWaiting(bool onlyWhenWaiting);
// The least time between two paints PeekMessage hands out, as a screen's frame rate would
// allow (zero, the default: a paint at every turn). GetMessage paints at once all the same.
void setPaintInterval(std::chrono::milliseconds interval);

// ---- Input ----------------------------------------------------------------------------------
enum Mods : WORD { kNone = kModNone, kShift = kModShift, kCtrl = kModCtrl, kAlt = kModAlt };
void keyDown(WORD vk, WORD mods = kNone); // WM_KEYDOWN, or WM_SYSKEYDOWN with Alt
void keyUp(WORD vk, WORD mods = kNone);
void key(WORD vk, WORD mods = kNone); // down and up
void type(std::string_view text);     // each character's key down, WM_CHAR and key up
// Mouse, in client pixels of hwnd: moves there first (WM_SETCURSOR, WM_MOUSEMOVE), then
// presses and releases the left button; messages go to the capture window while there is one.
void moveMouse(HWND hwnd, int16_t x, int16_t y);
void click(HWND hwnd); // at the centre of hwnd
void clickAt(HWND hwnd, int16_t x, int16_t y);
void doubleClick(HWND hwnd);
void doubleClickAt(HWND hwnd, int16_t x, int16_t y);
// The left button pressed at (x1, y1) of hwnd, the mouse moved to (x2, y2), released there.
void dragAt(HWND hwnd, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void clickListItem(HWND list, int16_t index);
void doubleClickListItem(HWND list, int16_t index);
// Wheel steps with the mouse at the centre of hwnd: lines > 0 scrolls down, < 0 up.
void wheel(HWND hwnd, int16_t lines);
void moveMouseToCaption(HWND topLevel); // over the non-client caption (WM_SETCURSOR HTCAPTION)
void moveMouseToMenuBar(HWND topLevel);
// Opens the menu bar of topLevel as a click on it would (WM_INITMENU), then chooses the item
// whose text (without '&' and the key text after '\t') is itemText in the popup popupText.
// A grayed or disabled item sends nothing. False when no such enabled item exists.
bool chooseMenu(HWND topLevel, std::string_view popupText, std::string_view itemText);
// The system menu: WM_SYSCOMMAND with the command (SC_CLOSE, SC_MINIMIZE, SC_SIZE...).
void chooseSystemMenu(HWND topLevel, WORD command);

// ---- Message boxes ----------------------------------------------------------------------------
using MessageBoxRecord = MessageBoxShown;
// By default every box is answered with its first button as soon as it is shown. With
// auto-answer off a box stays up (its own modal loop running the script's steps) until a
// step calls answerMessageBox.
void setAutoAnswer(bool autoAnswer);
void answerMessageBox(int16_t result);
bool messageBoxOpen();
const std::vector<MessageBoxRecord>& messageBoxes(); // every box shown since ResetUser
void setMessageBoxObserver(std::function<void(const MessageBoxRecord&)> observer);

// ---- What the user sees -------------------------------------------------------------------------
std::string text(HWND hwnd); // window or control text (an edit's contents)
bool isChecked(HWND button);
bool isEnabled(HWND hwnd);
bool isVisible(HWND hwnd);
bool isMinimized(HWND hwnd);
std::vector<std::string> listItems(HWND list);
std::vector<int16_t> listSelection(HWND list); // selected indexes, ascending
int16_t listTopIndex(HWND list);
struct EditState {
    std::string text;
    int16_t caret;
    int16_t selStart, selEnd;
};
EditState editState(HWND edit);
HWND focus();
HWND capture();
HCURSOR cursor();      // the cursor set last
int16_t cursorCount(); // ShowCursor's display count
// The state of a menu item of topLevel's menu by command id: MF_GRAYED / MF_DISABLED bits,
// or 0xFFFF when there is none. Does not open the menu (no WM_INITMENU).
UINT menuItemState(HWND topLevel, WORD id);
HWND activeModal(); // the modal dialog running its loop, or 0
struct HelpCall {
    HWND hwnd;
    std::string file;
    UINT command;
    DWORD data;
};
const std::vector<HelpCall>& helpCalls();
std::string clipboardText(); // CF_TEXT on the clipboard, "" when none
// The text the display last handed to the host's clipboard, "" when none.
std::string hostClipboardText();
// Another program holds the clipboard open: OpenClipboard fails until released.
void holdClipboardOpen(bool held);
// Every window painted since ResetUser, with the icons drawn into it.
struct IconDraw {
    HWND hwnd;
    int16_t x, y;
    HICON icon;
};
const std::vector<IconDraw>& iconsDrawn();

} // namespace plat::script
