/*
 * Converts between the items grid's cell texts and stored FieldValues. ParseItemField checks the
 * length of the three text fields. It reads Price through the money format, and every other field
 * as a 32-bit whole number. Display and edit texts go the other way, with MoneyFormat doing the
 * money text of a cell. Every error message names the field by the title it is given.
 */
#include "itemdata/ItemFieldText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tellmark {

namespace {

// The largest price the grid takes: beyond it a price no longer keeps its cents.
constexpr double kLargestPrice = 1e15;

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The search goes on from the same place after each erase, so copies that the erase joins together
// are removed too. An empty text to remove would never end the loop, so it returns first.
void RemoveAll(std::string& text, std::string_view what) {
    if (what.empty())
        return;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

std::optional<std::int32_t> ParseWhole(std::string_view text) {
    // from_chars takes no leading '+', so it is dropped here. The value is read into 64 bits and
    // then checked against the 32-bit range. A number too large even for 64 bits fails with an
    // out-of-range error.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() ||
        value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<double> ParsePrice(std::string_view typed, const MoneyFormat& format) {
    std::string text(typed);
    bool negative = false;
    // Money text writes a negative amount in parentheses or with a sign before or after.
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
        negative = true;
        text = text.substr(1, text.size() - 2);
    }
    RemoveAll(text, format.symbol);
    RemoveAll(text, " ");
    // Only the first sign found counts: the format's negative sign, then '-', at the front or at
    // the end. It flips what the parentheses set.
    for (const std::string_view sign :
         {std::string_view(format.negativeSign), std::string_view("-")}) {
        if (sign.empty())
            continue;
        if (text.starts_with(sign)) {
            negative = !negative;
            text.erase(0, sign.size());
        } else if (text.ends_with(sign)) {
            negative = !negative;
            text.erase(text.size() - sign.size());
        } else {
            continue;
        }
        break;
    }
    // With "," for decimals and "." for thousands, "(1.234,50 €)" becomes "1.234,50", then
    // "1234,50", then "1234.50", giving -1234.5. Without a "," in the text, the else branch below
    // leaves "1.234" as 1.234.
    if (format.decimalSeparator != "." && text.find(format.decimalSeparator) != std::string::npos) {
        if (format.thousandsSeparator != format.decimalSeparator)
            RemoveAll(text, format.thousandsSeparator);
        if (const auto at = text.find(format.decimalSeparator); at != std::string::npos)
            text.replace(at, format.decimalSeparator.size(), ".");
    } else if (format.thousandsSeparator != ".") {
        // A point stands for the decimals.
        RemoveAll(text, format.thousandsSeparator);
    }
    // A sign still in front (a second sign, or '+', which from_chars refuses) makes the text
    // invalid.
    if (text.empty() || text.front() == '+' || text.front() == '-')
        return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Values of 1e15 and above are refused, as are infinities.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        std::fabs(value) >= kLargestPrice)
        return std::nullopt;
    return negative ? -value : value;
}

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

}  // namespace

std::size_t TextLength(std::string_view utf8) {
    std::size_t count = 0;
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é" in two bytes
    // counts as 1.
    for (unsigned char c : utf8)
        count += (c & 0xC0) != 0x80;
    return count;
}

int ItemFieldLength(ItemField field) {
    switch (field) {
        case ItemField::Barcode:
            return 18;
        case ItemField::Description:
        case ItemField::DisplayDesc:
            return 40;
        default:
            return 0;
    }
}

ItemFieldInput ParseItemField(ItemField field, std::string_view typed, std::string_view title,
                              const MoneyFormat& format) {
    ItemFieldInput input;
    // Text fields keep what was typed, untrimmed; only the character count is checked. An empty
    // text leaves the value null.
    if (const int length = ItemFieldLength(field); length > 0) {
        const std::size_t has = TextLength(typed);
        if (has > static_cast<std::size_t>(length)) {
            // For example: "Barcode can hold at most 18 characters; this text has 20."
            input.error = std::string(title) + " can hold at most " + std::to_string(length) +
                          " characters; this text has " + std::to_string(has) + ".";
        } else if (!typed.empty()) {
            input.value = FieldValue(typed);
        }
        return input;
    }
    // Number fields ignore surrounding spaces and tabs, and a blank entry stores null.
    const std::string_view text = Trimmed(typed);
    if (text.empty())
        return input;  // null
    if (field == ItemField::Price) {
        if (const auto price = ParsePrice(text, format))
            input.value = FieldValue(*price);
        else
            input.error = Quoted(text) + " is not a valid number for " + std::string(title) + ".";
        return input;
    }
    if (const auto whole = ParseWhole(text))
        input.value = FieldValue(*whole);
    else
        input.error = Quoted(text) + " is not a valid whole number for " + std::string(title) + ".";
    return input;
}

std::string ItemFieldDisplay(ItemField field, const FieldValue& value, const MoneyFormat& format) {
    if (value.IsNull())
        return {};
    // A text value held in Price is shown as it is, not as money.
    if (field == ItemField::Price && !value.IsText())
        return format.Format(value.AsFloat());
    return value.AsString();
}

std::string ItemFieldEditText(ItemField field, const FieldValue& value, const MoneyFormat& format) {
    if (field != ItemField::Price || value.IsNull() || value.IsText())
        return value.AsString();
    char buffer[64];
    // With 2 decimals and "," as separator, 3.5 gives "3.50", which becomes "3,50".
    std::snprintf(buffer, sizeof buffer, "%.*f", format.decimals, value.AsFloat());
    std::string text = buffer;
    if (const auto at = text.find('.'); at != std::string::npos)
        text.replace(at, 1, format.decimalSeparator);
    return text;
}

}  // namespace tellmark
