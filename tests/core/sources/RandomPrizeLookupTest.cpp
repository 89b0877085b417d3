/*
 * Tests a shuffle that hands out each number of a range once in a seeded order, and a lookup that
 * finds an item by its scanned code and counts the scan. When the item's stored price is below
 * two, the lookup claims a free prize number from the range, marks it selected and stores its
 * whole-dollar amount as the price. Each test builds its tables through PrizeFolder and passes
 * every result through ToldMessages::Take, so that Messages later shows what the lookup told. The
 * cases cover seeds, range bounds, code parsing, failures, one-time messages, claims that cannot
 * be written, and many threads scanning at once.
 */
#include "sources/RandomPrizeLookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "PrizeFixture.h"
#include "engine/EngineError.h"
#include "sources/RangeShuffle.h"
#include "sources/SourceFactory.h"

namespace tellmark {
namespace {

using test::PrizeFolder;
using test::ToldMessages;

// Seeds first, first + 1, ... : draws that repeat from run to run.
RandomPrizeLookup::SeedSource CountingSeeds(std::uint64_t first) {
    // The counter is shared, so every copy of the returned function draws from one sequence, and
    // threads get distinct seeds. fetch_add returns the old value: CountingSeeds(1) yields 1, then
    // 2, then 3.
    auto next = std::make_shared<std::atomic<std::uint64_t>>(first);
    return [next] { return next->fetch_add(1); };
}

// The cases cover an empty range, where the first Next already ends, a single number, a negative
// start, and a start at the lowest int, which checks the lower edge. Each must hand out every
// number of [low, low + count) exactly once.
TEST(RangeShuffle, HandsOutEveryNumberOnceThenEnds) {
    const struct {
        std::int64_t low;
        std::uint64_t count;
    } cases[] = {{0, 0}, {5, 1}, {1, 2}, {-3, 7}, {1, 1000}, {std::numeric_limits<int>::min(), 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + " + " + std::to_string(c.count));
        RangeShuffle shuffle(c.low, c.count, 12345);
        std::set<std::int64_t> seen;
        for (std::uint64_t i = 0; i < c.count; ++i) {
            const auto x = shuffle.Next();
            ASSERT_TRUE(x.has_value());
            EXPECT_GE(*x, c.low);
            // The bound is computed in 64 bits. For example, low -3 and count 7 allow -3 through
            // 3.
            EXPECT_LT(*x, c.low + static_cast<std::int64_t>(c.count));
            EXPECT_TRUE(seen.insert(*x).second) << *x << " twice";
        }
        // Calling Next twice after the end checks that the shuffle stays ended rather than
        // starting over.
        EXPECT_FALSE(shuffle.Next().has_value());
        EXPECT_FALSE(shuffle.Next().has_value());
    }
}

// The order must repeat for one seed and differ between seeds 7 and 8 over the same 1000 numbers.
TEST(RangeShuffle, OrderFollowsTheSeedAndAHugeRangeIsCheap) {
    auto order = [](std::uint64_t seed) {
        RangeShuffle shuffle(1, 1000, seed);
        std::vector<std::int64_t> numbers;
        while (auto x = shuffle.Next())
            numbers.push_back(*x);
        return numbers;
    };
    EXPECT_EQ(order(7), order(7));
    EXPECT_NE(order(7), order(8));

    // The whole 32-bit range: the first picks are distinct and inside it.
    RangeShuffle huge(std::numeric_limits<int>::min(), 0xFFFFFFFFull, 99);
    // Only 10000 of the roughly four billion numbers are drawn, and each must be new.
    std::set<std::int64_t> seen;
    for (int i = 0; i < 10000; ++i) {
        const auto x = huge.Next();
        ASSERT_TRUE(x.has_value());
        // The range runs from the lowest int up to low + count - 1, which is int max - 1, so every
        // value is strictly below int max.
        EXPECT_LT(*x, std::int64_t{std::numeric_limits<int>::max()});
        EXPECT_TRUE(seen.insert(*x).second);
    }
    // Remaining drops by one for each number handed out: 4294967295 - 10000.
    EXPECT_EQ(huge.Remaining(), 0xFFFFFFFFull - 10000);
}

// Scans default to the range 1..100. The seeds count up from 1, so the draws repeat from run to
// run.
class RandomPrizeLookupTest : public ::testing::Test {
  protected:
    LookupResult Scan(const std::string& code, int start = 1, int end = 100) {
        return events.Take(lookup.Lookup(folder.Folder(), start, end, code));
    }

    PrizeFolder folder;
    ToldMessages events;
    RandomPrizeLookup lookup{CountingSeeds(1)};
};

// Builds the expected result of a found item. Any field not set here keeps its default.
LookupResult Found(std::string first, std::string second, std::string prize) {
    LookupResult result;
    result.found = true;
    result.description = std::move(first);
    result.secondLine = std::move(second);
    result.price = std::move(prize);
    return result;
}

// A null, zero, negative or fractional stored price below 2 makes the scan draw. A price of 2 or
// more is shown as whole dollars, so 25.75 shows as $25.00.
TEST(RandomPrizeLookupPrices, AStoredPriceBelowTwoDrawsAndTwoOrMoreIsShown) {
    const struct {
        std::optional<double> price;
        bool draws;
        const char* prize;
    } cases[] = {
        {std::nullopt, true, "$10.00"}, {0.0, true, "$10.00"},    {0.99, true, "$10.00"},
        {1.0, true, "$10.00"},          {1.5, true, "$10.00"},    {-3.0, true, "$10.00"},
        {2.0, false, "$2.00"},          {25.75, false, "$25.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.price ? std::to_string(*c.price) : "null");
        PrizeFolder folder;
        ToldMessages events;
        // The range 7..7 leaves number 7 as the only candidate. Number 6 is outside the range, so
        // its selected flag changes nothing.
        RandomPrizeLookup lookup;
        folder.AddItem("8", c.price, "YOU WIN", "SEE THE DESK");
        // The one prize: number 7, a discount whose fraction is dropped.
        folder.CreatePrizes({{6, 50.0, true}, {7, 10.9, false}});

        EXPECT_EQ(events.Take(lookup.Lookup(folder.Folder(), 7, 7, "8")),
                  Found("YOU WIN", "SEE THE DESK", c.prize));
        // A draw adds 7 to the selected numbers. A shown price leaves only the pre-selected 6.
        const std::vector<std::int64_t> selected =
            c.draws ? std::vector<std::int64_t>{6, 7} : std::vector<std::int64_t>{6};
        EXPECT_EQ(folder.SelectedNumbers(), selected);
        // The drawn amount is stored with its fraction dropped: 10.9 becomes 10.0, which is at
        // least 2, so the next scan shows it instead of drawing.
        EXPECT_EQ(folder.ItemField("8", "Price").AsFloat(), c.draws ? 10.0 : *c.price);
        // The next scan shows the stored prize and claims nothing.
        EXPECT_EQ(events.Take(lookup.Lookup(folder.Folder(), 7, 7, "8")).price, c.prize);
        EXPECT_EQ(folder.SelectedCount(), c.draws ? 2 : 1);
        EXPECT_TRUE(events.Messages().empty());
    }
}

// Both "00042" and "+42" parse to item 42. Texts with apostrophes come back whole. The scan count
// starts null and reaches 2.
TEST_F(RandomPrizeLookupTest, LeadingZerosAndSignFindTheItemAndItsTextsAreShownWhole) {
    folder.AddItem("42", 30.0, "CONGRATULATIONS TO OUR WINNER", "O'BRIEN'S GIFT");
    folder.CreateNumberedPrizes(1, 9);
    const LookupResult expected =
        Found("CONGRATULATIONS TO OUR WINNER", "O'BRIEN'S GIFT", "$30.00");
    EXPECT_EQ(Scan("00042"), expected);
    EXPECT_EQ(Scan("+42"), expected);
    EXPECT_EQ(folder.ItemField("42", "ScanCount").AsInt64(), 2);
}

// The bounds may come in either order, and the end bound is excluded. So 1..100 and 100..1 both
// give 1..99, and 20..11 gives 11..19. Equal bounds give that one number.
TEST(RandomPrizeLookupRange, DrawsEveryNumberOfTheRangeAndNoOther) {
    const struct {
        int start, end;
        int first, last;
    } cases[] = {{1, 100, 1, 99}, {100, 1, 1, 99}, {5, 5, 5, 5}, {20, 11, 11, 19}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        PrizeFolder folder;
        ToldMessages events;
        RandomPrizeLookup lookup;
        // Every number 0..101 exists, but only the range's numbers may be drawn.
        folder.CreateNumberedPrizes(0, 101);  // the amount of each prize is its number
        // One item per number in the range, plus one spare item that scans after the range is used
        // up.
        const int codes = c.last - c.first + 1;
        for (int code = 1; code <= codes + 1; ++code)
            folder.AddItem(std::to_string(code));

        std::vector<std::int64_t> drawn;
        for (int code = 1; code <= codes; ++code) {
            const LookupResult result =
                events.Take(lookup.Lookup(folder.Folder(), c.start, c.end, std::to_string(code)));
            ASSERT_TRUE(result.found);
            // The prize reads "$N.00". stoll on the text after "$" stops at the dot and yields N.
            drawn.push_back(std::stoll(result.price.substr(1)));
        }
        std::sort(drawn.begin(), drawn.end());
        std::vector<std::int64_t> expected;
        for (int n = c.first; n <= c.last; ++n)
            expected.push_back(n);
        EXPECT_EQ(drawn, expected);
        EXPECT_EQ(folder.SelectedNumbers(), expected);

        // The range is used up: the next code is not found and draws nothing.
        EXPECT_EQ(
            events.Take(lookup.Lookup(folder.Folder(), c.start, c.end, std::to_string(codes + 1))),
            LookupResult{});
        // The failed scan claimed nothing, and it told the used-up message once.
        EXPECT_EQ(folder.SelectedNumbers(), expected);
        EXPECT_EQ(events.Messages(), std::vector<std::string>{RandomPrizeLookup::UsedUpMessage(
                                         folder.Folder(), c.start, c.end)});
    }
}

// Each round recreates the prizes and resets the item's price to 0, so the item draws again. Of
// the range 1..10, only 7 has a free row, so every seed must land on 7.
TEST_F(RandomPrizeLookupTest, MissingAndSelectedNumbersAreDrawnPast) {
    folder.AddItem("1");
    // Of 1..10 only 7 is free: 3 and 9 are given out, the rest have no row.
    for (std::uint64_t seed = 0; seed < 10; ++seed) {
        SCOPED_TRACE(seed);
        folder.CreatePrizes({{3, 30.0, true}, {7, 70.0, false}, {9, 90.0, true}});
        folder.Exec("UPDATE [TMItems] SET Price = 0");
        RandomPrizeLookup seeded(CountingSeeds(seed));
        EXPECT_EQ(events.Take(seeded.Lookup(folder.Folder(), 1, 11, "1")).price, "$70.00");
        EXPECT_EQ(folder.SelectedNumbers(), (std::vector<std::int64_t>{3, 7, 9}));
    }
    EXPECT_TRUE(events.Messages().empty());
}

// Item 2 starts with a scan count of 41 and a price of 5.0, which is shown without drawing. Only
// item 1's first scan draws, so one number ends up selected.
TEST_F(RandomPrizeLookupTest, EveryScanOfAnItemCounts) {
    folder.AddItem("1");
    folder.AddItem("2", 5.0, "PRIZE", "", 41);
    folder.CreateNumberedPrizes(1, 9);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Scan("1", 1, 10).found);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Scan("02", 1, 10).price, "$5.00");
    EXPECT_EQ(folder.ItemField("1", "ScanCount").AsInt64(), 3);
    EXPECT_EQ(folder.ItemField("2", "ScanCount").AsInt64(), 43);
    EXPECT_EQ(folder.SelectedCount(), 1);
}

// An unknown but well-formed code still returns found, with a fixed text and an empty price, and
// it draws nothing.
TEST_F(RandomPrizeLookupTest, ACodeThatIsNoItemIsAnInvalidCode) {
    folder.AddItem("1");
    folder.CreateNumberedPrizes(1, 9);
    EXPECT_EQ(Scan("999"), Found("Invalid Code", "", "$.00"));
    EXPECT_EQ(folder.SelectedCount(), 0);
}

// Each code fails to parse as a whole int: trailing letters, a value above int max, empty text, a
// lone sign, a decimal, or a leading space. Failed parses must touch neither the scan count nor
// the prizes.
TEST_F(RandomPrizeLookupTest, ACodeThatIsNoWholeNumberFailsTheRequest) {
    folder.AddItem("1");
    folder.CreateNumberedPrizes(1, 9);
    for (const char* code : {"12a", "2147483648", "", "-", "4.2", " 1"}) {
        SCOPED_TRACE(code);
        EXPECT_THROW(Scan(code), LookupError);
    }
    EXPECT_EQ(folder.SelectedCount(), 0);
    EXPECT_TRUE(folder.ItemField("1", "ScanCount").IsNull());
}

// Losing the items table is a failure of the request, not a "not found" result.
TEST_F(RandomPrizeLookupTest, DatabaseFailureFailsTheRequest) {
    // The prize table is there but the items table is not.
    folder.CreateNumberedPrizes(1, 9);
    Database(folder.Folder()).DeleteTable("TMItems");
    EXPECT_THROW(Scan("1"), LookupError);
}

// The missing prize table is checked before counting, since the scan count stays null. Three scans
// tell the message only once.
TEST_F(RandomPrizeLookupTest, AMissingPrizeTableIsToldOnceUntilItIsBack) {
    folder.AddItem("1");
    const std::vector<std::string> told{"Random Numbers table does not exist at location " +
                                        folder.Folder()};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Scan("1"), LookupResult{});
    EXPECT_EQ(events.Messages(), told);
    EXPECT_TRUE(folder.ItemField("1", "ScanCount").IsNull());

    // A successful scan re-arms the message, so deleting the table again tells it a second time.
    folder.CreateNumberedPrizes(1, 9);
    EXPECT_TRUE(Scan("1").found);
    Database(folder.Folder()).DeleteTable("RanNumbers");
    EXPECT_EQ(Scan("1"), LookupResult{});
    EXPECT_EQ(Scan("1"), LookupResult{});
    EXPECT_EQ(events.Messages(), std::vector<std::string>(2, told.front()));

    // No folder at all.
    EXPECT_EQ(events.Take(lookup.Lookup("", 1, 100, "1")), LookupResult{});
    EXPECT_EQ(events.Messages().back(), "Random Numbers table does not exist at location ");
}

// All three numbers of 1..3 are taken. Each scan still counts but leaves the price null, and the
// message is told once.
TEST_F(RandomPrizeLookupTest, AUsedUpRangeEndsNotFoundAndIsToldOnceUntilANumberIsClaimed) {
    folder.AddItem("1");
    folder.AddItem("2");
    folder.CreatePrizes({{1, 10.0, true}, {2, 20.0, true}, {3, 30.0, true}});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Scan("1", 1, 4), LookupResult{});
    const std::string told = RandomPrizeLookup::UsedUpMessage(folder.Folder(), 1, 4);
    EXPECT_NE(told.find("No free prize number remains between 1 and 3"), std::string::npos);
    EXPECT_EQ(events.Messages(), std::vector<std::string>{told});
    EXPECT_EQ(folder.SelectedCount(), 3);
    EXPECT_TRUE(folder.ItemField("1", "Price").IsNull());
    EXPECT_EQ(folder.ItemField("1", "ScanCount").AsInt64(), 3);

    // A range that holds no row at all.
    EXPECT_EQ(Scan("1", 200, 300), LookupResult{});
    EXPECT_EQ(events.Messages().size(), 2u);

    // A freed prize is claimed, which re-arms the message.
    folder.Exec("UPDATE [RanNumbers] SET Selected = 0 WHERE Number = 2");
    EXPECT_EQ(Scan("1", 1, 4).price, "$20.00");
    EXPECT_EQ(Scan("2", 1, 4), LookupResult{});
    EXPECT_EQ(events.Messages().size(), 3u);
}

// Each number is tried at most once, so an unclaimable free row ends the scan as not found. It
// does not loop forever.
TEST_F(RandomPrizeLookupTest, AFreeRowThatCannotBeClaimedStillEnds) {
    // A hand-made prize table without a key: number 5 twice, the first row given out. The free
    // second row counts as free but the claim always finds the first: every number is tried once.
    TableDefinition handMade = PrizeTable::Definition();
    handMade.indexes.clear();
    Database(folder.Folder()).CreateTable("RanNumbers", handMade);
    folder.Exec(
        "INSERT INTO [RanNumbers] (Number, Selected, Discount) VALUES (5, 1, 50), (5, 0, 55)");
    folder.AddItem("1");
    EXPECT_EQ(Scan("1", 0, 1000), LookupResult{});
    EXPECT_EQ(events.Messages().size(), 1u);
    EXPECT_EQ(folder.SelectedCount(), 1);

    // Flags written as text read as the claim reads them: "false" is free, "true" is taken.
    folder.Exec("DELETE FROM [RanNumbers]");
    folder.Exec(
        "INSERT INTO [RanNumbers] (Number, Selected, Discount) VALUES "
        "(3, 'true', 30), (4, 'false', 40)");
    EXPECT_EQ(Scan("1", 3, 5).price, "$40.00");
    EXPECT_EQ(Scan("1", 3, 5).price, "$40.00");
}

// This thread keeps an edit open on the item's row while the scan runs on another thread. The join
// comes before Cancel, so the row stays held for the whole scan.
TEST_F(RandomPrizeLookupTest, APrizeThatCannotBeWrittenGivesItsNumberBack) {
    folder.AddItem("1");
    folder.CreatePrizes({{7, 70.0, false}});
    // Another connection holds the item's row while the scan runs: the scan count is skipped,
    // the prize cannot be written, and the claimed number must not be lost.
    Database database(folder.Folder());
    Query holder(database);
    holder.SetRequestLive(true);
    holder.Add("SELECT * FROM [TMItems] WHERE Barcode = '1'");
    holder.Open();
    holder.Edit();
    bool threw = false;
    std::thread scan([&] {
        try {
            Scan("1", 7, 7);
        } catch (const LookupError&) {
            threw = true;
        }
    });
    scan.join();
    holder.Cancel();
    EXPECT_TRUE(threw);
    // No number stays selected, so the claim of 7 was undone when writing the price failed. Once
    // the row is released, the same number can be claimed.
    EXPECT_EQ(folder.SelectedCount(), 0);
    EXPECT_EQ(Scan("1", 7, 7).price, "$70.00");
}

// Scans of many codes at once, each code by one or several threads, twice over: every code draws
// once, no number goes to two codes, and exactly one row per code is selected.
class RandomPrizeConcurrency : public ::testing::TestWithParam<int> {};

// The settings send DispatchLookup to the random draw over the range 2..102, which means numbers
// 2..101. There are enough for all 20 codes.
TEST_P(RandomPrizeConcurrency, NoNumberIsClaimedTwiceAndNoCodeDrawsTwice) {
    constexpr int kCodes = 20;
    const int threadsPerCode = GetParam();
    PrizeFolder folder;
    ToldMessages events;
    folder.CreateNumberedPrizes(1, 100);
    for (int code = 1; code <= kCodes; ++code)
        folder.AddItem(std::to_string(code));
    auto sources = MakePriceSources();
    HeldSettings settings;
    settings.UseKestrelPrice = false;
    settings.UseRanGenOption = true;
    settings.TicketDataPath = folder.Folder();
    settings.RanGenStart = 2;
    settings.RanGenEnd = 102;

    const int threads = kCodes * threadsPerCode;
    std::vector<std::vector<LookupResult>> results(threads);
    // The latch holds every thread until all have started, so the scans overlap as much as
    // possible.
    std::latch start(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            const std::string code = std::to_string(t % kCodes + 1);
            start.arrive_and_wait();
            for (int round = 0; round < 2; ++round)
                results[t].push_back(
                    events.Take(DispatchLookup(sources, tTellmarkUnit{}, code, settings)));
            // Each thread closes the connections it opened before it ends.
            Database::CloseThreadConnections();
        });
    }
    for (auto& worker : workers)
        worker.join();

    std::map<int, std::string> prizeOfCode;
    for (int t = 0; t < threads; ++t) {
        const int code = t % kCodes + 1;
        for (const LookupResult& result : results[t]) {
            ASSERT_TRUE(result.found);
            // emplace keeps the first price seen for a code, and every later result for that code
            // must match it.
            auto [it, first] = prizeOfCode.emplace(code, result.price);
            EXPECT_EQ(it->second, result.price) << "code " << code;
        }
    }
    std::set<std::string> prizes;
    for (const auto& [code, prize] : prizeOfCode) {
        // No prize may go to two codes. The stored price, cast to int, must rebuild the shown
        // text.
        EXPECT_TRUE(prizes.insert(prize).second) << prize << " given twice";
        EXPECT_EQ("$" +
                      std::to_string(static_cast<int>(
                          folder.ItemField(std::to_string(code), "Price").AsFloat())) +
                      ".00",
                  prize);
        // Every one of a code's scans counts: two rounds for each thread on that code.
        EXPECT_EQ(folder.ItemField(std::to_string(code), "ScanCount").AsInt64(),
                  2 * threadsPerCode);
    }
    EXPECT_EQ(folder.SelectedCount(), kCodes);
    EXPECT_TRUE(events.Messages().empty());
}

// Runs with one thread per code and with three threads racing on each code.
INSTANTIATE_TEST_SUITE_P(ThreadsPerCode, RandomPrizeConcurrency, ::testing::Values(1, 3));

}  // namespace
}  // namespace tellmark
