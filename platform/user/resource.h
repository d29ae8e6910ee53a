// Resources: the templates of dialogs, menus, accelerator tables and icons that a program
// hands to the platform at start (as a resource compiler would have bound them to it).
#pragma once

#include <cstddef>

#include "platform/wintypes.h"

namespace plat {

// One control of a dialog template. Positions and sizes in dialog units.
struct DlgItemTemplate {
    LPCSTR className; // "STATIC", "BUTTON", "EDIT", "LISTBOX"
    LPCSTR text;      // "" for none; '&' marks the mnemonic
    int16_t id;       // -1 for none
    int16_t x, y, cx, cy;
    DWORD style; // WS_CHILD | WS_VISIBLE | ... | the class's own style bits
};

struct DlgTemplate {
    LPCSTR name;
    DWORD style;
    int16_t x, y, cx, cy;
    LPCSTR caption;
    const DlgItemTemplate* items;
    size_t itemCount;
};

// A menu template as a flat list: an MF_POPUP item is followed by its items; MF_END marks
// the last item of each level. Text "\t" separates the key shown at the right; a popup text
// that begins with character 8 is right-aligned on the menu bar.
struct MenuItemTemplate {
    UINT flags; // MF_POPUP, MF_END, MF_SEPARATOR, MF_GRAYED, MF_DISABLED
    WORD id;    // 0 for popups and separators
    LPCSTR text;
};

struct MenuTemplate {
    LPCSTR name;
    const MenuItemTemplate* items;
    size_t itemCount;
};

struct AccelEntry {
    BYTE fVirt; // FVIRTKEY | FSHIFT | FCONTROL | FALT
    WORD key;   // virtual key
    WORD cmd;
};

struct AccelTemplate {
    LPCSTR name;
    const AccelEntry* entries;
    size_t entryCount;
};

// A 32 by 32 icon in 16 colours: 32 rows of 32 hex digits, each a colour of the standard
// 16-colour palette (0 black ... 7 light grey, 8 dark grey ... F white); '.' is transparent.
struct IconTemplate {
    LPCSTR name;
    LPCSTR rows[32];
};

// The colour of one hex digit of an icon row as 0xRRGGBB, or -1 for '.' (transparent) and
// anything that is no hex digit. Whoever draws an icon (a display, the PNG made for the
// desktop) takes its colours from here, so they all agree.
constexpr long IconPixelColour(char digit) {
    constexpr long kPalette[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                   0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                   0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    if (digit >= '0' && digit <= '9') {
        return kPalette[digit - '0'];
    }
    if (digit >= 'A' && digit <= 'F') {
        return kPalette[digit - 'A' + 10];
    }
    if (digit >= 'a' && digit <= 'f') {
        return kPalette[digit - 'a' + 10];
    }
    return -1;
}

struct ResourceSet {
    const DlgTemplate* dialogs;
    size_t dialogCount;
    const MenuTemplate* menus;
    size_t menuCount;
    const AccelTemplate* accelerators;
    size_t acceleratorCount;
    const IconTemplate* icons;
    size_t iconCount;
};

// Binds a program's resources to its instance; LoadMenu, LoadAccelerators, LoadIcon,
// CreateDialog and DialogBox look names up here (without regard to case).
void BindResources(HINSTANCE hInstance, const ResourceSet& resources);

} // namespace plat
