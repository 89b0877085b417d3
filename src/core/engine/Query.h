#pragma once
// One SQL statement on a Database, made for one call and closed before the call returns.
//
// The text is built as ordered lines (joined by line breaks) and run by SQLite as written:
// [bracketed] and "quoted" names, single-quoted string literals (see SqlStringLiteral), and named
// parameters (":code") whose values are given with Bind. Every table that the statement names is
// found as a file of the folder; a table that is not there fails with EngineCode::TableNotFound
// (also when the folder itself is missing).
//
// A statement whose values are parameters has the same text for every value: the thread prepares
// it once and runs it again with each value.
//
// Open runs a SELECT and reads its whole result; the current row starts at the first row.
// Fields are read by name, without regard to letter case.
//
// Live result: with SetRequestLive(true), a SELECT over one table (no join, grouping, DISTINCT or
// aggregate) gives a live result whose current row can be edited and posted back to the table.
// Other statements give a result that is not live (IsLive() false) and still read normally.
// Edit takes the row's lock and holds it until Post or Cancel (or Close), re-reading the row, so
// that the values read after Edit are the row as it now is; a read-modify-write between Edit and
// Post never loses an update made by another thread or process. An Edit that cannot get the lock
// within Database::kLockWait fails with EngineCode::RecordLocked; a row that has gone fails with
// EngineCode::RecordMissing. Keep the time between Edit and Post short: other writers of the
// same table wait for it.
//
// A count in a live result is better raised with AddToField than with Edit and Post: it holds no
// lock from the read on, and the additions of many threads are committed together (GroupCommit).
//
// Every operation throws EngineError on failure.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/FieldValue.h"
#include "engine/GroupCommit.h"

namespace tellmark {

class Database;

class Query {
  public:
    explicit Query(Database& database);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // The SQL text, as ordered lines. Clear also drops the parameters' values.
    void Clear();
    void Add(std::string line);
    const std::vector<std::string>& Lines() const { return lines_; }
    std::string Text() const;

    // The value of the text's parameter with the name as the text writes it (":code", or "?7" for
    // a numbered one), for every later Open or ExecSQL; a second value for a name replaces the
    // first. A parameter of the text without a value fails the statement with
    // EngineCode::SqlError.
    void Bind(std::string_view name, FieldValue value);
    // Gives the parameters these values instead of any given before: many values at once, as a
    // statement that inserts many rows takes them. Values named "?" go, in order, to the
    // parameters of the text that have no name ("?"), which SQLite reads fastest in a long run.
    void Bind(NamedValues values) { values_ = std::move(values); }
    const NamedValues& Values() const { return values_; }

    // Asks for a live result at the next Open.
    void SetRequestLive(bool live) { requestLive_ = live; }
    bool RequestLive() const { return requestLive_; }

    // Runs the SELECT and reads its result.
    void Open();
    // Runs a statement that returns no rows (INSERT, UPDATE, DELETE, ...); returns the number of
    // rows it changed.
    std::int64_t ExecSQL();
    // Cancels a pending edit and drops the result. Also done by the destructor.
    void Close();
    bool Active() const;

    // After Open: whether the result is live.
    bool IsLive() const;
    bool IsEmpty() const;
    // Past the last row (at once for an empty result).
    bool Eof() const;
    void First();
    void Next();
    std::size_t RecordCount() const;

    const std::vector<std::string>& FieldNames() const;
    bool HasField(std::string_view name) const;
    // The field of the current row (its edited value while editing); the reference stays valid
    // until the row moves or the query closes. A name the result lacks fails with
    // EngineCode::FieldNotFound; reading with no current row fails with
    // EngineCode::InvalidOperation.
    const FieldValue& FieldByName(std::string_view name) const;

    // Live results only, with no edit pending: adds amount to the numeric field of the current
    // row in the table (a null field counting as 0), by GroupCommit: returns once the addition is
    // committed together with those of other threads (StoreOutcome::Now), or kept to be stored
    // as soon as the table can be written (Later), or dropped (Never: the table cannot be
    // written, the row or the file has gone). The result keeps the value that it read. Not while
    // this thread holds an edit of the same table. Throws EngineError for a result that is not
    // live, no current row, or a field that is not a column of the table.
    StoreOutcome AddToField(std::string_view name, std::int64_t amount);

    // Live results only.
    void Edit();
    bool Editing() const;
    void SetField(std::string_view name, FieldValue value);
    void Post();
    void Cancel();

  private:
    struct State;
    // The thread's spare result: most threads run one query after another, and a spare result
    // keeps the room that its lists had.
    static std::unique_ptr<State>& Spare();
    static std::unique_ptr<State> TakeState();
    static void KeepState(std::unique_ptr<State> state);
    Database& database_;
    std::vector<std::string> lines_;
    NamedValues values_;
    bool requestLive_ = false;
    std::unique_ptr<State> state_;
};

}  // namespace tellmark
