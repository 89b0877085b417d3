#pragma once
// The items table as the grid reads it: the record at a position of the current order, fetched a
// page at a time when the grid first asks for it (ItemsKeyset: from a neighbouring page that is
// already here, or counted from the nearer end of the order), with a few pages kept. The number of
// records is counted when the table opens and kept up to date by the page's own inserts and
// deletions, so that the grid's repaints never count the table.
//
// Belongs to the thread of its Database (the user-interface thread).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tables/ItemsKeyset.h"

namespace tellmark {

class Database;

class ItemsCursor {
  public:
    static constexpr int kPageSize = 128;
    static constexpr std::size_t kPagesKept = 64;

    explicit ItemsCursor(Database& database) : database_(database) {}

    ItemsIndex Index() const { return keyset_.Index(); }
    // Switches the order; the pages go, the count stays.
    void SetIndex(ItemsIndex index);

    std::int64_t Count() const { return count_; }
    // Counts the table again (and drops the pages).
    void Recount();
    void SetCount(std::int64_t count) { count_ = count; }
    // Drops the pages, after a change of the table; the count stays.
    void Invalidate() { pages_.clear(); }
    // A read came to the end of the table before the count (rows deleted by another program).
    bool CountStale() const { return stale_; }

    // The record at the position (from 0) of the order; null at or past the end.
    const ItemRecord* At(std::int64_t position);
    // The position of the record in the order.
    std::int64_t PositionOf(const ItemRecord& record) const;
    // The position of the nearest record for a search of the order's first field (the last
    // record when every record comes before the value); nothing in an empty table.
    std::optional<std::int64_t> Nearest(const FieldValue& value);
    // The position of the first record in the order whose Barcode is the text exactly.
    std::optional<std::int64_t> FindBarcode(const std::string& barcode);
    // Puts a record read again into the page that holds it.
    void Refresh(const ItemRecord& record);

  private:
    struct Page {
        std::vector<ItemRecord> records;
        std::uint64_t used = 0;
    };
    const std::vector<ItemRecord>& Fetch(std::int64_t page);

    Database& database_;
    ItemsKeyset keyset_{ItemsIndex::Primary};
    std::int64_t count_ = 0;
    bool stale_ = false;
    std::map<std::int64_t, Page> pages_;
    std::uint64_t uses_ = 0;
};

}  // namespace tellmark
