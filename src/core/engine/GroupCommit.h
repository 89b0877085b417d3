#pragma once
// Small changes of rows that many threads make to one table at the same moment, stored together.
//
// A change here adds a number to a field of a row (a scan count). The threads of the process
// that add to a table at the same moment are served by one transaction: the first of them that
// finds no transaction under way commits every change that waits (its own and those that came
// meanwhile) while the others wait for it, and the next one takes the changes that arrived during
// that commit. A thread commits on the connection that read its row when it holds one, or else on
// the table's own connection (used by one committing thread at a time): a thread's first change
// costs no connection of its own to be opened and its statements prepared. Each call returns once
// its change is committed, so that nothing answered on the strength of a change is lost by a killed
// process; under load the commits get fewer and larger, never more frequent than the table's writer
// can take them. A change never holds its row from the read to the write: the addition is made by
// the UPDATE itself, inside the transaction.
//
// When the table cannot be written at once (another program holds its write lock, this process's
// other writers keep it busy, the disk is full), a change is not waited for beyond kLockWait: it is
// kept in memory, added up with the others of its row, and stored with the next commit, or by a
// thread of the engine that tries again every 250 ms; the call returns at once
// (StoreOutcome::Later). A table that cannot be written at all (a read-only file or folder, a row
// or a table that has gone) drops the change (Never).
#include <chrono>
#include <cstdint>
#include <string>

#include "engine/SqliteConnection.h"

namespace tellmark {

struct TableLocation;

struct StoreOutcome {
    enum class Stored {
        Now,    // committed before the call returned
        Later,  // kept in memory and stored as soon as the table can be written
        Never,  // dropped: the table cannot be written, or the row has gone
    };
    Stored stored = Stored::Now;
    std::string reason;  // why not now: the engine's message
};

class GroupCommit {
  public:
    // How long a commit waits for the process's write gate (WriteGate) and the write lock of the
    // table's file beyond it, together, before its changes are kept for later.
    static constexpr std::chrono::milliseconds kLockWait{100};
    // After such a wait has failed, the changes of this long are kept at once without waiting;
    // the engine's thread goes on trying meanwhile, and once it succeeds commits wait again.
    static constexpr std::chrono::milliseconds kHoldOff{1000};
    // How often the engine's thread tries to store the changes that are kept for later.
    static constexpr std::chrono::milliseconds kRetryEvery{250};

    // One addition: UPDATE text with two parameters (the amount, then the row id), the row, the
    // amount, and the file that the row id was read from (a row id of another file names another
    // row: such a change is dropped).
    struct Change {
        std::string sql;
        std::int64_t rowid = 0;
        std::int64_t amount = 0;
        FileId file;
    };

    // Stores the change in the table as described above; returns how. own: a connection to the
    // table that the calling thread holds and that is not in a transaction (the one that read the
    // row): when this thread commits, it commits on it, so that its cached pages stay valid.
    static StoreOutcome Add(const TableLocation& table, Change change,
                            SqliteConnection* own = nullptr);

    // Stores the changes kept for later, waiting up to wait for each table's write lock; returns
    // the number of rows whose changes are still kept.
    static std::size_t StorePending(std::chrono::milliseconds wait);

    // Closes the table's connection as soon as no commit uses it (its file is about to be
    // replaced or removed).
    static void Forget(const TableLocation& table);
};

}  // namespace tellmark
