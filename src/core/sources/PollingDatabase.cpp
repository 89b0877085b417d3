/*
 * Reads the polling database. PollingQueries holds builders that add a SELECT to a Query and bind
 * its parameters. PollingDatabase runs one builder per call through RunQuery, which opens the
 * database in the folder, runs the query and hands it to a reader that turns the rows into a
 * result. Each lookup opens its own Database and Query and closes them before returning, so calls
 * share nothing but the folder set at construction. Missing rows come back as nullopt or an empty
 * list, and engine exceptions pass through to the caller.
 */
#include "sources/PollingDatabase.h"

#include "engine/Database.h"
#include "engine/EngineError.h"
#include "engine/ExactTextMatch.h"
#include "engine/Query.h"

namespace tellmark {

namespace PollingQueries {

void MachineIds(Query& query) {
    query.Add("SELECT MachineID");
    query.Add("FROM Machine");
}

void Machine(Query& query, const std::string& machineId) {
    // The ROM Version column has a space in its name, so it is bracketed here and read back under
    // that same name.
    query.Add("SELECT MachineID, MFG, Model, [ROM Version], StoreID");
    query.Add("FROM [Machine]");
    query.Add("WHERE " + ExactTextMatch("MachineId", ":MachineId"));
    query.Bind(":MachineId", machineId);
}

void Store(Query& query, int storeId) {
    query.Add("SELECT StoreId, StoreName");
    query.Add("FROM Store");
    query.Add("WHERE StoreID = :StoreID");
    query.Bind(":StoreID", storeId);
}

void PluProgram(Query& query, const std::string& machineId, const std::string& prgName) {
    query.Add("SELECT MachineID, PrgName, PrgID ");
    query.Add("FROM MachinePrgs");
    query.Add("WHERE " + ExactTextMatch("MachineID", ":MachineID") + " AND " +
              ExactTextMatch("PrgName", ":PrgName"));
    query.Bind(":MachineID", machineId);
    query.Bind(":PrgName", prgName);
}

void ScanProgram(Query& query, const std::string& machineId) {
    query.Add("SELECT MachineId, PrgName, PrgId");
    query.Add("FROM MachinePrgs");
    query.Add("WHERE " + ExactTextMatch("MachineId", ":MachineId") + " AND " +
              ExactTextMatch("PrgName", "'Scan PLU'"));
    query.Bind(":MachineId", machineId);
}

void PluItem(Query& query, const std::string& table, double code) {
    query.Add("SELECT PluCode, Description, Price1, OnSale, SalePrice");
    // A table name cannot be bound, so it is spliced between brackets, and the caller must keep
    // ']' out of it; the code itself is bound.
    query.Add("FROM [" + table + "]");
    query.Add("WHERE PluCode = :PluCode");
    query.Bind(":PluCode", code);
}

void ScanItem(Query& query, const std::string& table, double code) {
    query.Add("SELECT ScanCode, Description, Price1, OnSale, SalePrice");
    query.Add("FROM [" + table + "]");
    query.Add("WHERE ScanCode = :ScanCode");
    query.Bind(":ScanCode", code);
}

}  // namespace PollingQueries

namespace {

// Runs the SELECT that make adds to the query and hands the open query to read; the query is
// closed when this returns.
template <typename Make, typename Read>
auto RunQuery(const std::string& folder, Make make, Read read) {
    // An unset folder would otherwise name the working folder.
    if (folder.empty())
        throw EngineError(EngineCode::FolderNotFound, "The polling data folder is not set");
    // The Database and the Query are locals, so both are closed on return and on throw, and read
    // runs while the query is still open.
    Database database(folder);
    Query query(database);
    make(query);
    query.Open();
    return read(query);
}

// Reads one text field from the first row only, or gives nullopt when the query returns no rows.
template <typename Make>
std::optional<std::string> FirstText(const std::string& folder, Make make, const char* field) {
    return RunQuery(folder, make, [field](Query& q) -> std::optional<std::string> {
        if (q.Eof())
            return std::nullopt;
        return q.FieldByName(field).AsString();
    });
}

// Reads the item columns of the first row; the code column is selected but not read back.
template <typename Make>
std::optional<PollingItem> FirstItem(const std::string& folder, Make make) {
    return RunQuery(folder, make, [](Query& q) -> std::optional<PollingItem> {
        if (q.Eof())
            return std::nullopt;
        PollingItem item;
        item.Description = q.FieldByName("Description").AsString();
        item.Price1 = q.FieldByName("Price1").AsFloat();
        item.OnSale = q.FieldByName("OnSale").AsBoolean();
        item.SalePrice = q.FieldByName("SalePrice").AsFloat();
        return item;
    });
}

}  // namespace

PollingDatabase::PollingDatabase(std::string dataFolder) : folder_(std::move(dataFolder)) {}

std::vector<std::string> PollingDatabase::MachineIds() const {
    return RunQuery(folder_, PollingQueries::MachineIds, [](Query& q) {
        std::vector<std::string> ids;
        // Walks every row, so the list holds one id per Machine row, in the order the engine
        // returns them.
        for (; !q.Eof(); q.Next())
            ids.push_back(q.FieldByName("MachineID").AsString());
        return ids;
    });
}

std::optional<PollingMachine> PollingDatabase::FindMachine(const std::string& machineId) const {
    // Capturing by reference is enough because RunQuery calls both lambdas before it returns.
    return RunQuery(
        folder_, [&](Query& q) { PollingQueries::Machine(q, machineId); },
        [](Query& q) -> std::optional<PollingMachine> {
            if (q.Eof())
                return std::nullopt;
            PollingMachine m;
            m.MachineID = q.FieldByName("MachineID").AsString();
            m.MFG = q.FieldByName("MFG").AsInteger();
            m.Model = q.FieldByName("Model").AsInteger();
            m.RomVersion = q.FieldByName("ROM Version").AsInteger();
            m.StoreID = q.FieldByName("StoreID").AsInteger();
            return m;
        });
}

std::optional<std::string> PollingDatabase::FindStoreName(int storeId) const {
    return FirstText(
        folder_, [&](Query& q) { PollingQueries::Store(q, storeId); }, "StoreName");
}

std::optional<std::string> PollingDatabase::FindPluProgramId(const std::string& machineId,
                                                             const std::string& prgName) const {
    return FirstText(
        folder_, [&](Query& q) { PollingQueries::PluProgram(q, machineId, prgName); }, "PrgID");
}

std::optional<std::string> PollingDatabase::FindScanProgramId(const std::string& machineId) const {
    // The program id is read as text through AsString, whatever the column's type.
    return FirstText(
        folder_, [&](Query& q) { PollingQueries::ScanProgram(q, machineId); }, "PrgId");
}

std::optional<PollingItem> PollingDatabase::FindPluItem(const std::string& table,
                                                        double code) const {
    return FirstItem(folder_, [&](Query& q) { PollingQueries::PluItem(q, table, code); });
}

std::optional<PollingItem> PollingDatabase::FindScanItem(const std::string& table,
                                                         double code) const {
    return FirstItem(folder_, [&](Query& q) { PollingQueries::ScanItem(q, table, code); });
}

}  // namespace tellmark
