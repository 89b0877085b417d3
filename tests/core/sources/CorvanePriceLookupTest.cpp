// The Corvane look-up: reading the answer text, building the expression, and the whole look-up
// through the substitute Corvane server.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "automation/Apartment.h"
#include "server/PriceSource.h"
#include "sources/CorvanePriceLookup.h"
#include "sources/CorvanePriceSource.h"
#include "testkit/CorvaneTestSetup.h"

namespace tellmark {
namespace {

using test::CorvaneTestSetup;

// NextResultField takes a 1-based position and moves it to just past the next separator. For
// example, in "0|4.99" reading at 1 gives "0" and moves the position to 3, where "4.99" starts.
// Reading there gives "4.99" and moves it to 7, which is one past the text's length of 6.
TEST(NextResultFieldTest, ReadsFieldsAndMovesThePosition) {
    struct Case {
        std::string text;
        std::size_t position;
        std::string field;
        std::size_t next;
    };
    const Case cases[] = {
        {"0|4.99", 1, "0", 3},
        {"0|4.99", 3, "4.99", 7},            // the last field: one past the end
        {"a||b", 3, "", 4},                  // nothing between separators
        {" \x01 x y \x7f|z", 1, "x y", 10},  // blanks and control characters trimmed
        {"0|\t|W", 3, "", 4},                // a TAB alone is an empty field; only it is taken
        {"0|\tx|W", 3, "", 4},               // ... whatever follows it
        {"0| \t|W", 3, "", 6},               // a TAB after a blank is trimmed instead
        {"x|", 1, "x", 3},
        {"\xc3\xa9|", 1, "\xc3\xa9", 4},  // bytes above 127 are not trimmed
    };
    for (const Case& c : cases) {
        std::size_t position = c.position;
        EXPECT_EQ(NextResultField(c.text, position), c.field) << c.text;
        EXPECT_EQ(position, c.next) << c.text;
    }
    // For "x|" (length 2), position 3 is where the last read left off, yet reading there throws
    // just as position 4 does. So reading from past the end is how a missing field is reported.
    for (const std::size_t past : {std::size_t{3}, std::size_t{4}}) {
        std::size_t position = past;
        EXPECT_THROW(NextResultField("x|", position), LookupError) << past;
    }
    // Empty text throws even at the first position.
    std::size_t position = 1;
    EXPECT_THROW(NextResultField("", position), LookupError);
}

// The answer is status|price|description|flag, with a sale price after the flag. Status must be
// exactly the text "0" to count as found. Only an uppercase "T" flag marks the item on sale and
// reads the sale price. Any other flag leaves salePrice unwritten, and fields beyond those needed
// are ignored.
TEST(ReadCorvaneAnswerTest, ReadsEveryShape) {
    struct Case {
        std::string answer;
        bool found;
        std::string price;
        std::string description;
        bool onSale;
        std::string salePrice;  // "untouched" when not set
    };
    const Case cases[] = {
        {"0|$4.99|WIDGET|F", true, "$4.99", "WIDGET", false, "untouched"},
        {"0|4.99|WIDGET|T|3.99", true, "4.99", "WIDGET", true, "3.99"},
        {"1|not found", false, "", "", false, "untouched"},
        {"0 | 4.99 |  WIDGET |F", true, "4.99", "WIDGET", false, "untouched"},
        {"0|4.99|WIDGET|t", true, "4.99", "WIDGET", false, "untouched"},
        {"0|\t|WIDGET|F", true, "", "", false, "untouched"},  // the flag field reads WIDGET
        {"0|4.99|WIDGET|T|3.99|more|fields", true, "4.99", "WIDGET", true, "3.99"},
        {"0|4.99|WIDGET|F|", true, "4.99", "WIDGET", false, "untouched"},
        {"00|4.99|WIDGET|F", false, "", "", false, "untouched"},  // status compared as text
        {"|4.99|WIDGET|F", false, "", "", false, "untouched"},    // empty status: not found
        {"1", false, "", "", false, "untouched"},
    };
    for (const Case& c : cases) {
        // salePrice starts as "untouched" so the checks can tell whether the reader wrote it or
        // left it alone.
        std::string description, price, salePrice = "untouched";
        bool onSale = false;
        EXPECT_EQ(ReadCorvaneAnswer(c.answer, description, price, onSale, salePrice), c.found)
            << c.answer;
        EXPECT_EQ(price, c.price) << c.answer;
        EXPECT_EQ(description, c.description) << c.answer;
        EXPECT_EQ(onSale, c.onSale) << c.answer;
        EXPECT_EQ(salePrice, c.salePrice) << c.answer;
    }
}

// Each answer here ends before a field it needs, including the sale price that "T" calls for. A
// trailing "|" does not count as an empty field. The outputs must keep their earlier values, so
// nothing may be assigned until every needed field has been read.
TEST(ReadCorvaneAnswerTest, TooFewFieldsIsAnErrorAndSetsNothing) {
    for (const std::string answer :
         {"", "0", "0|4.99", "0|4.99|WIDGET", "0|4.99|WIDGET|T", "0|4.99|WIDGET|T|", "0|\t"}) {
        std::string description = "d", price = "p", salePrice = "s";
        bool onSale = false;
        EXPECT_THROW(ReadCorvaneAnswer(answer, description, price, onSale, salePrice), LookupError)
            << answer;
        // Joining the three texts checks that all of them are unchanged in one comparison.
        EXPECT_EQ(description + price + salePrice, "dps") << answer;
        EXPECT_FALSE(onSale);
    }
}

// Each single quote inside code or location is doubled before the two are wrapped in quotes. For
// example, "''" becomes four quotes inside the outer pair. The executable path joins the folder
// and the file name with "/" even when the folder is empty.
TEST(CorvaneExpressionTest, QuotesCodeAndLocation) {
    EXPECT_EQ(CorvanePriceExpression("0123", "MAIN"), "yPriceCheck('0123','MAIN')");
    EXPECT_EQ(CorvanePriceExpression("O'NEIL", "MAIN"), "yPriceCheck('O''NEIL','MAIN')");
    EXPECT_EQ(CorvanePriceExpression("''", "A'"), "yPriceCheck('''''','A''')");
    EXPECT_EQ(CorvanePriceExpression("", ""), "yPriceCheck('','')");
    EXPECT_EQ(CorvaneExecutablePath("/opt/corvane"), "/opt/corvane/Corvane.exe");
    EXPECT_EQ(CorvaneExecutablePath(""), "/Corvane.exe");
}

class CorvaneSourceTest : public ::testing::Test {
  protected:
    LookupResult Lookup(const std::string& code, const std::string& location = "MAIN") {
        tTellmarkUnit unit;
        unit.CorvaneLocation = location;
        return source.Lookup(unit, code, settings);
    }

    CorvaneTestSetup corvane;
    // The lambda reads corvane.CorvanePath(), so settings must stay declared after corvane, which
    // is constructed first. Moving it above would read an unconstructed member.
    HeldSettings settings = [this] {
        HeldSettings s;
        s.CorvanePath = corvane.CorvanePath();
        return s;
    }();
    CorvanePriceSource source;
};

// The location comes from the unit, not from the code. "0456" is on sale at MAIN but absent at
// WEST. A miss compares equal to a default LookupResult.
TEST_F(CorvaneSourceTest, AsksTheSubstituteAtTheUnitsLocation) {
    struct Case {
        std::string code;
        std::string location;
        LookupResult result;
    };
    const Case cases[] = {
        {"0123", "MAIN", {true, "WIDGET", "", "$4.99", false, ""}},
        {"0123", "EAST", {true, "WIDGET EAST", "", "$5.49", false, ""}},
        {"0456", "MAIN", {true, "GADGET", "", "$9.99", true, "$7.49"}},
        {"O'NEIL", "MAIN", {true, "NAMED ITEM", "", "$1.00", false, ""}},
        {"0999", "MAIN", {}},
        {"0456", "WEST", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Lookup(c.code, c.location), c.result) << c.code << " at " << c.location;
        // After every look-up, successful or not, the thread must no longer be inside an
        // apartment.
        EXPECT_FALSE(Apartment::Entered());
    }
}

// The steps are ordered to fail later and later in the call. First the price file is gone, so the
// object is created and the call fails. Then an empty path is used. Finally the registry entry is
// removed, so creation itself fails.
TEST_F(CorvaneSourceTest, FailuresAreLookupErrorsAndLeaveTheApartment) {
    std::filesystem::remove(corvane.PriceFile());
    EXPECT_THROW(Lookup("0123"), LookupError);  // the call fails
    EXPECT_FALSE(Apartment::Entered());
    // CorvaneLiveObjects counts the substitute objects still alive. Zero shows the failing call
    // released its object before throwing.
    EXPECT_EQ(test::CorvaneLiveObjects(), 0);  // the object was released all the same

    settings.CorvanePath = "";  // "/Corvane.exe": no price file there either
    EXPECT_THROW(Lookup("0123"), LookupError);

    std::filesystem::remove(corvane.RegistryFile());  // Corvane not installed
    EXPECT_THROW(Lookup("0123"), LookupError);
    EXPECT_FALSE(Apartment::Entered());
}

// Every worker enters its own apartment and creates its own object; nothing is shared.
TEST_F(CorvaneSourceTest, ManyWorkersAtOnce) {
    constexpr int kWorkers = 8;
    constexpr int kLookups = 50;
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        // Mismatches are counted in an atomic rather than checked with EXPECT inside the thread.
        // The main thread then asserts once after joining.
        workers.emplace_back([&, w] {
            CorvanePriceSource own;
            tTellmarkUnit unit;
            unit.CorvaneLocation = "MAIN";
            for (int i = 0; i < kLookups; ++i) {
                // (w + i) % 2 alternates each worker between the sale item and the plain item.
                // Neighbouring workers start on opposite ones, so both codes are always in flight
                // together.
                const bool sale = (w + i) % 2 == 0;
                const LookupResult r = own.Lookup(unit, sale ? "0456" : "0123", settings);
                if (!r.found || r.onSale != sale || r.price != (sale ? "$9.99" : "$4.99"))
                    ++wrong;
                if (Apartment::Entered())
                    ++wrong;
            }
        });
    }
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(wrong.load(), 0);
    // All 400 look-ups (8 × 50) must have released their objects.
    EXPECT_EQ(test::CorvaneLiveObjects(), 0);
}

}  // namespace
}  // namespace tellmark
