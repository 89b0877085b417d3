#include "itemdata/ItemsMaintenance.h"

#include <chrono>
#include <limits>
#include <thread>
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
// Numbers read at a time when counting who holds which.
constexpr std::int64_t kNumbersPerRead = 100000;
// How long a transaction tries again when another writer keeps the table busy beyond the lock
// wait (an import of another program).
constexpr auto kBusyPatience = std::chrono::seconds(20);

// Runs the change in a transaction of its own, tried again while the table is busy.
template <class Change>
void InTransaction(Database& database, Change&& change) {
    const auto giveUp = std::chrono::steady_clock::now() + kBusyPatience;
    for (;;) {
        try {
            WriteTransaction transaction(database, ItemsTable::kName);
            change(transaction);
            transaction.Commit();
            break;
        } catch (const EngineError& e) {
            if (e.Code() != EngineCode::RecordLocked || std::chrono::steady_clock::now() > giveUp)
                throw;
        }
    }
    // Let a writer that has waited for the table (a scan's count) in before the next transaction.
    std::this_thread::yield();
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
    const std::int64_t count = ItemsTable::Count(database);
    // Who holds each of the new numbers now.
    std::vector<std::int32_t> holders(static_cast<std::size_t>(count) + 1, 0);
    std::vector<std::int64_t> numbers;
    for (std::int64_t from = 1; from <= count; from += kNumbersPerRead) {
        numbers.clear();
        ItemsTable::ReadNumbers(database, from, std::min(count, from + kNumbersPerRead - 1),
                                numbers);
        for (std::int64_t n : numbers)
            ++holders[static_cast<std::size_t>(n)];
    }
    RenumberPlanner planner(count, std::move(holders), ItemsTable::NumberRange(database));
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
            barcodeOrder.Read(database, last ? &*last : nullptr, true, kRowsPerRead);
        for (const ItemRecord& record : page) {
            const FieldValue& number = record[ItemField::Number];
            writes.clear();
            planner.Feed(record.rowId,
                         number.IsNull() ? std::nullopt : std::optional(number.AsInt64()), writes);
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
