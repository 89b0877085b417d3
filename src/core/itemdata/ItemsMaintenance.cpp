#include "itemdata/ItemsMaintenance.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <unordered_map>

#include "engine/Database.h"
#include "engine/EngineError.h"
#include "engine/WriteTransaction.h"
#include "itemdata/RenumberPlanner.h"
#include "tables/ItemsTable.h"

namespace tellmark {

namespace {

constexpr int kRowsPerRead = 2000;
// The page cache of a renumbering: the pages of the primary index that its transactions share.
constexpr int kCacheKiB = 32 * 1024;
// Items whose numbers are read at a time, in the table's own order.
constexpr int kNumbersPerRead = 100000;
// How long a transaction tries again when another writer keeps the table busy beyond the lock
// wait (an import of another program).
constexpr auto kBusyPatience = std::chrono::seconds(20);
// How long a run waits at most between two transactions for the writers that came meanwhile.
constexpr auto kLetInWait = std::chrono::milliseconds(200);

// Runs the change in a transaction of its own, tried again while the table is busy.
template <class Change>
void InTransaction(Database& database, Change&& change) {
    const auto giveUp = std::chrono::steady_clock::now() + kBusyPatience;
    for (;;) {
        try {
            WriteTransaction transaction(database, ItemsTable::kName);
            change(transaction);
            transaction.Commit();
            // The writers that came meanwhile (the scans' counts) go before the next transaction.
            transaction.LetWaitersIn(kLetInWait);
            break;
        } catch (const EngineError& e) {
            if (e.Code() != EngineCode::RecordLocked || std::chrono::steady_clock::now() > giveUp)
                throw;
        }
    }
}

// The new numbers of one transaction: the last one given to a row counts.
class NumberBatch {
  public:
    void Add(const std::vector<RenumberPlanner::Write>& writes) {
        for (const auto& [rowId, number] : writes) {
            const auto [it, added] = index_.emplace(rowId, writes_.size());
            if (added)
                writes_.emplace_back(rowId, number);
            else
                writes_[it->second].second = number;
        }
    }
    std::size_t Size() const { return writes_.size(); }
    void Store(Database& database) {
        if (writes_.empty())
            return;
        InTransaction(database, [&](WriteTransaction& t) { ItemsTable::SetNumbers(t, writes_); });
        written_ += static_cast<std::int64_t>(writes_.size());
        writes_.clear();
        index_.clear();
    }
    std::int64_t Written() const { return written_; }

  private:
    std::vector<RenumberPlanner::Write> writes_;
    std::unordered_map<std::int64_t, std::size_t> index_;
    std::int64_t written_ = 0;
};

}  // namespace

RenumberResult ItemsMaintenance::Renumber(Database& database, RunProgress& progress) {
    RenumberResult result;
    // The new numbers go all over the table and its primary index.
    database.WidenThreadCache(ItemsTable::kName, kCacheKiB);
    // Every item's number, read in one pass in the table's own order, so that the walk in barcode
    // order below reads the BCode index alone instead of a row of the table for each item.
    std::vector<std::pair<std::int64_t, std::int64_t>> numbers;  // (row id, Number), by row id
    for (std::int64_t after = std::numeric_limits<std::int64_t>::min();;) {
        if (ItemsTable::ReadRowNumbers(database, after, kNumbersPerRead, numbers) < kNumbersPerRead)
            break;
        after = numbers.back().first;
    }
    const auto count = static_cast<std::int64_t>(numbers.size());
    // Who holds each of the new numbers now, and the lowest and highest number held.
    std::vector<std::int32_t> holders(static_cast<std::size_t>(count) + 1, 0);
    std::optional<std::pair<std::int64_t, std::int64_t>> range;
    for (const auto& [rowId, n] : numbers) {
        if (n == ItemsTable::kNullNumber)
            continue;
        if (n >= 1 && n <= count)
            ++holders[static_cast<std::size_t>(n)];
        range = range ? std::make_pair(std::min(range->first, n), std::max(range->second, n))
                      : std::make_pair(n, n);
    }
    auto numberOf = [&](std::int64_t rowId) -> std::optional<std::int64_t> {
        const auto it =
            std::lower_bound(numbers.begin(), numbers.end(),
                             std::make_pair(rowId, std::numeric_limits<std::int64_t>::min()));
        std::int64_t n = ItemsTable::kNullNumber;
        if (it != numbers.end() && it->first == rowId) {
            n = it->second;
        } else if (const auto record = ItemsTable::ReadRecord(database, rowId)) {
            // An item added since the numbers were read.
            const FieldValue& number = (*record)[ItemField::Number];
            n = number.IsNull() ? ItemsTable::kNullNumber : number.AsInt64();
        }
        return n == ItemsTable::kNullNumber ? std::nullopt : std::optional(n);
    };
    RenumberPlanner planner(count, std::move(holders), range);
    // Reading counts one step per item, settling another: both reach the count at the end.
    auto report = [&] { progress.Set(planner.Fed() + planner.Settled(), 2 * count); };
    report();

    NumberBatch batch;
    std::vector<RenumberPlanner::Write> writes;
    const ItemsKeyset barcodeOrder(ItemsIndex::BCode);
    std::optional<ItemRecord> last;
    for (;;) {
        if (progress.Cancelled()) {
            result.cancelled = true;
            break;
        }
        const std::vector<ItemRecord> page =
            barcodeOrder.ReadKeys(database, last ? &*last : nullptr, kRowsPerRead);
        for (const ItemRecord& record : page) {
            writes.clear();
            planner.Feed(record.rowId, numberOf(record.rowId), writes);
            batch.Add(writes);
        }
        if (batch.Size() >= kRowsPerTransaction)
            batch.Store(database);
        report();
        if (page.size() < static_cast<std::size_t>(kRowsPerRead))
            break;
        last = page.back();
    }
    while (!result.cancelled) {
        writes.clear();
        const bool more = planner.Finish(writes, kRowsPerTransaction);
        batch.Add(writes);
        if (batch.Size() >= kRowsPerTransaction || !more)
            batch.Store(database);
        report();
        if (!more)
            break;
        result.cancelled = progress.Cancelled();
    }
    // Cancelled: what is not stored yet is dropped; every transaction stored is a safe point.
    result.items = planner.Fed();
    result.changed = batch.Written();
    result.left = planner.Left();
    return result;
}

ResetResult ItemsMaintenance::ResetScanned(Database& database, RunProgress& progress) {
    ResetResult result;
    const std::int64_t total = ItemsTable::Count(database);
    progress.Set(0, total);
    std::int64_t walked = 0;
    std::int64_t after = std::numeric_limits<std::int64_t>::min();
    for (;;) {
        if (progress.Cancelled()) {
            result.cancelled = true;
            break;
        }
        const auto upTo = ItemsTable::RowIdAfter(database, after, kRowsPerReset);
        if (!upTo)
            break;
        InTransaction(database, [&](WriteTransaction& t) {
            result.reset += ItemsTable::ResetScanCounts(t, after, *upTo);
        });
        after = *upTo;
        walked += kRowsPerReset;
        progress.Set(std::min(walked, total), total);
    }
    return result;
}

DeleteResult ItemsMaintenance::DeleteRuns(Database& database, ItemsIndex index,
                                          const std::vector<RowRun>& runs, RunProgress& progress) {
    DeleteResult result;
    std::int64_t total = 0;
    for (const RowRun& run : runs)
        total += run.count;
    progress.Set(0, total);
    const ItemsKeyset order(index);
    std::int64_t done = 0;
    for (const RowRun& run : runs) {
        std::vector<std::int64_t> rowIds;
        ItemRecord last = run.first;
        rowIds.push_back(run.first.rowId);
        std::int64_t left = run.count - 1;
        for (;;) {
            if (progress.Cancelled()) {
                result.cancelled = true;
                return result;
            }
            // The rows of the run that follow: read before the transaction, deleted in it.
            const int want = static_cast<int>(
                std::min<std::int64_t>(left, kRowsPerTransaction - std::ssize(rowIds)));
            if (want > 0) {
                const std::vector<ItemRecord> page = order.Read(database, &last, true, want);
                for (const ItemRecord& r : page)
                    rowIds.push_back(r.rowId);
                left = page.size() < static_cast<std::size_t>(want)
                           ? 0
                           : left - static_cast<std::int64_t>(page.size());
                if (!page.empty())
                    last = page.back();
            }
            std::int64_t deleted = 0;
            InTransaction(database, [&](WriteTransaction& t) {
                deleted = ItemsTable::DeleteRecords(t, rowIds);
            });
            result.deleted += deleted;
            done += std::ssize(rowIds);
            progress.Set(done, total);
            rowIds.clear();
            if (left <= 0)
                break;
        }
    }
    return result;
}

}  // namespace tellmark
