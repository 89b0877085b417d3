/*
 * Fills a polling data folder through the engine's Database and Query. The constructor makes the
 * Machine, Store and MachinePrgs tables when they are missing. Each Add method writes an INSERT as
 * text lines, which Exec runs on a freshly opened database. Item tables use PluCode or ScanCode as
 * their key. BuildSamplePolling uses all of these to write a whole sample and returns the table
 * names it chose for each register.
 */
#include "testkit/PollingDatabaseBuilder.h"

#include <charconv>
#include <cstddef>

#include "engine/Database.h"
#include "engine/Query.h"
#include "engine/SqlStringLiteral.h"
#include "engine/TableDefinition.h"
#include "platform/IniFile.h"

namespace tellmark {

namespace {

// Gives the shortest text that reads back as the same double, whatever the locale, so 0.59 stays
// 0.59 and 4011 stays 4011; it is empty when to_chars reports an error.
std::string Number(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, ec == std::errc() ? end : buffer);
}

IndexDefinition PrimaryIndex(std::vector<std::string> fields) {
    IndexDefinition index;
    index.fields = std::move(fields);
    index.primary = true;
    index.unique = true;
    return index;
}

TableDefinition MachineDefinition() {
    return {{{"MachineID", FieldType::String, 20},
             {"MFG", FieldType::Integer},
             {"Model", FieldType::Integer},
             {"ROM Version", FieldType::Integer},
             {"StoreID", FieldType::Integer}},
            {PrimaryIndex({"MachineID"})}};
}

TableDefinition StoreDefinition() {
    return {{{"StoreID", FieldType::Integer}, {"StoreName", FieldType::String, 40}},
            {PrimaryIndex({"StoreID"})}};
}

TableDefinition ProgramsDefinition() {
    return {{{"MachineID", FieldType::String, 20},
             {"PrgName", FieldType::String, 20},
             {"PrgID", FieldType::String, 10}},
            {PrimaryIndex({"MachineID", "PrgName"})}};
}

TableDefinition ItemDefinition(const char* codeField) {
    return {{{codeField, FieldType::Float},
             {"Description", FieldType::String, 40},
             {"Price1", FieldType::Currency},
             {"OnSale", FieldType::Boolean},
             {"SalePrice", FieldType::Currency}},
            {PrimaryIndex({codeField})}};
}

}  // namespace

void WriteKestrelPollingFile(const std::filesystem::path& pollingPath,
                             const std::string& dataPath) {
    std::filesystem::create_directories(pollingPath);
    IniFile(pollingPath / "KestrelPolling.txt").WriteString("Polling", "DataPath", dataPath);
}

PollingDatabaseBuilder::PollingDatabaseBuilder(std::string dataFolder)
    : folder_(std::move(dataFolder)) {
    // Tables are created only when missing, so a builder over a folder that already holds a
    // polling database keeps its rows.
    std::filesystem::create_directories(folder_);
    Database database(folder_);
    if (!database.TableExists("Machine"))
        database.CreateTable("Machine", MachineDefinition());
    if (!database.TableExists("Store"))
        database.CreateTable("Store", StoreDefinition());
    if (!database.TableExists("MachinePrgs"))
        database.CreateTable("MachinePrgs", ProgramsDefinition());
}

// Each call opens its own Database and Query on the folder, so nothing stays open between calls,
// and the given lines form one statement.
void PollingDatabaseBuilder::Exec(const std::vector<std::string>& lines) {
    Database database(folder_);
    Query query(database);
    for (const std::string& line : lines)
        query.Add(line);
    query.ExecSQL();
}

void PollingDatabaseBuilder::AddStore(int storeId, const std::string& storeName) {
    // SqlStringLiteral keeps any quotes in the name as part of the value.
    Exec({"INSERT INTO Store (StoreID, StoreName)",
          "VALUES (" + std::to_string(storeId) + ", " + SqlStringLiteral(storeName) + ")"});
}

void PollingDatabaseBuilder::AddMachine(const PollingMachine& m) {
    Exec({"INSERT INTO Machine (MachineID, MFG, Model, [ROM Version], StoreID)",
          "VALUES (" + SqlStringLiteral(m.MachineID) + ", " + std::to_string(m.MFG) + ", " +
              std::to_string(m.Model) + ", " + std::to_string(m.RomVersion) + ", " +
              std::to_string(m.StoreID) + ")"});
}

void PollingDatabaseBuilder::AddProgram(const std::string& machineId, const std::string& prgName,
                                        const std::string& prgId) {
    Exec({"INSERT INTO MachinePrgs (MachineID, PrgName, PrgID)",
          "VALUES (" + SqlStringLiteral(machineId) + ", " + SqlStringLiteral(prgName) + ", " +
              SqlStringLiteral(prgId) + ")"});
}

void PollingDatabaseBuilder::CreateItemTable(const std::string& table, const char* codeField) {
    Database(folder_).CreateTable(table, ItemDefinition(codeField));
}

void PollingDatabaseBuilder::CreatePluTable(const std::string& table) {
    CreateItemTable(table, "PluCode");
}

void PollingDatabaseBuilder::CreateScanTable(const std::string& table) {
    CreateItemTable(table, "ScanCode");
}

void PollingDatabaseBuilder::AddItems(const std::string& table, const char* codeField,
                                      const std::vector<PollingItemRow>& rows) {
    // Many rows per statement keep a large table quick to fill.
    constexpr std::size_t kRowsPerStatement = 500;
    // Writes one INSERT per batch of up to kRowsPerStatement rows: 1200 rows give statements of
    // 500, 500 and 200 rows, and no rows give no statement.
    for (std::size_t start = 0; start < rows.size(); start += kRowsPerStatement) {
        // The table name is bracketed because names like 12.tEcrPrgCasio8500Plu contain a dot.
        std::vector<std::string> lines = {"INSERT INTO [" + table + "] (" + codeField +
                                          ", Description, Price1, OnSale, SalePrice)"};
        for (std::size_t i = start; i < rows.size() && i < start + kRowsPerStatement; ++i) {
            const PollingItemRow& r = rows[i];
            // An unset OnSale is written as NULL, and a set one as 1 or 0.
            std::string onSale = r.OnSale ? (*r.OnSale ? "1" : "0") : "NULL";
            // The first row of a batch opens the VALUES list and each later row adds a comma, so
            // with start 500, row 500 begins with VALUES and row 501 with a comma.
            lines.push_back(std::string(i == start ? "VALUES " : ", ") + "(" + Number(r.code) +
                            ", " + SqlStringLiteral(r.Description) + ", " + Number(r.Price1) +
                            ", " + onSale + ", " + Number(r.SalePrice) + ")");
        }
        Exec(lines);
    }
}

void PollingDatabaseBuilder::AddPluItems(const std::string& table,
                                         const std::vector<PollingItemRow>& rows) {
    AddItems(table, "PluCode", rows);
}

void PollingDatabaseBuilder::AddScanItems(const std::string& table,
                                          const std::vector<PollingItemRow>& rows) {
    AddItems(table, "ScanCode", rows);
}

SamplePolling BuildSamplePolling(const std::filesystem::path& dir) {
    SamplePolling sample;
    sample.pollingPath = dir;
    sample.dataPath = (dir / "Data").string();
    WriteKestrelPollingFile(dir, sample.dataPath);
    PollingDatabaseBuilder builder(sample.dataPath);

    // Store ids are 1 and 2, so a machine's StoreID - 1 indexes this list further down.
    const std::vector<std::pair<int, std::string>> stores = {{1, "Main Street"},
                                                             {2, "Harbor Road"}};
    for (const auto& [id, name] : stores)
        builder.AddStore(id, name);

    struct Program {
        const char* prgName;
        const char* prgId;
    };
    struct Register {
        PollingMachine machine;
        std::vector<Program> programs;
        std::string pluBase;
        std::string scanBase;
    };
    // An empty base means that kind of table is not made, even when a program of that kind is
    // listed.
    const std::vector<Register> registers = {
        {{"CASIO1", 4, 1, 3, 1},
         {{"PLU", "12"}, {"Scan PLU", "13"}},
         "tEcrPrgCasio8500Plu",
         "tEcrPrgCasio8500ScanPlu140"},
        {{"CASIO2", 4, 8, 1, 1}, {{"Scan PLU", "14"}}, "", "tEcrPrgCasio2200ScanPlu"},
        {{"CASIO3", 4, 3, 1, 2}, {{"PLU", "15"}, {"Scan PLU", "16"}}, "tEcrPrgCasio6000Plu", ""},
        {{"SHARP1", 2, 0, 1, 1}, {{"PLU", "21"}}, "tEcrPrgSharp4100Plu", ""},
        {{"SHARP2", 2, 6, 2, 2}, {{"PLU/UPC", "22"}}, "tEcrPrgSharp800Plu", ""},
        {{"SAM4S1", 1, 0, 1, 2}, {{"PLU", "31"}}, "tEcrPrgSam4s7000Plu", ""},
        {{"TEC1", 3, 1, 1, 1}, {{"PLU", "41"}}, "tEcrPrgTECMA1650PLU", ""},
    };

    const std::vector<PollingItemRow> common = {
        {4011, "BANANAS LB", 0.59, false, 0.0},
        {1001, "FLASHLIGHT", 4.99, true, 3.99},
    };
    for (const Register& r : registers) {
        builder.AddMachine(r.machine);
        // StoreID must be 1 or 2, since the store name is looked up by position in stores; both
        // table names start empty.
        SampleRegister out{r.machine, stores[r.machine.StoreID - 1].second, "", ""};
        for (const Program& p : r.programs) {
            builder.AddProgram(r.machine.MachineID, p.prgName, p.prgId);
            // Only the program name Scan PLU selects the scan table; any other name, such as
            // PLU/UPC for SHARP2, uses the PLU base.
            const bool scan = std::string(p.prgName) == "Scan PLU";
            const std::string& base = scan ? r.scanBase : r.pluBase;
            // CASIO3 lists Scan PLU with an empty scanBase, so that program is recorded in
            // MachinePrgs but gets no table, and its scanTable stays empty.
            if (base.empty())
                continue;
            // The name is the program id, a dot and the base: 12 and tEcrPrgCasio8500Plu give
            // 12.tEcrPrgCasio8500Plu.
            const std::string table = std::string(p.prgId) + "." + base;
            // Each table gets a fresh copy of the common rows, so the changes below stay in this
            // table.
            std::vector<PollingItemRow> rows = common;
            if (scan) {
                builder.CreateScanTable(table);
                // Only a register with both tables (CASIO1) gets the renamed banana and the coffee
                // row here; the scan-only CASIO2 gets just the two common rows.
                if (!r.pluBase.empty()) {
                    rows[0].Description = "BANANAS (SCAN)";
                    rows.push_back({12345678905, "COFFEE 12OZ", 7.99, true, 6.49});
                }
                builder.AddScanItems(table, rows);
                out.scanTable = table;
            } else {
                builder.CreatePluTable(table);
                // Likewise, only a register that also has a scan table gets the battery row with
                // an unset OnSale.
                if (!r.scanBase.empty())
                    rows.push_back({1002, "BATTERIES AA", 6.49, std::nullopt, 5.49});
                builder.AddPluItems(table, rows);
                out.pluTable = table;
            }
        }
        sample.registers.push_back(out);
    }
    return sample;
}

}  // namespace tellmark
