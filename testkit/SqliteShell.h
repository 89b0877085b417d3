#pragma once
// Tables made as another program makes them: with the sqlite3 shell (which setup installs), in
// its default rollback journal, to the definitions of the tables but with none of Tellmark's own
// additions (no exact companion indexes, no WAL).
#include <filesystem>
#include <string>

#include "testkit/ChildProcess.h"

namespace tellmark::test {

// Runs the sqlite3 shell on the file with the SQL (one or more statements; the file is made when
// it does not exist). Throws std::runtime_error when the shell fails, with what it said.
RunResult RunSqliteShell(const std::filesystem::path& file, const std::string& sql);

// The items table TMItems to its definition, its five indexes and no others, as a program other
// than Tellmark writes it: "CREATE TABLE TMItems (...); ...; CREATE INDEX BCode ...", with the
// items 1..items of ForeignItemRowsSql filled in before the indexes are made.
std::string ForeignItemsTableSql(long items = 0);

// Rows for that table, from the shell: items first..last with the barcode 100000000 + i (as
// text), the description "ITEM NUMBER i", an empty DisplayDesc, the price i * 0.25, i % 50
// tickets and a null ScanCount (the items of testkit/ItemLoad.h).
std::string ForeignItemRowsSql(long first, long last);

}  // namespace tellmark::test
