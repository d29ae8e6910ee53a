// Commands of the main window (its WM_COMMAND), the menu rules applied each time the menu
// bar opens, and the help commands.
#include "infobox/infobox.h"
#include "search/search.h"
#include "shell/tqwfind.h"

namespace {

// Two tables drive this code: one maps a command id to a function without parameters, the other
// gives menu items their state while busy and while idle. vRunCommand handles Found list
// notifications first, then runs the entry that matches the id. vInitializeMenus turns each rule
// into an enabled or gray item, querying the Found list only when idle. The two tables are
// independent: a posted command runs whatever its menu item shows.
constexpr UINT kGray = MF_BYCOMMAND | MF_GRAYED | MF_DISABLED;
// MF_BYCOMMAND makes EnableMenuItem take rule.wId as a command id, not as a position in the menu.
constexpr UINT kEnable = MF_BYCOMMAND | MF_ENABLED;

LRESULT lFoundList(UINT iMessage, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendDlgItemMessage(hwDialog, IDC_FOUNDLIST, iMessage, wParam, lParam);
}

// ---- The commands ---------------------------------------------------------------------------

void vStart() {
    if (SendDlgItemMessage(hwDialog, IDC_DRIVELIST, LB_GETSELCOUNT, 0, 0) == 0) {
        MessageBox(hwDialog, "Please select at least one drive to search on.", szAppName,
                   MB_ICONHAND | MB_OK);
        return;
    }
    // The search field's hook turns the release of Esc into Cancel, so focus must be there before
    // the walk starts.
    SetFocus(GetDlgItem(hwDialog, IDC_SEARCHSPEC));
    vStartSearching();
}

void vCancel() {
    // Only raises a flag and returns; nothing is stopped within this call.
    bBroken = 1;
}

void vExit() {
    bBroken = 1;
    // Posted, not sent, so the close is handled after this command has returned, with the flag
    // already raised.
    PostMessage(hwMainForm, WM_CLOSE, 0, 0);
}

void vSelectAll() {
    vWaitCursor(1);
    LRESULT lCount = lFoundList(LB_GETCOUNT);
    // The low word is the first index and the high word the last, inclusive: 5 lines give 0 to 4.
    lFoundList(LB_SELITEMRANGE, TRUE, MAKELPARAM(0, static_cast<WORD>(lCount - 1)));
    vWaitCursor(0);
}

void vHelpIndex() {
    WinHelp(hwMainForm, szHelpFileName, HELP_INDEX, 0);
}

void vHelpOnHelp() {
    WinHelp(hwMainForm, szHelpFileName, HELP_HELPONHELP, 0);
}

struct HelpContext {
    int16_t nControl;
    LONG lContext;
};

constexpr HelpContext kHelpContexts[] = {
    {IDC_SEARCHSPEC, 10001}, {IDC_ARC, 10002},      {IDC_ARJ, 10002},       {IDC_LZH, 10002},
    {IDC_PAK, 10002},        {IDC_ZIP, 10002},      {IDC_ZOO, 10002},       {IDC_DWC, 10002},
    {IDC_DRIVELIST, 10003},  {IDC_PROGRESS, 10004}, {IDC_FOUNDLIST, 10005},
};

LONG lHelpContextOf(int16_t nControl) {
    for (const HelpContext& entry : kHelpContexts) {
        if (entry.nControl == nControl) {
            return entry.lContext;
        }
    }
    // 0 can mean "no topic" because no table entry uses it as a context.
    return 0;
}

// Help on the focused control; a control without a topic gets nothing.
void vContextHelp() {
    int16_t nCurrentFocus = GetDlgCtrlID(GetFocus());
    if (nCurrentFocus == 0) {
        MessageBox(hwMainForm, "No HELP for that item.", szAppName, MB_ICONASTERISK | MB_OK);
        return;
    }
    LONG lHelpContext = lHelpContextOf(nCurrentFocus);
    if (lHelpContext != 0) {
        WinHelp(hwMainForm, szHelpFileName, HELP_CONTEXT, static_cast<DWORD>(lHelpContext));
    }
}

void vAbout() {
    lpfnAboutProc = MakeProcInstance(ToFarProc(AboutDlgProc), hInstance);
    DialogBox(hInstance, "DBABOUTBOX", hwMainForm, lpfnAboutProc);
    // DialogBox returns only once the box has ended, so the instance thunk stays valid for as long
    // as the dialog calls it.
    FreeProcInstance(lpfnAboutProc);
}

// The main form hands the Found list's notifications on; a double-click asks for Get Info.
void vFoundListNotice(LPARAM lParam) {
    if (HIWORD(lParam) == LBN_DBLCLK) {
        // DlgProc sends the double-click here synchronously; posting lets that call return before
        // Get Info begins.
        PostMessage(hwMainForm, WM_COMMAND, IDM_GETINFO, 0);
    }
}

struct Command {
    WORD wId;
    void (*vRun)();
};

// Undo, Cut, Paste, Clear and every id not listed here do nothing.
constexpr Command kCommands[] = {
    {IDM_START, vStart},
    {IDM_CANCEL, vCancel},
    {IDM_GETINFO, vDoGetInfo},
    {IDM_EXIT, vExit},
    {IDM_COPY, vCopySelected},
    {IDM_SELECTALL, vSelectAll},
    {IDM_RESTORE, vReadPreferences},
    {IDM_SAVE, vWritePreferences},
    {IDM_INDEX, vHelpIndex},
    {IDM_HELPONHELP, vHelpOnHelp},
    {IDM_CONTEXT, vContextHelp},
    {IDM_ABOUT, vAbout},
};

// ---- The menu rules -----------------------------------------------------------------------------

enum class IdleRule { Enable, Gray, WhenFoundSelected, WhenFoundNotEmpty };

// The idle rule is evaluated only when not busy; while busy the bool alone decides.
struct MenuRule {
    WORD wId;
    bool bEnabledWhenBusy;
    IdleRule idle;
};

// Context, Undo, Cut, Paste and Clear are left as they are.
constexpr MenuRule kMenuRules[] = {
    {IDM_START, false, IdleRule::Enable},
    {IDM_CANCEL, true, IdleRule::Gray},
    {IDM_GETINFO, false, IdleRule::WhenFoundSelected},
    {IDM_EXIT, false, IdleRule::Enable},
    {IDM_COPY, false, IdleRule::WhenFoundSelected},
    {IDM_SELECTALL, false, IdleRule::WhenFoundNotEmpty},
    {IDM_RESTORE, false, IdleRule::Enable},
    {IDM_SAVE, false, IdleRule::Enable},
    {IDM_INDEX, false, IdleRule::Enable},
    {IDM_HELPONHELP, false, IdleRule::Enable},
    {IDM_ABOUT, false, IdleRule::Enable},
};

// Only an answer of 0 grays: an error answer enables, as any other count does.
bool bIdleEnables(IdleRule rule) {
    switch (rule) {
    case IdleRule::Enable:
        return true;
    case IdleRule::Gray:
        return false;
    case IdleRule::WhenFoundSelected:
        return lFoundList(LB_GETSELCOUNT) != 0;
    case IdleRule::WhenFoundNotEmpty:
        return lFoundList(LB_GETCOUNT) != 0;
    }
    return false;
}

} // namespace

void vRunCommand(WPARAM wParam, LPARAM lParam) {
    // Tested before the table because the list's notification code is in lParam, which table
    // commands never receive.
    if (wParam == static_cast<WPARAM>(IDC_FOUNDLIST)) {
        vFoundListNotice(lParam);
        return;
    }
    for (const Command& command : kCommands) {
        if (command.wId == wParam) {
            command.vRun();
            return;
        }
    }
}

void vInitializeMenus(HMENU hInitMenu) {
    bool bBusy = bWaitCursorActive == 1;
    for (const MenuRule& rule : kMenuRules) {
        // While busy, Cancel is enabled and Start gray; idle reverses them. Idle with two found
        // lines and none selected, Select All is enabled but Copy and Get Info are gray.
        bool bEnable = bBusy ? rule.bEnabledWhenBusy : bIdleEnables(rule.idle);
        EnableMenuItem(hInitMenu, rule.wId, bEnable ? kEnable : kGray);
    }
}
