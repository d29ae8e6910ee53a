// The help window: a top-level window of the platform's own class, made of a static (the
// title), a list box (the topic's rows) and the Back and Index push buttons, so that any
// display draws it as it draws every dialog.
#pragma once

#include <string>

#include "platform/help/help_pages.h"
#include "platform/wintypes.h"

namespace plat::help {

struct HelpRequest {
    HWND owner = 0;       // the window of the program that asked
    std::string caption;  // the help window's caption
    std::string fileName; // as the program named it (for the notices)
    Page page;            // what to show now
    Page index;           // what the Index button shows
};

// Shows the page, opening the window (beside its owner) when it is closed; an open window
// keeps the page it showed for Back. The window takes the focus.
void ShowHelp(const HelpRequest& request);
// Closes the window: the focus goes back where it was before the window took it.
void CloseHelp();

} // namespace plat::help
