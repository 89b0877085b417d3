/*
 * Reads and writes the TMItems table through three routes. Query objects on a Database are used
 * for selects, batch inserts and counts. Statements prepared on a TableSession serve lookups and
 * edits by row id. A WriteTransaction's Exec is used for record edits and many-row updates and
 * deletes. Rows come back either as ItemRow, whose numbers are optional where the table holds
 * null, or as ItemRecord, the row id with raw FieldValues. Check builds the table from tTickets'
 * definitions through CheckTable. Writes of many rows are split into statements of at most 500
 * rows.
 */
#include "tables/ItemsTable.h"

#include <algorithm>

#include "engine/Database.h"
#include "engine/ExactTextMatch.h"
#include "engine/Query.h"
#include "engine/Statement.h"
#include "engine/TableSession.h"
#include "engine/WriteTransaction.h"
#include "tables/CheckTables.h"
#include "tables/tTickets.h"

namespace tellmark {

namespace {

// With 7 parameters per row, a full statement binds 3500 values.
constexpr std::size_t kItemsPerInsert = 500;
// Rows named in one statement of a many-row write: a few hundred values, as SQLite reads them
// fastest.
constexpr std::size_t kRowsPerStatement = 500;

// An empty optional becomes a null FieldValue.
template <typename T>
FieldValue OrNull(const std::optional<T>& value) {
    return value ? FieldValue(*value) : FieldValue();
}

std::optional<std::int32_t> OptionalInteger(const FieldValue& value) {
    if (value.IsNull())
        return std::nullopt;
    return value.AsInteger();
}

}  // namespace

bool ItemsTable::Check(const std::string& folder) {
    const tTickets tickets;
    return CheckTable(folder, tickets.GetTableDef(), tickets.GetIndexDefs(),
                      tickets.GetTableName());
}

// Only adds text and binds the value; the caller opens the query.
void ItemsTable::SelectByBarcode(Query& query, const std::string& barcode) {
    query.Add("SELECT *");
    query.Add("FROM TMItems");
    query.Add("WHERE " + ExactTextMatch("Barcode", ":Barcode"));
    query.Bind(":Barcode", barcode);
}

// The code is compared as decimal text, so 42 matches the Barcode "42".
void ItemsTable::SelectPrizeCode(Query& query, std::int32_t code) {
    query.Add("SELECT * FROM [TMItems]");
    query.Add("WHERE " + ExactTextMatch("Barcode", ":Barcode"));
    query.Bind(":Barcode", std::to_string(code));
}

void ItemsTable::SelectAll(Query& query) {
    query.Add("SELECT *");
    query.Add("FROM TMItems");
    query.Add("ORDER BY Number");
}

// Reads the row the query is on. Price stays unset when the column is null, and Tickets and
// ScanCount become empty optionals.
ItemRow ItemsTable::Read(const Query& query) {
    ItemRow item;
    item.Number = query.FieldByName("Number").AsInteger();
    item.Barcode = query.FieldByName("Barcode").AsString();
    item.Description = query.FieldByName("Description").AsString();
    item.DisplayDesc = query.FieldByName("DisplayDesc").AsString();
    const FieldValue& price = query.FieldByName("Price");
    if (!price.IsNull())
        item.Price = price.AsFloat();
    item.Tickets = OptionalInteger(query.FieldByName("Tickets"));
    item.ScanCount = OptionalInteger(query.FieldByName("ScanCount"));
    return item;
}

// Adds 1 to ScanCount of the row the query is on; the outcome comes from AddToField.
StoreOutcome ItemsTable::CountScan(Query& found) {
    return found.AddToField("ScanCount", 1);
}

void ItemsTable::Insert(Database& database, const std::vector<ItemRow>& items) {
    // Parameters without names: SQLite reads a long run of them in one pass, where it would look
    // each name up among all the names before it.
    for (std::size_t start = 0; start < items.size(); start += kItemsPerInsert) {
        // For 1200 items the chunks are 0–500, 500–1000 and 1000–1200: three statements, each
        // executed on its own.
        const std::size_t end = std::min(items.size(), start + kItemsPerInsert);
        Query insert(database);
        insert.Add(
            "INSERT INTO TMItems (Number, Barcode, Description, DisplayDesc, Price, Tickets, "
            "ScanCount) VALUES");
        NamedValues values;
        values.reserve(7 * (end - start));
        for (std::size_t i = start; i < end; ++i) {
            // Every row group but the last is followed by a comma, so the VALUES list ends
            // cleanly.
            insert.Add(i + 1 < end ? "(?, ?, ?, ?, ?, ?, ?)," : "(?, ?, ?, ?, ?, ?, ?)");
            const ItemRow& item = items[i];
            // Positional "?" values are bound in the order added, which must match the column list
            // above, field by field.
            values.emplace_back("?", item.Number);
            values.emplace_back("?", item.Barcode);
            values.emplace_back("?", item.Description);
            values.emplace_back("?", item.DisplayDesc);
            values.emplace_back("?", OrNull(item.Price));
            values.emplace_back("?", OrNull(item.Tickets));
            values.emplace_back("?", OrNull(item.ScanCount));
        }
        insert.Bind(std::move(values));
        insert.ExecSQL();
    }
}

std::int64_t ItemsTable::Count(Database& database) {
    Query count(database);
    count.Add("SELECT COUNT(*) AS N FROM TMItems");
    count.Open();
    return count.FieldByName("N").AsInt64();
}

std::optional<std::int64_t> ItemsTable::FindByBarcode(TableSession& session,
                                                      std::string_view barcode,
                                                      ItemFields* fields) {
    // COLLATE NOCASE: the comparison of the index BCode, which serves it; the first match in the
    // index's order is the one with the lowest row id.
    Statement& find = session.Prepare(
        fields ? "SELECT _rowid_, Number, Barcode, Description, DisplayDesc, Price, Tickets, "
                 "ScanCount FROM TMItems WHERE Barcode = ?1 COLLATE NOCASE LIMIT 1"
               : "SELECT _rowid_ FROM TMItems WHERE Barcode = ?1 COLLATE NOCASE LIMIT 1");
    find.Bind(1, FieldValue(barcode));
    // When Step finds no row, nothing is returned.
    if (!find.Step("Cannot look for the item"))
        return std::nullopt;
    const std::int64_t rowid = find.Int64(0);
    if (fields) {
        // Column 0 is the row id, so field i is read from column i + 1.
        for (std::size_t i = 0; i < kItemFieldCount; ++i)
            (*fields)[i] = find.Column(static_cast<int>(i) + 1);
    }
    find.Reset();
    return rowid;
}

void ItemsTable::Insert(TableSession& session, const ItemFields& item) {
    Statement& insert = session.Prepare(
        "INSERT INTO TMItems (Number, Barcode, Description, DisplayDesc, Price, Tickets, "
        "ScanCount) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    // Parameters ?1 to ?7 take item[0] to item[6] in table order.
    for (std::size_t i = 0; i < kItemFieldCount; ++i)
        insert.Bind(static_cast<int>(i) + 1, item[i]);
    insert.Run("Cannot store the item");
}

void ItemsTable::Update(TableSession& session, std::int64_t rowid, const ItemFields& item,
                        ItemFieldSet fields) {
    // One text per set of fields: an index is written only when one of its fields is set.
    std::string sql = "UPDATE TMItems SET ";
    bool first = true;
    for (std::size_t i = 0; i < kItemFieldCount; ++i) {
        // Bit i of the set selects field i in table order. For the set 0b101 the text is "UPDATE
        // TMItems SET Number = ?1, Description = ?3 WHERE _rowid_ = ?8". Numbered parameters keep
        // each field's position fixed, so the binding below uses the same i + 1.
        if (!(fields >> i & 1))
            continue;
        if (!first)
            sql += ", ";
        first = false;
        sql += ItemFieldName(static_cast<ItemField>(i));
        sql += " = ?";
        sql += std::to_string(i + 1);
    }
    // The row id always takes ?8, after the seven field numbers.
    sql += " WHERE _rowid_ = ?8";
    Statement& update = session.Prepare(sql);
    for (std::size_t i = 0; i < kItemFieldCount; ++i) {
        if (fields >> i & 1)
            update.Bind(static_cast<int>(i) + 1, item[i]);
    }
    update.Bind(8, FieldValue(rowid));
    update.Run("Cannot store the item");
}

void ItemsTable::DeleteAll(TableSession& session) {
    session.Prepare("DELETE FROM TMItems").Run("Cannot delete the items");
}

// Returns a prepared statement for the caller to step. Rows come in the order of Number, then
// Barcode.
Statement& ItemsTable::SelectInPrimaryOrder(TableSession& session,
                                            const std::vector<ItemField>& fields) {
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            sql += ", ";
        sql += ItemFieldName(fields[i]);
    }
    // With no fields the select reads NULL, so the text stays valid and yields one column per row.
    if (fields.empty())
        sql += "NULL";
    sql += " FROM TMItems ORDER BY Number, Barcode";
    return session.Prepare(sql);
}

}  // namespace tellmark

namespace tellmark {

// The query must hold a RowId column and a column named for each field, as kRecordSelect provides.
ItemRecord ItemsTable::RecordOf(const Query& query) {
    ItemRecord record;
    record.rowId = query.FieldByName("RowId").AsInt64();
    for (ItemField f : kItemFields)
        record[f] = query.FieldByName(ItemFieldName(f));
    return record;
}

std::optional<ItemRecord> ItemsTable::ReadRecord(Database& database, std::int64_t rowId) {
    Query query(database);
    query.Add(kRecordSelect);
    query.Add("FROM TMItems");
    query.Add("WHERE _rowid_ = :RowId");
    query.Bind(":RowId", rowId);
    query.Open();
    if (query.Eof())
        return std::nullopt;
    return RecordOf(query);
}

std::optional<ItemRecord> ItemsTable::FindBarcode(Database& database, const std::string& barcode) {
    Query query(database);
    query.Add(kRecordSelect);
    query.Add("FROM TMItems");
    // Either index of Barcode serves the exact comparison: the case-insensitive BCode narrows it.
    query.Add("WHERE Barcode = :Barcode COLLATE NOCASE AND Barcode = :Barcode COLLATE BINARY");
    query.Add("ORDER BY Barcode COLLATE NOCASE, _rowid_");
    query.Add("LIMIT 1");
    query.Bind(":Barcode", barcode);
    query.Open();
    if (query.Eof())
        return std::nullopt;
    return RecordOf(query);
}

std::optional<std::int64_t> ItemsTable::RowIdAfter(Database& database, std::int64_t after,
                                                   std::int64_t rows) {
    Query last(database);
    // The largest id among the next `rows` ids after `after`. For ids 3, 5, 8 and 9 with after = 3
    // and rows = 2, the ids taken are 5 and 8, so the result is 8. MAX is null when no id follows,
    // and then nothing is returned.
    last.Add("SELECT MAX(r) AS Last FROM (SELECT _rowid_ AS r FROM TMItems WHERE _rowid_ > :After");
    last.Add("ORDER BY _rowid_ LIMIT :Rows)");
    last.Bind(":After", after);
    last.Bind(":Rows", rows);
    last.Open();
    const FieldValue& id = last.FieldByName("Last");
    if (id.IsNull())
        return std::nullopt;
    return id.AsInt64();
}

std::optional<std::pair<std::int64_t, std::int64_t>> ItemsTable::NumberRange(Database& database) {
    Query range(database);
    range.Add("SELECT MIN(Number) AS Lowest, MAX(Number) AS Highest FROM TMItems");
    range.Open();
    const FieldValue& lowest = range.FieldByName("Lowest");
    // MIN is null only when no row has a non-null Number, including an empty table.
    if (lowest.IsNull())
        return std::nullopt;
    return std::make_pair(lowest.AsInt64(), range.FieldByName("Highest").AsInt64());
}

std::int64_t ItemsTable::ReadRowNumbers(Database& database, std::int64_t after, int limit,
                                        std::vector<std::pair<std::int64_t, std::int64_t>>& out) {
    Query rows(database);
    rows.Add("SELECT _rowid_ AS RowId, Number FROM TMItems WHERE _rowid_ > :After");
    rows.Add("ORDER BY _rowid_ LIMIT :Limit");
    rows.Bind(":After", after);
    rows.Bind(":Limit", limit);
    rows.Open();
    std::int64_t read = 0;
    // Appends (row id, Number) pairs, with kNullNumber for a null Number. The count returned lets
    // a caller stop when it is below `limit` and continue after the last row id appended.
    for (; !rows.Eof(); rows.Next(), ++read) {
        const FieldValue& number = rows.FieldByName("Number");
        out.emplace_back(rows.FieldByName("RowId").AsInt64(),
                         number.IsNull() ? kNullNumber : number.AsInt64());
    }
    return read;
}

std::int64_t ItemsTable::InsertRecord(WriteTransaction& transaction, const ItemRecord& record) {
    NamedValues values;
    // The record's own rowId is not written; the new row's id comes from LastInsertRowId.
    for (ItemField f : kItemFields)
        values.emplace_back("?", record[f]);
    transaction.Exec(
        "INSERT INTO TMItems (Number, Barcode, Description, DisplayDesc, Price, Tickets, "
        "ScanCount) VALUES (?, ?, ?, ?, ?, ?, ?)",
        values);
    return transaction.LastInsertRowId();
}

bool ItemsTable::UpdateFields(WriteTransaction& transaction, std::int64_t rowId,
                              const std::vector<std::pair<ItemField, FieldValue>>& fields) {
    // An empty list runs no statement and reports success.
    if (fields.empty())
        return true;
    std::string sql = "UPDATE TMItems SET ";
    NamedValues values;
    for (const auto& [field, value] : fields) {
        if (!values.empty())
            sql += ", ";
        sql += std::string(ItemFieldName(field)) + " = ?";
        values.emplace_back("?", value);
    }
    sql += " WHERE _rowid_ = ?";
    values.emplace_back("?", rowId);
    // True only when Exec reports more than zero rows, so an id with no row gives false.
    return transaction.Exec(sql, values) > 0;
}

std::int64_t ItemsTable::DeleteRecords(WriteTransaction& transaction,
                                       const std::vector<std::int64_t>& rowIds) {
    std::int64_t deleted = 0;
    for (std::size_t start = 0; start < rowIds.size(); start += kRowsPerStatement) {
        const std::size_t end = std::min(rowIds.size(), start + kRowsPerStatement);
        std::string sql = "DELETE FROM TMItems WHERE _rowid_ IN (";
        NamedValues values;
        values.reserve(end - start);
        for (std::size_t i = start; i < end; ++i) {
            sql += i == start ? "?" : ", ?";
            values.emplace_back("?", rowIds[i]);
        }
        sql += ")";
        // The result is the sum of what Exec reports for each chunk.
        deleted += transaction.Exec(sql, values);
    }
    return deleted;
}

void ItemsTable::SetNumbers(WriteTransaction& transaction,
                            const std::vector<std::pair<std::int64_t, std::int32_t>>& numbers) {
    for (std::size_t start = 0; start < numbers.size(); start += kRowsPerStatement) {
        const std::size_t end = std::min(numbers.size(), start + kRowsPerStatement);
        // SQLite names the VALUES columns column1 and column2; each pair is (row id, new Number).
        // The pairs (4, 10) and (7, 11) bind 4, 10, 7, 11 in that order.
        std::string sql = "UPDATE TMItems SET Number = v.column2 FROM (VALUES ";
        NamedValues values;
        values.reserve(2 * (end - start));
        for (std::size_t i = start; i < end; ++i) {
            sql += i == start ? "(?, ?)" : ", (?, ?)";
            values.emplace_back("?", numbers[i].first);
            values.emplace_back("?", numbers[i].second);
        }
        sql += ") AS v WHERE TMItems._rowid_ = v.column1";
        transaction.Exec(sql, values);
    }
}

std::int64_t ItemsTable::ResetScanCounts(WriteTransaction& transaction, std::int64_t after,
                                         std::int64_t upTo) {
    // A range of the table's own order: the rows changed share their pages.
    return transaction.Exec(
        "UPDATE TMItems SET ScanCount = 0 WHERE _rowid_ > :After AND _rowid_ <= :UpTo AND "
        "ScanCount > 0",
        {{":After", after}, {":UpTo", upTo}});
}

}  // namespace tellmark
