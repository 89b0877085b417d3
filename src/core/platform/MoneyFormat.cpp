#include "platform/MoneyFormat.h"

#include <locale.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string_view>

namespace tellmark {

namespace {

// The 9 significant digits of "%.8e" (d.dddddddde±x) for a magnitude and its exponent, without
// the locale's decimal separator.
void PrintedDigits(double magnitude, char (&mantissa)[16], int& count, int& exponent) {
    char buf[64];
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf - 1, magnitude, std::chars_format::scientific, 8);
    *(ec == std::errc() ? end : buf) = '\0';
    count = 0;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9' && count < 16)
            mantissa[count++] = *p;
    exponent = 0;
    if (*p == 'e') {
        const char* q = p + 1;
        const bool minus = *q == '-';
        if (*q == '-' || *q == '+')
            ++q;
        for (; *q >= '0' && *q <= '9'; ++q)
            exponent = exponent * 10 + (*q - '0');
        if (minus)
            exponent = -exponent;
    }
}

// The same for the amounts that prices are, from 0.01 to 10,000,000, the quick way: the magnitude
// scaled to 9 whole digits and rounded. The scaling is off by less than a millionth of the last
// digit, so the rounding is the same as that of the exact value unless the scaled value is that
// close to a half: then (and outside the range) it answers false.
bool QuickDigits(double magnitude, char (&mantissa)[16], int& count, int& exponent) {
    static constexpr double kPowers[] = {1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
    static constexpr double kScales[] = {1e10, 1e9, 1e8, 1e7, 1e6, 1e5, 1e4, 1e3, 1e2};
    if (!(magnitude >= kPowers[0] && magnitude < kPowers[9]))
        return false;
    int e = -2;  // kPowers[e + 2] <= magnitude < kPowers[e + 3]
    while (magnitude >= kPowers[e + 3])
        ++e;
    const double scaled = magnitude * kScales[e + 2];
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    if (std::fabs(fraction - 0.5) < 1e-6)
        return false;
    auto digits = static_cast<std::int64_t>(whole) + (fraction > 0.5 ? 1 : 0);
    if (digits >= 1000000000) {  // rounded up into a tenth digit: 10^9 exactly
        digits /= 10;
        ++e;
    }
    for (int k = 8; k >= 0; --k) {
        mantissa[k] = static_cast<char>('0' + digits % 10);
        digits /= 10;
    }
    count = 9;
    exponent = e;
    return true;
}

// The amount's digits as decimal text, rounded first to 9 significant digits and then, half away
// from zero, to the given places: whole part and fraction (places digits).
std::pair<std::string, std::string> Digits(double amount, int places) {
    if (!std::isfinite(amount))
        amount = 0.0;
    const double magnitude = std::fabs(amount);
    char mantissa[16];
    int count = 0;
    int exponent = 0;
    if (!QuickDigits(magnitude, mantissa, count, exponent))
        PrintedDigits(magnitude, mantissa, count, exponent);
    // Mantissa digit k stands at the place 10^(exponent - k). Keep the places from the highest
    // (at least the units) down to 10^-places; the digit just below decides the rounding.
    const int high = std::max(exponent, 0);
    const int low = -places;
    std::string all(static_cast<std::size_t>(high - low + 1), '0');
    bool up = false;
    for (int k = 0; k < count; ++k) {
        const int place = exponent - k;
        if (place >= low)
            all[static_cast<std::size_t>(high - place)] = mantissa[k];
        else if (place == low - 1)
            up = mantissa[k] >= '5';
    }
    if (up) {
        int i = static_cast<int>(all.size()) - 1;
        for (; i >= 0 && all[static_cast<std::size_t>(i)] == '9'; --i)
            all[static_cast<std::size_t>(i)] = '0';
        if (i >= 0)
            ++all[static_cast<std::size_t>(i)];
        else
            all.insert(all.begin(), '1');
    }
    const std::size_t wholeDigits = all.size() - static_cast<std::size_t>(places);
    std::size_t first = 0;
    while (first + 1 < wholeDigits && all[first] == '0')
        ++first;
    return {all.substr(first, wholeDigits - first), all.substr(wholeDigits)};
}

std::string Grouped(const std::string& digits, const MoneyFormat& f) {
    if (f.thousandsSeparator.empty() || f.grouping.empty())
        return digits;
    // Group sizes from the right: the last one repeats; 0 or less ends the grouping. The whole part
    // of a finite amount has at most 310 digits (309, and one more rounded up), so there is room
    // for a cut before every one of them.
    std::size_t cuts[std::numeric_limits<double>::max_exponent10 + 2];
    std::size_t count = 0;
    std::size_t end = digits.size();
    for (std::size_t gi = 0; end > 0 && count < std::size(cuts); ++gi) {
        const int size = f.grouping[std::min(gi, f.grouping.size() - 1)];
        if (size <= 0 || static_cast<std::size_t>(size) >= end)
            break;
        end -= static_cast<std::size_t>(size);
        cuts[count++] = end;
    }
    std::string out;
    out.reserve(digits.size() + count * f.thousandsSeparator.size());
    std::size_t from = 0;
    while (count > 0) {
        const std::size_t cut = cuts[--count];
        out.append(digits, from, cut - from);
        out += f.thousandsSeparator;
        from = cut;
    }
    out.append(digits, from, std::string::npos);
    return out;
}

}  // namespace

MoneyFormat MoneyFormat::UnitedStates() {
    return MoneyFormat{};
}

MoneyFormat MoneyFormat::FromLocale(const std::string& localeName) {
    locale_t loc = newlocale(LC_MONETARY_MASK | LC_NUMERIC_MASK, localeName.c_str(), nullptr);
    if (loc == nullptr)
        return UnitedStates();
    const locale_t previous = uselocale(loc);
    const lconv* lc = localeconv();
    MoneyFormat f;
    // The C and POSIX locales define no money format at all.
    const bool defined = lc->currency_symbol != nullptr && lc->currency_symbol[0] != '\0' &&
                         lc->frac_digits != CHAR_MAX;
    if (defined) {
        f.symbol = lc->currency_symbol;
        f.symbolBefore = lc->p_cs_precedes == 1;
        f.spaceBetween = lc->p_sep_by_space == 1 || lc->p_sep_by_space == 2;
        f.negativeSymbolBefore = lc->n_cs_precedes == 1;
        f.negativeSpaceBetween = lc->n_sep_by_space == 1 || lc->n_sep_by_space == 2;
        f.negativeSignPosition = lc->n_sign_posn == CHAR_MAX ? 1 : lc->n_sign_posn;
        f.negativeSign = (lc->negative_sign && lc->negative_sign[0]) ? lc->negative_sign : "-";
        f.thousandsSeparator = lc->mon_thousands_sep ? lc->mon_thousands_sep : "";
        f.decimalSeparator =
            (lc->mon_decimal_point && lc->mon_decimal_point[0]) ? lc->mon_decimal_point : ".";
        f.grouping.clear();
        for (const char* g = lc->mon_grouping; g && *g; ++g) {
            if (*g == CHAR_MAX) {
                f.grouping.push_back(0);
                break;
            }
            f.grouping.push_back(*g);
        }
        f.decimals = lc->frac_digits;
    }
    uselocale(previous);
    freelocale(loc);
    return f;
}

const MoneyFormat& MoneyFormat::Process() {
    static const MoneyFormat format = FromLocale("");
    return format;
}

std::string MoneyFormat::Format(double amount) const {
    const auto [whole, fraction] = Digits(amount, decimals < 0 ? 0 : decimals);
    // An amount that shows as zero is not negative.
    const bool negative =
        amount < 0 && (whole != "0" || fraction.find_first_not_of('0') != std::string::npos);
    std::string number = Grouped(whole, *this);
    if (!fraction.empty()) {
        number += decimalSeparator;
        number += fraction;
    }

    const bool before = negative ? negativeSymbolBefore : symbolBefore;
    const std::string_view gap = (negative ? negativeSpaceBetween : spaceBetween) ? " " : "";
    std::string out;
    out.reserve(number.size() + symbol.size() + negativeSign.size() + 3);
    const auto add = [&out](std::initializer_list<std::string_view> parts) {
        for (std::string_view part : parts)
            out += part;
        return std::move(out);
    };
    if (!negative)
        return before ? add({symbol, gap, number}) : add({number, gap, symbol});
    switch (negativeSignPosition) {
        case 0:
            return before ? add({"(", symbol, gap, number, ")"})
                          : add({"(", number, gap, symbol, ")"});
        case 2:
            return before ? add({symbol, gap, number, negativeSign})
                          : add({number, gap, symbol, negativeSign});
        case 3:
            return before ? add({negativeSign, symbol, gap, number})
                          : add({number, gap, negativeSign, symbol});
        case 4:
            return before ? add({symbol, negativeSign, gap, number})
                          : add({number, gap, symbol, negativeSign});
        case 1:
        default:
            return before ? add({negativeSign, symbol, gap, number})
                          : add({negativeSign, number, gap, symbol});
    }
}

std::string MoneyText(double amount) {
    return MoneyFormat::Process().Format(amount);
}

}  // namespace tellmark
