// The SDL2 display. The queue asks it for input whenever it has nothing to hand out: it
// looks at the host's events at most every few milliseconds (the walk asks after every
// directory entry), turns them into the platform's input, and redraws the host windows whose
// platform windows changed, at most about 60 times a second.
#include "platform/display/sdl/sdl_display.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>

#include "platform/display/sdl/canvas.h"
#include "platform/display/sdl/draw.h"
#include "platform/display/sdl/host_state.h"
#include "platform/display/sdl/keys.h"
#include "platform/display/sdl/text.h"
#include "platform/display/sdl/x11_errors.h"
#include "platform/user/display_view.h"

namespace plat {
namespace {

using Clock = std::chrono::steady_clock;
using sdl::Canvas;
using sdl::IconsDrawn;
using sdl::SystemFont;

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr auto kPollInterval = std::chrono::milliseconds(4);   // host events, during a walk
constexpr auto kFrameInterval = std::chrono::milliseconds(16); // about 60 frames a second
// A slow screen (a remote or virtual one) gets fewer frames: drawing takes at most about a
// tenth of the time, so the walk keeps the rest.
constexpr int kFrameCostShare = 9;
constexpr int kIdleWaitMs = 1000; // nothing to draw, blink or check: the longest wait
constexpr int kWheelLines = 3;
constexpr int kDoubleClickSlop = 4; // pixels the second click may be off the first
constexpr int kMostScale = 8;
constexpr double kBaseDpi = 96.0;
// How long a host may take to minimize a window when asked; one that has not by then (a
// screen without a window manager) keeps it shown, and the platform window is restored.
constexpr auto kMinimizeGrace = std::chrono::milliseconds(1000);

// Where the platform's wish to minimize a window stands with the host.
enum class MinimizeAsk { None, Asked, Refused };

struct Host {
    SDL_Window* window = nullptr;
    Uint32 id = 0;
    int width = 0, height = 0; // in host pixels
    POINT origin{0, 0};        // the platform's screen point the host's (0, 0) was put at
    std::string title;
    bool shown = false;                       // the platform window is shown (the host asked to)
    MinimizeAsk minimize = MinimizeAsk::None; // the platform window is minimized: asked of the host
    Clock::time_point minimizeAskedAt{};
    // The host keeps the window off the screen (minimized, or not yet mapped again), as last
    // learnt from its events.
    bool offScreen = false;
};

// The caret of the edit control with the focus blinks while its window is active.
struct CaretBlink {
    HWND edit = 0;            // the edit control whose caret blinks, 0 when none does
    bool shown = true;        // the caret is in its shown half
    Clock::time_point next{}; // when the half ends
};

// A key pressed whose character may still come as host text input.
struct PendingKey {
    WORD vk = 0;
    WORD mods = 0;
    char character = 0;
};

struct LastClick {
    Uint32 time = 0;
    HWND hwnd = 0;
    int x = 0, y = 0;
    bool wasDouble = false;
};

struct SdlState {
    int scale = 1;
    SystemFont font;
    sdl::IconPictures iconPictures; // host surfaces of the icons drawn so far
    std::map<HWND, Host> hosts;
    IconsDrawn icons;
    bool dirty = true;
    Clock::time_point lastPoll{};
    Clock::time_point lastFrame{};
    Clock::duration frameInterval = kFrameInterval; // grows with what a frame costs
    Clock::time_point lastPaintDue{};               // when paintDue last let a paint through
    Clock::time_point lastPump{};                   // the time pumpInput read last, at every call
    HWND raised = 0;                                // the active window whose host was raised last
    // A host window that had the keyboard went: the active window's host takes it. Without a
    // window manager no one else would give it.
    bool focusToActive = false;
    std::string clipboardSet; // the text this program put on the host clipboard
    std::optional<PendingKey> pending;
    // A host window just got the keyboard: the modifier presses the host reports next are
    // keys held since before (pressed in another window), not presses this window saw.
    bool afterFocusGain = false;
    LastClick lastClick;
    CaretBlink caret;
    SDL_Cursor* arrow = nullptr;
    SDL_Cursor* wait = nullptr;
    SDL_Cursor* ibeam = nullptr;
};

int ScaleFromEnvironmentOrDpi() {
    if (const char* value = std::getenv(kScaleVariable); value != nullptr && *value != '\0') {
        const int scale = std::atoi(value);
        if (scale >= 1 && scale <= kMostScale) {
            return scale;
        }
    }
    float horizontal = 0;
    if (SDL_GetDisplayDPI(0, nullptr, &horizontal, nullptr) == 0 && horizontal > 0) {
        const auto scale = static_cast<int>(std::lround(horizontal / kBaseDpi));
        return std::clamp(scale, 1, kMostScale);
    }
    return 1;
}

class SdlDisplay final : public Display {
  public:
    explicit SdlDisplay(int scale) { state_.scale = scale; }
    ~SdlDisplay() override {
        for (auto& [hwnd, host] : state_.hosts) {
            SDL_DestroyWindow(host.window);
        }
        state_.font.close();
        SDL_FreeCursor(state_.arrow);
        SDL_FreeCursor(state_.wait);
        SDL_FreeCursor(state_.ibeam);
        TTF_Quit();
        SDL_Quit();
    }
    SdlDisplay(const SdlDisplay&) = delete;
    SdlDisplay& operator=(const SdlDisplay&) = delete;

    bool start(std::string* whyNot) {
        if (!state_.font.open(kFontPath, state_.scale)) {
            *whyNot = std::string("the system font ") + kFontPath + " cannot be opened";
            return false;
        }
        state_.arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
        state_.wait = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT);
        state_.ibeam = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_IBEAM);
        SDL_StartTextInput();
        return true;
    }

    bool pumpInput(Wait wait) override {
        const Clock::time_point now = Clock::now();
        state_.lastPump = now;
        if (wait == Wait::No && now - state_.lastPoll < kPollInterval) {
            return true;
        }
        state_.lastPoll = now;
        const unsigned before = user::QueuePostings();
        TakeHostEvents();
        SyncHosts();
        BlinkCaret();
        PresentIfDue();
        if (wait == Wait::Yes && user::QueuePostings() == before) {
            SDL_WaitEventTimeout(nullptr, WaitMs());
            TakeHostEvents();
            BlinkCaret();
            PresentIfDue();
        }
        return true;
    }

    // The edit control with the caret changed (typed into, the caret moved): the caret shows
    // for a whole half from now.
    void invalidate(HWND hwnd) override {
        state_.dirty = true;
        if (hwnd == state_.caret.edit) {
            ShowCaretFromNow();
        }
    }
    void windowChanged(HWND topLevel, const TopLevelLook& look) override {
        state_.dirty = true;
        SyncHost(topLevel, look);
    }
    void windowDestroyed(HWND topLevel) override {
        state_.dirty = true;
        DestroyHost(topLevel);
    }
    void iconDrawn(HWND hwnd, int16_t x, int16_t y, HICON icon) override {
        state_.icons[hwnd].push_back(sdl::IconAt{x, y, icon});
        state_.dirty = true;
    }
    void paintStarted(HWND hwnd) override { state_.icons.erase(hwnd); }
    // Once a frame: the frame shows the windows' state as the last paints left it. By the
    // time of the last pump, which a yield loop calls at every turn: no clock read here.
    bool paintDue() override {
        if (state_.lastPump - state_.lastPaintDue < state_.frameInterval) {
            return false;
        }
        state_.lastPaintDue = state_.lastPump;
        return true;
    }
    int16_t textWidth(std::string_view text) override { return state_.font.width(text); }
    ScreenSize screenSize() override {
        SDL_DisplayMode mode{};
        if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
            return Display::screenSize();
        }
        return ScreenSize{static_cast<int16_t>(mode.w / state_.scale),
                          static_cast<int16_t>(mode.h / state_.scale)};
    }

    void cursorChanged(HCURSOR cursor) override {
        if (cursor == LoadCursor(0, IDC_WAIT)) {
            SDL_SetCursor(state_.wait);
        } else if (cursor == LoadCursor(0, IDC_IBEAM)) {
            SDL_SetCursor(state_.ibeam);
        } else {
            SDL_SetCursor(state_.arrow);
        }
    }
    void captureChanged(HWND capture) override {
        SDL_CaptureMouse(capture != 0 ? SDL_TRUE : SDL_FALSE);
    }

    void clipboardChanged(const std::string& text) override {
        state_.clipboardSet = text;
        SDL_SetClipboardText(sdl::Utf8FromAnsi(text).c_str());
    }
    std::optional<std::string> clipboardText() override {
        if (SDL_HasClipboardText() == SDL_FALSE) {
            return std::nullopt;
        }
        char* host = SDL_GetClipboardText();
        if (host == nullptr) {
            return std::nullopt;
        }
        std::string text = sdl::AnsiFromUtf8(host);
        SDL_free(host);
        if (text == state_.clipboardSet) {
            return std::nullopt; // what this program put there: its own blocks stand
        }
        return text;
    }

  private:
    // ---- Host windows ------------------------------------------------------------------------
    Host* HostOf(HWND hwnd) {
        auto it = state_.hosts.find(hwnd);
        return it == state_.hosts.end() ? nullptr : &it->second;
    }

    HWND WindowOfHost(Uint32 id) {
        for (auto& [hwnd, host] : state_.hosts) {
            if (host.id == id) {
                return hwnd;
            }
        }
        return 0;
    }

    // The platform's screen point of the host's (0, 0): below the caption, which the host's
    // title bar stands for.
    static POINT ContentOrigin(HWND hwnd) {
        const RECT rect = user::WindowRectOnScreen(hwnd);
        return POINT{rect.left, static_cast<int16_t>(rect.top + user::CaptionHeight(hwnd))};
    }
    static POINT ContentOrigin(const TopLevelLook& look) {
        return POINT{look.rect.left, static_cast<int16_t>(look.rect.top + look.captionHeight)};
    }

    void ContentSize(const TopLevelLook& look, int* width, int* height) const {
        const RECT& rect = look.rect;
        *width = std::max(1, (rect.right - rect.left) * state_.scale);
        *height = std::max(1, (rect.bottom - rect.top - look.captionHeight) * state_.scale);
    }

    void SetHostIcon(Host& host, HICON icon) {
        constexpr int kIconSize = 32;
        const IconTemplate* picture = user::IconData(icon);
        if (picture == nullptr || picture->rows[0] == nullptr) {
            return;
        }
        const int size = kIconSize * state_.scale;
        SDL_Surface* s =
            SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
        if (s == nullptr) {
            return;
        }
        SDL_FillRect(s, nullptr, 0);
        Canvas canvas(s, state_.font, state_.iconPictures, POINT{0, 0});
        canvas.icon(0, 0, picture);
        SDL_SetWindowIcon(host.window, s);
        SDL_FreeSurface(s);
    }

    void CreateHost(HWND hwnd, const TopLevelLook& look) {
        int width = 0;
        int height = 0;
        ContentSize(look, &width, &height);
        const POINT origin = ContentOrigin(look);
        Uint32 flags = SDL_WINDOW_HIDDEN;
        if ((look.style & WS_CAPTION) != WS_CAPTION) {
            flags |= SDL_WINDOW_BORDERLESS;
        }
        if ((look.style & WS_THICKFRAME) != 0) {
            flags |= SDL_WINDOW_RESIZABLE;
        }
        Host host;
        host.title = look.title;
        host.window =
            SDL_CreateWindow(sdl::Utf8FromAnsi(look.title).c_str(), origin.x * state_.scale,
                             origin.y * state_.scale, width, height, flags);
        if (host.window == nullptr) {
            return;
        }
        host.id = SDL_GetWindowID(host.window);
        host.origin = origin;
        host.width = width;
        host.height = height;
        SetHostIcon(host, look.icon);
        if (Host* owner = HostOf(look.owner)) {
            SDL_SetWindowModalFor(host.window, owner->window);
        }
        state_.hosts.emplace(hwnd, host);
    }

    void DestroyHost(HWND hwnd) {
        auto it = state_.hosts.find(hwnd);
        if (it != state_.hosts.end()) {
            NoteKeyboardLeaving(it->second);
            SDL_DestroyWindow(it->second.window);
            state_.hosts.erase(it);
        }
        state_.icons.erase(hwnd);
        if (state_.raised == hwnd) {
            state_.raised = 0;
        }
    }

    // The host window follows its platform window: made when it is first shown, hidden,
    // minimized, renamed and sized with it.
    void SyncHost(HWND hwnd, const TopLevelLook& look) {
        const bool visible = (look.style & WS_VISIBLE) != 0;
        Host* host = HostOf(hwnd);
        if (host == nullptr) {
            if (!visible) {
                return;
            }
            CreateHost(hwnd, look);
            host = HostOf(hwnd);
            if (host == nullptr) {
                return;
            }
        }
        if (host->title != look.title) {
            host->title = look.title;
            SDL_SetWindowTitle(host->window, sdl::Utf8FromAnsi(look.title).c_str());
        }
        int width = 0;
        int height = 0;
        ContentSize(look, &width, &height);
        if (width != host->width || height != host->height) {
            host->width = width;
            host->height = height;
            SDL_SetWindowSize(host->window, width, height);
        }
        const POINT origin = ContentOrigin(look);
        if (origin.x != host->origin.x || origin.y != host->origin.y) {
            host->origin = origin;
            SDL_SetWindowPosition(host->window, origin.x * state_.scale, origin.y * state_.scale);
        }
        if (visible && !host->shown) {
            host->shown = true;
            SDL_ShowWindow(host->window);
        } else if (!visible && host->shown) {
            host->shown = false;
            NoteKeyboardLeaving(*host);
            SDL_HideWindow(host->window);
        }
        if (visible) {
            SyncMinimized(*host, look.minimized);
        }
    }

    // The host is asked to minimize or restore its window with the platform window; whether
    // it did is what it says (HostMinimized), never taken from the request.
    void SyncMinimized(Host& host, bool minimized) {
        if (!minimized) {
            if (host.minimize != MinimizeAsk::None && HostMinimized(host)) {
                SDL_RestoreWindow(host.window);
            }
            host.minimize = MinimizeAsk::None;
            return;
        }
        if (host.minimize == MinimizeAsk::None) {
            host.minimize = MinimizeAsk::Asked;
            host.minimizeAskedAt = Clock::now();
            if (!HostMinimized(host)) {
                SDL_MinimizeWindow(host.window);
            }
        }
    }

    static bool HostMinimized(const Host& host) { return host.offScreen; }

    // What the host now says of its window: on X11 the server is asked whether the window is
    // viewable, elsewhere the host library's flags are taken.
    static void LearnHostState(Host& host) {
        if (const std::optional<bool> viewable = sdl::ViewableOnX11(host.window)) {
            host.offScreen = !*viewable;
        } else {
            host.offScreen = (SDL_GetWindowFlags(host.window) & SDL_WINDOW_MINIMIZED) != 0;
        }
    }

    // A minimized platform window whose host window is still shown after the grace (no
    // window manager took it) is restored, so that what the user sees can be used.
    void RestoreWhereTheHostRefused() {
        const Clock::time_point now = Clock::now();
        for (auto& [hwnd, host] : state_.hosts) {
            if (host.minimize == MinimizeAsk::Asked && !HostMinimized(host) &&
                now - host.minimizeAskedAt >= kMinimizeGrace) {
                host.minimize = MinimizeAsk::Refused;
                PostMessage(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
            }
        }
    }

    void NoteKeyboardLeaving(const Host& host) {
        if (SDL_GetKeyboardFocus() == host.window) {
            state_.focusToActive = true;
        }
    }

    void SyncHosts() {
        std::vector<HWND> gone;
        for (auto& [hwnd, host] : state_.hosts) {
            if (!user::LookOf(hwnd).has_value()) {
                gone.push_back(hwnd);
            }
        }
        for (HWND hwnd : gone) {
            DestroyHost(hwnd);
        }
        for (HWND top : user::TopLevelWindows()) {
            if (const std::optional<TopLevelLook> look = user::LookOf(top)) {
                SyncHost(top, *look);
            } else {
                DestroyHost(top);
            }
        }
        RestoreWhereTheHostRefused();
        RaiseActive();
    }

    // The active window's host comes to the top when the active window changes. It takes the
    // keyboard when another window of ours has it or had it and went: without a window manager
    // no one else would hand it on, and the keyboard of another program is never taken.
    void RaiseActive() {
        const HWND active = user::ActiveWindow();
        Host* host = HostOf(active);
        if (host == nullptr || !host->shown || HostMinimized(*host)) {
            return;
        }
        SDL_Window* keyboard = SDL_GetKeyboardFocus();
        const bool oursHasKeyboard =
            keyboard != nullptr && WindowOfHost(SDL_GetWindowID(keyboard)) != 0;
        if (active != state_.raised) {
            SDL_RaiseWindow(host->window);
            state_.raised = active;
            state_.focusToActive = state_.focusToActive || oursHasKeyboard;
        }
        if (state_.focusToActive && keyboard != host->window) {
            SDL_SetWindowInputFocus(host->window);
        }
        state_.focusToActive = false;
    }

    // ---- The caret -----------------------------------------------------------------------------
    // The edit control with the focus, when its top-level window is the active one, shown, and
    // its host has the keyboard. While the keyboard is with another program the caret stays
    // shown and nothing wakes for it.
    HWND BlinkingEdit() {
        const HWND focus = GetFocus();
        if (!user::SameName(user::ClassNameOf(focus), "EDIT") ||
            user::TopLevelOf(focus) != user::ActiveWindow() || !user::IsShownOnScreen(focus)) {
            return 0;
        }
        const Host* host = HostOf(user::TopLevelOf(focus));
        return host != nullptr && host->shown && !HostMinimized(*host) &&
                       SDL_GetKeyboardFocus() == host->window
                   ? focus
                   : 0;
    }

    void ShowCaretFromNow() {
        state_.caret.shown = true;
        state_.caret.next = Clock::now() + std::chrono::milliseconds(GetCaretBlinkTime());
    }

    // The caret changes half when its time is up; a caret that moves to another control
    // starts shown.
    void BlinkCaret() {
        const HWND edit = BlinkingEdit();
        if (edit != state_.caret.edit) {
            state_.caret.edit = edit;
            ShowCaretFromNow();
            state_.dirty = true;
            return;
        }
        if (edit == 0 || Clock::now() < state_.caret.next) {
            return;
        }
        const bool shown = !state_.caret.shown;
        ShowCaretFromNow();
        state_.caret.shown = shown;
        state_.dirty = true;
    }

    // ---- Frames --------------------------------------------------------------------------------
    // Until the next thing to do: a frame that is due, the caret's next half, the end of a
    // host's time to minimize; the longest wait when there is none.
    int WaitMs() const {
        const Clock::time_point now = Clock::now();
        Clock::duration left = std::chrono::milliseconds(kIdleWaitMs);
        if (state_.dirty) {
            left = std::min(left, state_.frameInterval - (now - state_.lastFrame));
        }
        if (state_.caret.edit != 0) {
            left = std::min<Clock::duration>(left, state_.caret.next - now);
        }
        for (const auto& [hwnd, host] : state_.hosts) {
            if (host.minimize == MinimizeAsk::Asked) {
                left = std::min<Clock::duration>(left, host.minimizeAskedAt + kMinimizeGrace - now);
            }
        }
        // Rounded up, so that the wait never ends just before what it waits for.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        return static_cast<int>(std::clamp<long long>(ms, 1, kIdleWaitMs));
    }

    void PresentIfDue() {
        const Clock::time_point now = Clock::now();
        if (!state_.dirty || now - state_.lastFrame < state_.frameInterval) {
            return;
        }
        state_.lastFrame = now;
        state_.dirty = false;
        DrawHosts();
        const Clock::duration cost = Clock::now() - now;
        state_.frameInterval = std::max<Clock::duration>(kFrameInterval, cost * kFrameCostShare);
    }

    void DrawHosts() {
        for (auto& [hwnd, host] : state_.hosts) {
            if (!host.shown || HostMinimized(host)) {
                continue;
            }
            SDL_Surface* surface = SDL_GetWindowSurface(host.window);
            if (surface == nullptr) {
                continue;
            }
            Canvas canvas(surface, state_.font, state_.iconPictures, POINT{0, 0});
            sdl::DrawTopLevel(canvas, hwnd, ContentOrigin(hwnd), state_.icons,
                              state_.caret.shown ? sdl::CaretPhase::Shown
                                                 : sdl::CaretPhase::Hidden);
            SDL_UpdateWindowSurface(host.window);
        }
    }

    // ---- Input ---------------------------------------------------------------------------------
    void TakeHostEvents() {
        SDL_Event e;
        while (SDL_PollEvent(&e) != 0) {
            if (state_.pending && e.type != SDL_TEXTINPUT) {
                FlushPendingKey();
            }
            TakeEvent(e);
        }
        FlushPendingKey();
    }

    void FlushPendingKey() {
        if (state_.pending) {
            const PendingKey key = *state_.pending;
            state_.pending.reset();
            user::PostKeyInput(key.vk, user::KeyMotion::Down, key.mods, key.character);
        }
    }

    // NOTE: when a host window gets the keyboard the host tells of every modifier still held
    // as a fresh press. An Alt held while a box closed on Alt+F4 would then count as pressed
    // alone in the window beneath, and its release would open that window's menu bar; those
    // presses change nothing here (every later key carries the modifiers held).
    bool IsHeldKeyReplay(const SDL_Event& e) const {
        return state_.afterFocusGain && e.type == SDL_KEYDOWN &&
               sdl::IsModifierKey(e.key.keysym.sym);
    }

    void TakeEvent(const SDL_Event& e) {
        if (IsHeldKeyReplay(e)) {
            return;
        }
        state_.afterFocusGain = false;
        switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            TakeKey(e.key);
            break;
        case SDL_TEXTINPUT:
            TakeText(e.text.text);
            break;
        case SDL_MOUSEMOTION:
            PostMouse(e.motion.windowID, e.motion.x, e.motion.y, user::MouseAction::Move);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            TakeButton(e.button);
            break;
        case SDL_MOUSEWHEEL:
            TakeWheel(e.wheel);
            break;
        case SDL_WINDOWEVENT:
            TakeWindowEvent(e.window);
            break;
        default:
            break;
        }
    }

    void TakeKey(const SDL_KeyboardEvent& key) {
        const WORD vk = sdl::VirtualKeyOf(key.keysym.sym);
        if (vk == 0) {
            return;
        }
        const WORD mods = sdl::ModsOf(key.keysym.mod);
        if (key.type == SDL_KEYUP) {
            user::PostKeyInput(vk, user::KeyMotion::Up, mods, 0);
            return;
        }
        state_.pending = PendingKey{vk, mods, sdl::CharacterOfKey(key.keysym.sym, mods)};
    }

    // Host text: the characters of the code page, the first one carried by the key that gave
    // it, the rest as keys of their own.
    // With Ctrl or Alt held the key carries its own character (or none): the host's text for
    // it is dropped.
    void TakeText(const char* utf8) {
        const std::string ansi = sdl::AnsiFromUtf8(utf8);
        const WORD held = state_.pending ? state_.pending->mods : sdl::ModsOf(SDL_GetModState());
        if ((held & (kModCtrl | kModAlt)) != 0) {
            FlushPendingKey();
            return;
        }
        size_t i = 0;
        if (state_.pending && !ansi.empty()) {
            state_.pending->character = ansi[0];
            i = 1;
        }
        FlushPendingKey();
        for (; i < ansi.size(); ++i) {
            user::PostKeyInput(0, user::KeyMotion::Down, kModNone, ansi[i]);
            user::PostKeyInput(0, user::KeyMotion::Up, kModNone, ansi[i]);
        }
    }

    std::optional<POINT> ScreenPoint(Uint32 windowId, int x, int y) {
        const HWND hwnd = WindowOfHost(windowId);
        if (hwnd == 0) {
            return std::nullopt;
        }
        const POINT origin = ContentOrigin(hwnd);
        return POINT{static_cast<int16_t>(origin.x + x / state_.scale),
                     static_cast<int16_t>(origin.y + y / state_.scale)};
    }

    void PostMouse(Uint32 windowId, int x, int y, user::MouseAction action) {
        if (const std::optional<POINT> screen = ScreenPoint(windowId, x, y)) {
            user::PostMouseInput(*screen, action);
        }
    }

    void TakeButton(const SDL_MouseButtonEvent& button) {
        if (button.button != SDL_BUTTON_LEFT) {
            return;
        }
        PostMouse(button.windowID, button.x, button.y, user::MouseAction::Move);
        if (button.type == SDL_MOUSEBUTTONUP) {
            PostMouse(button.windowID, button.x, button.y, user::MouseAction::LeftUp);
            return;
        }
        // A second press soon enough and near enough is a double click (not a third one).
        LastClick& last = state_.lastClick;
        const HWND hwnd = WindowOfHost(button.windowID);
        const bool isDouble = !last.wasDouble && last.hwnd == hwnd &&
                              button.timestamp - last.time <= GetDoubleClickTime() &&
                              std::abs(button.x - last.x) <= kDoubleClickSlop * state_.scale &&
                              std::abs(button.y - last.y) <= kDoubleClickSlop * state_.scale;
        last = LastClick{button.timestamp, hwnd, button.x, button.y, isDouble};
        PostMouse(button.windowID, button.x, button.y,
                  isDouble ? user::MouseAction::LeftDoubleDown : user::MouseAction::LeftDown);
    }

    void TakeWheel(const SDL_MouseWheelEvent& wheel) {
        int x = 0;
        int y = 0;
        SDL_GetMouseState(&x, &y);
        const int steps = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -wheel.y : wheel.y;
        const user::MouseAction action =
            steps > 0 ? user::MouseAction::WheelUp : user::MouseAction::WheelDown;
        for (int i = 0; i < std::abs(steps) * kWheelLines; ++i) {
            PostMouse(wheel.windowID, x, y, action);
        }
    }

    void TakeWindowEvent(const SDL_WindowEvent& event) {
        const HWND hwnd = WindowOfHost(event.windowID);
        Host* host = HostOf(hwnd);
        if (host == nullptr) {
            return;
        }
        LearnHostState(*host);
        switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE:
            if (user::CanTakeInput(hwnd)) {
                PostMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            }
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            // A host window the platform hid says so too: only a shown one was minimized.
            if (host->shown && HostMinimized(*host) && IsIconic(hwnd) == FALSE) {
                host->minimize = MinimizeAsk::Asked;
                host->minimizeAskedAt = Clock::now();
                PostMessage(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            }
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
            RedrawNow();
            RestoreWhereTheHostShows(hwnd, *host);
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            // Only a window with a maximize box may fill the screen.
            if ((GetWindowLong(hwnd, GWL_STYLE) & WS_MAXIMIZEBOX) == 0) {
                SDL_RestoreWindow(host->window);
            }
            break;
        case SDL_WINDOWEVENT_MOVED:
            // A window manager that takes the window into its frame only moves it, as far as
            // the host says: what it showed may be gone all the same.
            state_.dirty = true;
            TakeMove(hwnd, event.data1, event.data2);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            state_.afterFocusGain = true;
            TakeFocus(hwnd);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            RedrawNow();
            if (host->minimize != MinimizeAsk::Asked) {
                RestoreWhereTheHostShows(hwnd, *host);
            }
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            RedrawNow();
            break;
        default:
            break;
        }
    }

    // Every host window is drawn again at the next turn, whatever the frame rate.
    void RedrawNow() {
        state_.dirty = true;
        state_.lastFrame = Clock::time_point{};
    }

    // The host shows a window whose platform window is minimized (it restored it, or a window
    // manager took it for minimized while it only moved it into its frame): the platform
    // window is restored too.
    static void RestoreWhereTheHostShows(HWND hwnd, const Host& host) {
        if (host.shown && !HostMinimized(host) && IsIconic(hwnd) != FALSE) {
            PostMessage(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
        }
    }

    // The person moved the host window: the platform window is where it now is.
    void TakeMove(HWND hwnd, int x, int y) {
        if (!IsWindow(hwnd)) {
            return;
        }
        user::PlaceMovedByHost(hwnd, static_cast<int16_t>(x / state_.scale),
                               static_cast<int16_t>(y / state_.scale - user::CaptionHeight(hwnd)));
        if (Host* host = HostOf(hwnd)) {
            host->origin = ContentOrigin(hwnd); // where the host already is
        }
    }

    // A host window got the keyboard: its platform window becomes the active one, unless a
    // modal window disables it, which then comes back on top.
    void TakeFocus(HWND hwnd) {
        if (hwnd == user::ActiveWindow()) {
            return;
        }
        if (user::CanTakeInput(hwnd)) {
            user::Activate(hwnd);
            state_.raised = hwnd;
        } else if (Host* active = HostOf(user::ActiveWindow())) {
            SDL_RaiseWindow(active->window);
        }
    }

    SdlState state_;
};

} // namespace

std::unique_ptr<Display> MakeSdlDisplay(std::string* whyNot) {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) {
        *whyNot = "neither DISPLAY nor WAYLAND_DISPLAY is set";
        return nullptr;
    }
    // Only a desktop's display will do: never a console or an off-screen driver, where no one
    // would see the window.
    const bool hasX11 = x11 != nullptr && *x11 != '\0';
    const bool hasWayland = wayland != nullptr && *wayland != '\0';
    SDL_SetHint(SDL_HINT_VIDEODRIVER, hasWayland ? (hasX11 ? "wayland,x11" : "wayland") : "x11");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // A termination signal ends the program as it would any other; the host's quit request
    // is not the platform's way to end.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The platform draws every pixel itself: the host's plain window surface is the fastest
    // way to the screen (a 3D renderer would only copy it, with threads of its own).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // NOTE: the host library keeps the X error handler it finds when it starts and puts it
    // back as it ends, before it closes its connections; errors still to come then (a wakeup
    // it sent to a window already gone) would meet Xlib's own handler, which ends the program
    // with status 1. Ours is set before it starts, so it is the one put back, and again after,
    // over the library's own.
    sdl::TakeOverX11Errors();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        *whyNot = std::string("the display cannot be opened: ") + SDL_GetError();
        return nullptr;
    }
    sdl::TakeOverX11Errors();
    if (TTF_Init() != 0) {
        *whyNot = std::string("the font engine cannot start: ") + TTF_GetError();
        SDL_Quit();
        return nullptr;
    }
    auto display = std::make_unique<SdlDisplay>(ScaleFromEnvironmentOrDpi());
    if (!display->start(whyNot)) {
        return nullptr;
    }
    return display;
}

} // namespace plat
