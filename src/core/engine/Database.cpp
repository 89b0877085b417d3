#include "engine/Database.h"

#include <sys/stat.h>

#include <ctime>
#include <map>
#include <optional>
#include <set>

#include "engine/EngineError.h"
#include "engine/EnginePool.h"
#include "engine/FieldValue.h"
#include "engine/GroupCommit.h"
#include "engine/SqliteConnection.h"
#include "engine/TableJournal.h"
#include "platform/AsciiCase.h"

namespace tellmark {

namespace fs = std::filesystem;

namespace {

// Only fields of these two types get a NOCASE collation and a companion exact index.
bool IsText(FieldType type) {
    return type == FieldType::String || type == FieldType::Memo;
}

// How each field type other than String (VARCHAR(size)) is declared in the table's file.
constexpr std::pair<FieldType, const char*> kDeclaredTypes[] = {
    {FieldType::SmallInt, "SMALLINT"},  {FieldType::Integer, "INTEGER"},
    {FieldType::LargeInt, "BIGINT"},    {FieldType::Float, "FLOAT"},
    {FieldType::Currency, "REAL"},      {FieldType::Boolean, "BOOLEAN"},
    {FieldType::Date, "DATE"},          {FieldType::Time, "TIME"},
    {FieldType::DateTime, "TIMESTAMP"}, {FieldType::Memo, "TEXT"},
    {FieldType::Blob, "BLOB"},
};

// A String of size 40 gives VARCHAR(40); a type missing from kDeclaredTypes is declared as TEXT.
std::string DeclaredType(const FieldDefinition& f) {
    if (f.type == FieldType::String)
        return "VARCHAR(" + std::to_string(f.size) + ")";
    for (const auto& [type, declared] : kDeclaredTypes)
        if (type == f.type)
            return declared;
    return "TEXT";
}

// Maps a declared type back by prefix of the upper-cased part before '(', so the order of checks
// matters: DATETIME and TIMESTAMP are tested before DATE and TIME because they start with those
// words. An unmatched type becomes String with the default size.
FieldDefinition FieldFromDeclared(std::string name, std::string declared, bool notNull) {
    FieldDefinition f;
    f.name = std::move(name);
    f.required = notNull;
    declared = UpperAscii(declared);
    const auto open = declared.find('(');
    const std::string base = declared.substr(0, open);
    auto starts = [&](std::string_view p) { return base.rfind(p, 0) == 0; };
    if (starts("VARCHAR") || starts("CHAR") || starts("NVARCHAR") || starts("NCHAR") ||
        starts("STRING")) {
        f.type = FieldType::String;
        // "VARCHAR(40)" gives 40, because atoi stops at the closing parenthesis.
        if (open != std::string::npos)
            f.size = std::atoi(declared.c_str() + open + 1);
    } else if (starts("SMALLINT")) {
        f.type = FieldType::SmallInt;
    } else if (starts("BIGINT") || starts("LARGEINT")) {
        f.type = FieldType::LargeInt;
    } else if (starts("INT") || starts("AUTOINC")) {
        f.type = FieldType::Integer;
    } else if (starts("FLOAT") || starts("DOUBLE")) {
        f.type = FieldType::Float;
    } else if (starts("REAL") || starts("MONEY") || starts("CURRENCY") || starts("DECIMAL") ||
               starts("NUMERIC") || starts("BCD")) {
        f.type = FieldType::Currency;
    } else if (starts("BOOL") || starts("BIT")) {
        f.type = FieldType::Boolean;
    } else if (starts("DATETIME") || starts("TIMESTAMP")) {
        f.type = FieldType::DateTime;
    } else if (starts("DATE")) {
        f.type = FieldType::Date;
    } else if (starts("TIME")) {
        f.type = FieldType::Time;
    } else if (starts("TEXT") || starts("MEMO") || starts("CLOB")) {
        f.type = FieldType::Memo;
    } else if (starts("BLOB") || starts("BINARY") || starts("GRAPHIC")) {
        f.type = FieldType::Blob;
    } else {
        f.type = FieldType::String;
    }
    return f;
}

// The statements that make a table to a definition: the table first, then its indexes by name.
struct Schema {
    std::string table;
    std::map<std::string, std::string> indexes;  // name -> CREATE INDEX
};

// Matches names in any letter case; an index naming no field throws FieldNotFound, which aborts
// SchemaFor and so CreateTable before any file is made.
const FieldDefinition& FieldNamed(const TableDefinition& def, const std::string& name) {
    for (const auto& f : def.fields)
        if (EqualNoCase(f.name, name))
            return f;
    throw EngineError(EngineCode::FieldNotFound, "Index field " + name + " is not a field");
}

std::string IndexColumns(const TableDefinition& def, const IndexDefinition& index,
                         bool caseInsensitive) {
    std::string out;
    for (const auto& name : index.fields) {
        const FieldDefinition& f = FieldNamed(def, name);
        bool desc = false;
        // With no descFields every field of a descending index is DESC, otherwise only the fields
        // named there; fields A, B with descFields {b} give "A", "B" DESC.
        if (index.descending) {
            desc = index.descFields.empty();
            for (const auto& d : index.descFields)
                desc = desc || EqualNoCase(d, name);
        }
        if (!out.empty())
            out += ", ";
        out += QuoteIdentifier(f.name);
        // NOCASE applies only to text fields, so a case-insensitive index over numbers is written
        // like a case-sensitive one.
        if (caseInsensitive && IsText(f.type))
            out += " COLLATE NOCASE";
        if (desc)
            out += " DESC";
    }
    return out;
}

bool HasTextField(const TableDefinition& def, const IndexDefinition& index) {
    for (const auto& name : index.fields)
        if (IsText(FieldNamed(def, name).type))
            return true;
    return false;
}

// The statement text is later compared as strings with what the file holds, so a difference in
// spelling alone counts as a change of structure.
Schema SchemaFor(std::string_view table, const TableDefinition& def) {
    if (def.fields.empty()) {
        throw EngineError(EngineCode::InvalidOperation,
                          "Table " + std::string(table) + " has no fields");
    }
    Schema schema;
    const std::string quoted = QuoteIdentifier(table);
    std::string sql = "CREATE TABLE " + quoted + " (";
    for (std::size_t i = 0; i < def.fields.size(); ++i) {
        const auto& f = def.fields[i];
        if (i)
            sql += ", ";
        sql += QuoteIdentifier(f.name) + " " + DeclaredType(f);
        if (f.required)
            sql += " NOT NULL";
    }
    // Counts only unnamed secondary indexes: the first becomes T_Index1 and the next T_Index2,
    // whatever named indexes lie between them.
    int unnamed = 0;
    for (const auto& index : def.indexes) {
        std::string name = index.name;
        // The primary key is written inside CREATE TABLE; the name T_Primary serves only to name
        // its companion T_Primary_Exact.
        if (index.primary) {
            sql += ", PRIMARY KEY (" + IndexColumns(def, index, index.caseInsensitive) + ")";
            name = std::string(table) + "_Primary";
        } else {
            if (name.empty())
                name = std::string(table) + "_Index" + std::to_string(++unnamed);
            schema.indexes[name] = std::string("CREATE ") + (index.unique ? "UNIQUE " : "") +
                                   "INDEX " + QuoteIdentifier(name) + " ON " + quoted + " (" +
                                   IndexColumns(def, index, index.caseInsensitive) + ")";
        }
        // A case-insensitive index over text also gets name + "_Exact", with the same columns in
        // the default binary collation; ReadDefinition skips these companions.
        if (index.caseInsensitive && HasTextField(def, index)) {
            const std::string exact = name + "_Exact";
            schema.indexes[exact] = "CREATE INDEX " + QuoteIdentifier(exact) + " ON " + quoted +
                                    " (" + IndexColumns(def, index, false) + ")";
        }
    }
    sql += ")";
    schema.table = sql;
    return schema;
}

// The schema as stored in the file; the table's stored name in storedName.
Schema StoredSchema(SqliteConnection& conn, std::string_view table, std::string* storedName) {
    Schema schema;
    // Table names match in any letter case; rows with NULL sql, such as SQLite's automatic
    // indexes, are left out. storedName is written only when a table row is found, so callers read
    // an empty name as no table.
    Statement stmt = conn.Prepare(
        "SELECT type, name, sql FROM main.sqlite_schema WHERE tbl_name = ?1 "
        "COLLATE NOCASE AND sql IS NOT NULL");
    stmt.Bind(1, FieldValue(table));
    while (stmt.Step("Cannot read the structure of " + std::string(table))) {
        const std::string type = stmt.Text(0);
        const std::string name = stmt.Text(1);
        const std::string sql = stmt.Text(2);
        if (type == "table") {
            schema.table = sql;
            if (storedName)
                *storedName = name;
        } else if (type == "index") {
            schema.indexes[name] = sql;
        }
    }
    return schema;
}

std::vector<std::string> StoredColumns(SqliteConnection& conn, const std::string& table) {
    std::vector<std::string> columns;
    Statement stmt = conn.Prepare("SELECT name FROM pragma_table_info(?1)");
    stmt.Bind(1, FieldValue(table));
    while (stmt.Step("Cannot read the fields of " + table))
        columns.push_back(stmt.Text(0));
    return columns;
}

// Indexes follow the table and are created in name order, the order of the map.
void Build(SqliteConnection& conn, const Schema& schema) {
    conn.Exec(schema.table);
    for (const auto& [name, sql] : schema.indexes)
        conn.Exec(sql);
}

// Rolls back an open transaction when a step of a change fails.
class Transaction {
  public:
    // BEGIN IMMEDIATE takes the write lock at the start, so the lock is held before the first
    // change rather than requested at the first write.
    explicit Transaction(SqliteConnection& conn) : conn_(conn) { conn_.Exec("BEGIN IMMEDIATE"); }
    // The rollback goes straight to sqlite3_exec and ignores its result, so unwinding from a
    // failed step cannot throw a second exception here.
    ~Transaction() {
        if (!done_)
            sqlite3_exec(conn_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void Commit() {
        conn_.Exec("COMMIT");
        done_ = true;
    }

  private:
    SqliteConnection& conn_;
    bool done_ = false;
};

// Local time as YYYYMMDD-HHMMSS, used to name the kept copy of a damaged file.
std::string Timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// Also removes the WAL, shared-memory and rollback-journal companions; errors are ignored, so
// files that are absent cause no failure.
void RemoveWithJournals(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
    fs::remove(file.string() + "-wal", ec);
    fs::remove(file.string() + "-shm", ec);
    fs::remove(file.string() + "-journal", ec);
}

}  // namespace

// MEMORY in any letter case selects in-memory tables.
Database::Database(std::string folder)
    : folder_(std::move(folder)), memory_(IsMemoryName(folder_)) {}

bool Database::IsMemoryName(std::string_view folder) {
    return EqualNoCase(folder, "MEMORY");
}

// In memory there is no file, so the path is empty; for a table not yet made, it is the path
// EnginePool would place it at.
fs::path Database::TableFile(std::string_view table) const {
    if (memory_)
        return {};
    if (auto found = EnginePool::Find(folder_, memory_, table))
        return found->file;
    return EnginePool::Place(folder_, memory_, table).file;
}

bool Database::TableExists(std::string_view table) const {
    return EnginePool::Find(folder_, memory_, table).has_value();
}

// SchemaFor runs first, so a bad definition throws before the table is looked up or any file is
// touched.
void Database::CreateTable(std::string_view table, const TableDefinition& definition) {
    const Schema schema = SchemaFor(table, definition);
    const TableLocation where = EnginePool::Place(folder_, memory_, table);
    if (TableExists(table)) {
        throw EngineError(EngineCode::InvalidOperation,
                          "Table " + std::string(table) + " already exists");
    }
    if (memory_) {
        EnginePool::MemoryCreate(where, [&](SqliteConnection& conn) {
            Transaction tx(conn);
            Build(conn, schema);
            tx.Commit();
        });
        return;
    }
    std::error_code ec;
    // A missing folder is reported as FolderNotFound rather than as a SQLite open error.
    if (!fs::is_directory(where.file.parent_path(), ec)) {
        throw EngineError(EngineCode::FolderNotFound, "Folder " + folder_ + " does not exist");
    }
    try {
        SqliteConnection conn(where.uri, SqliteConnection::Mode::Create);
        // Whether the new file uses WAL is left to TableJournal::WalForNewFile.
        if (TableJournal::WalForNewFile(where.file))
            conn.Exec("PRAGMA journal_mode=WAL");
        Transaction tx(conn);
        Build(conn, schema);
        tx.Commit();
    } catch (...) {
        RemoveWithJournals(where.file);
        throw;
    }
}

TableDefinition Database::ReadDefinition(std::string_view table) const {
    auto where = EnginePool::Find(folder_, memory_, table);
    if (!where) {
        throw EngineError(EngineCode::TableNotFound,
                          "Table " + std::string(table) + " does not exist");
    }
    SqliteConnection conn(where->uri, SqliteConnection::Mode::OpenExisting);
    TableDefinition def;
    std::string stored;
    const Schema schema = StoredSchema(conn, table, &stored);
    if (stored.empty()) {
        throw EngineError(EngineCode::TableCorrupt,
                          "The file of " + std::string(table) + " holds no such table");
    }
    const std::string context = "Cannot read the structure of " + std::string(table);
    {
        Statement stmt = conn.Prepare("SELECT name, type, \"notnull\" FROM pragma_table_info(?1)");
        stmt.Bind(1, FieldValue(stored));
        // notnull becomes required, and the declared type goes through FieldFromDeclared.
        while (stmt.Step(context))
            def.fields.push_back(FieldFromDeclared(stmt.Text(0), stmt.Text(1), stmt.Int64(2) != 0));
    }
    std::vector<std::pair<std::string, std::string>> list;  // name, origin
    {
        Statement stmt = conn.Prepare(
            "SELECT name, \"unique\", origin FROM "
            "pragma_index_list(?1) ORDER BY seq DESC");
        stmt.Bind(1, FieldValue(stored));
        // SQLite's origin ("c", "u" or "pk") gets "U" appended for a unique index, so one string
        // carries both facts.
        while (stmt.Step(context))
            list.emplace_back(stmt.Text(0), stmt.Text(2) + (stmt.Int64(1) ? "U" : ""));
    }
    std::set<std::string> names;
    // Example: with X and X_Exact listed, X_Exact is skipped because X is in this set;
    // T_Primary_Exact is matched by name instead, since no index named T_Primary is ever listed.
    for (const auto& [name, origin] : list)
        names.insert(UpperAscii(name));
    std::vector<IndexDefinition> primary, others;
    for (const auto& [name, origin] : list) {
        // Companion indexes are part of the stored form of a case-insensitive index.
        if (name.size() > 6 && UpperAscii(name.substr(name.size() - 6)) == "_EXACT" &&
            (names.count(UpperAscii(name.substr(0, name.size() - 6))) ||
             UpperAscii(name) == UpperAscii(stored) + "_PRIMARY_EXACT"))
            continue;
        IndexDefinition index;
        // The primary key is never marked unique and gets no name, because SchemaFor names it from
        // the table.
        index.primary = origin.rfind("pk", 0) == 0;
        index.unique = !index.primary && origin.find('U') != std::string::npos;
        if (!index.primary)
            index.name = name;
        // WHERE key keeps only the indexed columns; a NOCASE collation on any of them marks the
        // whole index case-insensitive.
        Statement stmt = conn.Prepare(
            "SELECT name, \"desc\", coll FROM pragma_index_xinfo(?1) WHERE key ORDER BY seqno");
        stmt.Bind(1, FieldValue(name));
        std::vector<std::string> desc;
        while (stmt.Step(context)) {
            index.fields.push_back(stmt.Text(0));
            if (stmt.Int64(1))
                desc.push_back(index.fields.back());
            if (UpperAscii(stmt.Text(2)) == "NOCASE")
                index.caseInsensitive = true;
        }
        // All fields descending leaves descFields empty, which IndexColumns reads as every field;
        // A DESC with B ASC gives descFields {A}.
        index.descending = !desc.empty();
        if (index.descending && desc.size() != index.fields.size())
            index.descFields = desc;
        (index.primary ? primary : others).push_back(std::move(index));
    }
    // Primary key first, then the other indexes in the order read.
    def.indexes = std::move(primary);
    for (auto& i : others)
        def.indexes.push_back(std::move(i));
    (void)schema;
    return def;
}

namespace {

// Checks that the file holds the table, then runs quick_check and gathers every result line other
// than "ok" into the error.
void VerifyTableIn(Database& db, std::string_view table) {
    auto where = EnginePool::Find(db.Folder(), db.IsMemory(), table);
    if (!where) {
        throw EngineError(EngineCode::TableNotFound,
                          "Table " + std::string(table) + " does not exist");
    }
    SqliteConnection conn(where->uri, SqliteConnection::Mode::OpenExisting);
    std::string stored;
    StoredSchema(conn, table, &stored);
    if (stored.empty()) {
        throw EngineError(EngineCode::TableCorrupt,
                          "The file of " + std::string(table) + " holds no such table");
    }
    Statement stmt = conn.Prepare("PRAGMA quick_check");
    std::string problems;
    while (stmt.Step("Cannot verify " + std::string(table))) {
        const std::string line = stmt.Text(0);
        if (line != "ok")
            problems += line + "\n";
    }
    if (!problems.empty()) {
        throw EngineError(EngineCode::TableCorrupt,
                          "Table " + std::string(table) + " is damaged: " + problems);
    }
    // Every row must be readable as well.
    conn.Exec("SELECT count(*) FROM main." + QuoteIdentifier(stored));
}

// Returns false when the stored statements already match the wanted ones and true after changing
// the file.
bool RestructureTableIn(Database& db, std::string_view table, const TableDefinition& definition) {
    auto where = EnginePool::Find(db.Folder(), db.IsMemory(), table);
    if (!where) {
        throw EngineError(EngineCode::TableNotFound,
                          "Table " + std::string(table) + " does not exist");
    }
    const Schema wanted = SchemaFor(table, definition);
    SqliteConnection conn(where->uri, SqliteConnection::Mode::OpenExisting);
    std::string stored;
    Schema have = StoredSchema(conn, table, &stored);
    if (stored.empty()) {
        throw EngineError(EngineCode::TableCorrupt,
                          "The file of " + std::string(table) + " holds no such table");
    }
    // A match needs neither lock nor transaction; otherwise the check repeats under the write
    // lock.
    if (have.table == wanted.table && have.indexes == wanted.indexes)
        return false;

    Transaction tx(conn);
    // Read again inside the write lock: another check may have finished meanwhile.
    have = StoredSchema(conn, table, &stored);
    if (have.table == wanted.table && have.indexes == wanted.indexes)
        return false;
    // When the table must be rebuilt every index is dropped; otherwise only those missing from the
    // wanted set or worded differently.
    for (const auto& [name, sql] : have.indexes) {
        auto it = wanted.indexes.find(name);
        if (have.table != wanted.table || it == wanted.indexes.end() || it->second != sql)
            conn.Exec("DROP INDEX main." + QuoteIdentifier(name));
    }
    if (have.table != wanted.table) {
        // Columns carry over by name in definition order, ignoring case. Example: old Name, Age
        // and new fields AGE, City give shared "AGE" and sharedOld "Age"; City gets no copied
        // value.
        const std::vector<std::string> old = StoredColumns(conn, stored);
        std::string shared, sharedOld;
        for (const auto& f : definition.fields) {
            for (const auto& o : old) {
                if (!EqualNoCase(o, f.name))
                    continue;
                if (!shared.empty()) {
                    shared += ", ";
                    sharedOld += ", ";
                }
                shared += QuoteIdentifier(f.name);
                sharedOld += QuoteIdentifier(o);
            }
        }
        // The old table is renamed aside; a leftover table of that name is dropped first so the
        // rename cannot collide.
        const std::string oldName = std::string(table) + "$restructure";
        conn.Exec("DROP TABLE IF EXISTS main." + QuoteIdentifier(oldName));
        conn.Exec("ALTER TABLE main." + QuoteIdentifier(stored) + " RENAME TO " +
                  QuoteIdentifier(oldName));
        // Created under the name passed in, so the stored name's letter case follows table from
        // now on.
        conn.Exec(wanted.table);
        if (!shared.empty()) {
            const std::string into = "INSERT INTO main." + QuoteIdentifier(table);
            const std::string from = " FROM main." + QuoteIdentifier(oldName);
            try {
                // Keep the row ids, so that the rows keep their order and identity.
                conn.Exec(into + " (_rowid_, " + shared + ") SELECT _rowid_, " + sharedOld + from);
            } catch (const EngineError& e) {
                // Only SqlError and FieldNotFound fall back to copying without row ids, giving the
                // rows new ids; other errors propagate and the transaction rolls back.
                if (e.Code() != EngineCode::SqlError && e.Code() != EngineCode::FieldNotFound)
                    throw;
                conn.Exec(into + " (" + shared + ") SELECT " + sharedOld + from);
            }
        }
        conn.Exec("DROP TABLE main." + QuoteIdentifier(oldName));
        // Every old index was dropped above, so each wanted index must be created again.
        have.indexes.clear();
    }
    // Creates each wanted index that is missing or worded differently.
    for (const auto& [name, sql] : wanted.indexes) {
        auto it = have.indexes.find(name);
        if (it == have.indexes.end() || it->second != sql)
            conn.Exec(sql);
    }
    tx.Commit();
    return true;
}

// Returns the path of the kept copy, or an empty path when the table was in memory or had no file
// and was created.
fs::path RepairTableIn(Database& db, std::string_view table, const TableDefinition& definition) {
    const Schema wanted = SchemaFor(table, definition);
    if (db.IsMemory()) {
        // In memory there is no file to copy: a missing table is created and an existing one
        // restructured.
        if (!db.TableExists(table)) {
            db.CreateTable(table, definition);
        } else {
            RestructureTableIn(db, table, definition);
        }
        return {};
    }
    // An existing location is used; otherwise the place a new table would get.
    const TableLocation where = EnginePool::Find(db.Folder(), db.IsMemory(), table)
                                    .value_or(EnginePool::Place(db.Folder(), db.IsMemory(), table));
    std::error_code ec;
    // A missing file is created empty from the definition, with no copy kept.
    if (!fs::exists(where.file, ec)) {
        db.CreateTable(table, definition);
        return {};
    }
    // The pool is told to forget the table's location before the file is copied and replaced.
    EnginePool::Forget(where);

    // Keep the damaged file (and its journal) beside the table before anything changes. Until
    // the table is replaced the copy only repeats the file still in place: a repair that fails
    // before then takes its copy away again (and a partial copy is of no use at all), so that a
    // failure on a full disk leaves the folder as it was.
    fs::path copy = where.file.string() + ".damaged-" + Timestamp();
    // When the name is taken, "-2", "-3" and so on are appended until a free name is found.
    for (int n = 2; fs::exists(copy, ec); ++n)
        copy = where.file.string() + ".damaged-" + Timestamp() + "-" + std::to_string(n);
    fs::copy_file(where.file, copy, ec);
    std::error_code walError;
    if (!ec && fs::exists(where.file.string() + "-wal", walError))
        fs::copy_file(where.file.string() + "-wal", copy.string() + "-wal", ec);
    if (ec) {
        RemoveWithJournals(copy);
        throw EngineError(EngineCode::AccessDenied,
                          "Cannot keep a copy of " + where.file.string() + ": " + ec.message());
    }

    // Read every row that can still be read: forwards up to the damage, then backwards.
    std::vector<std::string> columns;
    // Keyed by row id, so a row read by both scans is kept once and rows are reinserted in
    // ascending row id order.
    std::map<std::int64_t, std::vector<FieldValue>> rows;
    try {
        SqliteConnection damaged(where.uri, SqliteConnection::Mode::OpenExisting);
        std::string stored;
        StoredSchema(damaged, table, &stored);
        if (!stored.empty()) {
            columns = StoredColumns(damaged, stored);
            // Example: rows 1 to 10 with row 6 unreadable: ASC reads 1 to 5 and stops at the
            // error, DESC reads 10 down to 7; with no damage DESC stops at once at row 10, which
            // ASC already read.
            for (const char* order : {"ASC", "DESC"}) {
                try {
                    Statement stmt =
                        damaged.Prepare("SELECT _rowid_, * FROM main." + QuoteIdentifier(stored) +
                                        " ORDER BY _rowid_ " + order);
                    while (stmt.Step()) {
                        const std::int64_t rowid = stmt.Int64(0);
                        // A row already read means the two scans have met, so nothing new lies
                        // further on.
                        if (rows.count(rowid))
                            break;
                        // Column 0 is the row id, so stored column i is read from result column i
                        // + 1.
                        std::vector<FieldValue> row;
                        for (std::size_t i = 0; i < columns.size(); ++i)
                            row.push_back(stmt.Column(static_cast<int>(i) + 1));
                        rows.emplace(rowid, std::move(row));
                    }
                } catch (const EngineError&) {
                    // The damage: what lies beyond it is read from the other end.
                }
            }
        }
    } catch (const EngineError&) {
        // Nothing readable: the table is rebuilt empty.
    }

    // Build the new file beside the old one, then put it in its place.
    const fs::path rebuilt = where.file.string() + ".rebuild";
    // Clears any rebuild file and its journals so the new file starts empty.
    RemoveWithJournals(rebuilt);
    try {
        SqliteConnection conn(EnginePool::FileUri(rebuilt), SqliteConnection::Mode::Create);
        if (TableJournal::WalForNewFile(where.file))
            conn.Exec("PRAGMA journal_mode=WAL");
        Transaction tx(conn);
        Build(conn, wanted);
        // Pairs each definition field with the position of the old column of the same name,
        // ignoring case; fields with no old column get no value.
        std::vector<std::pair<std::size_t, std::string>> shared;  // old index, new name
        for (const auto& f : definition.fields)
            for (std::size_t i = 0; i < columns.size(); ++i)
                if (EqualNoCase(columns[i], f.name))
                    shared.emplace_back(i, f.name);
        if (!shared.empty()) {
            // OR IGNORE skips salvaged rows that break a constraint of the new table instead of
            // failing the whole rebuild.
            std::string sql = "INSERT OR IGNORE INTO main." + QuoteIdentifier(table) + " (_rowid_";
            for (const auto& [i, name] : shared)
                sql += ", " + QuoteIdentifier(name);
            sql += ") VALUES (?";
            for (std::size_t i = 0; i < shared.size(); ++i)
                sql += ", ?";
            sql += ")";
            Statement insert = conn.Prepare(sql);
            // Parameter 1 is the row id, so rows keep their ids; field values follow from
            // parameter 2 in shared order.
            for (const auto& [rowid, row] : rows) {
                insert.Bind(1, FieldValue(rowid));
                int p = 2;
                for (const auto& [i, name] : shared)
                    insert.Bind(p++, row[i]);
                insert.Run("Cannot rebuild " + std::string(table));
            }
        }
        tx.Commit();
    } catch (...) {
        RemoveWithJournals(rebuilt);
        RemoveWithJournals(copy);
        throw;
    }
    // The old file's WAL and shared-memory files are removed so that they do not sit beside the
    // rebuilt file under its name.
    fs::remove(where.file.string() + "-wal", ec);
    fs::remove(where.file.string() + "-shm", ec);
    fs::rename(rebuilt, where.file, ec);
    EnginePool::TablesReplaced();
    if (ec) {
        RemoveWithJournals(rebuilt);
        throw EngineError(EngineCode::AccessDenied,
                          "Cannot replace " + where.file.string() + ": " + ec.message());
    }
    return copy;
}

// A lock that the maintenance of a table cannot get means that the table is held elsewhere.
template <typename F>
auto AsMaintenance(F&& f) -> decltype(f()) {
    // RecordLocked becomes AccessDenied with the original message appended and the same SQLite
    // code; every other error passes through unchanged.
    try {
        return f();
    } catch (const EngineError& e) {
        if (e.Code() != EngineCode::RecordLocked)
            throw;
        throw EngineError(EngineCode::AccessDenied,
                          std::string("Access denied to table or backup file: ") + e.what(),
                          e.SqliteCode());
    }
}

}  // namespace

void Database::VerifyTable(std::string_view table) {
    AsMaintenance([&] { VerifyTableIn(*this, table); });
}

bool Database::RestructureTable(std::string_view table, const TableDefinition& definition) {
    return AsMaintenance([&] { return RestructureTableIn(*this, table, definition); });
}

fs::path Database::RepairTable(std::string_view table, const TableDefinition& definition) {
    return AsMaintenance([&] { return RepairTableIn(*this, table, definition); });
}

// Sets up journaling on the pool's connection for the table and returns the journal mode
// TableJournal reports for it.
std::string Database::PrepareForWriting(std::string_view table) {
    auto where = EnginePool::Find(folder_, memory_, table);
    if (!where) {
        throw EngineError(EngineCode::TableNotFound,
                          "Table " + std::string(table) + " does not exist");
    }
    SqliteConnection& conn = EnginePool::ForTable(*where);
    TableJournal::PrepareForWriting(conn, *where);
    return TableJournal::ModeOf(conn);
}

std::vector<std::string> Database::TakeNotices() {
    return TableJournal::TakeNotices();
}

std::size_t Database::StorePendingChanges(std::chrono::milliseconds wait) {
    return GroupCommit::StorePending(wait);
}

// A table that does not exist is ignored; for a file, the pool forgets its location before the
// file and its journals are deleted.
void Database::DeleteTable(std::string_view table) {
    auto where = EnginePool::Find(folder_, memory_, table);
    if (!where)
        return;
    if (memory_) {
        EnginePool::MemoryDelete(*where);
        return;
    }
    EnginePool::Forget(*where);
    RemoveWithJournals(where->file);
    EnginePool::TablesReplaced();
}

void Database::CloseThreadConnections() {
    EnginePool::CloseThread();
}

void Database::WidenThreadCache(std::string_view table, int kib) {
    auto where = EnginePool::Find(folder_, memory_, table);
    if (!where) {
        throw EngineError(EngineCode::TableNotFound,
                          "Table " + std::string(table) + " does not exist");
    }
    EnginePool::ForTable(*where).Exec("PRAGMA cache_size=-" + std::to_string(kib));
}

}  // namespace tellmark
