// Message boxes: modal, the owner's top-level window disabled while the box is up. Every box
// is shown to the display, which says what it waits for: its first button at once (a headless
// user that answers every box), or its own modal loop (hook code MSGF_MESSAGEBOX) until the
// user answers it with a button, Enter or Esc.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/user/controls.h"
#include "platform/user/manager.h"
#include "platform/user/state.h"

namespace plat::user {
namespace {

MessageBoxState& Boxes() {
    return State().boxes;
}

const char kMessageBoxClassName[] = "#MessageBox";
constexpr UINT kButtonsMask = 0x000F;
constexpr UINT kIconMask = 0x00F0;

// The id of the box's leftmost button, used for Enter and Space and for a display that answers at
// once. It must agree with the first entry of ButtonsOf: IDYES for a Yes/No box, IDOK for every
// other kind.
int16_t FirstButton(UINT flags) {
    return (flags & kButtonsMask) == MB_YESNO ? IDYES : IDOK;
}

// Decides whether Esc and WM_CLOSE can end the box; a Yes/No or plain OK box has no cancel answer
// to give.
bool HasCancel(UINT flags) {
    return (flags & kButtonsMask) == MB_OKCANCEL;
}

// The result points into the list of open boxes, so don't keep it across a box opening or closing.
// It is null while the box's window is still being created, because the entry's hwnd is 0 until
// ShowBoxWindow returns.
OpenMessageBox* BoxOf(HWND hwnd) {
    for (OpenMessageBox& box : Boxes().open) {
        if (box.hwnd == hwnd) {
            return &box;
        }
    }
    return nullptr;
}

// A box's look: its icon at the left, the text beside it, the buttons centred below.
constexpr int16_t kMargin = 16;
constexpr int16_t kIconSize = 32;
constexpr int16_t kLineHeight = 16;
constexpr int16_t kButtonWidth = 80;
constexpr int16_t kButtonHeight = 28;
constexpr int16_t kButtonGap = 16;
constexpr int16_t kLeastTextWidth = 160;
constexpr WORD kTextId = 0xFFFF; // the text: no control id of its own (-1)

struct BoxButton {
    int16_t id;
    const char* text;
};

// Left to right; the first entry becomes the default push button. An unlisted kind gets a lone OK,
// which matches FirstButton's fallback.
std::vector<BoxButton> ButtonsOf(UINT flags) {
    switch (flags & kButtonsMask) {
    case MB_OKCANCEL:
        return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO:
        return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    default:
        return {{IDOK, "OK"}};
    }
}

HICON IconOf(UINT flags) {
    switch (flags & kIconMask) {
    case MB_ICONHAND:
        return LoadIcon(0, IDI_HAND);
    case MB_ICONASTERISK:
        return LoadIcon(0, IDI_ASTERISK);
    default:
        return 0;
    }
}

// Only records the answer: RunBoxLoop sees it through its end condition, then destroys the window
// itself.
void Answer(OpenMessageBox& box, int16_t result) {
    box.answered = true;
    box.result = result;
}

LRESULT PaintBox(HWND hwnd, const OpenMessageBox* box) {
    PAINTSTRUCT ps{};
    // Runs even when no box is found, since BeginPaint is what takes the window off the list of
    // invalid ones.
    const HDC dc = BeginPaint(hwnd, &ps);
    if (box != nullptr && IconOf(box->flags) != 0) {
        DrawIcon(dc, kMargin, kMargin, IconOf(box->flags));
    }
    EndPaint(hwnd, &ps);
    return 0;
}

LRESULT MessageBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    OpenMessageBox* box = BoxOf(hwnd);
    if (box != nullptr && msg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_SPACE)) {
        Answer(*box, FirstButton(box->flags));
        return 0;
    }
    if (box != nullptr && (msg == WM_CLOSE || (msg == WM_KEYDOWN && wParam == VK_ESCAPE))) {
        // Without a Cancel button the message is swallowed: passed on, WM_CLOSE would make
        // DefWindowProc destroy the window while its loop still waits for an answer.
        if (HasCancel(box->flags)) {
            Answer(*box, IDCANCEL);
        }
        return 0;
    }
    // The notification code is in lParam's high word and the button's id in wParam; that id is the
    // box's result as it stands.
    if (box != nullptr && msg == WM_COMMAND && HIWORD(lParam) == BN_CLICKED) {
        Answer(*box, static_cast<int16_t>(wParam));
        return 0;
    }
    if (msg == WM_PAINT) {
        return PaintBox(hwnd, box);
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Yields at least one line: "" gives one empty line, and "a\n" gives "a" and an empty line, so the
// text height is never 0.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) {
            return lines;
        }
        start = end + 1;
    }
}

// The box window with its text and buttons as children; it takes the focus itself, so keys
// reach it and not the disabled owner.
HWND ShowBoxWindow(HWND owner, const plat::MessageBoxShown& shown, UINT flags) {
    const bool hasIcon = IconOf(flags) != 0;
    int16_t textWidth = kLeastTextWidth;
    const std::vector<std::string> lines = LinesOf(shown.text);
    for (const std::string& line : lines) {
        textWidth = std::max(textWidth, CurrentDisplay().textWidth(line));
    }
    const auto textHeight = static_cast<int16_t>(lines.size() * kLineHeight);
    const auto textLeft = static_cast<int16_t>(hasIcon ? 2 * kMargin + kIconSize : kMargin);
    const std::vector<BoxButton> buttons = ButtonsOf(flags);
    // Gaps lie only between buttons: two take 2 * 80 + 16 = 176.
    const auto buttonsWidth =
        static_cast<int16_t>(buttons.size() * kButtonWidth + (buttons.size() - 1) * kButtonGap);
    // Wide enough for the text row and the button row alike. With an icon and short text, 64 + 160
    // + 16 = 240 beats the 176 + 32 = 208 of two buttons.
    const auto clientWidth = static_cast<int16_t>(
        std::max<int>(textLeft + textWidth + kMargin, buttonsWidth + 2 * kMargin));
    // An icon keeps the body at least 32 high, so one line of text (16) beside it starts at 16 +
    // (32 - 16) / 2 = 24, level with the icon's middle.
    const auto bodyHeight =
        static_cast<int16_t>(std::max(textHeight, hasIcon ? kIconSize : int16_t{0}));
    const auto buttonsTop = static_cast<int16_t>(2 * kMargin + bodyHeight);
    const auto clientHeight = static_cast<int16_t>(buttonsTop + kButtonHeight + kMargin);
    const auto width = clientWidth;
    const auto height = static_cast<int16_t>(clientHeight + GetSystemMetrics(SM_CYCAPTION));
    const auto x = static_cast<int16_t>((GetSystemMetrics(SM_CXSCREEN) - width) / 2);
    const auto y = static_cast<int16_t>((GetSystemMetrics(SM_CYSCREEN) - height) / 2);
    const HWND hwnd =
        CreateWindow(kMessageBoxClassName, shown.caption.c_str(), WS_POPUP | WS_CAPTION, x, y,
                     width, height, owner, 0, 0, nullptr);
    if (hwnd == 0) {
        return 0;
    }
    const auto textTop = static_cast<int16_t>(kMargin + (bodyHeight - textHeight) / 2);
    // SS_NOPREFIX shows an '&' in the message as it is, where the button texts use it to mark a
    // mnemonic.
    CreateWindow("STATIC", shown.text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                 textLeft, textTop, textWidth, textHeight, hwnd, static_cast<HMENU>(kTextId), 0,
                 nullptr);
    auto buttonLeft = static_cast<int16_t>((clientWidth - buttonsWidth) / 2);
    for (size_t i = 0; i < buttons.size(); ++i) {
        const DWORD kind = i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        CreateWindow("BUTTON", buttons[i].text, WS_CHILD | WS_VISIBLE | kind, buttonLeft,
                     buttonsTop, kButtonWidth, kButtonHeight, hwnd,
                     static_cast<HMENU>(buttons[i].id), 0, nullptr);
        buttonLeft = static_cast<int16_t>(buttonLeft + kButtonWidth + kButtonGap);
    }
    // The window is created without WS_VISIBLE and shown here, once its text and buttons exist.
    ShowWindow(hwnd, SW_SHOWNORMAL);
    return hwnd;
}

int16_t RunBoxLoop(HWND owner, const plat::MessageBoxShown& shown, UINT flags) {
    // Boxes can nest, so the entry is reached by index: a box opened during the loop appends to
    // the list and may move its elements. Inner boxes end first, which leaves this entry last
    // again for pop_back.
    Boxes().open.push_back(OpenMessageBox{0, flags, false, 0});
    const size_t index = Boxes().open.size() - 1;
    const HWND hwnd = ShowBoxWindow(owner, shown, flags);
    Boxes().open[index].hwnd = hwnd;
    RunModalLoop(MSGF_MESSAGEBOX, 0, [index] { return Boxes().open[index].answered; });
    // The loop may also end with no answer given; the result is then 0.
    const int16_t result = Boxes().open[index].answered ? Boxes().open[index].result : 0;
    // The entry goes before the window, so messages sent during DestroyWindow find no box to
    // answer.
    Boxes().open.pop_back();
    DestroyWindow(hwnd);
    return result;
}

} // namespace

bool MessageBoxOpen() {
    return !Boxes().open.empty();
}

// Answers the innermost open box from outside its window procedure, and does nothing when none is
// open. The result is not checked against the buttons the box shows.
void AnswerMessageBox(int16_t result) {
    if (!Boxes().open.empty()) {
        Boxes().open.back().answered = true;
        Boxes().open.back().result = result;
        // Wakes the box's loop, which may be waiting for input, so that it ends now.
        PostMessage(0, WM_NULL, 0, 0);
    }
}

void RegisterMessageBoxClass() {
    WNDCLASS wc{};
    wc.lpfnWndProc = MessageBoxProc;
    wc.hbrBackground = GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = kMessageBoxClassName;
    RegisterClass(&wc);
}

} // namespace plat::user

int16_t MessageBox(HWND hWndParent, LPCSTR lpText, LPCSTR lpCaption, UINT wType) {
    using namespace plat::user;
    const HWND owner = TopLevelOf(hWndParent);
    const HWND previousFocus = GetFocus();
    // Remembered so that an owner which was already disabled, say by an outer modal box, stays
    // disabled afterwards.
    const bool ownerWasEnabled = owner != 0 && IsWindowEnabled(owner) != FALSE;
    if (owner != 0) {
        EnableWindow(owner, FALSE);
    }
    // Built after the owner is disabled, because the last field reports that state to the display.
    // Null text or caption becomes an empty string.
    const plat::MessageBoxShown shown{hWndParent, lpText != nullptr ? lpText : "",
                                      lpCaption != nullptr ? lpCaption : "", wType,
                                      owner != 0 && IsWindowEnabled(owner) == FALSE};
    const int16_t result =
        plat::CurrentDisplay().messageBoxShown(shown) == plat::BoxWait::FirstButton
            ? FirstButton(wType)
            : RunBoxLoop(owner, shown, wType);
    // The owner may have been destroyed while the box was up. It is enabled before the focus is
    // restored, so that the focus doesn't return to a disabled window.
    if (ownerWasEnabled && IsWindow(owner)) {
        EnableWindow(owner, TRUE);
    }
    RestoreFocusAfterModal(owner, previousFocus);
    return result;
}
