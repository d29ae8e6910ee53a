// The control classes' state, one kind per class, kept in the window manager's state
// (UserState::controls) so that one reset drops it with every window. Each class's file alone
// reads and writes its own kind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/user/controls.h"
#include "platform/user/controls/common.h"

namespace plat::user::controls {

// ---- BUTTON ------------------------------------------------------------------------------------
struct ButtonState {
    std::string text;      // the caption; '&' marks the mnemonic
    bool checked = false;  // check boxes and radio buttons: ticked
    bool pushed = false;   // drawn pushed in: pressed by the mouse or the space bar, or BM_SETSTATE
    bool tracking = false; // the left button went down on it; the mouse is captured until it is up
    bool spaceDown = false; // the space bar went down while it had the focus
    bool focused = false;   // it has the focus (drawn with a focus frame)
};

// ---- EDIT --------------------------------------------------------------------------------------
// What the user may enter until EM_LIMITTEXT says otherwise.
constexpr int kDefaultEditLimit = 30000;

struct EditState {
    std::string text;              // the contents, as typed (ES_UPPERCASE/ES_LOWERCASE fold them)
    int anchor = 0;                // the fixed end of the selection
    int caret = 0;                 // the moving end of the selection, where the caret is drawn
    int limit = kDefaultEditLimit; // the most characters the user may enter (EM_LIMITTEXT)
    int firstVisible = 0;          // the first character shown at the left edge
    bool focused = false;          // it has the focus: the caret is shown
    std::string undoText;          // the contents before the last change (Alt+Backspace)
    int undoAnchor = 0;            // the selection's anchor before the last change
    int undoCaret = 0;             // the caret before the last change
    bool canUndo = false;          // undoText holds a change that Alt+Backspace can take back
    bool typingRun = false;        // the last change was typing, which further typing joins
    bool altBackspaceDown =
        false; // Alt+Backspace came as a key down: its WM_SYSCHAR is no second undo
};

// ---- LISTBOX -----------------------------------------------------------------------------------
struct ListItem {
    std::string text;      // the line as it was added (tabs kept; they expand only when drawn)
    LONG_PTR data = 0;     // the caller's value for the line (LB_SETITEMDATA)
    bool selected = false; // multiple-selection lists: the line is selected
};

struct ListBoxState {
    std::vector<ListItem> items;   // the lines, top to bottom
    int current = -1;              // single-selection lists: the selected line, -1 for none
    int caret = 0;                 // the line with the focus frame
    int top = 0;                   // the first visible line
    bool focused = false;          // it has the focus (the focus frame is drawn)
    std::vector<int16_t> tabStops; // LBS_USETABSTOPS: tab positions in dialog units; empty: default
    std::string text;              // the window text (a list box shows none)
    const ListBoxObserver* observer = nullptr; // the front end's watcher of added lines
    bool keepItems = true;                     // false: added lines go only to the observer
    LRESULT addedCount = 0;     // lines added while none are kept (what LB_GETCOUNT answers then)
    bool draggingThumb = false; // the mouse holds the scroll bar's thumb
    bool barWanted = false;     // made with WS_VSCROLL: the bar shows while the lines overflow
};

struct ControlTables {
    StateTable<ButtonState> buttons;
    StateTable<EditState> edits;
    StateTable<ListBoxState> listBoxes;
    // Every observer a list box was given, kept until the reset: one may destroy its list box
    // or set another observer while it runs, and a line costs no share of it.
    std::vector<std::unique_ptr<const ListBoxObserver>> listBoxObservers;
};

} // namespace plat::user::controls
