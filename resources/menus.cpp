// The menu bar "MenuTag" and the accelerator table "MenuAccelerators". Undo, Cut, Paste and
// Clear start grayed and stay so: nothing enables them.
#include "resources/resources.h"
#include "shell/tqwfind.h"

namespace {

constexpr UINT kGrayed = MF_GRAYED | MF_DISABLED;

constexpr plat::MenuItemTemplate kMenuItems[] = {
    {MF_POPUP, 0, "&Search"},
    {MF_STRING, IDM_START, "&Start\tEnter"},
    {MF_STRING, IDM_CANCEL, "&Cancel\tEsc"},
    {MF_STRING, IDM_GETINFO, "&Get Info..."},
    {MF_SEPARATOR, 0, ""},
    {MF_STRING | MF_END, IDM_EXIT, "E&xit\tAlt+F4"},
    {MF_POPUP, 0, "&Edit"},
    {kGrayed, IDM_UNDO, "&Undo\tAlt+BkSp"},
    {MF_SEPARATOR, 0, ""},
    {kGrayed, IDM_CUT, "Cu&t\tDel"},
    {MF_STRING, IDM_COPY, "&Copy\tCtrl+Ins"},
    {kGrayed, IDM_PASTE, "&Paste\tShift+Ins"},
    {kGrayed, IDM_CLEAR, "C&lear\tShift+Del"},
    {MF_SEPARATOR, 0, ""},
    {MF_STRING | MF_END, IDM_SELECTALL, "&Select All"},
    {MF_POPUP, 0, "&Preferences"},
    {MF_STRING, IDM_RESTORE, "&Restore"},
    {MF_STRING | MF_END, IDM_SAVE, "&Save"},
    // The leading character 8 puts Help at the right end of the menu bar.
    {MF_POPUP | MF_END, 0, "\b&Help"},
    {MF_STRING, IDM_INDEX, "&Index\tShift+F1"},
    {MF_STRING, IDM_HELPONHELP, "&Help on Help"},
    {MF_STRING, IDM_CONTEXT, "&Context\tF1"},
    {MF_SEPARATOR, 0, ""},
    {MF_STRING | MF_END, IDM_ABOUT, "A&bout"},
};

// There is no key for Paste, though its item shows Shift+Ins.
constexpr plat::AccelEntry kAccelEntries[] = {
    {FVIRTKEY | FALT, VK_BACK, IDM_UNDO},
    {FVIRTKEY, VK_DELETE, IDM_CUT},
    {FVIRTKEY | FCONTROL, VK_INSERT, IDM_COPY},
    {FVIRTKEY | FSHIFT, VK_DELETE, IDM_CLEAR},
    {FVIRTKEY | FALT, VK_F4, IDM_EXIT},
    {FVIRTKEY | FSHIFT, VK_F1, IDM_INDEX},
    {FVIRTKEY, VK_F1, IDM_CONTEXT},
};

} // namespace

const plat::MenuTemplate menuMenuTag = {"MenuTag", kMenuItems,
                                        sizeof kMenuItems / sizeof kMenuItems[0]};

const plat::AccelTemplate accelMenuAccelerators = {"MenuAccelerators", kAccelEntries,
                                                   sizeof kAccelEntries / sizeof kAccelEntries[0]};
