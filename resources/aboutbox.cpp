// The About box "DBABOUTBOX": five centred lines and an OK button. Its caption is set when
// the box opens.
#include "resources/resources.h"
#include "shell/tqwfind.h"

namespace {

constexpr DWORD kLine = WS_CHILD | WS_VISIBLE | SS_CENTER;
constexpr int16_t kNoId = -1;

// Listed in template order; from top to bottom they read name, version, maker, rights.
constexpr plat::DlgItemTemplate kAboutItems[] = {
    {"STATIC", "ZO'd Aroz Adizor File Finder", kNoId, 16, 11, 151, 10, kLine},
    {"STATIC", "The tqwfind developers, 2026", kNoId, 16, 29, 151, 10, kLine},
    {"STATIC", "Free software, with no warranty.", kNoId, 16, 38, 151, 10, kLine},
    {"STATIC", "Version 1.0 of 20 December 2026", kNoId, 16, 20, 151, 10, kLine},
    {"STATIC", "", kNoId, 16, 47, 151, 10, kLine},
    {"BUTTON", "OK", IDC_ABOUTOK, 79, 71, 24, 14,
     WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP},
};

} // namespace

const plat::DlgTemplate dlgAboutBox = {
    "DBABOUTBOX", WS_POPUP | WS_CAPTION | WS_SYSMENU,        9, 27, 187, 89, "",
    kAboutItems,  sizeof kAboutItems / sizeof kAboutItems[0]};
