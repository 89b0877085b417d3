/*
 * Runs the sqlite3 shell found on PATH as a child process. It also builds the SQL text for a
 * TMItems table, with its rows and indexes, as another program would create it.
 */
#include "testkit/SqliteShell.h"

#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace tellmark::test {

namespace {

std::string ShellPath() {
    const char* path = std::getenv("PATH");
    // With PATH unset, /usr/bin and /bin are searched. Entries are tried in order, so
    // /opt/bin:/usr/bin checks /opt/bin/sqlite3 first.
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::filesystem::path candidate =
            std::filesystem::path(rest.substr(0, colon)) / "sqlite3";
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec))
            return candidate.string();
        rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1);
    }
    throw std::runtime_error("the sqlite3 shell is not installed (scripts/setup installs it)");
}

}  // namespace

RunResult RunSqliteShell(const std::filesystem::path& file, const std::string& sql) {
    // The shell is searched for once, on the first call; if that search throws, the next call
    // searches again.
    static const std::string shell = ShellPath();
    // Waits for the table as a program that shares it would, instead of failing at once.
    RunResult result = RunProgram({shell, "-bail", "-cmd", ".timeout 10000", file.string(), sql},
                                  std::chrono::minutes(5));
    // Any nonzero status throws, and -bail stops the shell at the first failing statement.
    if (result.status != 0)
        throw std::runtime_error("sqlite3 " + file.string() + " failed (" +
                                 std::to_string(result.status) + "): " + result.err);
    return result;
}

std::string ForeignItemsTableSql(long items) {
    // Rows go in before the indexes are made; an items count of 0 or less leaves the table empty.
    return "CREATE TABLE TMItems (Number INTEGER, Barcode VARCHAR(18), Description VARCHAR(40), "
           "DisplayDesc VARCHAR(40), Price REAL, Tickets INTEGER, ScanCount INTEGER, "
           "PRIMARY KEY (Number, Barcode));\n" +
           (items > 0 ? ForeignItemRowsSql(1, items) : std::string()) +
           "CREATE INDEX BCode ON TMItems (Barcode COLLATE NOCASE);\n"
           "CREATE INDEX \"Desc\" ON TMItems (Description COLLATE NOCASE);\n"
           "CREATE INDEX DispDesc ON TMItems (DisplayDesc COLLATE NOCASE);\n"
           "CREATE INDEX Scanned ON TMItems (ScanCount DESC);\n";
}

std::string ForeignItemRowsSql(long first, long last) {
    const std::string a = std::to_string(first), b = std::to_string(last);
    // A recursive count from first to last makes one row per number. Item 3 gets barcode
    // 100000003, price 0.75 and 3 tickets, and item 50 gets 0 tickets.
    return "WITH RECURSIVE n(i) AS (SELECT " + a + " UNION ALL SELECT i + 1 FROM n WHERE i < " + b +
           ") INSERT INTO TMItems (Number, Barcode, Description, DisplayDesc, Price, Tickets, "
           "ScanCount) SELECT i, CAST(100000000 + i AS TEXT), 'ITEM NUMBER ' || i, '', i * 0.25, "
           "i % 50, NULL FROM n;\n";
}

}  // namespace tellmark::test
