#pragma once
// The journal of the table files that Tellmark writes.
//
// On a local file system a table is in WAL mode (a write-ahead log): readers never wait for a
// writer nor a writer for readers, and a commit needs no sync of the table file. Tellmark makes
// its tables so; a table that another program made (the sqlite3 shell, and most tools, give a
// rollback journal) is switched before this process first writes it, or when it is checked.
// Switching needs the file to itself for an instant: a table that is busy then is left as it is
// and tried again at a write a second later; the write itself never fails for it.
//
// On a network file system (FileSystemProbe: NFS, SMB/CIFS, FUSE, ...) WAL is not safe, since it
// shares memory between the processes that use a table: there a table keeps its rollback journal
// (a WAL table is switched back), and the process says so once (TakeNotices).
#include <filesystem>
#include <string>
#include <vector>

namespace tellmark {

class SqliteConnection;
struct TableLocation;

class TableJournal {
  public:
    // Before a write on the connection, whose main database is the table, with no transaction
    // open. Costs nothing once the table's journal is settled.
    static void PrepareForWriting(SqliteConnection& conn, const TableLocation& table);
    // Whether a new table file (in its folder) is made in WAL mode: not on a network file system,
    // which is said once.
    static bool WalForNewFile(const std::filesystem::path& file);
    // The journal mode of the connection's main database as SQLite names it: "wal", "delete",
    // "truncate", "persist", "memory" or "off".
    static std::string ModeOf(SqliteConnection& conn);

    // What the engine has had to tell the operator since the last call (each thing once per
    // process), oldest first.
    static std::vector<std::string> TakeNotices();
    // Adds a text for TakeNotices.
    static void Notice(std::string text);
};

}  // namespace tellmark
