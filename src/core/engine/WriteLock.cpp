#include "engine/WriteLock.h"

#include <optional>

#include "engine/EngineError.h"
#include "engine/SqliteConnection.h"
#include "engine/TableJournal.h"
#include "engine/WriteGate.h"

namespace tellmark {

void WriteLock::Take(SqliteConnection& conn, const TableLocation& table,
                     std::chrono::steady_clock::time_point deadline,
                     const std::string& lockedMessage, const std::string& beginContext) {
    // A table another program made in its rollback journal is switched before the first write.
    TableJournal::PrepareForWriting(conn, table);
    // Inside the process the write gate queues the writers fairly; across processes the
    // transaction on the table's file holds the lock.
    if (!WriteGate::Enter(table.key, deadline))
        throw EngineError(EngineCode::RecordLocked, lockedMessage);
    try {
        conn.SetLockDeadline(deadline);
        struct Clear {
            SqliteConnection& conn;
            ~Clear() { conn.SetLockDeadline(std::nullopt); }
        } clear{conn};
        conn.Cached("BEGIN IMMEDIATE").Run(beginContext);
    } catch (...) {
        WriteGate::Leave(table.key);
        throw;
    }
}

}  // namespace tellmark
