#pragma once
// The items table TMItems: every statement that Tellmark runs on it. Its structure is tTickets,
// which Check brings a table on disk into line with.
//
// The selects fill a query that the caller runs (and, for an update, asks to be live); the
// other operations make their own query on the database and close it before they return. Engine
// failures are thrown as EngineError.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/FieldValue.h"
#include "engine/GroupCommit.h"
#include "tables/ItemRecord.h"

namespace tellmark {

class Database;
class Query;
class Statement;
class TableSession;
class WriteTransaction;

// One item's fields, in table order; a null value is a field without a value.
using ItemFields = std::array<FieldValue, kItemFieldCount>;
// A set of fields, one bit per field (1 << index).
using ItemFieldSet = unsigned;

// One item; an empty optional is a null field.
struct ItemRow {
    std::int32_t Number = 0;
    std::string Barcode;
    std::string Description;
    std::string DisplayDesc;
    std::optional<double> Price;
    std::optional<std::int32_t> Tickets;
    std::optional<std::int32_t> ScanCount;

    bool operator==(const ItemRow&) const = default;
};

class ItemsTable {
  public:
    static constexpr const char* kName = "TMItems";

    // Creates the table in the folder (made when missing) or checks it and brings it to tTickets,
    // as the items page does before it opens the table (CheckTable).
    static bool Check(const std::string& folder);

    // The item-table look-up's query of the items with the code: "SELECT *", "FROM TMItems",
    // "WHERE Barcode = :Barcode COLLATE NOCASE AND Barcode = :Barcode COLLATE BINARY". The code
    // compares exactly; the two terms let either index of Barcode serve: the case-insensitive
    // BCode, which every table made to tTickets has (also one made by another program), or the
    // exact BCode_Exact of the tables that Tellmark makes.
    static void SelectByBarcode(Query& query, const std::string& barcode);
    // The random-prize look-up's query of the item of a prize code, whose Barcode is the code's
    // number in decimal: "SELECT * FROM [TMItems]", and the WHERE line of SelectByBarcode.
    static void SelectPrizeCode(Query& query, std::int32_t code);
    // Every item, by Number.
    static void SelectAll(Query& query);
    // The item in the current row of a query made by one of the selects above.
    static ItemRow Read(const Query& query);
    // Counts a scan of the item in the current row of such a query, run live: its ScanCount
    // rises by one (a null count reading as 0). The count is committed together with the counts
    // of other threads' scans (Query::AddToField); holds no lock of the row. Throws EngineError
    // only for a query that is not live or has no current row.
    static StoreOutcome CountScan(Query& found);

    // Adds the items; each run of up to 500 items is one statement of its own.
    static void Insert(Database& database, const std::vector<ItemRow>& items);
    // How many items the table holds.
    static std::int64_t Count(Database& database);

    // Statements of a session on the table (the import and the export), each one prepared once
    // for the session.
    //
    // The row id of the first item, in the order of the index BCode, whose Barcode equals the
    // code without regard to letter case; with fields, its fields are read too.
    static std::optional<std::int64_t> FindByBarcode(TableSession& session,
                                                     std::string_view barcode,
                                                     ItemFields* fields = nullptr);
    static void Insert(TableSession& session, const ItemFields& item);
    // Sets the fields of the set (at least one) of the item with the row id.
    static void Update(TableSession& session, std::int64_t rowid, const ItemFields& item,
                       ItemFieldSet fields);
    static void DeleteAll(TableSession& session);
    // Every item in the order of the primary index (Number, then Barcode), with the fields given,
    // one column each in their order: the caller steps the statement through the rows.
    static Statement& SelectInPrimaryOrder(TableSession& session,
                                           const std::vector<ItemField>& fields);

    // The select list of the page's reads: the row id as RowId, then the seven fields.
    static constexpr const char* kRecordSelect =
        "SELECT _rowid_ AS RowId, Number, Barcode, Description, DisplayDesc, Price, Tickets, "
        "ScanCount";
    // The record in the current row of a query made with kRecordSelect.
    static ItemRecord RecordOf(const Query& query);
    // The record of the row id; nothing when the row is not there (any more).
    static std::optional<ItemRecord> ReadRecord(Database& database, std::int64_t rowId);
    // The first record, in the order of the BCode index, whose Barcode is the text exactly
    // (letter case significant).
    static std::optional<ItemRecord> FindBarcode(Database& database, const std::string& barcode);
    // The row id of the item `rows` items after the row id `after` in the table's own order (of
    // the last item when fewer follow); nothing when no item follows.
    static std::optional<std::int64_t> RowIdAfter(Database& database, std::int64_t after,
                                                  std::int64_t rows);
    // Appends (row id, Number) of up to `limit` items after the row id `after`, in the table's own
    // order (a null Number as kNullNumber); returns how many.
    static constexpr std::int64_t kNullNumber = INT64_MIN;
    static std::int64_t ReadRowNumbers(Database& database, std::int64_t after, int limit,
                                       std::vector<std::pair<std::int64_t, std::int64_t>>& out);
    // The lowest and the highest Number; nothing when no item has a number.
    static std::optional<std::pair<std::int64_t, std::int64_t>> NumberRange(Database& database);

    // The writes of the Item Data page and of its maintenance, each inside the caller's
    // transaction on the table.

    // Adds a row with the record's fields (its row id is not used); returns the new row's id.
    static std::int64_t InsertRecord(WriteTransaction& transaction, const ItemRecord& record);
    // Stores the given fields of the row and no other, so that what others changed meanwhile in
    // the other fields (a scan's ScanCount) stays; false when the row is not there (any more).
    // With no fields, writes nothing and gives true.
    static bool UpdateFields(WriteTransaction& transaction, std::int64_t rowId,
                             const std::vector<std::pair<ItemField, FieldValue>>& fields);
    // Deletes the rows; returns how many of them were there.
    static std::int64_t DeleteRecords(WriteTransaction& transaction,
                                      const std::vector<std::int64_t>& rowIds);
    // Sets the Number of each row (row id, number).
    static void SetNumbers(WriteTransaction& transaction,
                           const std::vector<std::pair<std::int64_t, std::int32_t>>& numbers);
    // Sets ScanCount to 0 in the items with a row id in (after, upTo] whose count is above 0;
    // returns how many.
    static std::int64_t ResetScanCounts(WriteTransaction& transaction, std::int64_t after,
                                        std::int64_t upTo);
};

}  // namespace tellmark
