// The Item Data page's table: numbering of new items, the barcode rule, and the edit that stores
// only what the user changed, against a scan that counts meanwhile and a row another user holds.
#include "itemdata/ItemsDataSet.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "ItemsFixture.h"
#include "itemdata/ItemsMessages.h"

namespace tellmark {
namespace {

using Outcome = ItemsDataSet::PostOutcome;

std::int64_t Number(const ItemsDataSet& table) {
    return table.Buffer()[ItemField::Number].AsInt64();
}

std::string Type(ItemsDataSet& table, std::int64_t row, ItemField field, const std::string& text) {
    return table.SetFieldText(row, field, text, ItemFieldName(field));
}

// The look-up's count of one scan of the code, on a thread (and connection) of its own, as a
// connection's worker counts it.
void CountScan(const std::string& folder, const std::string& code) {
    std::thread([&] {
        Database db(folder);
        Query query(db);
        ItemsTable::SelectByBarcode(query, code);
        query.SetRequestLive(true);
        query.Open();
        query.Edit();
        query.SetField("ScanCount", query.FieldByName("ScanCount").AsInteger() + 1);
        query.Post();
        Database::CloseThreadConnections();
    }).join();
}

TEST(ItemsDataSet, NewItemsAreNumberedAndAnItemWithoutBarcodeIsNotStored) {
    ItemsFixture fixture;
    ItemsDataSet table;
    ASSERT_TRUE(table.Open(fixture.Folder()));
    // An empty table: the first item is 1.
    table.Insert(0);
    EXPECT_EQ(Number(table), 1);
    EXPECT_EQ(Type(table, 0, ItemField::Barcode, "100"), "");
    EXPECT_EQ(table.Post().outcome, Outcome::Posted);
    // Insert, cancel, insert: the same number twice.
    table.Insert(1);
    EXPECT_EQ(Number(table), 2);
    table.Cancel();
    table.Insert(1);
    EXPECT_EQ(Number(table), 2);
    // No barcode: not stored, and the number is given back.
    Type(table, 1, ItemField::Description, "NO CODE");
    EXPECT_EQ(table.Post().outcome, Outcome::Discarded);
    EXPECT_EQ(table.NextRecNo, 2);
    EXPECT_EQ(fixture.Items().size(), 1u);
    // An item whose barcode is cleared keeps what it had.
    EXPECT_EQ(Type(table, 0, ItemField::Description, "CHANGED"), "");
    EXPECT_EQ(Type(table, 0, ItemField::Barcode, ""), "");
    EXPECT_EQ(table.Post().outcome, Outcome::Discarded);
    EXPECT_EQ(fixture.Items(), (std::vector<ItemRow>{{1, "100", "", "", {}, {}, {}}}));
}

TEST(ItemsDataSet, TheNextNumberIsAboveEveryNumberThere) {
    // Items 1 to 5 with 2 deleted: a record count of 4 would hand out 5 a second time.
    ItemsFixture fixture({Item(1, "A"), Item(3, "C"), Item(4, "D"), Item(5, "E")});
    ItemsDataSet table;
    ASSERT_TRUE(table.Open(fixture.Folder()));
    EXPECT_EQ(table.NextRecNo, 6);
}

TEST(ItemsDataSet, AnEditStoresOnlyTheFieldsTheUserChanged) {
    ItemsFixture fixture({Item(1, "A", 7, "SOAP")});
    ItemsDataSet table;
    ASSERT_TRUE(table.Open(fixture.Folder()));
    EXPECT_EQ(Type(table, 0, ItemField::Price, "4.25"), "");
    // A scan counts the item while the user edits its price.
    CountScan(fixture.Folder(), "A");
    EXPECT_EQ(table.Post().outcome, Outcome::Posted);
    const ItemRow stored = fixture.Items().at(0);
    EXPECT_EQ(stored.Price, 4.25);
    EXPECT_EQ(stored.ScanCount, 8);
    EXPECT_EQ(stored.Description, "SOAP");
}

TEST(ItemsDataSet, APostRefusedForABusyRowKeepsTheEditForAnotherTry) {
    ItemsFixture fixture({Item(1, "A", 7)});
    ItemsDataSet table;
    ASSERT_TRUE(table.Open(fixture.Folder()));
    EXPECT_EQ(Type(table, 0, ItemField::Description, "NEW"), "");

    // Another user holds the row, longer than an edit waits for it.
    std::promise<void> held, release;
    std::thread holder([&] {
        Database db(fixture.Folder());
        Query query(db);
        ItemsTable::SelectByBarcode(query, "A");
        query.SetRequestLive(true);
        query.Open();
        query.Edit();
        held.set_value();
        release.get_future().wait();
        query.Cancel();
        query.Close();
        Database::CloseThreadConnections();
    });
    held.get_future().wait();
    const auto busy = table.Post();
    release.set_value();
    holder.join();
    EXPECT_EQ(busy.outcome, Outcome::Busy);
    EXPECT_EQ(busy.message, ItemsMessages::kRecordBusy);
    EXPECT_EQ(table.State(), DataSetState::Edit);
    EXPECT_EQ(fixture.Items().at(0).Description, "");

    EXPECT_EQ(table.Post().outcome, Outcome::Posted);
    EXPECT_EQ(fixture.Items().at(0).Description, "NEW");
}

TEST(ItemsDataSet, BadValuesAreRefusedAndNothingIsStored) {
    ItemsFixture fixture({Item(1, "A")});
    ItemsDataSet table;
    ASSERT_TRUE(table.Open(fixture.Folder()));
    const struct {
        ItemField field;
        std::string text;
        std::string message;
    } refused[] = {
        {ItemField::Price, "abc", "'abc' is not a valid number for Price."},
        {ItemField::Tickets, "2.5", "'2.5' is not a valid whole number for Tickets."},
        {ItemField::ScanCount, "3000000000",
         "'3000000000' is not a valid whole number for ScanCount."},
        {ItemField::Barcode, std::string(19, '7'),
         "Barcode can hold at most 18 characters; this text has 19."},
        {ItemField::Description, std::string(41, 'x'),
         "Description can hold at most 40 characters; this text has 41."},
        {ItemField::Number, "9", "Number cannot be changed here: Renumber numbers the items."},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(Type(table, 0, r.field, r.text), r.message);
        EXPECT_EQ(table.State(), DataSetState::Browse);
    }
    EXPECT_EQ(fixture.Items(), (std::vector<ItemRow>{Item(1, "A")}));
}

TEST(ItemsDataSet, TheBarcodeSearchComparesExactly) {
    ItemsFixture fixture({Item(1, "ABC"), Item(2, "abd")});
    ItemsDataSet table;
    ASSERT_TRUE(table.Open(fixture.Folder()));
    table.SetIndex(SortForColumn(ItemField::Barcode).index);
    EXPECT_EQ(table.Cursor().FindBarcode("abc"), std::nullopt);
    EXPECT_EQ(table.Cursor().FindBarcode("abd"), 1);
    // The incremental search ignores letter case and goes to the nearest record.
    table.SetIndex(SortForColumn(ItemField::Description).index);
    EXPECT_EQ(table.Cursor().Nearest(FieldValue("zzz")), 1);
}

}  // namespace
}  // namespace tellmark
