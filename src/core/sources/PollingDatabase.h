#pragma once
// Read access to the polling program's database: its registers (Machine), stores (Store), the
// registers' programs (MachinePrgs) and their PLU and scan-code tables. Tellmark never writes to
// it.
//
// Every call makes its own engine query, runs it and closes it before it returns; an object is
// used on one thread (the engine's connections belong to the thread). Engine failures (missing
// folder or table, SQL errors) are thrown as EngineError.
#include <optional>
#include <string>
#include <vector>

namespace tellmark {

class Query;

// A row of Machine.
struct PollingMachine {
    std::string MachineID;
    int MFG = 0;
    int Model = 0;
    int RomVersion = 0;
    int StoreID = 0;

    bool operator==(const PollingMachine&) const = default;
};

// The row of a PLU or scan-code table that answers a code.
struct PollingItem {
    std::string Description;
    double Price1 = 0.0;
    bool OnSale = false;  // a null OnSale reads as false
    double SalePrice = 0.0;

    bool operator==(const PollingItem&) const = default;
};

// The queries: each adds its text, as ordered lines, to the query and binds its values. A table
// name stands in brackets in the text; code is the value that the tables' code columns are
// compared with (KestrelCodeValue). The tables are the polling program's, with the keys it gave
// them: a text key is compared exactly in a form that lets its index serve whether that index is
// case-insensitive or exact (ExactTextMatch); numbers compare by value under any index.
namespace PollingQueries {
void MachineIds(Query& query);
void Machine(Query& query, const std::string& machineId);
void Store(Query& query, int storeId);
void PluProgram(Query& query, const std::string& machineId, const std::string& prgName);
void ScanProgram(Query& query, const std::string& machineId);
void PluItem(Query& query, const std::string& table, double code);
void ScanItem(Query& query, const std::string& table, double code);
}  // namespace PollingQueries

class PollingDatabase {
  public:
    // The polling data folder (DataPath of KestrelPolling.txt).
    explicit PollingDatabase(std::string dataFolder);

    const std::string& DataFolder() const { return folder_; }

    // Every MachineID of Machine, in the order the engine returns them.
    std::vector<std::string> MachineIds() const;
    // The register's row.
    std::optional<PollingMachine> FindMachine(const std::string& machineId) const;
    // StoreName of the first Store row with the id.
    std::optional<std::string> FindStoreName(int storeId) const;
    // PrgID (as text) of the first MachinePrgs row of the register with the program name.
    std::optional<std::string> FindPluProgramId(const std::string& machineId,
                                                const std::string& prgName) const;
    // PrgID of the first "Scan PLU" row of the register.
    std::optional<std::string> FindScanProgramId(const std::string& machineId) const;
    // The first row of the PLU table whose PluCode equals the code.
    std::optional<PollingItem> FindPluItem(const std::string& table, double code) const;
    // The first row of the scan-code table whose ScanCode equals the code.
    std::optional<PollingItem> FindScanItem(const std::string& table, double code) const;

  private:
    std::string folder_;
};

}  // namespace tellmark
