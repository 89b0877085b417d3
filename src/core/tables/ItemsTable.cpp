#include "tables/ItemsTable.h"

#include <algorithm>

#include "engine/Database.h"
#include "engine/ExactTextMatch.h"
#include "engine/Query.h"
#include "tables/CheckTables.h"
#include "tables/tTickets.h"

namespace tellmark {

namespace {

constexpr std::size_t kItemsPerInsert = 500;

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

void ItemsTable::SelectByBarcode(Query& query, const std::string& barcode) {
    query.Add("SELECT *");
    query.Add("FROM TMItems");
    query.Add("WHERE " + ExactTextMatch("Barcode", ":Barcode"));
    query.Bind(":Barcode", barcode);
}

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

StoreOutcome ItemsTable::CountScan(Query& found) {
    return found.AddToField("ScanCount", 1);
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

}  // namespace tellmark
