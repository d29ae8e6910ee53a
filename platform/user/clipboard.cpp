// The clipboard, kept in the process: one block per format, owned by the clipboard once set
// and freed when it is emptied. The display hands CF_TEXT to the host's clipboard and may say
// that another program holds it open.
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "platform/display/display.h"
#include "platform/kernel/kernel.h"
#include "platform/user/clipboard.h"
#include "platform/user/manager.h"
#include "platform/user/state.h"

namespace plat::user {
namespace {

ClipboardState& Clip() {
    return State().clipboard;
}

void FreeAll() {
    for (const auto& [format, block] : Clip().formats) {
        if (block != 0) {
            GlobalFree(block);
        }
    }
    Clip().formats.clear();
}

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

// Text another program put on the host's clipboard replaces what the clipboard held.
void TakeHostText() {
    const std::optional<std::string> host = CurrentDisplay().clipboardText();
    if (!host) {
        return;
    }
    const HANDLE block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(host->size() + 1));
    auto* bytes = static_cast<char*>(GlobalLock(block));
    if (bytes == nullptr) {
        return;
    }
    std::memcpy(bytes, host->c_str(), host->size() + 1);
    GlobalUnlock(block);
    FreeAll();
    Clip().formats[CF_TEXT] = block;
}

} // namespace

std::string ClipboardText() {
    auto it = Clip().formats.find(CF_TEXT);
    return it == Clip().formats.end() ? std::string() : TextOfBlock(it->second);
}

void ForgetClipboardOpener(HWND hwnd) {
    if (Clip().open && Clip().opener == hwnd && hwnd != 0) {
        Clip().open = false;
        Clip().opener = 0;
    }
}

void FreeClipboardBlocks() {
    FreeAll();
}

} // namespace plat::user

BOOL OpenClipboard(HWND hWnd) {
    using namespace plat::user;
    if (plat::CurrentDisplay().clipboardHeldElsewhere() || (Clip().open && Clip().opener != hWnd)) {
        return FALSE;
    }
    Clip().open = true;
    Clip().opener = hWnd;
    return TRUE;
}

BOOL CloseClipboard() {
    if (!plat::user::Clip().open) {
        return FALSE;
    }
    plat::user::Clip().open = false;
    plat::user::Clip().opener = 0;
    return TRUE;
}

BOOL EmptyClipboard() {
    if (!plat::user::Clip().open) {
        return FALSE;
    }
    plat::user::FreeAll();
    plat::CurrentDisplay().clipboardChanged(std::string());
    return TRUE;
}

HANDLE SetClipboardData(UINT wFormat, HANDLE hMem) {
    using namespace plat::user;
    if (!Clip().open) {
        return 0;
    }
    auto it = Clip().formats.find(wFormat);
    if (it != Clip().formats.end() && it->second != 0 && it->second != hMem) {
        GlobalFree(it->second);
    }
    Clip().formats[wFormat] = hMem;
    if (wFormat == CF_TEXT) {
        plat::CurrentDisplay().clipboardChanged(TextOfBlock(hMem));
    }
    return hMem;
}

HANDLE GetClipboardData(UINT wFormat) {
    using namespace plat::user;
    if (!Clip().open) {
        return 0;
    }
    if (wFormat == CF_TEXT) {
        TakeHostText();
    }
    auto it = Clip().formats.find(wFormat);
    return it == Clip().formats.end() ? 0 : it->second;
}
