// The clipboard, kept in the process: one block per format, owned by the clipboard once set
// and freed when it is emptied. Another program may hold it open (the scripted user says so).
#include <map>
#include <string>

#include "platform/display/display.h"
#include "platform/kernel/kernel.h"
#include "platform/user/clipboard.h"
#include "platform/user/manager.h"

namespace plat::user {
namespace {

bool gOpen = false;
HWND gOpener = 0;
std::map<UINT, HANDLE> gFormats;

void FreeAll() {
    for (const auto& [format, block] : gFormats) {
        if (block != 0) {
            GlobalFree(block);
        }
    }
    gFormats.clear();
}

} // namespace

// The text of a CF_TEXT block, read no further than the block reaches.
std::string TextOfBlock(HANDLE block) {
    if (block == 0) {
        return {};
    }
    const auto* bytes = static_cast<const char*>(GlobalLock(block));
    if (bytes == nullptr) {
        return {};
    }
    const DWORD size = GlobalSize(block);
    std::string text;
    for (DWORD i = 0; i < size && bytes[i] != '\0'; ++i) {
        text += bytes[i];
    }
    GlobalUnlock(block);
    return text;
}

std::string ClipboardText() {
    auto it = gFormats.find(CF_TEXT);
    return it == gFormats.end() ? std::string() : TextOfBlock(it->second);
}

void ForgetClipboardOpener(HWND hwnd) {
    if (gOpen && gOpener == hwnd && hwnd != 0) {
        gOpen = false;
        gOpener = 0;
    }
}

void ResetClipboard() {
    FreeAll();
    gOpen = false;
    gOpener = 0;
}

} // namespace plat::user

BOOL OpenClipboard(HWND hWnd) {
    using namespace plat::user;
    if (ClipboardHeldByOther() || (gOpen && gOpener != hWnd)) {
        return FALSE;
    }
    gOpen = true;
    gOpener = hWnd;
    return TRUE;
}

BOOL CloseClipboard() {
    if (!plat::user::gOpen) {
        return FALSE;
    }
    plat::user::gOpen = false;
    plat::user::gOpener = 0;
    return TRUE;
}

BOOL EmptyClipboard() {
    if (!plat::user::gOpen) {
        return FALSE;
    }
    plat::user::FreeAll();
    plat::CurrentDisplay().clipboardChanged(std::string());
    return TRUE;
}

HANDLE SetClipboardData(UINT wFormat, HANDLE hMem) {
    using namespace plat::user;
    if (!gOpen) {
        return 0;
    }
    auto it = gFormats.find(wFormat);
    if (it != gFormats.end() && it->second != 0 && it->second != hMem) {
        GlobalFree(it->second);
    }
    gFormats[wFormat] = hMem;
    if (wFormat == CF_TEXT) {
        plat::CurrentDisplay().clipboardChanged(TextOfBlock(hMem));
    }
    return hMem;
}

HANDLE GetClipboardData(UINT wFormat) {
    using namespace plat::user;
    if (!gOpen) {
        return 0;
    }
    auto it = gFormats.find(wFormat);
    return it == gFormats.end() ? 0 : it->second;
}
