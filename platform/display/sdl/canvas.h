// Drawing into a host window: rectangles, lines, the system font's text and icons, in the
// platform's pixels (each one scale host pixels wide), clipped to a rectangle.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <array>
#include <map>
#include <string_view>

#include "platform/user/resource.h"
#include "platform/wintypes.h"

namespace plat::sdl {

// The flat look's colours.
enum class Colour { Black, White, LightGrey, DarkGrey, Highlight, Red };

// The one system font: every character of the code page rendered once.
class SystemFont {
  public:
    // False when the font file cannot be opened.
    bool open(const char* path, int scale);
    void close();
    int16_t width(std::string_view text) const; // in platform pixels
    int16_t height() const { return height_; }  // in platform pixels
    // The average width of the letters, in platform pixels (what dialog base units come from).
    int16_t averageWidth() const { return averageWidth_; }
    SDL_Surface* glyph(unsigned char c) const { return glyphs_[c]; }
    int advance(unsigned char c) const { return advances_[c]; } // in host pixels
    int scale() const { return scale_; }

  private:
    TTF_Font* font_ = nullptr;
    std::array<SDL_Surface*, 256> glyphs_{}; // white on transparent, host pixels
    std::array<int, 256> advances_{};
    int scale_ = 1;
    int16_t height_ = 16;
    int16_t averageWidth_ = 8;
};

// The icons' pictures as host surfaces, made the first time each is drawn.
class IconPictures {
  public:
    IconPictures() = default;
    ~IconPictures();
    IconPictures(const IconPictures&) = delete;
    IconPictures& operator=(const IconPictures&) = delete;
    SDL_Surface* of(const IconTemplate* picture); // nullptr when it cannot be made

  private:
    std::map<const IconTemplate*, SDL_Surface*> surfaces_;
};

class Canvas {
  public:
    Canvas(SDL_Surface* target, const SystemFont& font, IconPictures& icons, POINT origin);
    // Everything drawn from now on is shifted by origin and stays inside clip (both in
    // platform pixels of the target).
    void setOrigin(POINT origin) { origin_ = origin; }
    void setClip(RECT clip);
    void fill(RECT r, Colour c);
    void frame(RECT r, Colour c); // one pixel wide
    void hline(int16_t x1, int16_t x2, int16_t y, Colour c);
    void vline(int16_t x, int16_t y1, int16_t y2, Colour c);
    void dottedFrame(RECT r); // the focus rectangle
    // A text whose '&' marks the mnemonic (underlined) unless noPrefix; answers its width.
    int16_t text(int16_t x, int16_t y, std::string_view text, Colour c, bool noPrefix = true);
    void icon(int16_t x, int16_t y, const IconTemplate* picture);
    const SystemFont& font() const { return font_; }

  private:
    SDL_Rect toHost(RECT r) const;
    Uint32 pixel(Colour c) const;
    SDL_Surface* target_;
    const SystemFont& font_;
    IconPictures& icons_;
    POINT origin_;
    SDL_Rect clip_{};
};

// The shown text of a '&'-marked text, and the index of its mnemonic character (-1 for none).
std::string ShownText(std::string_view text, int* mnemonicIndex);

} // namespace plat::sdl
