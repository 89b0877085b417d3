#pragma once
// One SQLite connection of the engine layer, used by one thread only: opened with the engine's
// settings (lock wait, synchronous=NORMAL), with a small cache of prepared statements, and the
// mapping of SQLite result codes to engine errors.
#include <sqlite3.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/Statement.h"
#include "engine/WalCheckpointer.h"

namespace tellmark {

// The file behind a path (device and inode), and how often this process has replaced or removed
// the table at that path: tells a table file from one put in its place, also when the new file
// got the inode that the old one had.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    std::uint64_t replaced = 0;
    bool operator==(const FileId&) const = default;
};

class SqliteConnection {
  public:
    // ReadOnly opens an existing file for reading only.
    enum class Mode { OpenExisting, Create, ReadOnly };

    // Opens path (a file name, or a file: URI). Throws EngineError.
    SqliteConnection(const std::string& path, Mode mode);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    sqlite3* Handle() const { return db_; }
    bool ReadOnly() const { return sqlite3_db_readonly(db_, "main") == 1; }

    // The table file that the connection was opened on, as EnginePool found it.
    const FileId& File() const { return file_; }
    void SetFile(const FileId& file) { file_ = file; }
    // Whether the journal of the connection's table needs no more looking at (TableJournal).
    bool JournalSettled() const { return journalSettled_; }
    void SetJournalSettled() { journalSettled_ = true; }

    // Runs statements that return no rows. Throws EngineError.
    void Exec(std::string_view sql);
    // A prepared statement kept for later calls with the same text, reset and unbound. A
    // statement read to its end is reset by its last step; one left in the middle of its rows is
    // reset by the next call for it. Valid until the next TrimCache.
    Statement& Cached(const std::string& sql);
    // Drops the kept statements when there are many; call only while none is in use.
    void TrimCache();
    // A new statement of its own. Throws EngineError.
    Statement Prepare(std::string_view sql) { return Statement(db_, sql); }

    // Until cleared (with nullopt), waits for locks end at the deadline instead of the engine's
    // lock wait after the first busy answer.
    void SetLockDeadline(std::optional<std::chrono::steady_clock::time_point> deadline) {
        deadline_ = deadline;
    }

    // The write gate of the table that this connection writes (WriteGate), for its checkpoints.
    void SetWriteGateKey(std::string key) { checkpoints_.gateKey = std::move(key); }

    // Throws the engine error for a failed SQLite call on this connection.
    [[noreturn]] void Fail(int rc, std::string_view context) const;

  private:
    // SQLite's busy handler: C code calls it, so it lets no exception out.
    static int Busy(void* self, int count) noexcept;

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, Statement> cache_;
    std::chrono::steady_clock::time_point busySince_{};
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    WalCheckpointer::State checkpoints_;
    FileId file_;
    bool journalSettled_ = false;
};

// "name" with inner quotes doubled: a safe SQL identifier.
std::string QuoteIdentifier(std::string_view name);

}  // namespace tellmark
