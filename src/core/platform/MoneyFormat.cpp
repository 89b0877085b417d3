#include "platform/MoneyFormat.h"

#include <locale.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tellmark {

namespace {

// Rounds to 9 significant digits, the precision that money text shows at most.
double RoundSignificant(double amount) {
    if (amount == 0.0 || !std::isfinite(amount))
        return amount;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g", amount);
    return std::strtod(buf, nullptr);
}

std::string Grouped(const std::string& digits, const MoneyFormat& f) {
    if (f.thousandsSeparator.empty() || f.grouping.empty())
        return digits;
    std::string out;
    size_t end = digits.size();
    std::vector<std::string> groups;
    size_t gi = 0;
    while (end > 0) {
        const int size = f.grouping[std::min(gi, f.grouping.size() - 1)];
        if (size <= 0 || static_cast<size_t>(size) >= end) {
            groups.push_back(digits.substr(0, end));
            break;
        }
        groups.push_back(digits.substr(end - static_cast<size_t>(size)));
        end -= static_cast<size_t>(size);
        if (gi + 1 < f.grouping.size())
            ++gi;
        // A last size of 0 or less stops grouping: the rest is one group.
        if (f.grouping[std::min(gi, f.grouping.size() - 1)] <= 0) {
            groups.push_back(digits.substr(0, end));
            break;
        }
    }
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
        if (!out.empty())
            out += f.thousandsSeparator;
        out += *it;
    }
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
    const int places = decimals < 0 ? 0 : decimals;
    double rounded = RoundSignificant(amount);
    if (!std::isfinite(rounded))
        rounded = 0.0;
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", places, std::fabs(rounded));
    std::string text(buf);
    std::string whole = text;
    std::string fraction;
    if (const auto dot = text.find('.'); dot != std::string::npos) {
        whole = text.substr(0, dot);
        fraction = text.substr(dot + 1);
    }
    // An amount that shows as zero is not negative.
    const bool negative = rounded < 0 && text.find_first_not_of("0.") != std::string::npos;
    std::string number = Grouped(whole, *this);
    if (!fraction.empty())
        number += decimalSeparator + fraction;

    if (!negative) {
        const std::string gap = spaceBetween ? " " : "";
        return symbolBefore ? symbol + gap + number : number + gap + symbol;
    }
    const std::string gap = negativeSpaceBetween ? " " : "";
    const bool before = negativeSymbolBefore;
    const std::string core = before ? symbol + gap + number : number + gap + symbol;
    switch (negativeSignPosition) {
        case 0:
            return "(" + core + ")";
        case 2:
            return core + negativeSign;
        case 3:
            return before ? negativeSign + symbol + gap + number
                          : number + gap + negativeSign + symbol;
        case 4:
            return before ? symbol + negativeSign + gap + number
                          : number + gap + symbol + negativeSign;
        case 1:
        default:
            return negativeSign + core;
    }
}

std::string MoneyText(double amount) {
    return MoneyFormat::Process().Format(amount);
}

}  // namespace tellmark
