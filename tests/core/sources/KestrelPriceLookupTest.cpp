// The polling price look-up: the code's text, the order of the tables, the answer, and failures
// answered as not found.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/MoneyFormat.h"
#include "server/PriceSource.h"
#include "sources/KestrelPriceLookup.h"
#include "sources/KestrelPriceSource.h"
#include "testkit/PollingDatabaseBuilder.h"
#include "testkit/TempDir.h"

namespace tellmark {
namespace {

// KestrelCodeValue returns the code only when it is a whole number of at most 15 digits. 1e15 has
// 16 digits and is rejected along with fractions. The comment in the list gives the texts these
// values would print as.
TEST(KestrelCodeValue, WholeNumbersOfUpTo15Digits) {
    const std::vector<std::pair<double, std::optional<double>>> cases = {
        {4011, 4011},
        {0, 0},
        {-7, -7},
        {12345678905, 12345678905},
        {-0.0, -0.0},
        {123456789012345, 123456789012345},  // 15 digits: still a number
        {-999999999999999, -999999999999999},
        // Code texts that are no number (1e+15.0, 12.5.0, 1.23456789012346e+15.0): not found.
        {1e15, std::nullopt},
        {12.5, std::nullopt},
        {1234567890123456, std::nullopt},
    };
    for (const auto& [code, value] : cases)
        EXPECT_EQ(KestrelCodeValue(code), value) << code;
}

// The whole text must parse as one decimal number. Surrounding blanks are allowed, but a TAB or
// newline is not. Signs, a lone leading or trailing point and exponents are accepted. Hex, inf,
// nan and an overflowing exponent give no value.
TEST(ParseKestrelCode, WholeTextMustBeADecimalNumber) {
    const std::vector<std::pair<std::string, double>> numbers = {
        {"4011", 4011}, {"0012", 12},   {"+5", 5},      {"-5", -5},
        {"1.5", 1.5},   {".5", 0.5},    {"5.", 5},      {"1e3", 1000},
        {"1E+3", 1000}, {"25e-1", 2.5}, {"  42  ", 42}, {"012345678905", 12345678905},
    };
    for (const auto& [text, value] : numbers)
        EXPECT_EQ(ParseKestrelCode(text), std::optional<double>(value)) << "'" << text << "'";

    const std::vector<std::string> notNumbers = {
        "",    " ",   "ABC",  "12A", "A12", "1,000", "1.2.3", ".",   "+",   "e5",  "1e",
        "1e+", "--5", "0x10", "inf", "nan", "1e999", "\t5",   "5\n", "1 2", "\xb5"};
    for (const std::string& text : notNumbers)
        EXPECT_EQ(ParseKestrelCode(text), std::nullopt) << "'" << text << "'";
}

// A text that is no number throws LookupError. A number is looked up normally, and with no folder
// set it ends as a default, not-found result.
TEST(KestrelPriceSource, ACodeThatIsNoNumberFailsTheRequest) {
    KestrelPriceSource source;
    HeldSettings settings;
    EXPECT_THROW(source.Lookup(tTellmarkUnit{}, "ABC", settings), LookupError);
    EXPECT_THROW(source.Lookup(tTellmarkUnit{}, "", settings), LookupError);
    // A number is looked up; with no polling folder it is not found.
    EXPECT_EQ(source.Lookup(tTellmarkUnit{}, "4011", settings), LookupResult{});
}

constexpr const char* kPlu = "12.tEcrPrgCasio8500Plu";
constexpr const char* kScan = "13.tEcrPrgCasio8500ScanPlu140";

class KestrelLookupTest : public ::testing::Test {
  protected:
    // The PLU table holds rows keyed 12.5 and a 16-digit number. A look-up of those codes being
    // not found therefore shows the code check rejects them before any table is read, not that the
    // rows are absent.
    KestrelLookupTest() {
        PollingDatabaseBuilder builder(data_);
        builder.CreatePluTable(kPlu);
        builder.AddPluItems(kPlu, {{4011, "BANANAS LB", 0.59, false, 0.39},
                                   {1001, "FLASHLIGHT", 2.49, true, 1.99},
                                   {1002, "BATTERIES AA", 6.49, std::nullopt, 5.49},
                                   {12.5, "HALF CODE", 1.00, false, 0},
                                   {1234567890123456, "SIXTEEN DIGITS", 1.00, false, 0}});
        builder.CreateScanTable(kScan);
        builder.AddScanItems(kScan, {{4011, "BANANAS (SCAN)", 0.69, false, 0},
                                     {12345678905, "COFFEE 12OZ", 7.99, true, 6.49}});
    }

    static tTellmarkUnit Unit(std::string plu, std::string scan) {
        tTellmarkUnit unit;
        unit.PluTblName = std::move(plu);
        unit.ScanTblName = std::move(scan);
        return unit;
    }

    // Expected prices go through MoneyText, so the comparison follows the current money format
    // rather than fixed text.
    static LookupResult Item(std::string description, double price) {
        return {true, std::move(description), "", MoneyText(price), false, ""};
    }
    static LookupResult Sale(std::string description, double price, double sale) {
        return {true, std::move(description), "", MoneyText(price), true, MoneyText(sale)};
    }

    test::TempDir dir_;
    // data_ is built from dir_, so dir_ must stay declared first.
    const std::string data_ = (dir_ / "Data").string();
};

// The PLU table is read first, and the scan-code table only when the item is not found there or
// the unit names no PLU table. A PLU table name that does not exist fails the whole look-up as not
// found, even for an item the scan table holds. A missing scan table only matters when the PLU
// table misses. A bracket in a table name yields not found.
TEST_F(KestrelLookupTest, PluTableFirstThenScanCodeTable) {
    struct Case {
        const char* what;
        tTellmarkUnit unit;
        double code;
        LookupResult expected;
    };
    const LookupResult notFound;
    const std::vector<Case> cases = {
        {"in both: the PLU table answers", Unit(kPlu, kScan), 4011, Item("BANANAS LB", 0.59)},
        {"on sale", Unit(kPlu, kScan), 1001, Sale("FLASHLIGHT", 2.49, 1.99)},
        {"null OnSale is not on sale", Unit(kPlu, kScan), 1002, Item("BATTERIES AA", 6.49)},
        {"only in the scan-code table", Unit(kPlu, kScan), 12345678905,
         Sale("COFFEE 12OZ", 7.99, 6.49)},
        {"no scan-code table", Unit(kPlu, ""), 12345678905, notFound},
        {"no PLU table: straight to the scan-code table", Unit("", kScan), 4011,
         Item("BANANAS (SCAN)", 0.69)},
        {"neither table", Unit("", ""), 4011, notFound},
        {"in neither", Unit(kPlu, kScan), 999, notFound},
        {"a fraction is no code", Unit(kPlu, kScan), 12.5, notFound},
        {"16 digits are no code", Unit(kPlu, kScan), 1234567890123456, notFound},
        {"missing PLU table fails the look-up", Unit("99.tEcrPrgCasio8500Plu", kScan), 12345678905,
         notFound},
        {"missing scan-code table, found in the PLU table", Unit(kPlu, "99.Missing"), 4011,
         Item("BANANAS LB", 0.59)},
        {"missing scan-code table", Unit(kPlu, "99.Missing"), 999, notFound},
        {"a bracket in the name", Unit(kPlu + std::string("]"), kScan), 12345678905, notFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KestrelPriceLookup(c.unit, c.code, data_), c.expected);
    }
}

// A folder that does not exist, an empty path and the parent of Data (which has no tables) are
// each answered as not found, never as an error.
TEST_F(KestrelLookupTest, AMissingOrUnsetFolderIsNotFound) {
    const tTellmarkUnit unit = Unit(kPlu, kScan);
    EXPECT_EQ(KestrelPriceLookup(unit, 4011, (dir_ / "Nowhere").string()), LookupResult{});
    EXPECT_EQ(KestrelPriceLookup(unit, 4011, ""), LookupResult{});
    EXPECT_EQ(KestrelPriceLookup(unit, 4011, dir_.path().string()), LookupResult{});
}

TEST_F(KestrelLookupTest, TheSourceReadsTheFolderFromTheSettingsCopy) {
    KestrelPriceSource source;
    HeldSettings settings;
    settings.KestrelDataPath = data_;
    // " 0001001 " parses to 1001, so blanks and leading zeros still find FLASHLIGHT. The second
    // call shows the folder is read from the settings on each look-up.
    EXPECT_EQ(source.Lookup(Unit(kPlu, kScan), " 0001001 ", settings),
              Sale("FLASHLIGHT", 2.49, 1.99));
    settings.KestrelDataPath = (dir_ / "Other").string();
    EXPECT_EQ(source.Lookup(Unit(kPlu, kScan), "1001", settings), LookupResult{});
}

}  // namespace
}  // namespace tellmark
