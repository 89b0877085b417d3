#pragma once
// The items table TMItems: every statement that Tellmark runs on it. Its structure is tTickets,
// which Check brings a table on disk into line with.
//
// The selects fill a query that the caller runs (and, for an update, asks to be live); the
// other operations make their own query on the database and close it before they return. Engine
// failures are thrown as EngineError.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/GroupCommit.h"

namespace tellmark {

class Database;
class Query;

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
};

}  // namespace tellmark
