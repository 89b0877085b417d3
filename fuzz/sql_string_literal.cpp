// Arbitrary bytes quoted with SqlStringLiteral and run through SQLite: the literal always stands
// for exactly the text and never changes the statement around it.
//  - straight on SQLite: "SELECT <literal>" is one whole statement with one column and one row,
//    a text equal to the input; "SELECT v FROM t WHERE v = <literal>" finds exactly the row that
//    holds the text (bound as a parameter), among rows that differ from it only a little;
//  - through the engine (Query on the in-memory database, whose scanner reads the statement for
//    its tables and for a live result): an INSERT of the literal stores the text, and a live
//    "SELECT ... WHERE Txt = <literal>" stays live and finds that row alone.
// Texts with NUL bytes are texts like any other.
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "engine/Database.h"
#include "engine/Query.h"
#include "engine/SqlStringLiteral.h"
#include "engine/TableDefinition.h"

namespace {

sqlite3* g_db = nullptr;
sqlite3_stmt* g_insert = nullptr;

[[noreturn]] void Fail(const char* what, const std::string& sql) {
    std::fprintf(stderr, "sql_string_literal: %s\n  SQL: %s\n", what, sql.c_str());
    std::abort();
}

void Exec(const char* sql) {
    if (sqlite3_exec(g_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail(sqlite3_errmsg(g_db), sql);
}

// Prepares the whole of sql as one statement.
sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(g_db, sql.data(), static_cast<int>(sql.size()), &stmt, &tail) !=
        SQLITE_OK)
        Fail(sqlite3_errmsg(g_db), sql);
    if (stmt == nullptr || tail != sql.data() + sql.size())
        Fail("not exactly one statement", sql);
    return stmt;
}

// Steps a one-column statement that must give exactly one row, holding text.
void ExpectOneRow(const std::string& sql, const std::string& text) {
    sqlite3_stmt* stmt = Prepare(sql);
    if (sqlite3_column_count(stmt) != 1)
        Fail("not one column", sql);
    if (sqlite3_step(stmt) != SQLITE_ROW)
        Fail("no row", sql);
    if (sqlite3_column_type(stmt, 0) != SQLITE_TEXT)
        Fail("not a text", sql);
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, 0));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0));
    if (std::string(data ? data : "", size) != text)
        Fail("text changed", sql);
    if (sqlite3_step(stmt) != SQLITE_DONE)
        Fail("more than one row", sql);
    sqlite3_finalize(stmt);
}

void OnSqlite(const std::string& text, const std::string& literal) {
    ExpectOneRow("SELECT " + literal, text);

    Exec("DELETE FROM t");
    // The text and its near neighbours: a comparison that ignored a byte, stopped at a NUL or
    // at a quote would find more than one of them.
    const std::set<std::string> rows = {text,
                                        text + '\'',
                                        '\'' + text,
                                        text + std::string(1, '\0'),
                                        text.empty() ? "x" : text.substr(1),
                                        text.empty() ? "y" : text.substr(0, text.size() - 1)};
    for (const std::string& row : rows) {
        sqlite3_bind_text(g_insert, 1, row.data(), static_cast<int>(row.size()), SQLITE_STATIC);
        if (sqlite3_step(g_insert) != SQLITE_DONE)
            Fail(sqlite3_errmsg(g_db), "INSERT");
        sqlite3_reset(g_insert);
    }
    ExpectOneRow("SELECT v FROM t WHERE v = " + literal, text);
}

void ThroughEngine(const std::string& text, const std::string& literal) {
    tellmark::Database db("MEMORY");
    {
        tellmark::Query del(db);
        del.Add("DELETE FROM FuzzText");
        del.ExecSQL();
    }
    tellmark::Query insert(db);
    insert.Add("INSERT INTO FuzzText (Id, Txt) VALUES (1, " + literal + ")");
    insert.ExecSQL();
    tellmark::Query other(db);
    other.Add("INSERT INTO FuzzText (Id, Txt) VALUES (2, " +
              tellmark::SqlStringLiteral(text + "'") + ")");
    other.ExecSQL();

    tellmark::Query select(db);
    select.SetRequestLive(true);
    select.Add("SELECT Id, Txt FROM FuzzText");
    select.Add("WHERE Txt = " + literal);
    select.Open();
    if (!select.IsLive())
        Fail("the literal made the result read only", select.Text());
    if (select.RecordCount() != 1 || select.FieldByName("Id").AsInt64() != 1 ||
        select.FieldByName("Txt").AsString() != text)
        Fail("engine: not exactly the row", select.Text());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (sqlite3_open(":memory:", &g_db) != SQLITE_OK)
        std::abort();
    Exec("CREATE TABLE t (v TEXT)");
    if (sqlite3_prepare_v2(g_db, "INSERT INTO t (v) VALUES (?)", -1, &g_insert, nullptr) !=
        SQLITE_OK)
        std::abort();

    tellmark::Database db("MEMORY");
    tellmark::TableDefinition definition;
    definition.fields = {{"Id", tellmark::FieldType::Integer, 0, true},
                         {"Txt", tellmark::FieldType::Memo, 0, false}};
    tellmark::IndexDefinition primary;
    primary.fields = {"Id"};
    primary.primary = true;
    primary.unique = true;
    definition.indexes = {primary};
    db.DeleteTable("FuzzText");
    db.CreateTable("FuzzText", definition);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string literal = tellmark::SqlStringLiteral(text);
    OnSqlite(text, literal);
    ThroughEngine(text, literal);
    return 0;
}
