/*
 * Turns the scanned text into a number before the polling look-up. ParseKestrelCode strips spaces,
 * checks the shape with IsDecimalNumber and converts with from_chars. Lookup throws when that
 * gives nothing; otherwise it passes the number and the polling folder to KestrelPriceLookup.
 */
#include "sources/KestrelPriceSource.h"

#include <charconv>
#include <cmath>

#include "sources/KestrelPriceLookup.h"

namespace tellmark {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Advances i over digits; returns how many.
std::size_t SkipDigits(std::string_view text, std::size_t& i) {
    std::size_t start = i;
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    return i - start;
}

bool IsDecimalNumber(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    // Digits before and after the point are counted together, so "5." and ".5" pass but "." alone
    // does not.
    std::size_t digits = SkipDigits(text, i);
    if (i < text.size() && text[i] == '.') {
        ++i;
        digits += SkipDigits(text, i);
    }
    if (digits == 0)
        return false;
    // An exponent marker needs at least one digit after it: "1e" and "1e+" fail, while "1e5"
    // passes.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (SkipDigits(text, i) == 0)
            return false;
    }
    return i == text.size();
}

}  // namespace

std::optional<double> ParseKestrelCode(std::string_view code) {
    // Only spaces are stripped, so a tab makes the text fail the shape check. Example: "  4011 "
    // becomes "4011" and is read as 4011.0.
    std::size_t first = code.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return std::nullopt;
    std::string_view text = code.substr(first, code.find_last_not_of(' ') - first + 1);
    if (!IsDecimalNumber(text))
        return std::nullopt;
    // from_chars takes no plus sign.
    if (text.front() == '+')
        text.remove_prefix(1);
    double value = 0.0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports a value outside the range of double as an error, so "1e999" gives
    // nothing. The end check makes sure the whole text was read.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

LookupResult KestrelPriceSource::Lookup(const tTellmarkUnit& unit, const std::string& code,
                                        const HeldSettings& settings) {
    std::optional<double> number = ParseKestrelCode(code);
    if (!number)
        throw LookupError("'" + code + "' is not a valid floating point value");
    return KestrelPriceLookup(unit, *number, settings.KestrelDataPath);
}

}  // namespace tellmark
