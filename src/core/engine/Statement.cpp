/*
 * Wraps one sqlite3_stmt for the engine: the constructor prepares it, Bind and BindNamed fill its
 * parameters, Step and Run execute it, and the column readers turn the current row into FieldValue
 * or text. Each failure goes through ThrowSqliteError, which takes the connection's extended code
 * and message and maps them to an EngineError with EngineCodeFor. Step resets the statement when
 * it is done or fails, so a kept statement holds no read once it stops, and Reset also clears the
 * bindings before reuse.
 */
#include "engine/Statement.h"

#include <vector>

#include "engine/EngineError.h"

namespace tellmark {

namespace {

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The text of a column as SQLite holds it (no conversion of a blob).
std::string Bytes(sqlite3_stmt* stmt, int index) {
    // The blob pointer is taken before the byte count, as SQLite asks, so the size matches the
    // bytes returned; text is not converted, so NUL bytes survive, and a null pointer (SQL NULL or
    // a zero-length value) gives an empty string.
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, index));
    const int size = sqlite3_column_bytes(stmt, index);
    return data ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

std::string TextOrEmpty(const char* text) {
    return text ? std::string(text) : std::string();
}

}  // namespace

int EngineCodeFor(int sqliteCode, std::string_view message) {
    // The low byte is the primary code: SQLITE_CONSTRAINT_NOTNULL reaches the SQLITE_CONSTRAINT
    // case, where the full code picks FieldRequired and any other constraint failure, such as a
    // unique one, gives KeyViolation.
    switch (sqliteCode & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return EngineCode::RecordLocked;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
        case SQLITE_CANTOPEN:
            return EngineCode::AccessDenied;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return EngineCode::TableCorrupt;
        case SQLITE_CONSTRAINT:
            return sqliteCode == SQLITE_CONSTRAINT_NOTNULL ? EngineCode::FieldRequired
                                                           : EngineCode::KeyViolation;
        case SQLITE_ERROR:
            // SQLITE_ERROR covers many causes, so the message text tells missing tables and
            // columns apart; any other message stays SqlError.
            if (Contains(message, "no such table"))
                return EngineCode::TableNotFound;
            if (Contains(message, "no such column"))
                return EngineCode::FieldNotFound;
            return EngineCode::SqlError;
        default:
            return EngineCode::EngineFailure;
    }
}

void ThrowSqliteError(sqlite3* db, int rc, std::string_view context) {
    const int extended = db ? sqlite3_extended_errcode(db) : rc;
    const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    // The connection's extended code is used only when its primary part agrees with rc; when the
    // connection's last error has another primary code, rc itself is kept.
    const int code = (rc & 0xff) == (extended & 0xff) ? extended : rc;
    throw EngineError(EngineCodeFor(code, message), std::string(context) + ": " + message, code);
}

Statement::Statement(sqlite3* db, std::string_view sql, unsigned flags, std::string_view* rest) {
    const char* tail = nullptr;
    // The length is passed, so sql need not end in a NUL byte, and tail points into sql's own
    // buffer.
    const int rc =
        sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &stmt_, &tail);
    if (rc != SQLITE_OK)
        ThrowSqliteError(db, rc, "SQL");
    if (rest) {
        *rest = tail ? sql.substr(static_cast<std::size_t>(tail - sql.data())) : std::string_view();
    } else if (!stmt_) {
        // Without rest, a successful prepare that leaves stmt_ null means the text held only
        // blanks or comments.
        throw EngineError(EngineCode::SqlError,
                          "SQL: no statement in \"" + std::string(sql) + "\"");
    }
}

Statement::~Statement() {
    // sqlite3_finalize does nothing with a null pointer, so a default or moved-from statement goes
    // away quietly.
    sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept : stmt_(other.stmt_) {
    // The source keeps no handle, so only one object ever finalizes it.
    other.stmt_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    // Without this check a self-move would finalize the handle it then keeps.
    if (this != &other) {
        sqlite3_finalize(stmt_);
        stmt_ = other.stmt_;
        other.stmt_ = nullptr;
    }
    return *this;
}

void Statement::Bind(int index, const FieldValue& value) {
    int rc;
    if (value.IsNull()) {
        rc = sqlite3_bind_null(stmt_, index);
    } else if (value.IsInteger()) {
        rc = sqlite3_bind_int64(stmt_, index, value.AsInt64());
    } else if (value.IsFloat()) {
        rc = sqlite3_bind_double(stmt_, index, value.AsFloat());
    } else {
        // Every value that is not null, integer or float is bound as text; SQLITE_TRANSIENT makes
        // SQLite copy the bytes, so the value may change after the call, and the explicit length
        // keeps NUL bytes.
        const std::string_view text = value.TextView();
        rc = sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
    }
    if (rc != SQLITE_OK)
        ThrowSqliteError(sqlite3_db_handle(stmt_), rc, "Cannot bind a value");
}

void Statement::BindNamed(const NamedValues& values) {
    const int count = sqlite3_bind_parameter_count(stmt_);
    // Which parameters have a value: a few bits for the usual statement, a list for a long one.
    std::uint64_t few = 0;
    // Parameters count from 1: up to 64, bit index-1 of few marks one; above that the list has
    // count+1 entries so that index count is in range.
    std::vector<bool> many(count > 64 ? static_cast<std::size_t>(count) + 1 : 0, false);
    const auto mark = [&](int index) {
        if (count > 64)
            many[static_cast<std::size_t>(index)] = true;
        else
            few |= std::uint64_t{1} << (index - 1);
    };
    const auto marked = [&](int index) {
        return count > 64 ? many[static_cast<std::size_t>(index)] : (few >> (index - 1) & 1) != 0;
    };
    std::vector<const FieldValue*> positional;
    for (const auto& [name, value] : values) {
        // Values named "?" are kept in order for the nameless parameters that no name bound.
        if (name == "?") {
            positional.push_back(&value);
            continue;
        }
        const int index = sqlite3_bind_parameter_index(stmt_, name.c_str());
        // sqlite3_bind_parameter_index gives 0 for a name the statement does not have.
        if (index <= 0)
            continue;  // a value that the statement does not use
        Bind(index, value);
        mark(index);
    }
    std::size_t next = 0;
    // Each parameter left unbound takes the next "?" value if it has no name, and fails if it has
    // one. Example: "SELECT ?, :a, ?" with ":a"=1, "?"=2, "?"=3 binds 1 to :a, 2 to index 1 and 3
    // to index 3. Surplus "?" values are ignored.
    for (int i = 1; i <= count; ++i) {
        if (marked(i))
            continue;
        const char* name = sqlite3_bind_parameter_name(stmt_, i);
        if (name) {
            throw EngineError(EngineCode::SqlError,
                              "SQL: no value for the parameter " + std::string(name));
        }
        if (next == positional.size()) {
            throw EngineError(EngineCode::SqlError,
                              "SQL: no value for the parameter ? number " + std::to_string(i));
        }
        Bind(i, *positional[next++]);
    }
}

bool Statement::Step(std::string_view context) {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE) {
        // Resetting here ends the statement's read of its tables, so a cached statement holds no
        // lock between calls; sqlite3_reset leaves the bindings in place.
        sqlite3_reset(stmt_);
        return false;
    }
    try {
        // The error is read and thrown before the reset in the catch, so the message and code come
        // from the failed step.
        ThrowSqliteError(sqlite3_db_handle(stmt_), rc, context);
    } catch (...) {
        sqlite3_reset(stmt_);
        throw;
    }
}

void Statement::Run(std::string_view context) {
    while (Step(context)) {
    }
}

void Statement::Reset() noexcept {
    sqlite3_reset(stmt_);
    // Clearing sets every parameter to NULL, so a reused statement carries no value from an
    // earlier call.
    sqlite3_clear_bindings(stmt_);
}

FieldValue Statement::Column(int index) const {
    // Text and blob both become a FieldValue of the raw bytes; SQL NULL gives an empty FieldValue.
    switch (sqlite3_column_type(stmt_, index)) {
        case SQLITE_INTEGER:
            return FieldValue(static_cast<std::int64_t>(sqlite3_column_int64(stmt_, index)));
        case SQLITE_FLOAT:
            return FieldValue(sqlite3_column_double(stmt_, index));
        case SQLITE_TEXT:
        case SQLITE_BLOB:
            return FieldValue(Bytes(stmt_, index));
        default:
            return FieldValue();
    }
}

std::string Statement::Text(int index) const {
    return Bytes(stmt_, index);
}

std::string Statement::ColumnName(int index) const {
    return TextOrEmpty(sqlite3_column_name(stmt_, index));
}

std::string Statement::OriginTable(int index) const {
    // A column computed from an expression has no origin table, and the null SQLite gives becomes
    // an empty string.
    return TextOrEmpty(sqlite3_column_table_name(stmt_, index));
}

std::string Statement::OriginColumn(int index) const {
    return TextOrEmpty(sqlite3_column_origin_name(stmt_, index));
}

}  // namespace tellmark
