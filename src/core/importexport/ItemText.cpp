/*
 * Converts field values between the item file's text and the table. StoredText drops one pair of
 * surrounding quotes when the setup says text has quotes, passes non-ASCII text through the code
 * page and back unless the charset is UTF-8, then cuts it to the field's width with Utf8Prefix.
 * ParseInteger and ParsePrice take blanks around an optional sign and plain digits. The price's
 * separator is the format's decimal separator. AppendPrice writes a price back with at most 15
 * significant digits, never in exponent form.
 */
#include "importexport/ItemText.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/DecimalSeparator.h"

namespace tellmark {

namespace {

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool IsUtf8(const std::string& charset) {
    return charset == "UTF-8" || charset == "utf-8" || charset == "UTF8" || charset == "utf8";
}

}  // namespace

TextFormat TextFormat::Process() {
    return {LocaleCharsetName(), DecimalSeparator()};
}

ItemText::ItemText(TextFormat format)
    : format_(std::move(format)),
      utf8_(IsUtf8(format_.charset)),
      encoder_(format_.charset),
      decoder_(format_.charset) {}

std::string ItemText::StoredText(std::string_view value, std::size_t width, bool textHasQuotes) {
    // A lone quote becomes empty. An opening quote without a closing one stays in the value.
    if (textHasQuotes && !value.empty() && value.front() == '"') {
        if (value.size() >= 2 && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        else if (value.size() == 1)
            value = {};
    }
    std::string text;
    if (utf8_ || IsAscii(value)) {
        text.assign(value);
    } else {
        // Through the code page and back: what it cannot hold becomes "?".
        scratch_.clear();
        encoder_.Encode(value, scratch_);
        decoder_.Decode(scratch_, text);
    }
    text.resize(Utf8Prefix(text, width));
    return text;
}

bool ItemText::ParseInteger(std::string_view text, std::int32_t& value) {
    text = TrimBlanks(text);
    // A plus is taken off because from_chars rejects it; a minus after a plus then fails the digit
    // check, so "+-5" is refused. " +42 " gives 42; "12a" and values beyond int32 fail.
    const bool plus = !text.empty() && text.front() == '+';
    if (plus)
        text.remove_prefix(1);  // from_chars takes "-" only
    const std::size_t first = !plus && !text.empty() && text.front() == '-' ? 1 : 0;
    if (first >= text.size() || !IsDigit(text[first]))
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

bool ItemText::ParsePrice(std::string_view text, double& value) const {
    text = TrimBlanks(text);
    std::string plain;  // the number with "." for the separator
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-')
            plain += '-';
        ++i;
    }
    bool digits = false;
    for (; i < text.size() && IsDigit(text[i]); ++i, digits = true)
        plain += text[i];
    const std::string& separator = format_.decimalSeparator;
    // With separator ",", "-3,50" becomes "-3.50", giving -3.5; "1.234,5" stops at "." and fails.
    if (!separator.empty() && text.substr(i, separator.size()) == separator) {
        plain += '.';
        for (i += separator.size(); i < text.size() && IsDigit(text[i]); ++i, digits = true)
            plain += text[i];
    }
    // Fails when no digit was seen or anything follows the digits.
    if (!digits || i != text.size())
        return false;
    const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    return ec == std::errc() && end == plain.data() + plain.size() && std::isfinite(value);
}

void ItemText::AppendPrice(double value, std::string& out) const {
    // Zero, infinities and NaN are all written as "0".
    if (!std::isfinite(value) || value == 0) {
        out += '0';
        return;
    }
    // 15 significant digits: d.dddddddddddddde±x.
    char buffer[40];
    // Precision 14 in scientific form gives 15 significant digits. 1234.5 yields
    // "1.23450000000000e+03": digits "12345" after trailing zeros go, exponent 3, so "1234",
    // separator, "5".
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                         std::chars_format::scientific, 14);
    if (ec != std::errc()) {
        out += '0';
        return;
    }
    std::string digits;
    const char* p = buffer;
    for (; p != end && *p != 'e'; ++p)
        if (IsDigit(*p))
            digits += *p;
    int exponent = 0;
    // Steps past "e" and a "+", since from_chars takes only a minus.
    std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    if (value < 0)
        out += '-';
    // 0.05 has exponent -2: "0", separator, one zero, then "5".
    if (exponent < 0) {
        out += '0';
        out += format_.decimalSeparator;
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
        return;
    }
    const auto whole = static_cast<std::size_t>(exponent) + 1;
    // 100 has digits "1" and exponent 2, so it is padded to "100".
    if (digits.size() <= whole) {
        out += digits;
        out.append(whole - digits.size(), '0');
        return;
    }
    out.append(digits, 0, whole);
    out += format_.decimalSeparator;
    out.append(digits, whole, std::string::npos);
}

}  // namespace tellmark
