// What typed texts store in each field, in two money formats, and how values show.
#include "itemdata/ItemFieldText.h"

#include <gtest/gtest.h>

namespace tellmark {
namespace {

// Puts the symbol after the amount with a space, uses dots to group thousands and a comma for
// decimals.
MoneyFormat German() {
    MoneyFormat f;
    f.symbol = "€";
    f.symbolBefore = false;
    f.spaceBetween = true;
    f.thousandsSeparator = ".";
    f.decimalSeparator = ",";
    return f;
}

TEST(ItemFieldText, TypedTextsAndTheValuesTheyStore) {
    const MoneyFormat us = MoneyFormat::UnitedStates();
    const MoneyFormat de = German();
    // Each é is two bytes in UTF-8, so 40 of them are 40 characters in 80 bytes. One more "e"
    // makes 41 characters, which is refused, so the limit counts characters.
    std::string accented;  // 40 characters in 80 bytes
    for (int i = 0; i < 40; ++i)
        accented += "é";
    // The cases show several rules. Parentheses make a price negative. The German format also
    // accepts a dot as the decimal point. "1e400" overflows a double. 2147483648 is one past the
    // largest 32-bit int. Whole numbers take no thousands separator. A barcode keeps its spaces
    // and leading zeros.
    const struct {
        ItemField field;
        std::string text;
        const MoneyFormat& format;
        FieldValue value;  // null with good: an empty field
        bool good;
    } cases[] = {
        {ItemField::Price, "3.5", us, FieldValue(3.5), true},
        {ItemField::Price, " $1,234.50 ", us, FieldValue(1234.5), true},
        {ItemField::Price, "($2.00)", us, FieldValue(-2.0), true},
        {ItemField::Price, "-0.25", us, FieldValue(-0.25), true},
        {ItemField::Price, "", us, FieldValue(), true},
        {ItemField::Price, "1.234,50 €", de, FieldValue(1234.5), true},
        {ItemField::Price, "3.5", de, FieldValue(3.5), true},
        {ItemField::Price, "abc", us, FieldValue(), false},
        {ItemField::Price, "1e400", us, FieldValue(), false},
        {ItemField::Price, "nan", us, FieldValue(), false},
        {ItemField::Price, "--3", us, FieldValue(), false},
        {ItemField::Tickets, "+25", us, FieldValue(25), true},
        {ItemField::Tickets, "-7", us, FieldValue(-7), true},
        {ItemField::Tickets, "2147483648", us, FieldValue(), false},
        {ItemField::Tickets, "1,000", us, FieldValue(), false},
        {ItemField::Barcode, "  0042 ", us, FieldValue("  0042 "), true},
        {ItemField::Description, std::string(40, 'x'), us, FieldValue(std::string(40, 'x')), true},
        // Characters, not bytes.
        {ItemField::DisplayDesc, accented, us, FieldValue(accented), true},
        {ItemField::DisplayDesc, accented + "e", us, FieldValue(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(ItemFieldName(c.field)) + " '" + c.text + "'");
        const ItemFieldInput input =
            ParseItemField(c.field, c.text, ItemFieldName(c.field), c.format);
        // On failure the parser's error text is printed, so the trace shows why a case was
        // refused.
        EXPECT_EQ(input.Good(), c.good) << input.error;
        // The value is only compared for accepted texts, because the refused cases say nothing
        // about what value a failed parse leaves.
        if (c.good) {
            EXPECT_EQ(input.value, c.value);
        }
    }
}

TEST(ItemFieldText, APriceShowsAsMoneyAndEditsAsAPlainNumber) {
    const MoneyFormat us = MoneyFormat::UnitedStates();
    // The display uses the full money format with symbol and grouping. The edit text has two
    // decimals and the format's decimal separator, with no symbol or grouping.
    EXPECT_EQ(ItemFieldDisplay(ItemField::Price, FieldValue(1234.5), us), "$1,234.50");
    EXPECT_EQ(ItemFieldEditText(ItemField::Price, FieldValue(1234.5), us), "1234.50");
    EXPECT_EQ(ItemFieldEditText(ItemField::Price, FieldValue(3.5), German()), "3,50");
    // An empty value displays as empty text, not as 0.
    EXPECT_EQ(ItemFieldDisplay(ItemField::Price, FieldValue(), us), "");
    EXPECT_EQ(ItemFieldDisplay(ItemField::Tickets, FieldValue(25), us), "25");
    // What the editor starts with is taken back as the same value.
    for (double price : {0.0, 0.01, 19.99, 1234567.5, -3.25}) {
        const std::string edit = ItemFieldEditText(ItemField::Price, FieldValue(price), German());
        // Every edit text must parse back to the exact price, including a negative one and one
        // above a million.
        EXPECT_EQ(ParseItemField(ItemField::Price, edit, "Price", German()).value,
                  FieldValue(price))
            << edit;
    }
}

}  // namespace
}  // namespace tellmark
