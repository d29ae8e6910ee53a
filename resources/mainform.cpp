// The main form "MAINFORM": a child dialog that fills the main window's client area.
// Template order is the tab order; no control starts a group.
#include "resources/resources.h"
#include "shell/tqwfind.h"

namespace {

// Lays out the search form as constant data: a table of controls, with styles built from shared
// constants, and the dialog template that points to it. Controls the program addresses carry an
// id; captions and the group box share kNoId.
constexpr LPCSTR kStatic = "STATIC";
constexpr LPCSTR kButton = "BUTTON";
constexpr LPCSTR kEdit = "EDIT";
constexpr LPCSTR kListBox = "LISTBOX";

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kLabel = kChild | SS_LEFT;
// BS_CHECKBOX does not toggle itself in Windows, so the program must set the check mark when a box
// is clicked.
constexpr DWORD kCheckBox = kChild | BS_CHECKBOX | WS_TABSTOP;
constexpr int16_t kNoId = -1;

// Each caption with a mnemonic stands directly before the control it serves, since in Windows
// dialogs its key moves to the next control that can take the focus. The archive boxes run down
// the left column, then the right.
constexpr plat::DlgItemTemplate kMainFormItems[] = {
    {kStatic, "Search &For:", kNoId, 13, 7, 41, 8, kLabel},
    {kEdit, "", IDC_SEARCHSPEC, 55, 6, 221, 12, kChild | WS_BORDER | WS_TABSTOP | ES_LEFT},
    {kStatic, "Current", kNoId, 13, 23, 37, 8, kLabel},
    {kStatic, "", IDC_CURRENT, 55, 23, 220, 8, kLabel},
    {kButton, "&Archives", kNoId, 12, 34, 58, 66, kChild | BS_GROUPBOX},
    {kButton, "ARC", IDC_ARC, 16, 45, 24, 12, kCheckBox},
    {kButton, "ARJ", IDC_ARJ, 16, 59, 24, 12, kCheckBox},
    {kButton, "LZH", IDC_LZH, 16, 72, 24, 12, kCheckBox},
    {kButton, "DWC", IDC_DWC, 16, 86, 30, 12, kCheckBox},
    {kButton, "PAK", IDC_PAK, 43, 45, 24, 12, kCheckBox},
    {kButton, "ZIP", IDC_ZIP, 43, 59, 24, 12, kCheckBox},
    {kButton, "ZOO", IDC_ZOO, 43, 72, 24, 12, kCheckBox},
    {kStatic, "&Drives", kNoId, 78, 37, 23, 8, kLabel},
    {kListBox, "", IDC_DRIVELIST, 102, 34, 50, 66,
     kChild | LBS_NOTIFY | LBS_SORT | LBS_MULTIPLESEL | WS_BORDER | WS_VSCROLL | WS_TABSTOP},
    {kStatic, "Files Found", kNoId, 164, 37, 45, 8, kLabel},
    {kStatic, "", IDC_FILESFOUND, 164, 46, 52, 8, kLabel},
    {kStatic, "Archives Found", kNoId, 164, 59, 55, 8, kLabel},
    {kStatic, "", IDC_ARCHIVESFOUND, 164, 71, 52, 8, kLabel},
    // NOTE: 100 units wide, so the box reaches past the form's right edge.
    {kButton, "P&rogress", IDC_PROGRESS, 228, 46, 100, 10, kCheckBox},
    {kStatic, "Fou&nd", kNoId, 12, 104, 38, 8, kLabel},
    {kListBox, "", IDC_FOUNDLIST, 11, 114, 266, 65,
     kChild | LBS_NOTIFY | LBS_MULTIPLESEL | LBS_USETABSTOPS | WS_BORDER | WS_VSCROLL | WS_TABSTOP},
};

} // namespace

// Sizes are in dialog units: with base units of 8 and 16 pixels, 288 by 185 becomes 576 by 370
// pixels. The item count follows the table.
const plat::DlgTemplate dlgMainForm = {
    "MAINFORM",     WS_CHILD | WS_VISIBLE | DS_ABSALIGN | DS_NOIDLEMSG, 0, 0, 288, 185, "",
    kMainFormItems, sizeof kMainFormItems / sizeof kMainFormItems[0]};
