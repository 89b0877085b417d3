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

// The query texts, as ordered lines. Text values go in as SQL string literals; codeText is the
// code's decimal text as the look-up forms it.
namespace PollingQueries {
std::vector<std::string> MachineIds();
std::vector<std::string> Machine(const std::string& machineId);
std::vector<std::string> Store(int storeId);
std::vector<std::string> PluProgram(const std::string& machineId, const std::string& prgName);
std::vector<std::string> ScanProgram(const std::string& machineId);
std::vector<std::string> PluItem(const std::string& table, const std::string& codeText);
std::vector<std::string> ScanItem(const std::string& table, const std::string& codeText);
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
    // The first row of the PLU table whose PluCode equals the code text.
    std::optional<PollingItem> FindPluItem(const std::string& table,
                                           const std::string& codeText) const;
    // The first row of the scan-code table whose ScanCode equals the code text.
    std::optional<PollingItem> FindScanItem(const std::string& table,
                                            const std::string& codeText) const;

  private:
    std::string folder_;
};

}  // namespace tellmark
