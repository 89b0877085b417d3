/*
 * Checks MoneyFormat::Format against hand-written texts for the United States format and for
 * copies of it that each change one field. It also checks that locale names without their own
 * money format give the United States format. Finally it checks that SqlStringLiteral quotes any
 * text, NUL bytes included, so that an in-memory Database and Query read it back unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/Database.h"
#include "engine/Query.h"
#include "engine/SqlStringLiteral.h"
#include "platform/MoneyFormat.h"

namespace tellmark {
namespace {

// Puts the symbol after the amount with a space, uses a dot for thousands and a comma for
// decimals, and uses negativeSignPosition 1, which the negative Euro case shows as a leading minus
// without parentheses.
MoneyFormat Euro() {
    MoneyFormat f;
    f.symbol = "€";
    f.symbolBefore = false;
    f.spaceBetween = true;
    f.negativeSymbolBefore = false;
    f.negativeSpaceBetween = true;
    f.negativeSignPosition = 1;
    f.thousandsSeparator = ".";
    f.decimalSeparator = ",";
    return f;
}

TEST(MoneyFormat, FormatsAmountsInExplicitFormats) {
    struct Case {
        MoneyFormat format;
        double amount;
        const char* text;
    };
    // Each variant copies the United States format and changes only the field under test, so a
    // failing case points at that one field.
    const MoneyFormat us = MoneyFormat::UnitedStates();
    MoneyFormat minusFirst = us;
    minusFirst.negativeSignPosition = 1;
    MoneyFormat yen = us;
    yen.symbol = "¥";
    yen.decimals = 0;
    MoneyFormat india = us;  // groups of 3, then of 2
    // Trace for 1234567: the first group split off is 567, then 34, then 12 under the repeated 2,
    // which reads back as 12,34,567.
    india.grouping = {3, 2};
    MoneyFormat once = us;  // one group of 3, then none
    // A 0 after the first size ends the grouping, so 1234567 has only its last three digits split
    // off and becomes 1234,567.
    once.grouping = {3, 0};
    // Rounding happens before the sign and grouping are chosen. So -0.001 loses its parentheses,
    // 999.995 and 999.999 carry into a new thousands group, and yen with 0 decimals turns 1234.5
    // into 1,235.
    const Case cases[] = {
        {us, 1234.5, "$1,234.50"},
        {us, 3.5, "$3.50"},
        {us, 0, "$0.00"},
        {us, -1234.5, "($1,234.50)"},
        {us, -0.001, "$0.00"},  // shows as zero, so not negative
        {us, 999.995, "$1,000.00"},
        {us, 1234567890.129, "$1,234,567,890.00"},  // 9 significant digits first
        {us, 0.123456789012, "$0.12"},
        {minusFirst, -2.49, "-$2.49"},
        {yen, 1234.5, "¥1,235"},
        {india, 1234567.0, "$12,34,567.00"},
        {once, 1234567.0, "$1234,567.00"},
        {us, 999.999, "$1,000.00"},
        {Euro(), 1234.5, "1.234,50 €"},
        {Euro(), -1234.5, "-1.234,50 €"},
        {Euro(), 1234567.891, "1.234.567,89 €"},
    };
    // The amount goes into the failure message because two cases can expect the same text.
    for (const auto& c : cases)
        EXPECT_EQ(c.format.Format(c.amount), c.text) << c.amount;

    // More groups than any price has: each of the 101 digits of the whole part in a group.
    MoneyFormat ones = us;
    ones.grouping = {1};
    std::string grouped = "$1";
    for (int i = 0; i < 100; ++i)
        grouped += ",0";
    // The double nearest 1e100 is not exactly ten to the hundredth, so the hundred zeros also
    // depend on the rounding to nine significant digits. The single size 1 is reused for every
    // group after the first.
    EXPECT_EQ(ones.Format(1e100), grouped + ".00");
}

TEST(MoneyFormat, TheCLocaleGivesTheUnitedStatesFormat) {
    // A name that setlocale cannot load gives the same result as the plain C and POSIX locales,
    // not an error.
    EXPECT_EQ(MoneyFormat::FromLocale("C"), MoneyFormat::UnitedStates());
    EXPECT_EQ(MoneyFormat::FromLocale("POSIX"), MoneyFormat::UnitedStates());
    EXPECT_EQ(MoneyFormat::FromLocale("no_SUCH.locale"), MoneyFormat::UnitedStates());
}

TEST(SqlStringLiteral, DoublesInnerQuotes) {
    // The text is wrapped in single quotes and each quote inside is doubled, so two quotes in
    // become six out.
    EXPECT_EQ(SqlStringLiteral("O'BRIEN"), "'O''BRIEN'");
    EXPECT_EQ(SqlStringLiteral(""), "''");
    EXPECT_EQ(SqlStringLiteral("''"), "''''''");
}

TEST(SqlStringLiteral, TextsWithNulBytesReadBackWhole) {
    using namespace std::string_literals;
    std::string manyNuls;  // more NULs than SQLite takes arguments or nested operators
    for (int i = 0; i < 700; ++i)
        manyNuls += "a\0"s;
    Database db("MEMORY");
    for (const std::string& text : {"A\0B"s, "\0"s, "\0\0'x"s, "x'\0"s, "\0A\0\0B\0"s,
                                    std::string(300, '\0') + "'", manyNuls}) {
        // The literal may hold no raw NUL, yet the value read back must keep every NUL, so the
        // NULs must be written some other way inside the SQL.
        const std::string literal = SqlStringLiteral(text);
        EXPECT_EQ(literal.find('\0'), std::string::npos);
        Query q(db);
        // The constant second column checks that the statement was parsed in full past the
        // literal.
        q.Add("SELECT " + literal + " AS Text, 1 AS One");
        q.Open();
        // ASSERT rather than EXPECT, because without exactly one row FieldByName has no record to
        // read.
        ASSERT_EQ(q.RecordCount(), 1u);
        EXPECT_EQ(q.FieldByName("Text").AsString(), text);
        EXPECT_EQ(q.FieldByName("One").AsInt64(), 1);
    }
}

}  // namespace
}  // namespace tellmark
