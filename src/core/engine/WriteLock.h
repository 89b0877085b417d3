#pragma once
// The start of every write transaction of the process on a table: the table's journal settled
// (TableJournal), the process's write gate of the table (WriteGate) and the file's write lock
// (BEGIN IMMEDIATE) taken in one wait, so that what the gate took is no longer left for the lock.
#include <chrono>
#include <string>

#include "engine/EnginePool.h"

namespace tellmark {

class SqliteConnection;

class WriteLock {
  public:
    // Begins an immediate transaction on conn, whose main database is the table, waiting for
    // the gate and the lock until the deadline. On return the gate is held and the transaction
    // open; the caller leaves the gate when the transaction ends. Throws
    // EngineError(RecordLocked, lockedMessage) when the gate cannot be had, and the engine's error
    // (with beginContext) when the transaction cannot begin; on any failure the gate is left.
    static void Take(SqliteConnection& conn, const TableLocation& table,
                     std::chrono::steady_clock::time_point deadline,
                     const std::string& lockedMessage, const std::string& beginContext);
};

}  // namespace tellmark
