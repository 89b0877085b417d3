#pragma once
// The Item Data page's work on the whole items table, shared by the page and tellmark-items:
// Renumber, Reset Scanned and the deletion of many marked rows. Each runs in short transactions
// (WriteTransaction: tens of milliseconds each), so that the server's look-ups and scan counts
// carry on between them, reports its progress and stops between two transactions when cancelled.
// What a stopped run has committed stays; see each run for what that leaves.
//
// A run uses the calling thread's connection to the table (and Renumber widens its page cache):
// the window runs them on a thread of their own. Engine failures are thrown as EngineError (the
// transaction under way is rolled back; the ones before it stay).
#include <cstdint>
#include <vector>

#include "platform/RunProgress.h"
#include "tables/ItemRecord.h"
#include "tables/ItemsKeyset.h"

namespace tellmark {

class Database;

struct RenumberResult {
    std::int64_t items = 0;    // items walked
    std::int64_t changed = 0;  // items written with a new number
    std::int64_t left = 0;     // items that kept their old number (no spare number was left)
    bool cancelled = false;
};

struct ResetResult {
    std::int64_t reset = 0;  // items whose count was set to 0
    bool cancelled = false;
};

// A run of rows of one order, as the grid marks them: from the first row, `count` rows.
struct RowRun {
    ItemRecord first;
    std::int64_t count = 0;
};

struct DeleteResult {
    std::int64_t deleted = 0;
    bool cancelled = false;
};

class ItemsMaintenance {
  public:
    // Rows written in one transaction.
    static constexpr int kRowsPerTransaction = 2000;
    // Rows that one transaction of Reset Scanned walks: neighbours in the table's file, so that
    // the transaction writes few pages.
    static constexpr int kRowsPerReset = 8000;

    // Numbers every item 1, 2, 3, ... in the order of the BCode index (barcode without regard to
    // letter case, then the order the index keeps equal barcodes in); an item that has its number
    // already is not written. Cancelled, it stops after a transaction: every item has a number
    // and no number is held twice that was not held twice before (RenumberPlanner); a few items
    // may hold a number above the others until the next Renumber.
    static RenumberResult Renumber(Database& database, RunProgress& progress);
    // Sets every ScanCount above 0 to 0; null, zero and negative counts stay as they are. Walks
    // the items once in the table's own order; a scan counted behind the walk stays counted.
    static ResetResult ResetScanned(Database& database, RunProgress& progress);
    // Deletes the rows of the runs in the order of the index. Rows deleted before a failure or a
    // cancel stay deleted.
    static DeleteResult DeleteRuns(Database& database, ItemsIndex index,
                                   const std::vector<RowRun>& runs, RunProgress& progress);
};

}  // namespace tellmark
