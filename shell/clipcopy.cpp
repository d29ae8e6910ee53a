// Copy: the selected lines of the Found list go to the clipboard as text, in list order,
// each ended by CR LF. A line goes in its visible form (its control characters as their
// stand-ins, as the list shows them), so that one found line is always one clipboard line.
// NOTE: the stand-ins are made here, line by line, because the block alone cannot tell a CR LF
// of a member name from the line end put after it.
#include "shell/tqwfind.h"

namespace {

constexpr int16_t kLineBufferSize = 256;
constexpr int kShownBufferSize = (kLineBufferSize - 1) * kMostVisibleBytes + 1;
constexpr LONG kLineOverhead = 3; // CR, LF, and one byte to spare per line
constexpr char szLineEnd[] = "\r\n";

LRESULT lFoundList(UINT iMessage, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendDlgItemMessage(hwDialog, IDC_FOUNDLIST, iMessage, wParam, lParam);
}

LONG lLineLength(int16_t nWalker) {
    return static_cast<LONG>(lFoundList(LB_GETTEXTLEN, static_cast<WPARAM>(nWalker)));
}

// The visible form of a line the line buffer can hold, in szShown; its length.
LONG lShownLine(int16_t nWalker, char (&szShown)[kShownBufferSize]) {
    char szCurrentItem[kLineBufferSize] = {};
    lFoundList(LB_GETTEXT, static_cast<WPARAM>(nWalker), reinterpret_cast<LPARAM>(szCurrentItem));
    return AnsiToVisible(szCurrentItem, szShown, kShownBufferSize);
}

// A selected line that would not fit the line buffer is left out of the copy, in both
// passes, so that nothing is overrun and the block still holds what is written.
bool bCopiesLine(int16_t nWalker) {
    return lFoundList(LB_GETSEL, static_cast<WPARAM>(nWalker)) != 0 &&
           lLineLength(nWalker) < kLineBufferSize;
}

void vCopyFailed(LPCSTR lpstrText) {
    MessageBox(hwDialog, lpstrText, szAppName, MB_ICONHAND | MB_OK);
}

void vFillBlock(LPSTR lpstrClipboard, int16_t nCount) {
    lpstrClipboard[0] = 0;
    for (int16_t nWalker = 0; nWalker < nCount; ++nWalker) {
        if (!bCopiesLine(nWalker)) {
            continue;
        }
        char szShown[kShownBufferSize];
        lShownLine(nWalker, szShown);
        lstrcat(lpstrClipboard, szShown);
        lstrcat(lpstrClipboard, szLineEnd);
    }
}

} // namespace

void vCopySelected() {
    LONG lTotalSize = 0;
    vWaitCursor(1);
    int16_t nCount = static_cast<int16_t>(lFoundList(LB_GETCOUNT));
    for (int16_t nWalker = 0; nWalker < nCount; ++nWalker) {
        if (bCopiesLine(nWalker)) {
            char szShown[kShownBufferSize];
            lTotalSize += lShownLine(nWalker, szShown) + kLineOverhead;
        }
    }
    // Nothing selected: nothing to copy, and the clipboard keeps what it holds.
    if (lTotalSize == 0) {
        vWaitCursor(0);
        return;
    }
    HGLOBAL hGlobalMemory = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(lTotalSize));
    if (hGlobalMemory == 0) {
        vWaitCursor(0);
        vCopyFailed("Can't allocate cliboard memory!");
        return;
    }
    auto lpstrClipboard = static_cast<LPSTR>(GlobalLock(hGlobalMemory));
    if (lpstrClipboard == nullptr) {
        vWaitCursor(0);
        GlobalFree(hGlobalMemory);
        vCopyFailed("Can't allocate cliboard memory!");
        return;
    }
    vFillBlock(lpstrClipboard, nCount);
    GlobalUnlock(hGlobalMemory);
    if (OpenClipboard(hwDialog)) {
        EmptyClipboard();
        SetClipboardData(CF_TEXT, hGlobalMemory); // the block is the clipboard's now
        CloseClipboard();
    } else {
        vWaitCursor(0);
        GlobalFree(hGlobalMemory);
        vCopyFailed("Clipboard is unavailable!");
    }
    vWaitCursor(0);
}
