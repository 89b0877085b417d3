#pragma once
// A short write transaction on one table of a Database, for work that changes many rows in a few
// steps: it takes the table's write gate (WriteGate) and its file's write lock, as an edit of a
// live result does, so that the server's edits of the same table wait for it in turn and then go
// on. Keep it short (tens of milliseconds): every other writer of the table waits for it.
//
// Statements run on the calling thread's connection to the table, so a Query of the same thread
// on that table reads what the transaction has written so far. The transaction is rolled back
// when it goes away without Commit. Every operation throws EngineError on failure.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/EnginePool.h"
#include "engine/FieldValue.h"
#include "engine/WriteGate.h"

namespace tellmark {

class Database;
class SqliteConnection;

class WriteTransaction {
  public:
    // Waits up to `wait` for the gate and the lock; fails with EngineCode::RecordLocked when
    // another writer holds them longer, and with EngineCode::TableNotFound when the table is not
    // in the folder.
    WriteTransaction(Database& database, std::string_view table,
                     std::chrono::milliseconds wait = kEngineLockWait);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    // Runs one statement that returns no rows, with the values of its parameters (as
    // Query::Bind takes them); returns the number of rows it changed. The thread prepares each
    // text once. A statement that fails changes nothing and leaves the transaction open.
    std::int64_t Exec(const std::string& sql, const NamedValues& values = {});
    // The row id of the last row that an INSERT of this transaction added.
    std::int64_t LastInsertRowId() const;

    void Commit();
    // Rolls back at once (also done when the transaction goes away uncommitted).
    void Rollback();
    // Once the transaction has ended, for a run of many transactions: waits (at most `most`) until
    // the process's other writers of the table that came meanwhile have had their turn
    // (WriteGate::LetWaitersIn).
    void LetWaitersIn(std::chrono::milliseconds most) const;

  private:
    void Finish(const char* sql);

    TableLocation table_;
    SqliteConnection* conn_ = nullptr;
    bool open_ = false;
};

}  // namespace tellmark
