/*
 * Opens a private connection to one table that EnginePool locates, keeps its own prepared
 * statements for the session, and runs transactions on it. Begin takes the write lock through
 * WriteLock::Take and sets gateHeld_; Commit runs COMMIT and then leaves the gate; Rollback undoes
 * any open transaction and leaves it. gateHeld_ is the flag every transaction method checks, and
 * the destructor rolls back before the statements and the connection go.
 */
#include "engine/TableSession.h"

#include <chrono>

#include "engine/Database.h"
#include "engine/EngineError.h"
#include "engine/EnginePool.h"
#include "engine/SqliteConnection.h"
#include "engine/WriteGate.h"
#include "engine/WriteLock.h"

namespace tellmark {

TableSession::TableSession(Database& database, std::string_view table, int cacheKiB) {
    const auto where = EnginePool::Find(database.Folder(), database.IsMemory(), table);
    if (!where) {
        throw EngineError(EngineCode::TableNotFound, "Table " + std::string(table) +
                                                         " does not exist in " + database.Folder());
    }
    connection_ =
        std::make_unique<SqliteConnection>(where->uri, SqliteConnection::Mode::OpenExisting);
    // The key is the table's location key, the same one LeaveGate hands to WriteGate::Leave.
    connection_->SetWriteGateKey(where->key);
    table_ = *where;
    if (cacheKiB > 0)
        connection_->Exec("PRAGMA cache_size=-" + std::to_string(cacheKiB));
}

TableSession::~TableSession() {
    Rollback();
    statements_.clear();  // before the connection
}

Statement& TableSession::Prepare(const std::string& sql) {
    if (auto it = statements_.find(sql); it != statements_.end()) {
        it->second.Reset();
        return it->second;
    }
    return statements_
        .emplace(sql, Statement(connection_->Handle(), sql, SQLITE_PREPARE_PERSISTENT))
        .first->second;
}

void TableSession::Begin() {
    // A second Begin would take the gate again while this session already holds it.
    if (gateHeld_)
        throw EngineError(EngineCode::InvalidOperation, "A transaction is already open");
    // gateHeld_ is set only once Take returns, so a wait that fails leaves nothing to leave.
    WriteLock::Take(*connection_, table_, std::chrono::steady_clock::now() + Database::kLockWait,
                    "The table is locked by another user", "Cannot begin a transaction");
    gateHeld_ = true;
}

void TableSession::Commit() {
    if (!gateHeld_)
        throw EngineError(EngineCode::InvalidOperation, "No transaction is open");
    try {
        // The gate is held but autocommit is back on, so SQLite already rolled the transaction
        // back; this is reported instead of running COMMIT with no transaction.
        if (!InTransaction()) {
            throw EngineError(EngineCode::EngineFailure,
                              "The transaction was rolled back after an earlier failure");
        }
        Prepare("COMMIT").Run("Cannot commit");
    } catch (...) {
        // Any failure rolls back and leaves the gate, so other writers stop waiting and the
        // session can Begin again.
        Rollback();
        throw;
    }
    LeaveGate();
}

void TableSession::Rollback() noexcept {
    // Autocommit off means a transaction is open; a ROLLBACK failure is ignored, since this method
    // throws nothing.
    if (connection_ && !sqlite3_get_autocommit(connection_->Handle()))
        sqlite3_exec(connection_->Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    LeaveGate();
}

bool TableSession::InTransaction() const {
    return gateHeld_ && !sqlite3_get_autocommit(connection_->Handle());
}

void TableSession::LeaveGate() noexcept {
    // Clearing the flag first makes further calls do nothing, so the gate is never left twice.
    if (gateHeld_) {
        gateHeld_ = false;
        WriteGate::Leave(table_.key);
    }
}

}  // namespace tellmark
