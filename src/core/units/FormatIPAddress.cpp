/*
 * Parses four dot-separated decimal groups in one left-to-right pass and rebuilds each group from
 * its numeric value, so leading zeros drop out; any text left after the fourth group refuses the
 * whole address.
 */
#include "units/FormatIPAddress.h"

namespace tellmark {

std::optional<std::string> FormatIPAddress(std::string_view text) {
    std::string out;
    int groups = 0;
    std::size_t pos = 0;
    // Blanks around a group are what a masked edit box leaves in its empty places.
    auto skipBlanks = [&] {
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
    };
    for (;;) {
        skipBlanks();
        int value = 0;
        std::size_t digits = 0;
        // Reading at most a fourth digit is enough to refuse an over-long group such as 0001, and
        // it keeps value well inside an int.
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 4) {
            value = value * 10 + (text[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return std::nullopt;
        skipBlanks();
        out += std::to_string(value);
        if (++groups == 4)
            break;
        if (pos >= text.size() || text[pos] != '.')
            return std::nullopt;
        out += '.';
        ++pos;
    }
    if (pos != text.size())
        return std::nullopt;
    return out;
}

}  // namespace tellmark
