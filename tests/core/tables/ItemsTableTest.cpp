// The items table's statements: what goes in comes back, and each select finds its rows.
#include "tables/ItemsTable.h"

#include <gtest/gtest.h>

#include "engine/Database.h"
#include "engine/Query.h"
#include "testkit/TempDir.h"

namespace tellmark {
namespace {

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
    const ItemRow quoted{1, "O'BRIEN", "IRISH; 'STEW'", "", 1234.5, 25, 7};
    const ItemRow nuls{2,           std::string("A\0B", 3), std::string("\0", 1),
                       "X",         std::nullopt,           std::nullopt,
                       std::nullopt};
    const ItemRow prize{3, "42", "CARD 42", "SCRATCH AND WIN", 0.0, 0, 0};
    // More than one statement's worth of items.
    std::vector<ItemRow> items = {quoted, nuls, prize};
    for (int i = 4; i <= 1200; ++i)
        items.push_back({i, "C" + std::to_string(i), "", "", i * 0.25, i % 50, std::nullopt});
    ItemsTable::Insert(db, items);
    EXPECT_EQ(ItemsTable::Count(db), 1200);

    Query all(db);
    ItemsTable::SelectAll(all);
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
    ItemsTable::SelectPrizeCode(byCode, 42);
    EXPECT_EQ(Rows(byCode), std::vector<ItemRow>{prize});
}

}  // namespace
}  // namespace tellmark
