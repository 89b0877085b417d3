#pragma once
// The NQuire price checker's display, 240 by 128 pixels, and its fonts as Tellmark measures them.
// ESC B selects a font by its height: '0' 24 px, '1' 32 px, '2' to '@' six pixels per step above
// '0' (12 to 96 px). Every character is taken to be as wide as the widest one may be, 5/8 of the
// height (15 px at 24 px): at 24 px a line holds 16 capitals and the 17th runs past the edge, as
// on the unit. Lines laid out by this measure fit the unit's display.
#include <cstdint>

namespace tellmark {

class NQuireFont {
  public:
    static constexpr int kDisplayWidth = 240;
    static constexpr int kDisplayHeight = 128;

    // The height in pixels that ESC B code selects, 0 when the code selects none.
    static int HeightOf(char code);
    // The code that selects a font of that height, '\0' when none does.
    static char CodeOf(int height);
    // How far the pen moves for one character.
    static int Advance(int height) { return (5 * height + 7) / 8; }
    // How many characters fit across the display.
    static int Columns(int height) { return kDisplayWidth / Advance(height); }
    // Row y (0 at the top) of a character's glyph in a font of that height: bit Advance - 1 - x
    // is set when the pixel x columns right of the pen is lit. Characters outside printable
    // US-ASCII are drawn as '?'.
    static std::uint32_t GlyphRow(int height, unsigned char c, int y);
};

}  // namespace tellmark
