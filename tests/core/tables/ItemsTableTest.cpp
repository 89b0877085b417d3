// The items table's statements: what goes in comes back, and each select finds its rows.
#include "tables/ItemsTable.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/Database.h"
#include "engine/Query.h"
#include "testkit/SqliteShell.h"
#include "testkit/TempDir.h"

namespace tellmark {
namespace {

// Opens the query and reads each row through ItemsTable::Read until Eof, so tests compare whole
// ItemRows.
std::vector<ItemRow> Rows(Query& query) {
    query.Open();
    std::vector<ItemRow> rows;
    for (; !query.Eof(); query.Next())
        rows.push_back(ItemsTable::Read(query));
    return rows;
}

TEST(ItemsTable, WhatGoesInComesBackAndEachSelectFindsItsRows) {
    test::TempDir dir;
    ASSERT_TRUE(ItemsTable::Check(dir.path().string()));
    Database db(dir.path().string());
    // Quotes and a semicolon in the texts must come back unchanged after they pass through the
    // insert statements.
    const ItemRow quoted{1, "O'BRIEN", "IRISH; 'STEW'", "", 1234.5, 25, 7};
    // Strings with embedded NUL bytes, three bytes and one byte long, keep their full length; the
    // optional fields left empty must come back empty.
    const ItemRow nuls{2,           std::string("A\0B", 3), std::string("\0", 1),
                       "X",         std::nullopt,           std::nullopt,
                       std::nullopt};
    const ItemRow prize{3, "42", "CARD 42", "SCRATCH AND WIN", 0.0, 0, 0};
    // More than one statement's worth of items.
    std::vector<ItemRow> items = {quoted, nuls, prize};
    // Item i has Barcode "C" followed by i, Price i * 0.25 and Tickets i % 50; item 4, for
    // example, has Price 1.0 and Tickets 4.
    for (int i = 4; i <= 1200; ++i)
        items.push_back({i, "C" + std::to_string(i), "", "", i * 0.25, i % 50, std::nullopt});
    ItemsTable::Insert(db, items);
    EXPECT_EQ(ItemsTable::Count(db), 1200);

    Query all(db);
    ItemsTable::SelectAll(all);
    // SelectAll must return every item in the order the items were inserted.
    EXPECT_EQ(Rows(all), items);

    const struct {
        std::string barcode;
        std::vector<ItemRow> found;
    } cases[] = {
        {"O'BRIEN", {quoted}},
        {"o'brien", {}},  // codes compare exactly
        {std::string("A\0B", 3), {nuls}},
        {"A", {}},
        {"42", {prize}},
    };
    for (const auto& c : cases) {
        Query byBarcode(db);
        ItemsTable::SelectByBarcode(byBarcode, c.barcode);
        EXPECT_EQ(Rows(byBarcode), c.found) << c.barcode;
    }
    Query byCode(db);
    // Prize code 42 finds the item whose Barcode is the text "42".
    ItemsTable::SelectPrizeCode(byCode, 42);
    EXPECT_EQ(Rows(byCode), std::vector<ItemRow>{prize});
}

// The plan of a query's statement, its lines joined.
std::string Plan(Database& db, const std::function<void(Query&)>& select) {
    Query q(db);
    // The plan prefix comes first, and the select then adds its own statement text after it, so
    // opening the query returns plan rows instead of data.
    q.Add("EXPLAIN QUERY PLAN");
    select(q);
    q.Open();
    std::string plan;
    for (; !q.Eof(); q.Next())
        plan += q.FieldByName("detail").AsString() + "\n";
    return plan;
}

// Each select of an item by its code searches an index of Barcode, on Tellmark's own table and on
// one that another program made to the table's definition (its case-insensitive BCode alone), and
// finds the code exactly on both.
TEST(ItemsTable, TheSelectsOfACodeSearchAnIndexOfEveryTableMadeToTheDefinition) {
    // Two barcodes differ only in letter case, so an exact search must tell them apart.
    const std::vector<ItemRow> rows = {
        {1, "ab", "LOWER", "", 1, 1, std::nullopt},
        {2, "AB", "UPPER", "", 1, 1, std::nullopt},
        {3, "42", "CARD 42", "", 0, 0, std::nullopt},
    };
    const struct {
        const char* made;
        bool foreign;
    } tables[] = {{"by Tellmark", false}, {"by another program", true}};
    for (const auto& t : tables) {
        SCOPED_TRACE(t.made);
        test::TempDir dir;
        // The table another program made has only the case-insensitive BCode index, without any
        // exact companion.
        if (t.foreign)
            test::RunSqliteShell(dir / "TMItems.dat", test::ForeignItemsTableSql());
        else
            ASSERT_TRUE(ItemsTable::Check(dir.path().string()));
        Database db(dir.path().string());
        ItemsTable::Insert(db, rows);
        const struct {
            const char* name;
            std::function<void(Query&)> select;
            std::vector<ItemRow> found;
        } selects[] = {
            {"by barcode", [](Query& q) { ItemsTable::SelectByBarcode(q, "ab"); }, {rows[0]}},
            {"by barcode", [](Query& q) { ItemsTable::SelectByBarcode(q, "AB"); }, {rows[1]}},
            {"prize code", [](Query& q) { ItemsTable::SelectPrizeCode(q, 42); }, {rows[2]}},
        };
        for (const auto& s : selects) {
            const std::string plan = Plan(db, s.select);
            // Every plan must search the BCode index with an equality on Barcode, and the rows
            // found must still match the code exactly.
            EXPECT_TRUE(plan.starts_with("SEARCH TMItems USING INDEX BCode") &&
                        plan.find("(Barcode=?)") != std::string::npos)
                << s.name << ": " << plan;
            Query q(db);
            s.select(q);
            EXPECT_EQ(Rows(q), s.found) << s.name;
        }
        // The connections are closed before the temp folder goes away at the end of the loop body.
        Database::CloseThreadConnections();
    }
}

}  // namespace
}  // namespace tellmark
