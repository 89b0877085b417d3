#pragma once
// A connection of its own to one table, for long runs of statements that do not fit Query's
// one-statement-per-call shape: a large result read row by row, with nothing gathered in memory,
// and many writes stored together in one transaction after another.
//
// The session opens its own SQLite connection (not one of the thread's kept connections), so that
// its page cache and its prepared statements go when it goes. Like every connection it belongs to
// the thread that made it.
//
// Writes: Begin waits for the table's write gate (WriteGate) and the file's write lock, up to
// Database::kLockWait, and holds both until Commit or Rollback, so that the other writers of the
// process and of other processes wait between two transactions, never inside one. Keep each
// transaction short.
//
// Every operation throws EngineError on failure.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/EnginePool.h"
#include "engine/Statement.h"

namespace tellmark {

class Database;
class SqliteConnection;

class TableSession {
  public:
    // Opens the table of the database; a missing table fails with EngineCode::TableNotFound.
    // cacheKiB sets the connection's page cache (SQLite's default when 0): a run that writes
    // many rows at random places of large indexes keeps their pages at hand.
    TableSession(Database& database, std::string_view table, int cacheKiB = 0);
    // Rolls back a transaction that was not committed.
    ~TableSession();
    TableSession(const TableSession&) = delete;
    TableSession& operator=(const TableSession&) = delete;

    // A statement of this connection, prepared once per text and kept for the session, reset and
    // unbound.
    Statement& Prepare(const std::string& sql);

    void Begin();
    void Commit();
    // Gives up the transaction's changes; nothing when none is open.
    void Rollback() noexcept;
    // Whether a transaction begun here is still open: SQLite rolls a transaction back on its own
    // after some failures (a full disk, an I/O error), and then this turns false.
    bool InTransaction() const;

  private:
    void LeaveGate() noexcept;

    std::unique_ptr<SqliteConnection> connection_;
    TableLocation table_;
    std::unordered_map<std::string, Statement> statements_;
    bool gateHeld_ = false;
};

}  // namespace tellmark
