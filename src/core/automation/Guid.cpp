/*
 * Converts ids between their 16-byte tmGuid form and braced hexadecimal text. Parse stores digit
 * pairs in text order as bytes 0 to 15, and ToString writes them back in the same order, so the
 * two round-trip.
 */
#include "automation/Guid.h"

namespace tellmark {

namespace {

// Gives -1 for any non-digit, which Parse treats as rejection.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<Guid> Guid::Parse(std::string_view text) {
    // Exactly 38 characters means braces around the 36-character form; they are stripped and the
    // rest is checked like brace-less text.
    if (text.size() == 38) {
        if (text.front() != '{' || text.back() != '}')
            return std::nullopt;
        text = text.substr(1, 36);
    }
    if (text.size() != 36)
        return std::nullopt;
    Guid guid;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        // Dashes sit at fixed offsets 8, 13, 18 and 23; every other position starts a two-digit
        // byte.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        const int high = HexValue(text[i]);
        const int low = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        guid.id.bytes[byte++] = static_cast<uint8_t>(high * 16 + low);
        i += 2;
    }
    return guid;
}

std::string Guid::ToString() const {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text = "{";
    for (std::size_t i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping Parse expects.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += kDigits[id.bytes[i] >> 4];
        text += kDigits[id.bytes[i] & 0x0F];
    }
    text += '}';
    return text;
}

}  // namespace tellmark
