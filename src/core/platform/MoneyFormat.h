#pragma once
// Money text: an amount as display text in a regional money format. The process's format is read
// once from its locale (LC_MONETARY/LC_NUMERIC of the environment) when first asked for; the C and
// POSIX locales, which define no money format, give the United States format.
#include <string>
#include <vector>

namespace tellmark {

struct MoneyFormat {
    std::string symbol = "$";
    // Positive amounts: symbol before the amount, and a blank between them.
    bool symbolBefore = true;
    bool spaceBetween = false;
    // Negative amounts: the same two choices, and where the sign goes: 0 parentheses around the
    // amount and the symbol, 1 sign before both, 2 sign after both, 3 sign just before the symbol,
    // 4 sign just after the symbol.
    bool negativeSymbolBefore = true;
    bool negativeSpaceBetween = false;
    int negativeSignPosition = 0;
    std::string negativeSign = "-";
    std::string thousandsSeparator = ",";
    std::string decimalSeparator = ".";
    // Digit group sizes from the decimal point leftwards; the last size repeats; empty or a size
    // of 0 or less means no further grouping.
    std::vector<int> grouping = {3};
    int decimals = 2;

    // $1,234.50, negative ($1,234.50): the United States format of the regional settings.
    static MoneyFormat UnitedStates();
    // The format of the named locale ("" is the environment's); the C and POSIX locales, and a
    // locale that cannot be loaded, give UnitedStates().
    static MoneyFormat FromLocale(const std::string& localeName);
    // The process's format, read from the environment's locale on the first call.
    static const MoneyFormat& Process();

    // The amount, first rounded to 9 significant digits, then to the format's decimals.
    std::string Format(double amount) const;

    bool operator==(const MoneyFormat&) const = default;
};

// MoneyFormat::Process().Format(amount).
std::string MoneyText(double amount);

}  // namespace tellmark
