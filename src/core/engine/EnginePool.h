#pragma once
// Where the engine layer keeps its connections: the connections that reads of one table borrow
// for the read (as many as there are reads at one moment, whichever threads make them), each
// thread's connections to the table files for its writes (one per table, reused by every Database
// of the thread), each thread's folder connection for statements over several tables, and the
// process-wide in-memory tables.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tellmark {

class SqliteConnection;
struct FileId;

// One table of a folder as found there.
struct TableLocation {
    std::string name;  // as the caller gave it
    std::string key;   // unique in the process: the file's path, or "memory:" + NAME
    std::string uri;   // what SQLite opens
    bool memory = false;
    std::filesystem::path file;  // empty in memory
};

class EnginePool {
  public:
    // The table in the folder; nullopt when it does not exist.
    static std::optional<TableLocation> Find(const std::string& folder, bool memory,
                                             std::string_view table);
    // Find, remembered for the calling thread: no file-system look-up once a table has been
    // found (ForTable notices a file that has gone). DropRemembered forgets every such table.
    static std::optional<TableLocation> FindRemembered(const std::string& folder, bool memory,
                                                       std::string_view table);
    static void DropRemembered();
    // Where a new table would go (the file need not exist).
    static TableLocation Place(const std::string& folder, bool memory, std::string_view table);

    // A file: URI that SQLite opens as the file.
    static std::string FileUri(const std::filesystem::path& file);

    // The calling thread's connection whose main database is the table. A connection is checked
    // against the file now at the table's path (a table replaced since gets a new connection);
    // for a read (check false) a connection checked less than kRecheck ago is taken as it is,
    // unless a table has been replaced or removed by this process since: a read may see a file
    // that another program replaced during that short time, a write never.
    static constexpr std::chrono::milliseconds kRecheck{100};
    static SqliteConnection& ForTable(const TableLocation& table, bool check = true);

    // A connection whose main database is the table, lent to the calling thread for one read and
    // given back when the lease ends; checked against the file as ForTable checks a read's
    // connection. The read must be over (its statements reset) when the lease ends.
    class ReadLease {
      public:
        ReadLease() = default;
        ReadLease(ReadLease&& other) noexcept;
        ReadLease& operator=(ReadLease&&) = delete;
        ~ReadLease();
        SqliteConnection& operator*() const;
        explicit operator bool() const { return kept_ != nullptr; }

      private:
        friend class EnginePool;
        std::string key_;
        void* kept_ = nullptr;  // the pool's entry, owned while lent
    };
    static ReadLease LendForRead(const TableLocation& table);
    // Tells the connections of every thread that this process has replaced or removed a table
    // file: their next use checks the file again.
    static void TablesReplaced();
    // The calling thread's connection to the folder with every given table attached.
    static SqliteConnection& ForFolder(const std::string& folder,
                                       const std::vector<TableLocation>& tables);
    // Closes the calling thread's connections to the table (before its file is replaced), and
    // GroupCommit's connection to it as soon as no commit uses it.
    static void Forget(const TableLocation& table);

    // The file now at the table's path (for the in-memory database, its generation); nullopt when
    // there is none.
    static std::optional<FileId> Identify(const TableLocation& table);
    // A new connection of the caller's own to the table, opened as the thread's connections are
    // (their settings, the table's write gate for its checkpoints), for a file identified so.
    static std::unique_ptr<SqliteConnection> Open(const TableLocation& table, const FileId& file);
    // Closes the calling thread's connections and the idle connections that reads borrow.
    static void CloseThread();

    // In-memory tables: the process keeps one connection to each so that it lives until deleted.
    static bool MemoryExists(std::string_view table);
    // Runs build on a new in-memory database for the table and keeps it. False when it exists.
    static bool MemoryCreate(const TableLocation& table,
                             const std::function<void(SqliteConnection&)>& build);
    static void MemoryDelete(const TableLocation& table);
};

}  // namespace tellmark
