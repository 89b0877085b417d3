// The item-table look-up: the answer texts, the scan count and its locking.
#include "sources/ItemPriceLookup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/Database.h"
#include "engine/Query.h"
#include "tables/ItemsTable.h"
#include "testkit/TempDir.h"

namespace tellmark {
namespace {

using test::TempDir;

const std::string k17 = "ABCDEFGHIJKLMNOPQ";
const std::string k40 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
const std::string k60 = k40 + "efghijklmnopqrstuvwx";

class ItemLookup : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(ItemsTable::Check(dir.path().string()));
        // Written as another program would, with null texts.
        Exec(
            "INSERT INTO TMItems (Number, Barcode, Description, DisplayDesc, Price, Tickets, "
            "ScanCount) VALUES "
            "(1, '123', 'WIDGET', '', 3.5, 25, 7), "
            "(2, '', 'NO CODE', NULL, 1, 2, NULL), "
            "(3, 'O''BRIEN', 'IRISH', NULL, 1234.5, NULL, NULL), "
            "(4, 'MUG', 'COFFEE MUG', '', NULL, NULL, NULL), "
            "(5, 'L17', 'x', '" +
            k17 +
            "', 1, 1, NULL), "
            "(6, 'L18', 'x', '" +
            k17 +
            "R', 1, 1, NULL), "
            "(7, 'L40', 'x', '" +
            k40 +
            "', 1, 1, NULL), "
            "(8, 'L60', '" +
            k60 +
            "', '', 1, 1, NULL), "
            "(9, 'ABC', 'UPPER', NULL, 1, 1, NULL), "
            "(10, 'DUP', 'FIRST', NULL, 1, 1, NULL), "
            "(11, 'DUP', 'SECOND', NULL, 1, 1, NULL)");
        settings.TicketDataPath = dir.path().string();
    }
    void Exec(const std::string& sql) {
        Database db(dir.path().string());
        Query q(db);
        q.Add(sql);
        q.ExecSQL();
    }
    FieldValue Count(int number) {
        Database db(dir.path().string());
        Query q(db);
        q.Add("SELECT ScanCount FROM TMItems WHERE Number = " + std::to_string(number));
        q.Open();
        return q.FieldByName("ScanCount");
    }
    bool Lookup(const std::string& code, std::string& first, std::string& second,
                std::string& value) {
        return ItemPriceLookup(tTellmarkUnit{}, code, first, second, value, settings,
                               MoneyFormat::UnitedStates());
    }
    TempDir dir;
    HeldSettings settings;
};

TEST_F(ItemLookup, AnswersAndCounts) {
    struct Case {
        std::string code;
        bool removeZeros;
        int displayInfoType;
        bool found;
        std::string first, second, value;
        int number;            // the row whose count rises
        std::int64_t counted;  // its count afterwards
    };
    const Case cases[] = {
        {"123", false, 0, true, "WIDGET", "", "25", 1, 8},
        {"000123", true, 0, true, "WIDGET", "", "25", 1, 9},
        {"000123", false, 0, false, "", "", "", 1, 9},
        {"0000", true, 0, true, "NO CODE", "", "2", 2, 1},   // zeros only: the empty code
        {"O'BRIEN", false, 0, true, "IRISH", "", "", 3, 1},  // null tickets: empty
        {"O'BRIEN", false, 1, true, "IRISH", "", "$1,234.50", 3, 2},
        {"123", false, 1, true, "WIDGET", "", "$3.50", 1, 10},
        {"MUG", false, 2, true, "COFFEE MUG", "", "$0.00", 4, 1},  // null price is zero
        {"L17", false, 0, true, k17, "", "1", 5, 1},
        {"L18", false, 0, true, k17, "R", "1", 6, 1},
        {"L40", false, 0, true, k17, k40.substr(17), "1", 7, 1},
        {"L60", false, 0, true, k17, k60.substr(17, 40), "1", 8, 1},
        {"abc", false, 0, false, "", "", "", 9, 0},  // codes compare exactly
        {"MISSING", false, 0, false, "", "", "", 9, 0},
    };
    for (const auto& c : cases) {
        settings.RemoveZeros = c.removeZeros;
        settings.DisplayInfoType = c.displayInfoType;
        std::string first, second, value;
        EXPECT_EQ(Lookup(c.code, first, second, value), c.found) << c.code;
        EXPECT_EQ(first, c.first) << c.code;
        EXPECT_EQ(second, c.second) << c.code;
        EXPECT_EQ(value, c.value) << c.code;
        EXPECT_EQ(Count(c.number).AsInt64(), c.counted) << c.code;
    }
}

TEST_F(ItemLookup, TwoItemsWithOneCodeCountOnlyTheFirst) {
    std::string first, second, value;
    ASSERT_TRUE(Lookup("DUP", first, second, value));
    const bool firstAnswered = first == "FIRST";
    EXPECT_TRUE(firstAnswered || first == "SECOND");
    EXPECT_EQ(Count(firstAnswered ? 10 : 11).AsInt64(), 1);
    EXPECT_TRUE(Count(firstAnswered ? 11 : 10).IsNull());
}

TEST_F(ItemLookup, AMissingTableOrFolderIsNotFound) {
    std::string first, second, value;
    settings.TicketDataPath = (dir / "elsewhere").string();
    EXPECT_FALSE(Lookup("123", first, second, value));
    settings.TicketDataPath = "";
    EXPECT_FALSE(Lookup("123", first, second, value));
    settings.TicketDataPath = dir.path().string();
    Database(dir.path().string()).DeleteTable("TMItems");
    EXPECT_FALSE(Lookup("123", first, second, value));
}

TEST_F(ItemLookup, ConcurrentScansLoseNoCount) {
    constexpr int kThreads = 50, kScans = 200;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kScans; ++i) {
                std::string first, second, value;
                if (!ItemPriceLookup(tTellmarkUnit{}, "MUG", first, second, value, settings,
                                     MoneyFormat::UnitedStates()))
                    ++failures;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(Count(4).AsInt64(), kThreads * kScans);
}

TEST_F(ItemLookup, ARowHeldByAnotherWriterIsNotFoundAndKeepsItsCount) {
    std::atomic<bool> holding{false}, release{false};
    std::thread writer([&] {
        Database db(dir.path().string());
        Query q(db);
        q.SetRequestLive(true);
        ItemsTable::SelectByBarcode(q, "123");
        q.Open();
        q.Edit();
        q.SetField("ScanCount", FieldValue(100));
        holding = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        q.Cancel();
    });
    while (!holding)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::string first, second, value;
    EXPECT_FALSE(Lookup("123", first, second, value));
    release = true;
    writer.join();
    EXPECT_EQ(Count(1).AsInt64(), 7);
    EXPECT_TRUE(Lookup("123", first, second, value));
    EXPECT_EQ(Count(1).AsInt64(), 8);
}

TEST(ItemPriceSource, FillsTheLookupResult) {
    TempDir dir;
    ASSERT_TRUE(ItemsTable::Check(dir.path().string()));
    Database db(dir.path().string());
    ItemsTable::Insert(db, {{1, "9", "BLUE WIDGET", "BLUE WIDGET EXTRA LARGE", 4.99, {}, {}}});
    HeldSettings settings;
    settings.UseTicketOption = true;
    settings.TicketDataPath = dir.path().string();
    settings.DisplayInfoType = 1;
    ItemPriceSource source(MoneyFormat::UnitedStates());
    const LookupResult r = source.Lookup(tTellmarkUnit{}, "9", settings);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.description, "BLUE WIDGET EXTRA");
    EXPECT_EQ(r.secondLine, " LARGE");
    EXPECT_EQ(r.price, "$4.99");
    EXPECT_FALSE(r.onSale);
}

}  // namespace
}  // namespace tellmark
