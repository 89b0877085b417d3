/*
 * Converts a field's value between text, 64-bit integer, floating-point and boolean form, trimming
 * blanks and clamping out-of-range numbers; unreadable values give 0, false or empty text.
 */
#include "engine/FieldValue.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace tellmark {

namespace {

// Strips only spaces and tabs from both ends.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

double TextToDouble(const std::string& text) {
    const std::string_view t = Trimmed(text);
    if (t.empty())
        return 0.0;
    // strtod needs a terminated string, so the view is copied; any character left unread makes the
    // whole text 0, e.g. "3.5x" gives 0.0.
    const std::string copy(t);
    char* end = nullptr;
    const double v = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size())
        return 0.0;
    return v;
}

std::int64_t DoubleToInt64(double v) {
    if (std::isnan(v))
        return 0;
    // Clamps at ±2^63 because converting a double outside the int64 range is undefined; in range
    // it truncates toward zero, so -2.9 gives -2.
    if (v >= 9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::max();
    if (v <= -9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

}  // namespace

std::string FieldValue::AsString() const {
    if (const auto* s = std::get_if<std::string>(&value_))
        return *s;
    if (const auto* i = std::get_if<std::int64_t>(&value_))
        return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&value_)) {
        char buf[64];
        // Without a precision, to_chars writes the shortest text that reads back to the same
        // double, so 0.1 gives "0.1".
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *d);
        if (ec != std::errc())
            return {};
        return std::string(buf, end);
    }
    return {};
}

std::int64_t FieldValue::AsInt64() const {
    if (const auto* i = std::get_if<std::int64_t>(&value_))
        return *i;
    if (const auto* d = std::get_if<double>(&value_))
        return DoubleToInt64(*d);
    if (const auto* s = std::get_if<std::string>(&value_)) {
        const std::string_view t = Trimmed(*s);
        std::int64_t v = 0;
        const char* first = t.data();
        // from_chars rejects a leading '+', so it is skipped; a text that is not a whole integer,
        // such as " 2.5", falls back to the double reading and truncates to 2.
        if (!t.empty() && t.front() == '+')
            ++first;
        auto [ptr, ec] = std::from_chars(first, t.data() + t.size(), v);
        if (ec == std::errc() && ptr == t.data() + t.size())
            return v;
        return DoubleToInt64(TextToDouble(*s));
    }
    return 0;
}

int FieldValue::AsInteger() const {
    const std::int64_t v = AsInt64();
    // Saturates instead of wrapping: 3000000000 gives INT_MAX.
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

double FieldValue::AsFloat() const {
    if (const auto* d = std::get_if<double>(&value_))
        return *d;
    if (const auto* i = std::get_if<std::int64_t>(&value_))
        return static_cast<double>(*i);
    if (const auto* s = std::get_if<std::string>(&value_))
        return TextToDouble(*s);
    return 0.0;
}

bool FieldValue::AsBoolean() const {
    if (const auto* s = std::get_if<std::string>(&value_)) {
        const std::string_view t = Trimmed(*s);
        // Matches "true" letter by letter in either case; other text is true only when it reads as
        // a non-zero number, so "yes" gives false.
        if (t.size() == 4 && (t[0] == 't' || t[0] == 'T') && (t[1] == 'r' || t[1] == 'R') &&
            (t[2] == 'u' || t[2] == 'U') && (t[3] == 'e' || t[3] == 'E'))
            return true;
        return TextToDouble(*s) != 0.0;
    }
    if (const auto* i = std::get_if<std::int64_t>(&value_))
        return *i != 0;
    if (const auto* d = std::get_if<double>(&value_))
        return *d != 0.0;
    return false;
}

}  // namespace tellmark
