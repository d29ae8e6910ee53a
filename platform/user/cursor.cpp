// Cursors, icons and the stock brush.
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/user/manager.h"
#include "platform/user/state.h"
#include "platform/user/stock_icons.h"

namespace plat::user {
namespace {

// Hands out fixed handles for the stock cursors, stock icons and white brush, and keeps what
// changes in the CursorState inside State(). LoadIcon turns a name into a handle, adding a named
// picture to the icons list on first use, and IconData later turns that handle back into the
// picture. SetCursor and ShowCursor update the current handle and the count that CurrentCursor and
// CursorCount read.
CursorState& Cursors() {
    return State().cursor;
}

// The system's cursors are fixed handles; the system has no cursors of its own.
struct StockCursor {
    WORD name;
    HCURSOR handle;
};
constexpr StockCursor kStockCursors[] = {
    {32512, 0xF801}, // IDC_ARROW
    {32513, 0xF802}, // IDC_IBEAM
    {32514, 0xF803}, // IDC_WAIT
};
constexpr WORD kApplicationIconName = 32512; // IDI_APPLICATION
constexpr HICON kApplicationIcon = 0xF810;
constexpr WORD kHandIconName = 32513;     // IDI_HAND
constexpr WORD kAsteriskIconName = 32516; // IDI_ASTERISK
constexpr HICON kHandIcon = 0xF811;
constexpr HICON kAsteriskIcon = 0xF812;
constexpr HBRUSH kWhiteBrush = 0xF820;

} // namespace

// Searches the loaded icons, then the stock handles; an unknown handle gives nullptr, so callers
// must check.
const IconTemplate* IconData(HICON icon) {
    for (const LoadedIcon& loaded : Cursors().icons) {
        if (loaded.handle == icon) {
            return loaded.picture;
        }
    }
    // Static because its address is returned and must outlive the call.
    static const IconTemplate kApplication{"", {}};
    switch (icon) {
    case kApplicationIcon:
        return &kApplication;
    case kHandIcon:
        return &StopIcon();
    case kAsteriskIcon:
        return &InformationIcon();
    default:
        return nullptr;
    }
}

HCURSOR CurrentCursor() {
    return Cursors().cursor;
}
int16_t CursorCount() {
    return Cursors().count;
}

} // namespace plat::user

HCURSOR LoadCursor(HINSTANCE hInstance, LPCSTR lpCursorName) {
    if (hInstance != 0 || !IS_INTRESOURCE(lpCursorName)) {
        return 0; // the system's cursors only
    }
    // The pointer itself carries the number: 32513 matches the second row and yields 0xF802.
    const auto name = static_cast<WORD>(reinterpret_cast<uintptr_t>(lpCursorName));
    for (const auto& stock : plat::user::kStockCursors) {
        if (stock.name == name) {
            return stock.handle;
        }
    }
    return 0;
}

HCURSOR SetCursor(HCURSOR hCursor) {
    const HCURSOR previous = plat::user::Cursors().cursor;
    plat::user::Cursors().cursor = hCursor;
    // The new handle is already stored here, and setting the same cursor again does not reach the
    // display.
    if (hCursor != previous) {
        plat::CurrentDisplay().cursorChanged(hCursor);
    }
    return previous;
}

int16_t ShowCursor(BOOL bShow) {
    // Calls add up: from 0, two hides give -2, and two shows are needed to return to 0.
    plat::user::Cursors().count =
        static_cast<int16_t>(plat::user::Cursors().count + (bShow != FALSE ? 1 : -1));
    return plat::user::Cursors().count;
}

HICON LoadIcon(HINSTANCE hInstance, LPCSTR lpIconName) {
    using namespace plat::user;
    if (lpIconName == nullptr) {
        return 0;
    }
    if (IS_INTRESOURCE(lpIconName)) {
        const auto name = static_cast<WORD>(reinterpret_cast<uintptr_t>(lpIconName));
        // Numbers name stock icons only, so a module's own icons must be asked for by string.
        if (hInstance != 0) {
            return 0;
        }
        switch (name) {
        case kApplicationIconName:
            return kApplicationIcon;
        case kHandIconName:
            return kHandIcon;
        case kAsteriskIconName:
            return kAsteriskIcon;
        default:
            return 0;
        }
    }
    const plat::IconTemplate* picture = FindIconTemplate(hInstance, lpIconName);
    if (picture == nullptr) {
        return 0;
    }
    for (const LoadedIcon& loaded : Cursors().icons) {
        // Compares addresses, not names, so reuse depends on FindIconTemplate returning the same
        // pointer for the same resource.
        if (loaded.picture == picture) {
            return loaded.handle; // the same resource, the same handle
        }
    }
    const HICON handle = NewHandle(HandleKind::Icon);
    // On a zero handle nothing is recorded and the caller gets 0.
    if (handle != 0) {
        Cursors().icons.push_back(LoadedIcon{handle, hInstance, picture});
    }
    return handle;
}

HGDIOBJ GetStockObject(int16_t nIndex) {
    return nIndex == WHITE_BRUSH ? plat::user::kWhiteBrush : 0;
}
