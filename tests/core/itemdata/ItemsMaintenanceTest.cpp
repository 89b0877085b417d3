// Renumber, Reset Scanned and the deletion of marked runs on a real table: what each leaves,
// including a renumber cancelled half-way.
#include "itemdata/ItemsMaintenance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>
#include <thread>

#include "ItemsFixture.h"
#include "itemdata/ItemsCursor.h"

namespace tellmark {
namespace {

// Barcodes are compared as text without regard to case, so "10" sorts before "9" and "A1" before
// "a2". The count of changed items leaves out those already on their number: in the first case
// only A1 keeps 3, giving 4.
TEST(Renumber, NumbersEveryItemInBarcodeOrderAsText) {
    const struct {
        const char* name;
        std::vector<ItemRow> items;
        std::map<std::string, std::int32_t> numbers;
        std::int64_t changed;
    } cases[] = {
        {"text order, letter case ignored",
         {Item(1, "9"), Item(2, "10"), Item(3, "A1"), Item(4, "b0"), Item(5, "a2")},
         {{"10", 1}, {"9", 2}, {"A1", 3}, {"a2", 4}, {"b0", 5}},
         4},
        {"after a deletion, two items share 5",
         {Item(1, "A"), Item(3, "C"), Item(4, "D"), Item(5, "E"), Item(5, "F")},
         {{"A", 1}, {"C", 2}, {"D", 3}, {"E", 4}, {"F", 5}},
         3},
        {"already consecutive: nothing written",
         {Item(1, "A"), Item(2, "B")},
         {{"A", 1}, {"B", 2}},
         0},
        {"an empty table", {}, {}, 0},
    };
    // Each case gets a fresh table, because Renumber rewrites the one it is given.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ItemsFixture table(c.items);
        RunProgress progress;
        const RenumberResult r = ItemsMaintenance::Renumber(table.Db(), progress);
        EXPECT_EQ(table.NumbersByBarcode(), c.numbers);
        EXPECT_EQ(r.items, std::ssize(c.items));
        EXPECT_EQ(r.changed, c.changed);
        EXPECT_FALSE(r.cancelled);
        // A complete run ends with the progress at its total, even on an empty table.
        EXPECT_EQ(progress.Done(), progress.Total());
    }
}

// Shuffling with a fixed seed gives the same permutation on every run. The rings are that
// permutation's cycles, and each must be moved without two items holding one number at once.
TEST(Renumber, CancelledHalfWayLeavesEveryItemANumberHeldOnce) {
    // Numbers in no relation to the barcodes: every item moves, round long rings.
    constexpr int kItems = 20000;
    std::vector<std::int32_t> numbers(kItems);
    std::iota(numbers.begin(), numbers.end(), 1);
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(11));
    std::vector<ItemRow> items;
    for (int i = 0; i < kItems; ++i)
        items.push_back(Item(numbers[i], "C" + std::to_string(100000 + i)));
    ItemsFixture table(items);

    RunProgress progress;
    std::thread canceller([&] {
        // Past the reading, in the middle of the rings.
        while (progress.Done() < progress.Total() * 3 / 4 || progress.Total() == 0)
            std::this_thread::yield();
        progress.Cancel();
    });
    const RenumberResult r = ItemsMaintenance::Renumber(table.Db(), progress);
    canceller.join();
    EXPECT_TRUE(r.cancelled);
    // Some items moved and some did not, which shows the cancel came during the writing.
    EXPECT_GT(r.changed, 0);
    EXPECT_LT(r.changed, kItems);

    // Insert fails on a number already seen, so any shared number is reported. The size check then
    // proves that every one of the 20000 items kept a number.
    std::set<std::int32_t> held;
    for (const ItemRow& row : table.Items())
        EXPECT_TRUE(held.insert(row.Number).second) << "number " << row.Number << " held twice";
    EXPECT_EQ(std::ssize(held), kItems);

    // A second run finishes the work.
    RunProgress again;
    ItemsMaintenance::Renumber(table.Db(), again);
    const auto byBarcode = table.NumbersByBarcode();
    int expected = 0;
    // The map is in byte order. Every barcode is "C" plus six digits, so this matches Renumber's
    // order, and the numbers must run 1, 2, 3 and on.
    for (const auto& [barcode, number] : byBarcode)
        EXPECT_EQ(number, ++expected) << barcode;
}

TEST(ResetScanned, ZeroesPositiveCountsOnly) {
    std::vector<ItemRow> items = {Item(1, "NULL"), Item(2, "ZERO", 0), Item(3, "NEGATIVE", -5),
                                  Item(4, "ONE", 1), Item(5, "MANY", 100)};
    // More than one transaction's worth.
    for (int i = 0; i < ItemsMaintenance::kRowsPerReset + 10; ++i)
        items.push_back(Item(10 + i, "X" + std::to_string(i), 1 + i % 7));
    ItemsFixture table(items);
    RunProgress progress;
    const ResetResult r = ItemsMaintenance::ResetScanned(table.Db(), progress);
    EXPECT_EQ(r.reset, ItemsMaintenance::kRowsPerReset + 12);
    std::map<std::string, std::optional<std::int32_t>> counts;
    for (const ItemRow& row : table.Items())
        counts[row.Barcode] = row.ScanCount;
    // Only positive counts change: an empty count, a zero and a negative one stay as they were.
    EXPECT_EQ(counts["NULL"], std::nullopt);
    EXPECT_EQ(counts["ZERO"], 0);
    EXPECT_EQ(counts["NEGATIVE"], -5);
    EXPECT_EQ(counts["ONE"], 0);
    EXPECT_EQ(counts["MANY"], 0);
    EXPECT_EQ(counts["X77"], 0);
}

TEST(DeleteRuns, DeletesTheMarkedRunsOfTheOrderOnly) {
    std::vector<ItemRow> items;
    for (int i = 0; i < 10; ++i)  // descriptions in the reverse of the numbers
        items.push_back(
            Item(i + 1, "B" + std::to_string(i), std::nullopt, "D" + std::to_string(9 - i)));
    ItemsFixture table(items);
    ItemsCursor cursor(table.Db());
    // A run is read along this cursor's index. DeleteRuns is given the same index so that it walks
    // the runs in the same order.
    cursor.SetIndex(ItemsIndex::Desc);
    cursor.Recount();
    // Rows 1-3 and 7-8 of the description order: D1, D2, D3, D7, D8.
    const std::vector<RowRun> runs = {{*cursor.At(1), 3}, {*cursor.At(7), 2}};
    RunProgress progress;
    const DeleteResult r =
        ItemsMaintenance::DeleteRuns(table.Db(), ItemsIndex::Desc, runs, progress);
    EXPECT_EQ(r.deleted, 5);
    std::vector<std::string> left;
    for (const ItemRow& row : table.Items())
        left.push_back(row.Description);
    // The rows left are D0, D4, D5, D6 and D9. Read back by Number they come in reverse, because
    // descriptions run opposite to the numbers.
    EXPECT_EQ(left, (std::vector<std::string>{"D9", "D6", "D5", "D4", "D0"}));
}

}  // namespace
}  // namespace tellmark
