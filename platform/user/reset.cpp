// A clean window manager: the display dropped, every window, class, queue entry, hook, capture,
// focus, menu and clipboard content dropped with one assignment, no message sent to anything; then
// the platform's own classes and the controls' classes registered again.
#include "platform/display/display.h"
#include "platform/user/internal.h"
#include "platform/user/manager.h"
#include "platform/user/state.h"

namespace plat::user {

UserState gUserState;

void ResetWindowManager() {
    // The old display goes first: a scripted user's steps may hold windows' handles.
    SetDisplay(nullptr);
    FreeClipboardBlocks();
    ResetCompanion(); // the help engine keeps the help window's state of its own
    const std::uint64_t familyChanges = State().windows.familyChanges;
    State() = UserState{};
    State().windows.familyChanges = familyChanges + 1;
    RegisterDialogClass();
    RegisterMessageBoxClass();
    RegisterStaticClass();
    RegisterButtonClass();
    RegisterEditClass();
    RegisterListBoxClass();
}

} // namespace plat::user
