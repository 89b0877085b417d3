#pragma once
// A small items table in a temporary folder, and what the tests read back from it.
#include <map>
#include <string>
#include <vector>

#include "engine/Database.h"
#include "engine/Query.h"
#include "tables/ItemsTable.h"
#include "testkit/StoredItems.h"
#include "testkit/TempDir.h"

namespace tellmark {

class ItemsFixture {
  public:
    explicit ItemsFixture(const std::vector<ItemRow>& items = {}) {
        if (!ItemsTable::Check(Folder()))
            throw std::runtime_error("cannot make the items table");
        ItemsTable::Insert(db_, items);
    }
    std::string Folder() const { return dir_.path().string(); }
    Database& Db() { return db_; }

    // Every item, by Number (then as the table keeps them).
    std::vector<ItemRow> Items() { return test::StoredItems(Folder()); }
    // Barcode -> Number.
    std::map<std::string, std::int32_t> NumbersByBarcode() {
        std::map<std::string, std::int32_t> numbers;
        for (const ItemRow& r : Items())
            numbers[r.Barcode] = r.Number;
        return numbers;
    }

  private:
    test::TempDir dir_;
    Database db_{dir_.path().string()};
};

inline ItemRow Item(std::int32_t number, std::string barcode,
                    std::optional<std::int32_t> scans = {}, std::string description = "") {
    return {number, std::move(barcode), std::move(description), "", 1.5, 3, scans};
}

}  // namespace tellmark
