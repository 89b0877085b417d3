#pragma once
// A folder as a database of the embedded engine (SQLite 3).
//
// Table X of folder F is the SQLite file F/X.dat holding table X and its indexes (plain SQLite,
// inspectable with the sqlite3 shell; in WAL mode on a local file system, with a rollback journal
// on a network one: see TableJournal). A name that differs from the file's name only
// in letter case finds the file. The folder name "MEMORY", in any letter case, is the in-memory
// database instead: its tables are shared by every connection of the process and last until they
// are deleted or the process ends; nothing of it is on disk.
//
// Threads: a Database belongs to the thread that made it and must be used only there. Each
// thread has its own connections to the engine; they are kept for the thread and reused by later
// Database objects of the same thread, and closed when the thread ends. Different threads and
// processes may use the same tables at the same time; see Query for row locking.
//
// Every operation throws EngineError on failure.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/TableDefinition.h"
#include "engine/WriteGate.h"

namespace tellmark {

class Database {
  public:
    // How long an edit or a write waits for a lock that another connection holds before it
    // fails with EngineCode::RecordLocked.
    static constexpr std::chrono::milliseconds kLockWait = kEngineLockWait;

    // Binds the folder; opens nothing yet (a missing folder fails at the first use of a table).
    explicit Database(std::string folder);

    const std::string& Folder() const { return folder_; }
    // The folder name is "MEMORY" in some letter case.
    bool IsMemory() const { return memory_; }
    // True when the folder name is "MEMORY" in some letter case.
    static bool IsMemoryName(std::string_view folder);

    // F/<table>.dat, or the existing file whose name differs only in letter case. Empty for the
    // in-memory database.
    std::filesystem::path TableFile(std::string_view table) const;
    bool TableExists(std::string_view table) const;

    // Creates the table from the definition. Fails when it exists.
    void CreateTable(std::string_view table, const TableDefinition& definition);
    // The table's structure as stored (fields, and indexes other than the "_Exact" companions).
    TableDefinition ReadDefinition(std::string_view table) const;
    // Checks the file's integrity; a damaged table fails with EngineCode::TableCorrupt.
    void VerifyTable(std::string_view table);
    // Brings the table to the definition in place, keeping every row and the values of every
    // field that the old and the new structure share. Writes nothing when the table already has
    // the structure. Returns whether it changed anything.
    bool RestructureTable(std::string_view table, const TableDefinition& definition);
    // Rebuilds a damaged table to the definition from every row that can still be read. On disk
    // the damaged file is first kept as a copy beside the table, named <file>.damaged-<time>
    // (for example TMItems.dat.damaged-20260105-134501); that copy's path is returned (empty for
    // the in-memory database). A repair that fails before the table is replaced (a full disk)
    // leaves no copy behind: the damaged file is still in place.
    std::filesystem::path RepairTable(std::string_view table, const TableDefinition& definition);
    // Removes the table (its file and journal files). A missing table is no error.
    void DeleteTable(std::string_view table);

    // Readies the table for this process's writes as its first write would (TableJournal: WAL on
    // a local file system, the rollback journal on a network one; a table busy now is tried again
    // at a later write) and returns the journal mode that the table is left in ("wal", "delete",
    // ...).
    std::string PrepareForWriting(std::string_view table);
    // What the engine has had to tell the operator since the last call, each thing once per
    // process: for example that a table is on a network file system.
    static std::vector<std::string> TakeNotices();
    // Stores the changes that the process keeps for later (Query::AddToField), waiting up to wait
    // for each table's write lock; returns the number of rows whose changes are still kept. For
    // a stop, so that a change kept a moment ago is not lost with the process.
    static std::size_t StorePendingChanges(std::chrono::milliseconds wait = kLockWait);

    // Closes the calling thread's kept connections (all folders). They reopen on the next use.
    static void CloseThreadConnections();
    // Gives the calling thread's connection to the table a page cache of `kib` KiB instead of
    // SQLite's small default, for a long run of reads and writes all over a large table: pages
    // that the run's transactions share are then read once. It lasts until the connection closes
    // (CloseThreadConnections), so a thread of its own for the run is the place for it.
    void WidenThreadCache(std::string_view table, int kib);

  private:
    std::string folder_;
    bool memory_ = false;
};

}  // namespace tellmark
