/*
 * Serves the grid's records by position through pages of 128 records held in a map, with at most
 * 64 kept. A page not held is read through ItemsKeyset: next to a neighbouring page when one is
 * held, or else by an offset from the nearer end of the table. Each use stamps a page from a
 * counter, and the page used least recently is dropped to make room. count_ bounds every position.
 * It changes only through Recount or SetCount, and a short read sets stale_.
 */
#include "itemdata/ItemsCursor.h"

#include <algorithm>

#include "engine/Database.h"
#include "tables/ItemsTable.h"

namespace tellmark {

void ItemsCursor::SetIndex(ItemsIndex index) {
    keyset_ = ItemsKeyset(index);
    pages_.clear();
}

void ItemsCursor::Recount() {
    pages_.clear();
    count_ = ItemsTable::Count(database_);
    stale_ = false;
}

const ItemRecord* ItemsCursor::At(std::int64_t position) {
    if (position < 0 || position >= count_)
        return nullptr;
    // Position 300 is on page 2 at offset 44. A page that came back short gives null for offsets
    // beyond it.
    const std::int64_t page = position / kPageSize;
    const std::vector<ItemRecord>& records = Fetch(page);
    const auto offset = static_cast<std::size_t>(position % kPageSize);
    return offset < records.size() ? &records[offset] : nullptr;
}

const std::vector<ItemRecord>& ItemsCursor::Fetch(std::int64_t page) {
    if (auto it = pages_.find(page); it != pages_.end()) {
        it->second.used = ++uses_;
        return it->second.records;
    }
    const std::int64_t first = page * kPageSize;
    const int want = static_cast<int>(std::min<std::int64_t>(kPageSize, count_ - first));
    std::vector<ItemRecord> records;
    const auto before = pages_.find(page - 1);
    const auto after = pages_.find(page + 1);
    // The page before can serve as the anchor only when it is full, so that its last record comes
    // just before this page's first. Otherwise records would be missing in between.
    if (before != pages_.end() && before->second.records.size() == kPageSize) {
        records = keyset_.Read(database_, &before->second.records.back(), true, want);
    } else if (after != pages_.end() && !after->second.records.empty()) {
        records = keyset_.Read(database_, &after->second.records.front(), false, want);
    } else if (first <= count_ - (first + want)) {
        records = keyset_.Read(database_, nullptr, true, want, first);
    } else {
        records = keyset_.Read(database_, nullptr, false, want, count_ - (first + want));
    }
    if (std::ssize(records) < want)
        stale_ = true;
    // Dropping the least-recently-used page is a linear search, which is cheap at 64 pages.
    if (pages_.size() >= kPagesKept) {
        auto oldest = std::min_element(
            pages_.begin(), pages_.end(),
            [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
        pages_.erase(oldest);
    }
    Page& kept = pages_[page];
    kept.records = std::move(records);
    kept.used = ++uses_;
    return kept.records;
}

std::int64_t ItemsCursor::PositionOf(const ItemRecord& record) const {
    return keyset_.CountBefore(database_, record);
}

std::optional<std::int64_t> ItemsCursor::Nearest(const FieldValue& value) {
    if (const auto found = keyset_.FindNearest(database_, value))
        return PositionOf(*found);
    // When no record matches, the search points at the last record, or at nothing in an empty
    // table.
    if (count_ == 0)
        return std::nullopt;
    return count_ - 1;
}

std::optional<std::int64_t> ItemsCursor::FindBarcode(const std::string& barcode) {
    if (const auto found = ItemsTable::FindBarcode(database_, barcode))
        return PositionOf(*found);
    return std::nullopt;
}

void ItemsCursor::Refresh(const ItemRecord& record) {
    for (auto& [index, page] : pages_) {
        for (ItemRecord& r : page.records) {
            // Rows are matched by rowId, and only the first copy found is replaced.
            if (r.rowId == record.rowId) {
                r = record;
                return;
            }
        }
    }
}

}  // namespace tellmark
