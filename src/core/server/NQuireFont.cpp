/*
 * Maps ESC B codes to font heights and back, and gives glyph rows. Heights of 12, 18 and 24 px
 * come from stored tables, and any other height is scaled from the 24 px glyphs.
 */
#include "server/NQuireFont.h"

namespace tellmark {

// NQuireGlyphs.cpp: the printable US-ASCII characters drawn in cells of 12, 18 and 24 px.
extern const std::uint16_t kNQuireGlyphs12[95][12];
extern const std::uint16_t kNQuireGlyphs18[95][18];
extern const std::uint16_t kNQuireGlyphs24[95][24];

int NQuireFont::HeightOf(char code) {
    if (code == '0')
        return 24;
    if (code == '1')
        return 32;
    // Six pixels per step from '0': '2' is 12 px, '3' is 18 px, and '@' is 16 steps, or 96 px.
    if (code >= '2' && code <= '@')
        return (code - '0') * 6;
    return 0;
}

char NQuireFont::CodeOf(int height) {
    if (height == 24)
        return '0';
    if (height == 32)
        return '1';
    // 24 returns '0' even though '4' also selects 24 px.
    if (height % 6 == 0 && height >= 12 && height <= 96)
        return static_cast<char>('0' + height / 6);
    return '\0';
}

std::uint32_t NQuireFont::GlyphRow(int height, unsigned char c, int y) {
    if (c < 0x20 || c > 0x7e)
        c = '?';
    const int glyph = c - 0x20;
    if (y < 0 || y >= height)
        return 0;
    switch (height) {
        case 12:
            return kNQuireGlyphs12[glyph][y];
        case 18:
            return kNQuireGlyphs18[glyph][y];
        case 24:
            return kNQuireGlyphs24[glyph][y];
        default:
            break;
    }
    // Other heights: the 24 px glyph scaled to the cell, pixel by pixel.
    const int width = Advance(height);
    // Source row by proportion: at 32 px, row 31 reads row 23.
    const std::uint32_t source = kNQuireGlyphs24[glyph][y * 24 / height];
    std::uint32_t row = 0;
    for (int x = 0; x < width; ++x) {
        // Picks one of the 24 px glyph's 15 columns: at 32 px the advance is 20, so x 19 reads
        // column 14.
        const int from = x * 15 / width;
        if (source >> (14 - from) & 1)
            row |= 1u << (width - 1 - x);
    }
    return row;
}

}  // namespace tellmark
