// What the window manager and the control classes of platform/user share. Not for the
// system's code: it sees only the Windows-style headers.
#pragma once

#include <algorithm>

#include "platform/user/window.h"

namespace plat::user {

// The system font of the platform: every character cell is this size, in pixels.
constexpr int16_t kCharWidth = 8;
constexpr int16_t kCharHeight = 16;
// A list box line is one character cell high.
constexpr int16_t kListItemHeight = kCharHeight;

// Each control class registers itself (RegisterClass with its name and procedure); the
// window manager calls all of these at ResetUser, after it has dropped every class.
void RegisterStaticClass();  // "STATIC"
void RegisterButtonClass();  // "BUTTON"
void RegisterEditClass();    // "EDIT"
void RegisterListBoxClass(); // "LISTBOX" (with CS_DBLCLKS)

// Private messages between the dialog manager and the controls (below WM_USER, so no control
// message collides with them).
// A mnemonic or the space bar chose a button: a push button or check box acts as if clicked
// (it notifies its parent with BN_CLICKED); any other control ignores it.
constexpr UINT UM_PRESS = 0x03F0;

// An edit control answers the position of its caret (the moving end of its selection), which
// EM_GETSEL cannot tell apart from the other end. The scripted user reads it for editState.
constexpr UINT UM_GETCARET = 0x03F1;

// An edit control answers the first character it shows at its left edge.
constexpr UINT UM_GETFIRSTVISIBLE = 0x03F3;

// A list box answers the line with its focus frame.
constexpr UINT UM_GETFOCUSITEM = 0x03F2;

// The vertical scroll bar that a control with WS_VSCROLL keeps at the right of its area: an
// arrow box at each end, a square thumb between them placed by the top line.
constexpr int16_t kScrollBarWidth = 16;
struct ScrollBarParts {
    int16_t trackTop;    // below the up arrow
    int16_t trackBottom; // above the down arrow
    int16_t thumbTop;
};
inline ScrollBarParts ScrollBarLayout(int16_t height, int top, int lastTop) {
    const auto trackTop = kScrollBarWidth;
    const auto trackBottom =
        static_cast<int16_t>(std::max<int>(trackTop, height - kScrollBarWidth));
    const int room = std::max(0, trackBottom - trackTop - kScrollBarWidth);
    const int thumb =
        lastTop > 0 ? trackTop + room * std::clamp(top, 0, lastTop) / lastTop : trackTop;
    return ScrollBarParts{trackTop, trackBottom, static_cast<int16_t>(thumb)};
}

// The mnemonic of a text: the character after the first single '&' (upper-cased), or 0.
char MnemonicOf(const char* text);
// A typed character as the mnemonic it chooses: upper-cased like MnemonicOf's answer, so the
// two compare equal for a match.
char MnemonicKey(char character);

} // namespace plat::user
