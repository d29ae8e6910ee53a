// A clean platform: every window, class, queue entry, hook, capture, focus, menu, clipboard
// content and script state dropped, with no message sent to anything; then the platform's own
// classes and the controls' classes registered again.
#include "platform/display/display.h"
#include "platform/display/null/null_display.h"
#include "platform/user/help.h"
#include "platform/user/internal.h"
#include "platform/user/manager.h"

namespace plat {

void ResetUser() {
    using namespace plat::user;
    ResetClipboard();
    ResetMessageBoxes();
    ResetWindows();
    ResetMenus();
    ResetAccelerators();
    ResetQueue();
    ResetFocus();
    ResetCursor();
    ResetPaint();
    ResetHooks();
    ResetHelp();
    ResetClasses();
    ResetScript();
    SetDisplay(MakeNullDisplay());
    RegisterDialogClass();
    RegisterMessageBoxClass();
    RegisterStaticClass();
    RegisterButtonClass();
    RegisterEditClass();
    RegisterListBoxClass();
}

} // namespace plat
