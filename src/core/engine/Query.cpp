#include "engine/Query.h"

#include <optional>
#include <unordered_map>

#include "engine/Database.h"
#include "engine/EngineError.h"
#include "engine/EnginePool.h"
#include "engine/SqlScanner.h"
#include "engine/SqliteConnection.h"
#include "engine/Statement.h"
#include "engine/TableJournal.h"
#include "engine/WriteGate.h"
#include "engine/WriteLock.h"
#include "platform/AsciiCase.h"

namespace tellmark {

namespace {

// The name of the row id column that a live result reads in front of the asked-for fields.
constexpr const char* kRowidColumn = "tellmark$rowid";

[[noreturn]] void Invalid(const std::string& what) {
    throw EngineError(EngineCode::InvalidOperation, what);
}

// Runs a cached statement that returns no rows.
void Run(SqliteConnection& conn, const std::string& sql) {
    conn.Cached(sql).Run(sql);
}

std::vector<TableLocation> Locate(const Database& db, const SqlScan& scan, bool remembered) {
    std::vector<TableLocation> tables;
    for (const auto& name : scan.tables) {
        auto found = remembered ? EnginePool::FindRemembered(db.Folder(), db.IsMemory(), name)
                                : EnginePool::Find(db.Folder(), db.IsMemory(), name);
        if (!found) {
            throw EngineError(EngineCode::TableNotFound,
                              "Table " + name + " does not exist in " + db.Folder());
        }
        tables.push_back(std::move(*found));
    }
    return tables;
}

// The connection for a statement over the tables: a read of one table borrows one (lease given),
// anything else takes the thread's own.
SqliteConnection& ConnectionFor(const Database& db, const std::vector<TableLocation>& tables,
                                bool check, std::optional<EnginePool::ReadLease>* lease) {
    if (tables.size() == 1 && lease) {
        lease->reset();
        lease->emplace(EnginePool::LendForRead(tables[0]));
        return ***lease;
    }
    if (tables.size() == 1)
        return EnginePool::ForTable(tables[0], check);
    return EnginePool::ForFolder(db.Folder(), tables);
}

// What the engine reads from a statement's text before running it, kept by the thread for each
// folder and text that it runs (statement texts repeat: their values are bound parameters).
struct Plan {
    SqlScan scan;
    std::string liveText;               // the statement with the row id read first, when live
    std::vector<TableLocation> tables;  // where its tables were found last; empty: not yet
};

Plan& PlanFor(const Database& db, const std::string& text) {
    constexpr std::size_t kPlanLimit = 256;
    thread_local std::unordered_map<std::string, Plan> plans;
    thread_local std::string key;
    key.assign(db.IsMemory() ? "M" : "D");
    key += db.Folder();
    key += '\0';
    key += text;
    if (auto it = plans.find(key); it != plans.end())
        return it->second;
    if (plans.size() >= kPlanLimit)
        plans.clear();
    Plan plan;
    plan.scan = SqlScanner::Scan(text);
    if (plan.scan.singleTableSelect) {
        plan.liveText = text.substr(0, plan.scan.selectEnd) + " _rowid_ AS \"" + kRowidColumn +
                        "\"," + text.substr(plan.scan.selectEnd);
    }
    return plans.emplace(key, std::move(plan)).first->second;
}

// The connection that reaches the statement's tables, which the plan then holds. Tables found
// before are taken again while their files are there; a table whose file has gone is looked for
// once more in the folder. A read of one table borrows its connection into lease, when given.
SqliteConnection& Reach(const Database& db, Plan& plan, bool check,
                        std::optional<EnginePool::ReadLease>* lease = nullptr) {
    if (!plan.tables.empty()) {
        try {
            return ConnectionFor(db, plan.tables, check, lease);
        } catch (const EngineError& e) {
            if (e.Code() != EngineCode::TableNotFound)
                throw;
        }
        plan.tables.clear();
        EnginePool::DropRemembered();
    }
    try {
        auto tables = Locate(db, plan.scan, true);
        SqliteConnection& conn = ConnectionFor(db, tables, check, lease);
        plan.tables = std::move(tables);
        return conn;
    } catch (const EngineError& e) {
        if (e.Code() != EngineCode::TableNotFound)
            throw;
    }
    EnginePool::DropRemembered();
    auto tables = Locate(db, plan.scan, false);
    SqliteConnection& conn = ConnectionFor(db, tables, check, lease);
    plan.tables = std::move(tables);
    return conn;
}

}  // namespace

struct Query::State {
    std::vector<std::string> names;
    std::vector<std::vector<FieldValue>> rows;
    std::size_t current = 0;

    // Live results.
    bool live = false;
    std::optional<TableLocation> table;
    FileId openedFile;                 // the file that the result was read from
    std::string tableName;             // as SQLite names it
    std::vector<std::string> origins;  // table column of each field; empty for an expression
    std::vector<std::int64_t> rowids;

    // The connection that the result was read on, when it was lent for it (a read of one table).
    std::optional<EnginePool::ReadLease> lease;

    // The pending edit.
    bool editing = false;
    SqliteConnection* connection = nullptr;
    std::vector<FieldValue> saved;
    std::vector<bool> changed;

    // Empty, as a new one, but with the room of its lists.
    void Clear() {
        names.clear();
        rows.clear();
        current = 0;
        live = false;
        table.reset();
        openedFile = {};
        lease.reset();
        tableName.clear();
        origins.clear();
        rowids.clear();
        editing = false;
        connection = nullptr;
        saved.clear();
        changed.clear();
    }

    std::size_t Index(std::string_view name) const {
        // Callers mostly spell a field as the result names it.
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return i;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (EqualNoCase(names[i], name))
                return i;
        throw EngineError(EngineCode::FieldNotFound, "Field " + std::string(name) + " not found");
    }
};

std::unique_ptr<Query::State>& Query::Spare() {
    thread_local std::unique_ptr<State> spare;
    return spare;
}

std::unique_ptr<Query::State> Query::TakeState() {
    if (auto& spare = Spare())
        return std::move(spare);
    return std::make_unique<State>();
}

void Query::KeepState(std::unique_ptr<State> state) {
    auto& spare = Spare();
    if (!state || spare)
        return;
    state->Clear();
    spare = std::move(state);
}

Query::Query(Database& database) : database_(database) {
    lines_.reserve(4);  // most statements are a few lines
}

Query::~Query() {
    Close();
}

void Query::Clear() {
    lines_.clear();
    values_.clear();
}

void Query::Bind(std::string_view name, FieldValue value) {
    for (auto& [given, v] : values_) {
        if (given == name) {
            v = std::move(value);
            return;
        }
    }
    values_.emplace_back(std::string(name), std::move(value));
}

void Query::Add(std::string line) {
    lines_.push_back(std::move(line));
}

std::string Query::Text() const {
    return SqlScanner::Join(lines_);
}

void Query::Open() {
    Close();
    const std::string text = Text();
    Plan& plan = PlanFor(database_, text);
    // A read borrows a connection that was checked against its file a moment ago as it is, and
    // keeps it until the query closes (an addition to a field of the result is committed on it
    // when its thread commits for the table: its pages stay cached for the next read); the edit
    // of a live result checks again.
    auto state = TakeState();
    SqliteConnection& conn = Reach(database_, plan, false, &state->lease);
    conn.TrimCache();

    Statement* stmt = nullptr;
    if (requestLive_ && plan.scan.singleTableSelect) {
        try {
            stmt = &conn.Cached(plan.liveText);
            state->live = true;
        } catch (const EngineError&) {
            // A table without row ids (or a view): the result is read only.
            stmt = nullptr;
        }
    }
    if (!stmt)
        stmt = &conn.Cached(text);
    stmt->BindNamed(values_);

    // The first step may prepare the statement again (after a change of the table's structure),
    // so the shape of the result is read after it.
    bool row = stmt->Step("Query failed");
    const int columns = stmt->ColumnCount();
    const int first = state->live ? 1 : 0;
    state->names.reserve(static_cast<std::size_t>(columns));
    for (int i = first; i < columns; ++i) {
        state->names.push_back(stmt->ColumnName(i));
        if (state->live) {
            state->origins.push_back(stmt->OriginColumn(i));
            if (state->tableName.empty())
                state->tableName = stmt->OriginTable(i);
        }
    }
    for (; row; row = stmt->Step("Query failed")) {
        std::vector<FieldValue> values;
        values.reserve(state->names.size());
        for (int i = first; i < columns; ++i)
            values.push_back(stmt->Column(i));
        if (state->live) {
            if (sqlite3_column_type(stmt->Handle(), 0) != SQLITE_INTEGER)
                state->live = false;
            state->rowids.push_back(stmt->Int64(0));
        }
        state->rows.push_back(std::move(values));
    }
    if (state->live) {
        state->table = plan.tables[0];
        state->openedFile = conn.File();
        if (state->tableName.empty())
            state->tableName = plan.tables[0].name;
    }
    state_ = std::move(state);
}

std::int64_t Query::ExecSQL() {
    Close();
    const std::string text = Text();
    // Statements that change tables rarely repeat word for word (their values are in the text):
    // they are not kept.
    Plan plan;
    plan.scan = SqlScanner::Scan(text);
    SqliteConnection& conn = Reach(database_, plan, true);
    if (plan.tables.size() == 1)
        TableJournal::PrepareForWriting(conn, plan.tables[0]);
    std::int64_t changes = 0;
    std::string_view rest = text;
    while (!rest.empty()) {
        Statement stmt(conn.Handle(), rest, 0, &rest);
        if (!stmt.Prepared())
            continue;  // blank or comment
        stmt.BindNamed(values_);
        stmt.Run();
        changes += sqlite3_changes64(conn.Handle());
    }
    return changes;
}

void Query::Close() {
    if (state_ && state_->editing) {
        try {
            Cancel();
        } catch (const std::exception&) {
        }
    }
    KeepState(std::move(state_));
}

bool Query::Active() const {
    return state_ != nullptr;
}

bool Query::IsLive() const {
    return state_ && state_->live;
}

bool Query::IsEmpty() const {
    return !state_ || state_->rows.empty();
}

bool Query::Eof() const {
    return !state_ || state_->current >= state_->rows.size();
}

void Query::First() {
    if (!state_)
        Invalid("Query is not open");
    if (state_->editing)
        Post();
    state_->current = 0;
}

void Query::Next() {
    if (!state_)
        Invalid("Query is not open");
    if (state_->editing)
        Post();
    if (state_->current < state_->rows.size())
        ++state_->current;
}

std::size_t Query::RecordCount() const {
    return state_ ? state_->rows.size() : 0;
}

const std::vector<std::string>& Query::FieldNames() const {
    static const std::vector<std::string> none;
    return state_ ? state_->names : none;
}

bool Query::HasField(std::string_view name) const {
    if (!state_)
        return false;
    for (const auto& n : state_->names)
        if (EqualNoCase(n, name))
            return true;
    return false;
}

const FieldValue& Query::FieldByName(std::string_view name) const {
    if (!state_)
        Invalid("Query is not open");
    const std::size_t index = state_->Index(name);
    if (state_->current >= state_->rows.size())
        Invalid("No current record");
    return state_->rows[state_->current][index];
}

StoreOutcome Query::AddToField(std::string_view name, std::int64_t amount) {
    if (!state_)
        Invalid("Query is not open");
    const State& s = *state_;
    if (!s.live)
        Invalid("Cannot modify a read-only result");
    if (s.current >= s.rows.size())
        Invalid("No current record");
    if (s.editing)
        Invalid("Record is in edit mode");
    const std::string& column = s.origins[s.Index(name)];
    if (column.empty())
        Invalid("Field " + std::string(name) + " cannot be modified");
    const std::string field = QuoteIdentifier(column);
    GroupCommit::Change change;
    change.sql = "UPDATE main." + QuoteIdentifier(s.tableName) + " SET " + field + " = COALESCE(" +
                 field + ", 0) + ?1 WHERE _rowid_ = ?2";
    change.rowid = s.rowids[s.current];
    change.amount = amount;
    change.file = s.openedFile;
    return GroupCommit::Add(*s.table, std::move(change), s.lease ? &**s.lease : nullptr);
}

void Query::Edit() {
    if (!state_)
        Invalid("Query is not open");
    State& s = *state_;
    if (!s.live)
        Invalid("Cannot modify a read-only result");
    if (s.current >= s.rows.size())
        Invalid("No current record");
    if (s.editing)
        return;
    const TableLocation& table = *s.table;
    const std::int64_t rowid = s.rowids[s.current];
    SqliteConnection& conn = EnginePool::ForTable(table);
    // A row id read from a file that has been replaced since names no row of the table now.
    if (!(conn.File() == s.openedFile)) {
        throw EngineError(EngineCode::RecordMissing,
                          "Table " + table.name + " has been replaced since the record was read");
    }
    // Across processes the write transaction on the table's file holds the row until the post.
    WriteLock::Take(conn, table, std::chrono::steady_clock::now() + Database::kLockWait,
                    "Record locked by another user in table " + table.name, "BEGIN IMMEDIATE");
    try {
        // Re-read the row inside the lock: what the caller reads from here on is current.
        std::string columns;
        std::vector<std::size_t> fields;
        for (std::size_t i = 0; i < s.origins.size(); ++i) {
            if (s.origins[i].empty())
                continue;
            if (!columns.empty())
                columns += ", ";
            columns += QuoteIdentifier(s.origins[i]);
            fields.push_back(i);
        }
        if (columns.empty())
            columns = "_rowid_";
        Statement& stmt = conn.Cached("SELECT " + columns + " FROM main." +
                                      QuoteIdentifier(s.tableName) + " WHERE _rowid_ = ?");
        stmt.Bind(1, FieldValue(rowid));
        if (!stmt.Step("Cannot read the record")) {
            throw EngineError(EngineCode::RecordMissing,
                              "Record has been deleted by another user in table " + table.name);
        }
        struct ResetAtEnd {
            Statement& stmt;
            ~ResetAtEnd() { stmt.Reset(); }
        } reset{stmt};
        for (std::size_t j = 0; j < fields.size(); ++j)
            s.rows[s.current][fields[j]] = stmt.Column(static_cast<int>(j));
    } catch (...) {
        try {
            Run(conn, "ROLLBACK");
        } catch (const EngineError&) {
        }
        WriteGate::Leave(table.key);
        throw;
    }
    s.editing = true;
    s.connection = &conn;
    s.saved = s.rows[s.current];
    s.changed.assign(s.names.size(), false);
}

bool Query::Editing() const {
    return state_ && state_->editing;
}

void Query::SetField(std::string_view name, FieldValue value) {
    if (!state_ || !state_->editing)
        Invalid("Record is not in edit mode");
    State& s = *state_;
    const std::size_t index = s.Index(name);
    if (s.origins[index].empty())
        Invalid("Field " + std::string(name) + " cannot be modified");
    s.rows[s.current][index] = std::move(value);
    s.changed[index] = true;
}

void Query::Post() {
    if (!state_ || !state_->editing)
        Invalid("Record is not in edit mode");
    State& s = *state_;
    SqliteConnection& conn = *s.connection;
    const std::int64_t rowid = s.rowids[s.current];
    const std::string key = s.table->key;
    try {
        std::string assignments;
        std::vector<std::size_t> fields;
        for (std::size_t i = 0; i < s.changed.size(); ++i) {
            if (!s.changed[i])
                continue;
            if (!assignments.empty())
                assignments += ", ";
            assignments += QuoteIdentifier(s.origins[i]) + " = ?";
            fields.push_back(i);
        }
        if (!fields.empty()) {
            Statement& stmt = conn.Cached("UPDATE main." + QuoteIdentifier(s.tableName) + " SET " +
                                          assignments + " WHERE _rowid_ = ?");
            int index = 1;
            for (std::size_t f : fields)
                stmt.Bind(index++, s.rows[s.current][f]);
            stmt.Bind(index, FieldValue(rowid));
            stmt.Run("Cannot post the record");
        }
        Run(conn, "COMMIT");
    } catch (...) {
        try {
            if (!sqlite3_get_autocommit(conn.Handle()))
                Run(conn, "ROLLBACK");
        } catch (const EngineError&) {
        }
        s.rows[s.current] = s.saved;
        s.editing = false;
        WriteGate::Leave(key);
        throw;
    }
    s.editing = false;
    WriteGate::Leave(key);
}

void Query::Cancel() {
    if (!state_ || !state_->editing)
        return;
    State& s = *state_;
    s.editing = false;
    s.rows[s.current] = s.saved;
    try {
        if (!sqlite3_get_autocommit(s.connection->Handle()))
            Run(*s.connection, "ROLLBACK");
    } catch (...) {
        WriteGate::Leave(s.table->key);
        throw;
    }
    WriteGate::Leave(s.table->key);
}

}  // namespace tellmark
