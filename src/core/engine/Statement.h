#pragma once
// One prepared SQLite statement of the engine layer, finalized when it goes away, and the one place
// where field values are bound to a statement and read from its rows. SQLite's failures are
// thrown as EngineError.
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/FieldValue.h"

namespace tellmark {

class Statement {
  public:
    // No statement.
    Statement() = default;
    // Prepares the first statement of sql on db, with sqlite3_prepare_v3's flags. When rest is
    // given it gets the text after that statement, and a text of blanks and comments only gives
    // no statement (Prepared() false); without rest that is an error. Throws EngineError.
    Statement(sqlite3* db, std::string_view sql, unsigned flags = 0,
              std::string_view* rest = nullptr);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Prepared() const { return stmt_ != nullptr; }
    sqlite3_stmt* Handle() const { return stmt_; }

    // Binds the value to the parameter at index (from 1).
    void Bind(int index, const FieldValue& value);
    // Binds every parameter of the statement by its name as the text writes it (":code", or "?7"
    // for a numbered one); the values named "?" go, in order, to the parameters without a name.
    // A parameter that has no value fails with EngineCode::SqlError; values that the statement
    // does not use are left alone.
    void BindNamed(const NamedValues& values);

    // Runs to the next row: true with a row, false when the statement is done. A failure throws
    // EngineError, the context leading its message. Done or failed, the statement is reset, so
    // that it holds no read of its tables any more; its values stay bound.
    bool Step(std::string_view context = "SQL");
    // Steps until the statement is done, passing over any rows.
    void Run(std::string_view context = "SQL");
    // Back to its start with no values bound.
    void Reset() noexcept;

    // The current row.
    int ColumnCount() const { return sqlite3_column_count(stmt_); }
    FieldValue Column(int index) const;
    // The column's text; empty for null.
    std::string Text(int index) const;
    std::int64_t Int64(int index) const { return sqlite3_column_int64(stmt_, index); }
    // The result's column name; the table and the column of the table that a column reads (empty
    // for an expression).
    std::string ColumnName(int index) const;
    std::string OriginTable(int index) const;
    std::string OriginColumn(int index) const;

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

// The engine code for an SQLite result code and message.
int EngineCodeFor(int sqliteCode, std::string_view message);

// Throws the engine error for the failed SQLite call rc on db, with the context leading the
// message.
[[noreturn]] void ThrowSqliteError(sqlite3* db, int rc, std::string_view context);

}  // namespace tellmark
