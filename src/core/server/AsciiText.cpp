#include "server/AsciiText.h"

#include <cstdint>

namespace tellmark {

namespace {

// U+00C0..U+017F to a base letter; '*' marks a character spelt out by Spelt(), '?' one that has
// no letter (the multiplication and the division sign).
constexpr std::string_view kBase =
    // U+00C0..U+00FF
    "AAAAAA*CEEEEIIIIDNOOOOO?OUUUUY**"
    "aaaaaa*ceeeeiiiidnooooo?ouuuuy*y"
    // U+0100..U+017F
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi**JjKkkLlLlLlLlLlNnNnNn*NnOoOoOo**RrRrRrSs"
    "SsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
static_assert(kBase.size() == 0x180 - 0xC0);

std::string_view Spelt(std::uint32_t cp) {
    switch (cp) {
        case 0xC6:
            return "AE";
        case 0xDE:
            return "TH";
        case 0xDF:
            return "ss";
        case 0xE6:
            return "ae";
        case 0xFE:
            return "th";
        case 0x132:
            return "IJ";
        case 0x133:
            return "ij";
        case 0x149:
            return "'n";
        case 0x152:
            return "OE";
        case 0x153:
            return "oe";
        default:
            return "?";
    }
}

bool IsContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Decodes one well-formed UTF-8 sequence at text[i] (non-ASCII lead byte); returns its length, or
// 0 when the bytes there are not well-formed (overlong forms, surrogates and values above U+10FFFF
// included).
std::size_t Decode(std::string_view text, std::size_t i, std::uint32_t& cp) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char b0 = at(0);
    const std::size_t left = text.size() - i;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (left < 2 || !IsContinuation(at(1)))
            return 0;
        cp = (b0 & 0x1Fu) << 6 | (at(1) & 0x3Fu);
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (left < 3)
            return 0;
        const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
        if (at(1) < lo || at(1) > hi || !IsContinuation(at(2)))
            return 0;
        cp = (b0 & 0x0Fu) << 12 | (at(1) & 0x3Fu) << 6 | (at(2) & 0x3Fu);
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (left < 4)
            return 0;
        const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
        if (at(1) < lo || at(1) > hi || !IsContinuation(at(2)) || !IsContinuation(at(3))) {
            return 0;
        }
        cp = (b0 & 0x07u) << 18 | (at(1) & 0x3Fu) << 12 | (at(2) & 0x3Fu) << 6 | (at(3) & 0x3Fu);
        return 4;
    }
    return 0;
}

}  // namespace

std::string AsciiText::FromUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    Append(out, text);
    return out;
}

void AsciiText::Append(std::string& out, std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // Runs of US-ASCII, by far the common case, are copied whole.
        std::size_t run = i;
        while (run < text.size() && static_cast<unsigned char>(text[run]) < 0x80)
            ++run;
        if (run > i) {
            out.append(text.substr(i, run - i));
            i = run;
            continue;
        }
        std::uint32_t cp = 0;
        const std::size_t length = Decode(text, i, cp);
        if (length == 0) {
            out += '?';
            ++i;
            continue;
        }
        i += length;
        if (cp >= 0xC0 && cp < 0x180) {
            const char base = kBase[cp - 0xC0];
            if (base == '*') {
                out += Spelt(cp);
            } else {
                out += base;
            }
        } else {
            out += '?';
        }
    }
}

}  // namespace tellmark
