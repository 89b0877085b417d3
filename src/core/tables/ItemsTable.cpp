#include "tables/ItemsTable.h"

#include <algorithm>

#include "engine/Database.h"
#include "engine/Query.h"
#include "engine/Statement.h"
#include "engine/TableSession.h"
#include "tables/CheckTables.h"
#include "tables/tTickets.h"

namespace tellmark {

namespace {

constexpr std::size_t kItemsPerInsert = 500;

template <typename T>
FieldValue OrNull(const std::optional<T>& value) {
    return value ? FieldValue(*value) : FieldValue();
}

constexpr const char* kFieldNames[kItemFieldCount] = {
    "Number", "Barcode", "Description", "DisplayDesc", "Price", "Tickets", "ScanCount"};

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

void ItemsTable::SelectByBarcode(Query& query, const std::string& barcode) {
    query.Add("SELECT *");
    query.Add("FROM TMItems");
    query.Add("WHERE Barcode = :Barcode");
    query.Bind(":Barcode", barcode);
}

void ItemsTable::SelectPrizeCode(Query& query, std::int32_t code) {
    query.Add("SELECT * FROM [TMItems]");
    query.Add("WHERE Barcode = :Barcode");
    query.Bind(":Barcode", std::to_string(code));
}

void ItemsTable::SelectAll(Query& query) {
    query.Add("SELECT *");
    query.Add("FROM TMItems");
    query.Add("ORDER BY Number");
}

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

void ItemsTable::Insert(Database& database, const std::vector<ItemRow>& items) {
    // Parameters without names: SQLite reads a long run of them in one pass, where it would look
    // each name up among all the names before it.
    for (std::size_t start = 0; start < items.size(); start += kItemsPerInsert) {
        const std::size_t end = std::min(items.size(), start + kItemsPerInsert);
        Query insert(database);
        insert.Add(
            "INSERT INTO TMItems (Number, Barcode, Description, DisplayDesc, Price, Tickets, "
            "ScanCount) VALUES");
        NamedValues values;
        values.reserve(7 * (end - start));
        for (std::size_t i = start; i < end; ++i) {
            insert.Add(i + 1 < end ? "(?, ?, ?, ?, ?, ?, ?)," : "(?, ?, ?, ?, ?, ?, ?)");
            const ItemRow& item = items[i];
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

const char* ItemsTable::FieldName(ItemField field) {
    return kFieldNames[static_cast<std::size_t>(field)];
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
    if (!find.Step("Cannot look for the item"))
        return std::nullopt;
    const std::int64_t rowid = find.Int64(0);
    if (fields) {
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
        if (!(fields >> i & 1))
            continue;
        if (!first)
            sql += ", ";
        first = false;
        sql += kFieldNames[i];
        sql += " = ?";
        sql += std::to_string(i + 1);
    }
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

Statement& ItemsTable::SelectInPrimaryOrder(TableSession& session,
                                            const std::vector<ItemField>& fields) {
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            sql += ", ";
        sql += FieldName(fields[i]);
    }
    if (fields.empty())
        sql += "NULL";
    sql += " FROM TMItems ORDER BY Number, Barcode";
    return session.Prepare(sql);
}

}  // namespace tellmark
