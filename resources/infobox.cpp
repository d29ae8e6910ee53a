// The information box "INFOBOX": six labelled fields for the file and its archive, the
// position text and four push buttons. Template order is the tab order (Previous, Next, OK,
// Run), although on screen Run stands left of OK; no button is the default one.
#include "infobox/infobox.h"
#include "resources/resources.h"

namespace {

constexpr LPCSTR kStatic = "STATIC";
constexpr LPCSTR kButton = "BUTTON";

constexpr DWORD kText = WS_CHILD | WS_VISIBLE | SS_LEFT;
constexpr DWORD kPushButton = WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP;
constexpr int16_t kNoId = -1;

constexpr plat::DlgItemTemplate kInfoBoxItems[] = {
    {kStatic, "File Name", kNoId, 10, 8, 40, 10, kText},
    {kStatic, "", IDC_INFOFILENAME, 61, 7, 136, 8, kText},
    {kStatic, "File Size", kNoId, 10, 21, 36, 8, kText},
    {kStatic, "", IDC_INFOFILESIZE, 61, 21, 136, 8, kText},
    {kStatic, "Time Stamp", kNoId, 10, 35, 41, 8, kText},
    {kStatic, "", IDC_INFOSTAMP, 61, 35, 136, 8, kText},
    {kStatic, "Archive Name", kNoId, 10, 49, 47, 8, kText},
    {kStatic, "", IDC_INFOARCNAME, 60, 50, 136, 8, kText},
    {kStatic, "Archive Size", kNoId, 10, 63, 41, 8, kText},
    {kStatic, "", IDC_INFOARCSIZE, 60, 63, 136, 8, kText},
    {kStatic, "Archive Stamp", kNoId, 10, 77, 47, 8, kText},
    {kStatic, "", IDC_INFOARCSTAMP, 60, 77, 136, 8, kText},
    {kStatic, "", IDC_INFOPOSITION, 15, 90, 100, 8, kText},
    {kButton, "&Previous", IDC_INFOPREVIOUS, 8, 105, 40, 14, kPushButton},
    {kButton, "&Next", IDC_INFONEXT, 57, 105, 40, 14, kPushButton},
    {kButton, "OK", IDC_INFOOK, 153, 105, 40, 14, kPushButton},
    {kButton, "&Run", IDC_INFORUN, 104, 105, 40, 14, kPushButton},
};

} // namespace

const plat::DlgTemplate dlgInfoBox = {"INFOBOX",
                                      WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                                      13,
                                      28,
                                      202,
                                      125,
                                      "File Information",
                                      kInfoBoxItems,
                                      sizeof kInfoBoxItems / sizeof kInfoBoxItems[0]};
