#include "sources/PollingDatabase.h"

#include "engine/Database.h"
#include "engine/EngineError.h"
#include "engine/Query.h"
#include "engine/SqlStringLiteral.h"

namespace tellmark {

namespace PollingQueries {

std::vector<std::string> MachineIds() {
    return {"SELECT MachineID", "FROM Machine"};
}

std::vector<std::string> Machine(const std::string& machineId) {
    return {"SELECT MachineID, MFG, Model, [ROM Version], StoreID", "FROM [Machine]",
            "WHERE MachineId = " + SqlStringLiteral(machineId)};
}

std::vector<std::string> Store(int storeId) {
    return {"SELECT StoreId, StoreName", "FROM Store",
            "WHERE StoreID = " + std::to_string(storeId)};
}

std::vector<std::string> PluProgram(const std::string& machineId, const std::string& prgName) {
    return {"SELECT MachineID, PrgName, PrgID ", "FROM MachinePrgs",
            "WHERE MachineID = " + SqlStringLiteral(machineId) + " AND " +
                "PrgName = " + SqlStringLiteral(prgName)};
}

std::vector<std::string> ScanProgram(const std::string& machineId) {
    return {"SELECT MachineId, PrgName, PrgId", "FROM MachinePrgs",
            "WHERE MachineId = " + SqlStringLiteral(machineId) + " AND " +
                "PrgName = " + SqlStringLiteral("Scan PLU")};
}

std::vector<std::string> PluItem(const std::string& table, const std::string& codeText) {
    return {"SELECT PluCode, Description, Price1, OnSale, SalePrice", "FROM [" + table + "]",
            "WHERE PluCode = " + codeText};
}

std::vector<std::string> ScanItem(const std::string& table, const std::string& codeText) {
    return {"SELECT ScanCode, Description, Price1, OnSale, SalePrice", "FROM [" + table + "]",
            "WHERE ScanCode = " + codeText};
}

}  // namespace PollingQueries

namespace {

// Runs the SELECT and hands its open query to read; the query is closed when this returns.
template <typename Read>
auto RunQuery(const std::string& folder, std::vector<std::string> lines, Read read) {
    // An unset folder would otherwise name the working folder.
    if (folder.empty())
        throw EngineError(EngineCode::FolderNotFound, "The polling data folder is not set");
    Database database(folder);
    Query query(database);
    for (std::string& line : lines)
        query.Add(std::move(line));
    query.Open();
    return read(query);
}

std::optional<std::string> FirstText(const std::string& folder, std::vector<std::string> lines,
                                     const char* field) {
    return RunQuery(folder, std::move(lines), [field](Query& q) -> std::optional<std::string> {
        if (q.Eof())
            return std::nullopt;
        return q.FieldByName(field).AsString();
    });
}

std::optional<PollingItem> FirstItem(const std::string& folder, std::vector<std::string> lines) {
    return RunQuery(folder, std::move(lines), [](Query& q) -> std::optional<PollingItem> {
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
    return RunQuery(folder_, PollingQueries::MachineIds(), [](Query& q) {
        std::vector<std::string> ids;
        for (; !q.Eof(); q.Next())
            ids.push_back(q.FieldByName("MachineID").AsString());
        return ids;
    });
}

std::optional<PollingMachine> PollingDatabase::FindMachine(const std::string& machineId) const {
    return RunQuery(folder_, PollingQueries::Machine(machineId),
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
    return FirstText(folder_, PollingQueries::Store(storeId), "StoreName");
}

std::optional<std::string> PollingDatabase::FindPluProgramId(const std::string& machineId,
                                                             const std::string& prgName) const {
    return FirstText(folder_, PollingQueries::PluProgram(machineId, prgName), "PrgID");
}

std::optional<std::string> PollingDatabase::FindScanProgramId(const std::string& machineId) const {
    return FirstText(folder_, PollingQueries::ScanProgram(machineId), "PrgId");
}

std::optional<PollingItem> PollingDatabase::FindPluItem(const std::string& table,
                                                        const std::string& codeText) const {
    return FirstItem(folder_, PollingQueries::PluItem(table, codeText));
}

std::optional<PollingItem> PollingDatabase::FindScanItem(const std::string& table,
                                                         const std::string& codeText) const {
    return FirstItem(folder_, PollingQueries::ScanItem(table, codeText));
}

}  // namespace tellmark
