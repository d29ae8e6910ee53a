// The canvas of a host window and the system font: glyphs and icons are made once and then
// only copied, so that a frame costs little while a walk runs.
#include "platform/display/sdl/canvas.h"

#include <algorithm>
#include <map>
#include <string>

#include "platform/display/sdl/text.h"

namespace plat::sdl {
namespace {

// Draws text, icons and filled rectangles onto an SDL surface, taking platform pixels and
// multiplying them by the font's scale. A font is opened first, which renders its glyphs in white;
// a canvas then borrows that font and the icon store by reference, so both must outlive it.
// Drawing starts from a rectangle shifted by the origin and turned into host pixels by toHost.
// Fills are cut to the clip by hand, while glyph and icon blits put the clip on the target for
// their duration and take it off again.
constexpr int kIconSize = 32;

// Turns the character rows of a template into a surface with alpha. Pixels that no row character
// colours stay fully transparent, so the window shows through them. Gives nullptr when SDL cannot
// create the surface.
SDL_Surface* MakeIconSurface(const IconTemplate* picture) {
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormat(0, kIconSize, kIconSize, 32, SDL_PIXELFORMAT_ARGB8888);
    if (s == nullptr) {
        return nullptr;
    }
    SDL_FillRect(s, nullptr, 0);
    auto* pixels = static_cast<Uint32*>(s->pixels);
    for (int y = 0; y < kIconSize; ++y) {
        const char* row = picture->rows[y];
        // A row may be null or shorter than the icon; the rest of it then stays transparent.
        for (int x = 0; row != nullptr && x < kIconSize && row[x] != '\0'; ++x) {
            const long colour = plat::IconPixelColour(row[x]);
            if (colour >= 0) {
                // The pitch is in bytes and a pixel takes four, hence the division. With a pitch
                // of 128, the pixel at x 3, y 2 is entry 2 * 32 + 3 = 67. The top byte makes it
                // opaque.
                pixels[y * (s->pitch / 4) + x] = 0xFF000000u | static_cast<Uint32>(colour);
            }
        }
    }
    return s;
}

} // namespace

// Strips the markers and records the first marked character as an index into the result, not into
// the input. "Save &As" gives "Save As" and 5; "R&&D" gives "R&D" and -1, since a doubled marker
// stands for a literal one. A single '&' at the very end is dropped.
std::string ShownText(std::string_view text, int* mnemonicIndex) {
    std::string shown;
    *mnemonicIndex = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != '&' && *mnemonicIndex < 0) {
                *mnemonicIndex = static_cast<int>(shown.size());
            }
        } else if (text[i] == '&') {
            continue;
        }
        shown += text[i];
    }
    return shown;
}

IconPictures::~IconPictures() {
    for (auto& [picture, surface] : surfaces_) {
        // The store owns its surfaces, so pointers handed out by of() die with it. A null entry is
        // harmless here, as SDL_FreeSurface ignores null.
        SDL_FreeSurface(surface);
    }
}

SDL_Surface* IconPictures::of(const IconTemplate* picture) {
    // The reference into the map creates a null entry for a new picture and lets the assignment
    // below fill it. A failed creation leaves the null, so the next call tries again. The key is
    // the template's address, not its content.
    SDL_Surface*& surface = surfaces_[picture];
    if (surface == nullptr) {
        surface = MakeIconSurface(picture);
    }
    return surface;
}

// ---- The system font ---------------------------------------------------------------------------

bool SystemFont::open(const char* path, int scale) {
    scale_ = scale;
    // The largest size that gives the platform's character cell: its letters at most 8 pixels
    // wide on average (the horizontal dialog base unit) and its lines within 16 (the vertical
    // one). An average above 8, even by a fraction, makes the labels that templates size to
    // their text wider than their controls, and their last letters are cut off.
    constexpr int kCellWidth = 8;
    constexpr int kCellHeight = 16;
    // Tries sizes downwards, from 32 points at scale 2, and keeps the first that fits. If none
    // fits down to 6 points, font_ stays null and the open fails.
    for (int points = kCellHeight * scale; points >= 6 && font_ == nullptr; --points) {
        TTF_Font* font = TTF_OpenFont(path, points);
        if (font == nullptr) {
            return false;
        }
        int letters = 0;
        for (char c = 'a'; c <= 'z'; ++c) {
            int advance = 0;
            TTF_GlyphMetrics(font, static_cast<Uint16>(c), nullptr, nullptr, nullptr, nullptr,
                             &advance);
            letters += advance;
            TTF_GlyphMetrics(font, static_cast<Uint16>(c - 'a' + 'A'), nullptr, nullptr, nullptr,
                             nullptr, &advance);
            letters += advance;
        }
        constexpr int kLetters = 52;
        const bool fits =
            TTF_FontHeight(font) <= kCellHeight * scale && letters <= kCellWidth * scale * kLetters;
        // At scale 2 the font may be 32 host pixels high, and its 52 letters may add up to 8 * 2 *
        // 52 = 832.
        if (fits) {
            font_ = font;
        } else {
            TTF_CloseFont(font);
        }
    }
    if (font_ == nullptr) {
        return false;
    }
    // Rounded up so that no host row is lost: 31 host pixels at scale 2 give a height of 16.
    height_ = static_cast<int16_t>((TTF_FontHeight(font_) + scale - 1) / scale);
    const SDL_Color white{255, 255, 255, 255};
    for (int c = 1; c < 256; ++c) {
        const char32_t code = CodePointOfAnsi(static_cast<unsigned char>(c));
        if (code < 0x20 || TTF_GlyphIsProvided32(font_, code) == 0) {
            // A skipped byte keeps a null glyph and, in a newly made font, an advance of 0, so it
            // is neither drawn nor measured.
            continue;
        }
        int advance = 0;
        TTF_GlyphMetrics32(font_, code, nullptr, nullptr, nullptr, nullptr, &advance);
        advances_[static_cast<size_t>(c)] = advance;
        // White is needed because text() tints glyphs by multiplying their colour, and only white
        // can become any other colour.
        glyphs_[static_cast<size_t>(c)] = TTF_RenderGlyph32_Blended(font_, code, white);
    }
    int letters = 0;
    for (char c = 'a'; c <= 'z'; ++c) {
        letters += advances_[static_cast<unsigned char>(c)] +
                   advances_[static_cast<unsigned char>(c - 'a' + 'A')];
    }
    // Rounded to the nearest platform pixel: letters adding up to 780 average 15 host pixels, and
    // (15 + 1) / 2 gives 8 at scale 2.
    averageWidth_ = static_cast<int16_t>((letters / 52 + scale / 2) / scale);
    return true;
}

// Frees the glyphs and the font, and nulls the pointers so that a second call does nothing. It has
// to run before TTF_Quit, because SDL_ttf fonts must not be closed after it.
void SystemFont::close() {
    for (SDL_Surface*& glyph : glyphs_) {
        SDL_FreeSurface(glyph);
        glyph = nullptr;
    }
    if (font_ != nullptr) {
        TTF_CloseFont(font_);
        font_ = nullptr;
    }
}

// Sums the advances in host pixels and rounds up once at the end: 15 host pixels at scale 2 are 8.
// The widths of two pieces can therefore add up to one more than the width of the whole. A '&'
// counts as a character here.
int16_t SystemFont::width(std::string_view text) const {
    int total = 0;
    for (char c : text) {
        total += advances_[static_cast<unsigned char>(c)];
    }
    return static_cast<int16_t>((total + scale_ - 1) / scale_);
}

// ---- The canvas
// ----------------------------------------------------------------------------------

Canvas::Canvas(SDL_Surface* target, const SystemFont& font, IconPictures& icons, POINT origin)
    : target_(target), font_(font), icons_(icons), origin_(origin) {
    clip_ = SDL_Rect{0, 0, target->w, target->h};
}

SDL_Rect Canvas::toHost(RECT r) const {
    const int s = font_.scale();
    // The origin is added before scaling. With origin y 20 and scale 2, a rectangle from y 5 to 9
    // starts at host row 50 and is 8 rows high.
    return SDL_Rect{(r.left + origin_.x) * s, (r.top + origin_.y) * s, (r.right - r.left) * s,
                    (r.bottom - r.top) * s};
}

// The clip is converted with the origin of this moment and stored in host pixels, so a later
// setOrigin does not move it. Each call replaces the previous clip; nested clips have to be
// intersected by the caller.
void Canvas::setClip(RECT clip) {
    const SDL_Rect wanted = toHost(clip);
    const SDL_Rect whole{0, 0, target_->w, target_->h};
    if (SDL_IntersectRect(&wanted, &whole, &clip_) == SDL_FALSE) {
        // Without any overlap the clip becomes empty, and nothing is drawn until the next call.
        clip_ = SDL_Rect{0, 0, 0, 0};
    }
}

Uint32 Canvas::pixel(Colour c) const {
    switch (c) {
    case Colour::Black:
        return SDL_MapRGB(target_->format, 0, 0, 0);
    case Colour::White:
        return SDL_MapRGB(target_->format, 255, 255, 255);
    case Colour::LightGrey:
        return SDL_MapRGB(target_->format, 0xC0, 0xC0, 0xC0);
    case Colour::DarkGrey:
        return SDL_MapRGB(target_->format, 0x80, 0x80, 0x80);
    case Colour::Highlight:
        return SDL_MapRGB(target_->format, 0, 0, 0x80);
    case Colour::Red:
        return SDL_MapRGB(target_->format, 0xFF, 0, 0);
    }
    return 0;
}

// An empty or inverted rectangle has no intersection and draws nothing, so callers need not check
// for one.
void Canvas::fill(RECT r, Colour c) {
    SDL_Rect host = toHost(r);
    SDL_Rect clipped{};
    if (SDL_IntersectRect(&host, &clip_, &clipped) == SDL_TRUE) {
        SDL_FillRect(target_, &clipped, pixel(c));
    }
}

// The right end x2 is exclusive, as in a RECT: from 3 to 7 paints four pixels.
void Canvas::hline(int16_t x1, int16_t x2, int16_t y, Colour c) {
    fill(RECT{x1, y, x2, static_cast<int16_t>(y + 1)}, c);
}

void Canvas::vline(int16_t x, int16_t y1, int16_t y2, Colour c) {
    fill(RECT{x, y1, static_cast<int16_t>(x + 1), y2}, c);
}

// Right and bottom are exclusive, so those edges lie one pixel inside them and the frame stays
// within r.
void Canvas::frame(RECT r, Colour c) {
    hline(r.left, r.right, r.top, c);
    hline(r.left, r.right, static_cast<int16_t>(r.bottom - 1), c);
    vline(r.left, r.top, r.bottom, c);
    vline(static_cast<int16_t>(r.right - 1), r.top, r.bottom, c);
}

// Paints every second pixel, counted from the top left corner: a frame 5 wide gets dots at 0, 2
// and 4.
void Canvas::dottedFrame(RECT r) {
    for (int16_t x = r.left; x < r.right; x = static_cast<int16_t>(x + 2)) {
        fill(RECT{x, r.top, static_cast<int16_t>(x + 1), static_cast<int16_t>(r.top + 1)},
             Colour::Black);
        fill(RECT{x, static_cast<int16_t>(r.bottom - 1), static_cast<int16_t>(x + 1), r.bottom},
             Colour::Black);
    }
    for (int16_t y = r.top; y < r.bottom; y = static_cast<int16_t>(y + 2)) {
        fill(RECT{r.left, y, static_cast<int16_t>(r.left + 1), static_cast<int16_t>(y + 1)},
             Colour::Black);
        fill(RECT{static_cast<int16_t>(r.right - 1), y, r.right, static_cast<int16_t>(y + 1)},
             Colour::Black);
    }
}

int16_t Canvas::text(int16_t x, int16_t y, std::string_view text, Colour c, bool noPrefix) {
    int mnemonic = -1;
    const std::string shown = noPrefix ? std::string(text) : ShownText(text, &mnemonic);
    const int s = font_.scale();
    SDL_Color rgb{};
    // Reads the colour back from the target's pixel format, since the tint below needs separate
    // channels.
    SDL_GetRGB(pixel(c), target_->format, &rgb.r, &rgb.g, &rgb.b);
    int hostX = (x + origin_.x) * s;
    const int hostY = (y + origin_.y) * s;
    int underlineLeft = -1;
    int underlineWidth = 0;
    // SDL_BlitSurface obeys the target's own clip rectangle, not clip_, so it is set for the loop
    // and removed after it.
    SDL_SetClipRect(target_, &clip_);
    for (size_t i = 0; i < shown.size(); ++i) {
        const auto byte = static_cast<unsigned char>(shown[i]);
        if (static_cast<int>(i) == mnemonic) {
            underlineLeft = hostX;
            underlineWidth = font_.advance(byte);
        }
        if (SDL_Surface* glyph = font_.glyph(byte)) {
            // The glyph surfaces are shared by all texts, so the tint of an earlier text would
            // remain if it were not set before each blit.
            SDL_SetSurfaceColorMod(glyph, rgb.r, rgb.g, rgb.b);
            SDL_Rect at{hostX, hostY, glyph->w, glyph->h};
            SDL_BlitSurface(glyph, nullptr, target_, &at);
        }
        // Advances in host pixels, so rounding does not build up between letters.
        hostX += font_.advance(byte);
    }
    SDL_SetClipRect(target_, nullptr);
    if (underlineLeft >= 0) {
        // The underline fills the second platform row from the bottom of the text line: with
        // height 16, row 14, and s host pixels thick.
        const int baseline = hostY + (font_.height() - 2) * s;
        SDL_Rect line{underlineLeft, baseline, underlineWidth, s};
        SDL_Rect clipped{};
        if (SDL_IntersectRect(&line, &clip_, &clipped) == SDL_TRUE) {
            SDL_FillRect(target_, &clipped, pixel(c));
        }
    }
    return font_.width(shown);
}

void Canvas::icon(int16_t x, int16_t y, const IconTemplate* picture) {
    // A template whose first row is null counts as having no picture.
    if (picture == nullptr || picture->rows[0] == nullptr) {
        return;
    }
    SDL_Surface* surface = icons_.of(picture);
    if (surface == nullptr) {
        return;
    }
    // The surface is 32 host pixels square whatever the scale, so the blit enlarges it to 32
    // platform pixels.
    SDL_Rect at = toHost(
        RECT{x, y, static_cast<int16_t>(x + kIconSize), static_cast<int16_t>(y + kIconSize)});
    SDL_SetClipRect(target_, &clip_);
    SDL_BlitScaled(surface, nullptr, target_, &at);
    SDL_SetClipRect(target_, nullptr);
}

} // namespace plat::sdl
