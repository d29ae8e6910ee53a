// The help engine over the window manager (it uses only the public window API and the font
// metrics). It is the window manager's companion (platform/user/companion.h): the help
// window's state is dropped at ResetUser, and keys meant for the help window never become the
// program's accelerators (the help window stands for a program of its own).
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace plat::help {

void ResetHelp();
bool IsInHelpWindow(HWND hwnd); // hwnd is the help window or one of its controls

} // namespace plat::help

namespace plat {

HWND HelpWindow(); // the open help window, 0 when none is open

// The help window's controls, for tests and displays that want them by role.
struct HelpControls {
    HWND title = 0; // a static: the topic's title
    HWND text = 0;  // a list box: the topic's rows
    HWND back = 0;  // push buttons
    HWND index = 0;
};
HelpControls HelpWindowControls();

// Where a help file named without a folder is looked for, in order: the program's own
// folder, then the installed data folder.
std::vector<std::string> HelpFolders();

} // namespace plat
