/*
 * Runs one write transaction on one table. The constructor finds the table's location and takes
 * the gate and the file's write lock through WriteLock::Take. Commit, Rollback and the destructor
 * all end the transaction through Finish, which leaves the gate whether or not the ending
 * statement succeeds. open_ records whether this object still holds the gate: Exec and Finish
 * refuse once it is false, and LetWaitersIn acts only then.
 */
#include "engine/WriteTransaction.h"

#include "engine/Database.h"
#include "engine/EngineError.h"
#include "engine/SqliteConnection.h"
#include "engine/WriteLock.h"

namespace tellmark {

WriteTransaction::WriteTransaction(Database& database, std::string_view table,
                                   std::chrono::milliseconds wait) {
    // A miss among the remembered tables drops what is remembered, and the folder is then searched
    // afresh.
    auto found = EnginePool::FindRemembered(database.Folder(), database.IsMemory(), table);
    if (!found) {
        EnginePool::DropRemembered();
        found = EnginePool::Find(database.Folder(), database.IsMemory(), table);
    }
    if (!found) {
        throw EngineError(EngineCode::TableNotFound, "Table " + std::string(table) +
                                                         " does not exist in " + database.Folder());
    }
    table_ = std::move(*found);
    SqliteConnection& conn = EnginePool::ForTable(table_);
    // The deadline is taken once, so the gate's wait and SQLite's busy wait share it: with the
    // default of 2000 ms, both must be done within those 2000 ms together.
    WriteLock::Take(conn, table_, std::chrono::steady_clock::now() + wait,
                    "Table " + table_.name + " is locked by another user",
                    "Cannot lock table " + table_.name);
    // These are set only after Take returns. If Take throws, open_ stays false and the destructor
    // does nothing, because Take has already left the gate.
    conn_ = &conn;
    open_ = true;
}

WriteTransaction::~WriteTransaction() {
    if (open_) {
        // A destructor must not throw, so a failing rollback is swallowed here.
        try {
            Rollback();
        } catch (const std::exception&) {
        }
    }
}

std::int64_t WriteTransaction::Exec(const std::string& sql, const NamedValues& values) {
    if (!open_)
        throw EngineError(EngineCode::InvalidOperation, "The transaction has ended");
    Statement& statement = conn_->Cached(sql);
    statement.BindNamed(values);
    statement.Run("Cannot change table " + table_.name);
    // sqlite3_changes64 gives the rows changed by the last statement the connection completed,
    // which is the one just run.
    return sqlite3_changes64(conn_->Handle());
}

std::int64_t WriteTransaction::LastInsertRowId() const {
    return conn_ ? sqlite3_last_insert_rowid(conn_->Handle()) : 0;
}

void WriteTransaction::Commit() {
    Finish("COMMIT");
}

void WriteTransaction::Rollback() {
    Finish("ROLLBACK");
}

void WriteTransaction::LetWaitersIn(std::chrono::milliseconds most) const {
    // While the transaction is open, this object holds the gate, and WriteGate::LetWaitersIn would
    // only wait out its whole deadline.
    if (!open_)
        WriteGate::LetWaitersIn(table_.key, std::chrono::steady_clock::now() + most);
}

void WriteTransaction::Finish(const char* sql) {
    if (!open_)
        throw EngineError(EngineCode::InvalidOperation, "The transaction has ended");
    // open_ is cleared first, so a failed end is not tried again by the destructor.
    open_ = false;
    try {
        // With autocommit on, SQLite has already ended the transaction, so no COMMIT or ROLLBACK
        // is sent.
        if (!sqlite3_get_autocommit(conn_->Handle()))
            conn_->Cached(sql).Run(std::string("Cannot end the change of table ") + table_.name);
    } catch (...) {
        // A commit that fails (a full disk) leaves the transaction to be rolled back.
        if (!sqlite3_get_autocommit(conn_->Handle()))
            sqlite3_exec(conn_->Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        // The gate is left on the failing path too; otherwise every later writer of the table
        // would wait until its deadline.
        WriteGate::Leave(table_.key);
        throw;
    }
    WriteGate::Leave(table_.key);
}

}  // namespace tellmark
