/*
 * Checks the prize table's parts one at a time. ParseNumber and DrawRange are tested as pure
 * functions. ParseList and MakeRange either build PrizeRow vectors or throw PrizeTableError.
 * Create, Status and SelectNumber work on a table file in a temporary folder. Rows from MakeRange
 * go to Create, Status counts that table, and SelectNumber only fills a Query that the caller then
 * opens. The look-up test runs the same query behind EXPLAIN QUERY PLAN, once on a table Create
 * made and once on one made by the SQLite shell, to see that it searches by key.
 */
#include "tables/PrizeTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "engine/Database.h"
#include "engine/EngineError.h"
#include "engine/Query.h"
#include "testkit/SqliteShell.h"
#include "testkit/TempDir.h"

namespace tellmark {
namespace {

// A sign and any number of leading zeros are taken, so "000…007" is 7. Blanks on either side, a
// decimal point, hex and a lone "-" are refused. So is anything outside int32: 2147483648 is one
// past the maximum and gives nullopt, while -2147483648 is exactly the minimum.
TEST(PrizeNumber, IsA32BitDecimalWholeNumber) {
    const struct {
        const char* text;
        std::optional<std::int32_t> number;
    } cases[] = {
        {"42", 42},
        {"00042", 42},
        {"+42", 42},
        {"-42", -42},
        {"0", 0},
        {"000000000000000000000000007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"12a", std::nullopt},
        {"4.2", std::nullopt},
        {" 42", std::nullopt},
        {"42 ", std::nullopt},
        {"0x2A", std::nullopt},
    };
    for (const auto& c : cases) {
        // Tags each expectation with its input text, so a failure names the case that broke.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PrizeTable::ParseNumber(c.text), c.number);
    }
}

TEST(PrizeDrawRange, DrawsFromTheLowEndUpToButNotIncludingTheHighEnd) {
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = std::numeric_limits<int>::max();
    const struct {
        int start, end;
        // Low is 64-bit and count is unsigned 64-bit so that kMin..kMax, whose count is
        // 4294967295, fits.
        std::int64_t low;
        std::uint64_t count;
    } cases[] = {
        {1, 100, 1, 99},       {100, 1, 1, 99},     {5, 5, 5, 1},
        {0, 0, 0, 1},          {-10, -20, -20, 10}, {kMin, kMax, kMin, 0xFFFFFFFFull},
        {kMax, kMax, kMax, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        const auto range = PrizeTable::DrawRange(c.start, c.end);
        EXPECT_EQ(range.low, c.low);
        EXPECT_EQ(range.count, c.count);
    }
}

TEST(PrizeTable, ReadsAPrizeList) {
    // The header line is skipped because the last argument is true. Blanks around fields are
    // trimmed, the empty CRLF line is dropped, and both CRLF and bare LF end a line. Each row
    // comes back with selected false.
    const auto rows =
        PrizeTable::ParseList("Number;Amount\r\n 1 ; 10\r\n\r\n2;25.5\n-3;2", ';', true);
    EXPECT_EQ(rows, (std::vector<PrizeRow>{{1, 10.0, false}, {2, 25.5, false}, {-3, 2.0, false}}));
    // A tab delimiter with no header line. The two-value brace form leaves selected at its
    // default.
    EXPECT_EQ(PrizeTable::ParseList("7\t100", '\t', false), (std::vector<PrizeRow>{{7, 100.0}}));
}

TEST(PrizeTable, RejectsABadPrizeListNamingTheLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"1,10\n2", "line 2: expected a number and an amount"},
        {"1,10\nx,5", "line 2: \"x\" is not a 32-bit whole number"},
        {"3000000000,5", "line 1: \"3000000000\" is not a 32-bit whole number"},
        {"1,ten", "line 1: \"ten\" is not an amount"},
        {"1,", "line 1: \"\" is not an amount"},
        {"1,1.5", "line 1: the amount must be 2 or more"},
        {"1,-5", "line 1: the amount must be 2 or more"},
        {"1,nan", "line 1: \"nan\" is not an amount"},
        {"1,5,6", "line 1: more than two fields"},
        {"1,5\n\n1,6", "line 3: the number 1 is listed twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            // Only PrizeTableError is caught, and ADD_FAILURE flags any text that parsed. The
            // match is on a substring, so the message may say more.
            PrizeTable::ParseList(c.text, ',', false);
            ADD_FAILURE() << "accepted";
        } catch (const PrizeTableError& error) {
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
        }
    }
}

// The ends are accepted in either order: 3..1 gives rows 1, 2 and 3, each with the amount 5.
// MakeRange throws for an amount under 2, for an end beyond int32 such as 3000000000, and for the
// 20,000,001 numbers of 0..20,000,000.
TEST(PrizeTable, MakesARangeEitherWayRound) {
    EXPECT_EQ(PrizeTable::MakeRange(3, 1, 5.0),
              (std::vector<PrizeRow>{{1, 5.0}, {2, 5.0}, {3, 5.0}}));
    EXPECT_THROW(PrizeTable::MakeRange(1, 3, 1.0), PrizeTableError);
    EXPECT_THROW(PrizeTable::MakeRange(1, 3000000000LL, 5.0), PrizeTableError);
    EXPECT_THROW(PrizeTable::MakeRange(0, 20'000'000, 5.0), PrizeTableError);
}

TEST(PrizeTable, CreatesFillsAndCountsTheTable) {
    test::TempDir dir;
    const std::string folder = (dir / "data" / "prizes").string();
    // MakeRange counts from 1, so rows[4] is number 5 and rows[9] is number 10.
    std::vector<PrizeRow> rows = PrizeTable::MakeRange(1, 1200, 10.0);  // more than one insert
    // With number 5 selected, Status counts 1199 of 1200 as free.
    rows[4].selected = true;
    // A fractional discount on number 10 shows that SelectNumber returns that exact row.
    rows[9].amount = 10.9;
    // The data/prizes folders do not exist yet. Create makes them and writes RanNumbers.dat
    // inside.
    PrizeTable::Create(folder, rows, false);
    EXPECT_TRUE(std::filesystem::exists(dir / "data" / "prizes" / "RanNumbers.dat"));
    EXPECT_EQ(Database(folder).ReadDefinition("RanNumbers").fields,
              PrizeTable::Definition().fields);

    PrizeTableStatus status = PrizeTable::Status(folder);
    EXPECT_EQ(status.total, 1200);
    EXPECT_EQ(status.free, 1199);
    EXPECT_EQ(status.lowest, 1);
    EXPECT_EQ(status.highest, 1200);
    // The pair (11, 1) is read like DrawRange: numbers 1 up to but not including 11. That gives a
    // total of 10, and the selected number 5 leaves 9 free.
    status = PrizeTable::Status(folder, std::make_pair(11, 1));
    EXPECT_EQ(status.total, 10);
    EXPECT_EQ(status.free, 9);

    Database database(folder);
    Query query(database);
    // SelectNumber only adds the query's text; Open runs it.
    PrizeTable::SelectNumber(query, 10);
    query.Open();
    EXPECT_EQ(query.FieldByName("Discount").AsFloat(), 10.9);
    EXPECT_EQ(query.FieldByName("Selected").AsInt64(), 0);
    query.Close();

    // An existing table stays unless replaced.
    EXPECT_THROW(PrizeTable::Create(folder, {{1, 5.0}}, false), PrizeTableError);
    EXPECT_EQ(PrizeTable::Status(folder).total, 1200);
    // With replace true, the single new row takes the place of all 1200.
    PrizeTable::Create(folder, {{1, 5.0}}, true);
    EXPECT_EQ(PrizeTable::Status(folder).total, 1);
}

// The look-up's query of a prize number searches the table's key, on the table that
// tellmark-prizes makes and on one that another program made with an index of Number.
TEST(PrizeTable, TheLookUpOfANumberSearchesItsKey) {
    // Runs the same check on the table Create makes and on a foreign one, each in a fresh folder.
    for (const bool foreign : {false, true}) {
        SCOPED_TRACE(foreign ? "made by another program" : "made by tellmark-prizes");
        test::TempDir dir;
        if (foreign) {
            // The foreign table keys Number through a separate unique index, so the search must
            // find and use that index.
            test::RunSqliteShell(dir / "RanNumbers.dat",
                                 "CREATE TABLE RanNumbers (Number INTEGER NOT NULL, Selected "
                                 "BOOLEAN, Discount REAL);"
                                 "CREATE UNIQUE INDEX RanNumbersNumber ON RanNumbers (Number);"
                                 "INSERT INTO RanNumbers VALUES (7, 0, 25);");
        } else {
            PrizeTable::Create(dir.path().string(), {{7, 25, false}}, false);
        }
        Database db(dir.path().string());
        Query plan(db);
        // EXPLAIN QUERY PLAN goes in first so that SelectNumber's text follows it. Open then
        // returns SQLite's plan rows, and "SEARCH … USING" in detail means an index look-up rather
        // than a scan.
        plan.Add("EXPLAIN QUERY PLAN");
        PrizeTable::SelectNumber(plan, 7);
        plan.Open();
        ASSERT_FALSE(plan.Eof());
        EXPECT_TRUE(plan.FieldByName("detail").AsString().starts_with("SEARCH RanNumbers USING"))
            << plan.FieldByName("detail").AsString();
        // A second query without the plan prefix returns the row itself, so its Discount of 25 can
        // be read.
        Query q(db);
        PrizeTable::SelectNumber(q, 7);
        q.Open();
        ASSERT_FALSE(q.Eof());
        EXPECT_EQ(q.FieldByName("Discount").AsFloat(), 25);
        // Closes the connections this thread opened before the pass ends and its folder goes.
        Database::CloseThreadConnections();
    }
}

// A folder with no table fails with an EngineError carrying TableNotFound, not with
// PrizeTableError.
TEST(PrizeTable, StatusOfAMissingTableFails) {
    test::TempDir dir;
    try {
        PrizeTable::Status(dir.path().string());
        ADD_FAILURE() << "no error";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.Code(), EngineCode::TableNotFound);
    }
}

}  // namespace
}  // namespace tellmark
