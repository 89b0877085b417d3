#pragma once
// Reading the items table a page at a time in the order of one of its indexes, as the Item Data
// page shows it: keyset paging (the rows after or before a row that the page already holds, found
// through the index), the position of a row in the order, and the nearest row for a search.
// Nothing here reads more rows than it returns, apart from counting index entries for a position.
//
// Each order is its index's fields followed by the row id, which is the order in which the index
// itself keeps rows with equal keys, so that the index serves every read without a sort. Nulls
// come first in an ascending field and last in a descending one, as in the index; a text field of
// a case-insensitive index orders without regard to letter case (US-ASCII).
//
// Every read makes its own queries on the database and closes them before it returns. Engine
// failures are thrown as EngineError.
#include <cstdint>
#include <optional>
#include <vector>

#include "tables/ItemRecord.h"

namespace tellmark {

class Database;

// The indexes of tTickets, in its order.
enum class ItemsIndex { Primary, BCode, Desc, DispDesc, Scanned };

// The index's name: "" for the primary index, "BCode", "Desc", "DispDesc", "Scanned".
const char* ItemsIndexName(ItemsIndex index);

class ItemsKeyset {
  public:
    explicit ItemsKeyset(ItemsIndex index) : index_(index) {}

    ItemsIndex Index() const { return index_; }

    // Up to `limit` records, in the order. With no `from`: from the start (forward) or the end
    // (backward) of the order, after skipping `skip` records. With `from`: the records next to it,
    // after it (forward) or before it (backward). Backward reads are returned in the order too:
    // the record nearest to `from` (or to the end) comes last.
    std::vector<ItemRecord> Read(Database& database, const ItemRecord* from, bool forward,
                                 int limit, std::int64_t skip = 0) const;
    // As Read forward, with only the row id and the order's own fields of each record (the others
    // null): what the index holds, so that the read needs no row of the table itself.
    std::vector<ItemRecord> ReadKeys(Database& database, const ItemRecord* from, int limit) const;

    // How many records come before the record in the order: its position, counting from 0.
    std::int64_t CountBefore(Database& database, const ItemRecord& record) const;

    // The first record of the order whose first field is at or after the value (the nearest
    // record for a search of that field: a text compares as the index does, without regard to
    // letter case where the index ignores it). Nothing when every record comes before the value.
    std::optional<ItemRecord> FindNearest(Database& database, const FieldValue& value) const;

  private:
    std::vector<ItemRecord> ReadWith(Database& database, const ItemRecord* from, bool forward,
                                     int limit, std::int64_t skip, bool keysOnly) const;

    ItemsIndex index_;
};

}  // namespace tellmark
