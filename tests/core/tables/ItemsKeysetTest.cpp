// Keyset paging over the items table: in every order, pages read forward from the start, backward
// from the end, from a neighbouring page or after a skip give the rows exactly as the order sorts
// them, nulls and equal keys included; every row's position is counted right; the nearest row of
// a search is the first at or after the value.
#include "tables/ItemsKeyset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "engine/Database.h"
#include "engine/WriteTransaction.h"
#include "platform/AsciiCase.h"
#include "tables/ItemsTable.h"
#include "testkit/TempDir.h"

namespace tellmark {
namespace {

// -1, 0, 1 as a field's values order: nulls first, numbers by value, texts by their letters
// without regard to case when noCase.
int Compare(const FieldValue& a, const FieldValue& b, bool noCase) {
    if (a.IsNull() || b.IsNull())
        return a.IsNull() == b.IsNull() ? 0 : (a.IsNull() ? -1 : 1);
    if (!a.IsText()) {
        const double x = a.AsFloat(), y = b.AsFloat();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const std::string x = noCase ? UpperAscii(a.AsString()) : a.AsString();
    const std::string y = noCase ? UpperAscii(b.AsString()) : b.AsString();
    return x < y ? -1 : (x > y ? 1 : 0);
}

struct Key {
    ItemField field;
    bool descending;
    bool noCase;
};

std::vector<Key> KeysOf(ItemsIndex index) {
    switch (index) {
        case ItemsIndex::Primary:
            return {{ItemField::Number, false, false}, {ItemField::Barcode, false, false}};
        case ItemsIndex::BCode:
            return {{ItemField::Barcode, false, true}};
        case ItemsIndex::Desc:
            return {{ItemField::Description, false, true}};
        case ItemsIndex::DispDesc:
            return {{ItemField::DisplayDesc, false, true}};
        case ItemsIndex::Scanned:
            return {{ItemField::ScanCount, true, false}};
    }
    return {};
}

std::vector<ItemRecord> Sorted(std::vector<ItemRecord> rows, ItemsIndex index) {
    const auto keys = KeysOf(index);
    std::stable_sort(rows.begin(), rows.end(), [&](const ItemRecord& a, const ItemRecord& b) {
        for (const Key& k : keys) {
            const int c = Compare(a[k.field], b[k.field], k.noCase);
            if (c != 0)
                return k.descending ? c > 0 : c < 0;
        }
        return a.rowId < b.rowId;
    });
    return rows;
}

ItemRecord Make(FieldValue number, FieldValue barcode, FieldValue description,
                FieldValue scanCount) {
    ItemRecord r;
    r[ItemField::Number] = std::move(number);
    r[ItemField::Barcode] = std::move(barcode);
    r[ItemField::Description] = std::move(description);
    r[ItemField::DisplayDesc] = r[ItemField::Description];
    r[ItemField::Price] = FieldValue(1.25);
    r[ItemField::ScanCount] = std::move(scanCount);
    return r;
}

class ItemsKeysetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(ItemsTable::Check(dir_.path().string()));
        // Nulls, equal keys and letter case in every key field, in no order.
        const FieldValue null;
        std::vector<ItemRecord> rows = {
            Make(3, "abc", "apple", 5),   Make(3, "ABC", "Apple", 5),
            Make(null, "x1", null, null), Make(null, null, "banana", 0),
            Make(1, "B", "banana", -2),   Make(1, "b", "BANANA", null),
            Make(2, null, "cherry", 5),   Make(7, "10", "", 12),
            Make(7, "9", "date", 12),     Make(-4, "A1", "Date", 1),
            Make(2, "zz", "elder", null), Make(null, "x1", "fig", 3),
        };
        std::mt19937 random(7);
        std::set<std::pair<int, std::string>> keys;  // the primary key takes each pair once
        for (int i = 0; i < 28; ++i) {
            const int n = static_cast<int>(random() % 9);
            const std::string barcode = "c" + std::to_string(random() % 6);
            if (n % 4 && !keys.emplace(n, barcode).second)
                continue;
            rows.push_back(Make(n % 4 ? FieldValue(n) : null, barcode,
                                n % 3 ? FieldValue("Item " + std::to_string(n)) : null,
                                n % 5 ? FieldValue(n / 2) : null));
        }
        WriteTransaction t(db_, ItemsTable::kName);
        for (ItemRecord& r : rows) {
            r.rowId = ItemsTable::InsertRecord(t, r);
            rows_.push_back(r);
        }
        t.Commit();
    }

    test::TempDir dir_;
    Database db_{dir_.path().string()};
    std::vector<ItemRecord> rows_;
};

TEST_F(ItemsKeysetTest, EveryReadFollowsTheOrderOfItsIndex) {
    for (ItemsIndex index : {ItemsIndex::Primary, ItemsIndex::BCode, ItemsIndex::Desc,
                             ItemsIndex::DispDesc, ItemsIndex::Scanned}) {
        SCOPED_TRACE(std::string("index ") + ItemsIndexName(index));
        const ItemsKeyset keyset(index);
        const std::vector<ItemRecord> expected = Sorted(rows_, index);
        const auto n = static_cast<std::int64_t>(expected.size());

        // Page by page from the start, each page after the last row of the one before.
        std::vector<ItemRecord> forward;
        for (;;) {
            const auto page =
                keyset.Read(db_, forward.empty() ? nullptr : &forward.back(), true, 3);
            forward.insert(forward.end(), page.begin(), page.end());
            if (page.size() < 3)
                break;
        }
        EXPECT_EQ(forward, expected);
        // Page by page from the end, each page before the first row of the one after.
        std::vector<ItemRecord> backward;
        for (;;) {
            const auto page =
                keyset.Read(db_, backward.empty() ? nullptr : &backward.front(), false, 4);
            backward.insert(backward.begin(), page.begin(), page.end());
            if (page.size() < 4)
                break;
        }
        EXPECT_EQ(backward, expected);
        // Skipping from either end, and each row's position.
        for (std::int64_t i = 0; i < n; ++i) {
            const auto fromStart = keyset.Read(db_, nullptr, true, 1, i);
            const auto fromEnd = keyset.Read(db_, nullptr, false, 1, n - 1 - i);
            ASSERT_EQ(fromStart.size(), 1u);
            EXPECT_EQ(fromStart[0], expected[i]) << i;
            EXPECT_EQ(fromEnd, fromStart) << i;
            EXPECT_EQ(keyset.CountBefore(db_, expected[i]), i) << i;
        }
    }
}

TEST_F(ItemsKeysetTest, TheNearestRowIsTheFirstAtOrAfterTheValue) {
    const FieldValue null;
    const struct {
        ItemsIndex index;
        FieldValue value;
        std::optional<FieldValue> found;  // the found row's first key field; nothing: no row
    } cases[] = {
        {ItemsIndex::Desc, FieldValue("BAN"), FieldValue("banana")},  // letter case ignored
        {ItemsIndex::Desc, FieldValue("dat"), FieldValue("date")},
        {ItemsIndex::Desc, FieldValue("cz"), FieldValue("date")},
        {ItemsIndex::Desc, FieldValue("zzz"), std::nullopt},
        {ItemsIndex::Primary, FieldValue(4), FieldValue(5)},
        {ItemsIndex::Primary, FieldValue(-100), FieldValue(-4)},
        // Descending: the first count at or below the value; below every count, the nulls.
        {ItemsIndex::Scanned, FieldValue(11), FieldValue(5)},
        {ItemsIndex::Scanned, FieldValue(-3), null},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(ItemsIndexName(c.index)) + " " + c.value.AsString());
        const Key key = KeysOf(c.index).front();
        const auto found = ItemsKeyset(c.index).FindNearest(db_, c.value);
        ASSERT_EQ(found.has_value(), c.found.has_value());
        if (!found)
            continue;
        EXPECT_EQ(Compare((*found)[key.field], *c.found, key.noCase), 0);
        // It is the first row of the order at or after the value.
        const std::vector<ItemRecord> sorted = Sorted(rows_, c.index);
        const auto first = std::find_if(sorted.begin(), sorted.end(), [&](const ItemRecord& r) {
            const FieldValue& v = r[key.field];
            return key.descending ? v.IsNull() || Compare(v, c.value, false) <= 0
                                  : Compare(v, c.value, key.noCase) >= 0;
        });
        ASSERT_NE(first, sorted.end());
        EXPECT_EQ(*found, *first);
    }
}

}  // namespace
}  // namespace tellmark
