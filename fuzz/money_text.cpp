// Random amounts in random money formats. Besides not crashing, the text is exactly what a plain
// model gives: the amount rounded to 9 significant digits (as printf's %.8e rounds), then half
// away from zero to the format's decimals (worked out here on whole numbers); the whole part in
// the format's groups with its thousands separator; the decimal separator and the fraction; the
// symbol, the blank and the sign where the format puts them. Amounts that show as zero, and
// amounts that are not finite, show as a positive zero.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/MoneyFormat.h"

namespace {

using tellmark::MoneyFormat;

// The amount's digits as a whole number of 10^-decimals units: "0" or digits without leading
// zeros.
std::string Units(double amount, int decimals) {
    if (!std::isfinite(amount))
        return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.8e", std::fabs(amount));
    // Nine digits m and an exponent e: the amount is m * 10^(e - 8).
    std::uint64_t m = 0;
    const char* p = buf;
    for (; *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9')
            m = m * 10 + static_cast<std::uint64_t>(*p - '0');
    }
    const int shift = std::atoi(p + 1) - 8 + decimals;  // the units are m * 10^shift
    if (shift >= 0)
        return m == 0 ? "0" : std::to_string(m) + std::string(static_cast<std::size_t>(shift), '0');
    if (shift < -9)
        return "0";  // m < 10^9, so less than a tenth of a unit
    std::uint64_t divisor = 1;
    for (int i = 0; i < -shift; ++i)
        divisor *= 10;
    std::uint64_t units = m / divisor;
    if ((m % divisor) * 2 >= divisor)
        ++units;
    return std::to_string(units);
}

std::string Grouped(const std::string& whole, const MoneyFormat& f) {
    if (f.thousandsSeparator.empty() || f.grouping.empty())
        return whole;
    // Which positions, counted from the right, get a separator in front of them.
    std::vector<bool> cut(whole.size() + 1, false);
    std::size_t at = 0;
    for (std::size_t g = 0;; ++g) {
        const int size = f.grouping[g < f.grouping.size() ? g : f.grouping.size() - 1];
        if (size <= 0 || at + static_cast<std::size_t>(size) >= whole.size())
            break;
        at += static_cast<std::size_t>(size);
        cut[at] = true;
    }
    std::string out;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && cut[whole.size() - i])
            out += f.thousandsSeparator;
        out += whole[i];
    }
    return out;
}

std::string Expected(double amount, const MoneyFormat& f) {
    const int decimals = f.decimals < 0 ? 0 : f.decimals;
    std::string units = Units(amount, decimals);
    const bool negative = amount < 0 && units != "0";
    if (units.size() < static_cast<std::size_t>(decimals) + 1)
        units.insert(0, static_cast<std::size_t>(decimals) + 1 - units.size(), '0');
    const std::string whole = units.substr(0, units.size() - static_cast<std::size_t>(decimals));
    const std::string fraction = units.substr(whole.size());
    std::string number = Grouped(whole, f);
    if (decimals > 0)
        number += f.decimalSeparator + fraction;

    const bool before = negative ? f.negativeSymbolBefore : f.symbolBefore;
    const std::string gap = (negative ? f.negativeSpaceBetween : f.spaceBetween) ? " " : "";
    if (!negative)
        return before ? f.symbol + gap + number : number + gap + f.symbol;
    const std::string& sign = f.negativeSign;
    switch (f.negativeSignPosition) {
        case 0:
            return "(" + (before ? f.symbol + gap + number : number + gap + f.symbol) + ")";
        case 2:
            return (before ? f.symbol + gap + number : number + gap + f.symbol) + sign;
        case 3:
            return before ? sign + f.symbol + gap + number : number + gap + sign + f.symbol;
        case 4:
            return before ? f.symbol + sign + gap + number : number + gap + f.symbol + sign;
        default:
            return sign + (before ? f.symbol + gap + number : number + gap + f.symbol);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    MoneyFormat f;
    f.symbolBefore = input.ConsumeBool();
    f.spaceBetween = input.ConsumeBool();
    f.negativeSymbolBefore = input.ConsumeBool();
    f.negativeSpaceBetween = input.ConsumeBool();
    f.negativeSignPosition = input.ConsumeIntegralInRange<int>(-1, 5);
    // Regional settings allow up to 9 decimals; a few more cost nothing.
    f.decimals = input.ConsumeIntegralInRange<int>(-2, 40);
    f.grouping.clear();
    const int groups = input.ConsumeIntegralInRange<int>(0, 4);
    for (int i = 0; i < groups; ++i)
        f.grouping.push_back(input.ConsumeIntegralInRange<int>(-128, 127));  // as lconv holds them
    f.symbol = input.ConsumeRandomLengthString(8);
    f.negativeSign = input.ConsumeRandomLengthString(4);
    f.thousandsSeparator = input.ConsumeRandomLengthString(4);
    f.decimalSeparator = input.ConsumeRandomLengthString(4);
    // Any bit pattern: NaN, infinities, subnormals and negative zero included.
    double amount = 0;
    const std::vector<std::uint8_t> bits = input.ConsumeBytes<std::uint8_t>(sizeof amount);
    if (!bits.empty())
        std::memcpy(&amount, bits.data(), bits.size());

    const std::string text = f.Format(amount);
    const std::string expected = Expected(amount, f);
    if (text != expected) {
        std::fprintf(stderr, "money_text: %.17g gave \"%s\", expected \"%s\"\n", amount,
                     text.c_str(), expected.c_str());
        std::abort();
    }
    return 0;
}
