/*
 * Splits a line into fields by taking one field at a time off the front of a view, with no copies.
 * Quoted fields are handled without escapes. A quoted field's closing quote is assumed to be
 * followed by the delimiter, and that one character is removed whole even when it is a multi-byte
 * UTF-8 sequence.
 */
#include "importexport/NextField.h"

#include <algorithm>

namespace tellmark {

namespace {

// The length of the character (UTF-8 sequence) at the front of text, within text.
std::size_t FirstCharacter(std::string_view text) {
    if (text.empty())
        return 0;
    const auto lead = static_cast<unsigned char>(text.front());
    // The length comes from the lead byte alone, and is capped at what is left so that a cut
    // sequence cannot overrun. A continuation byte in front counts as 1.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return std::min(length, text.size());
}

}  // namespace

std::string_view NextField(std::string_view& rest, char delimiter, bool textHasQuotes) {
    std::string_view field;
    if (textHasQuotes && !rest.empty() && rest.front() == '"') {
        // The search starts after the opening quote. For `"ab",x` the close is at 3, the field is
        // `"ab"`, and removing 4 bytes and then the comma leaves `x`.
        const std::size_t close = rest.find('"', 1);
        if (close == std::string_view::npos) {
            // For `"ab` there is no close: the field is `"`, and removing it and the `a` leaves
            // `b`.
            field = rest.substr(0, 1);
            rest.remove_prefix(1);
            rest.remove_prefix(FirstCharacter(rest));
        } else if (close + 1 < rest.size()) {
            field = rest.substr(0, close + 1);
            rest.remove_prefix(close + 1);
            rest.remove_prefix(FirstCharacter(rest));
        } else {
            field = rest;
            rest = {};
        }
        return field;
    }
    const std::size_t end = rest.find(delimiter);
    if (end == std::string_view::npos) {
        field = rest;
        rest = {};
    } else {
        field = rest.substr(0, end);
        rest.remove_prefix(end + 1);
    }
    return field;
}

}  // namespace tellmark
