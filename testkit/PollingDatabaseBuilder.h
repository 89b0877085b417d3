#pragma once
// Builds a polling database as the polling program keeps it: registers (Machine), stores (Store),
// the registers' programs (MachinePrgs) and their PLU and scan-code tables, and the program's
// KestrelPolling.txt naming the data folder. Tellmark itself only reads such a database; this
// stands in for the polling program in tests, benchmarks and the demo.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sources/PollingDatabase.h"

namespace tellmark {

// One row of a PLU table (code in PluCode) or a scan-code table (code in ScanCode).
struct PollingItemRow {
    double code = 0.0;
    std::string Description;
    double Price1 = 0.0;
    std::optional<bool> OnSale;  // nothing writes a null
    double SalePrice = 0.0;
};

// Writes KestrelPolling.txt in the polling program's folder (created when missing) with
// DataPath in section Polling.
void WriteKestrelPollingFile(const std::filesystem::path& pollingPath, const std::string& dataPath);

class PollingDatabaseBuilder {
  public:
    // Creates the data folder and the tables Machine, Store and MachinePrgs when missing.
    explicit PollingDatabaseBuilder(std::string dataFolder);

    const std::string& DataFolder() const { return folder_; }

    void AddStore(int storeId, const std::string& storeName);
    void AddMachine(const PollingMachine& machine);
    void AddProgram(const std::string& machineId, const std::string& prgName,
                    const std::string& prgId);
    // A table named like "12.tEcrPrgCasio8500Plu" is the file 12.tEcrPrgCasio8500Plu.dat.
    void CreatePluTable(const std::string& table);
    void CreateScanTable(const std::string& table);
    void AddPluItems(const std::string& table, const std::vector<PollingItemRow>& rows);
    void AddScanItems(const std::string& table, const std::vector<PollingItemRow>& rows);

  private:
    void CreateItemTable(const std::string& table, const char* codeField);
    void AddItems(const std::string& table, const char* codeField,
                  const std::vector<PollingItemRow>& rows);
    void Exec(const std::vector<std::string>& lines);

    std::string folder_;
};

// A register of the sample database, with the table names its unit resolves to.
struct SampleRegister {
    PollingMachine machine;
    std::string storeName;
    std::string pluTable;   // empty: no PLU table
    std::string scanTable;  // empty: no scan-code table
};

struct SamplePolling {
    std::filesystem::path pollingPath;  // the folder of KestrelPolling.txt
    std::string dataPath;               // the polling data folder it names
    std::vector<SampleRegister> registers;
};

// Builds a small sample into dir: dir/KestrelPolling.txt naming dir/Data, and there two stores
// and registers of every maker (a Casio with both tables, a Casio with a scan-code table only, a
// Casio with a scan-code table of unknown layout, two Sharps, a Sam4s, a TEC), each with filled
// tables. Every table has the code 4011 (bananas, not on sale) and 1001 (a flashlight on sale,
// $4.99 for $3.99); the Casio with both tables also has 1002 with a null OnSale in its PLU table,
// and in its scan-code table 4011 under another description and 12345678905 (coffee, on sale),
// found only there.
SamplePolling BuildSamplePolling(const std::filesystem::path& dir);

}  // namespace tellmark
