// The register-model maps and the resolving of a register's table names.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/Database.h"
#include "engine/EngineError.h"
#include "engine/Query.h"
#include "sources/PollingDatabase.h"
#include "sources/TellmarkUtils.h"
#include "testkit/PollingDatabaseBuilder.h"
#include "testkit/SqliteShell.h"
#include "testkit/TempDir.h"

namespace tellmark {
namespace {

// A register key and the program name and table base name that its rule must give. Empty strings
// mean the rule knows no layout.
struct PluMapCase {
    int mfg, model, rom;
    std::string prgName;
    std::string baseName;
};

// At least one case for every rule, including each maker's catch-all and ROM alternatives.
const std::vector<PluMapCase> kPluMapCases = {
    {1, 0, 7, "PLU", "tEcrPrgSam4s7000Plu"},
    {1, 1, 0, "PLU", "tEcrPrgSam4s2000PLU"},
    {1, 2, 0, "PLU", "tEcrPrgSam4s1000PLU"},
    {1, 3, 0, "PLU", "tEcrPrgSam4s5200Plu"},
    {1, 4, 0, "PLU", "tEcrPrgSam4s650PLU"},
    {1, 5, 0, "PLU", "tEcrPrgSam4s280PLU"},
    {1, 6, 0, "PLU", "tEcrPrgSam4s520PLU"},
    {1, 7, 0, "PLU", "tEcrPrgSam4s390PLU"},
    {1, 8, 0, "PLU", "tEcrPrgSam4s320PLU"},
    {1, 12, 3, "PLU", "tEcrPrgSam4s900PLU"},
    {1, 9, 0, "PLU", ""},
    {1, 11, 0, "PLU", ""},
    {2, 0, 1, "PLU", "tEcrPrgSharp4100Plu"},
    {2, 0, 2, "PLU", "tEcrPrgSharp410PLU2A"},
    {2, 0, 0, "PLU", "tEcrPrgSharp410PLU2A"},
    {2, 1, 1, "PLU", "tEcrPrgSharp420Plu"},
    {2, 1, 3, "PLU", "tEcrPrgSharp420PLU2A"},
    {2, 2, 1, "PLU/UPC", "tEcrPrgSharp600Plu"},
    {2, 3, 0, "PLU/UPC", "tEcrPrgSharp700Plu"},
    {2, 4, 0, "PLU/UPC", "tEcrPrgSharp3500Plu"},
    {2, 5, 0, "PLU/UPC", "tEcrPrgSharp800Plu"},
    {2, 6, 1, "PLU/UPC", "tEcrPrgSharp800Plu"},
    {2, 7, 0, "PLU/UPC", "tEcrPrgSharp800Plu"},
    {2, 8, 0, "PLU", "tEcrPrgSharp520Plu"},
    {2, 9, 0, "PLU", "tEcrPrgSharp530Plu"},
    {2, 10, 1, "", ""},
    {2, -1, 1, "", ""},
    {3, 0, 0, "PLU", "tEcrPrgTEC1595PLU"},
    {3, 1, 2, "PLU", "tEcrPrgTECMA1650PLU"},
    {3, 2, 0, "PLU", ""},
    {4, 1, 3, "PLU", "tEcrPrgCasio8500Plu"},
    {4, 2, 0, "PLU", "tEcrPrgCasio7000Plu"},
    {4, 3, 1, "PLU", "tEcrPrgCasio6000Plu"},
    {4, 4, 0, "PLU", "tEcrPrgCasio4500Plu"},
    {4, 5, 0, "PLU", "tEcrPrgCasio3000Plu"},
    {4, 6, 0, "PLU", "tEcrPrgCasio6100Plu"},
    {4, 7, 0, "PLU", "tEcrPrgCasio6600Plu"},
    {4, 8, 0, "PLU", ""},
    {4, 0, 0, "PLU", ""},
    {5, 0, 0, "", ""},
    {0, 1, 1, "", ""},
    {-1, -1, -1, "", ""},
};

// Rules are collected by address. If the count of distinct rules reached equals the table size,
// every rule is the first match for at least one case.
TEST(PluTableMap, EveryRuleAnswersItsRegisters) {
    std::set<const PluTableRule*> reached;
    for (const PluMapCase& c : kPluMapCases) {
        SCOPED_TRACE(testing::Message() << c.mfg << "/" << c.model << "/" << c.rom);
        const PluTableRule& rule = FindPluTableRule(c.mfg, c.model, c.rom);
        EXPECT_EQ(rule.prgName, c.prgName);
        EXPECT_EQ(rule.baseName, c.baseName);
        reached.insert(&rule);
    }
    // No rule is shadowed by an earlier, wider one.
    EXPECT_EQ(reached.size(), kPluTableRules.size());
}

// hasScanTable is kept apart from baseName, because a register can have a scan-code table whose
// layout has no base name, as in case 4/3/1.
struct ScanMapCase {
    int mfg, model, rom;
    bool hasScanTable;
    std::string baseName;
};

const std::vector<ScanMapCase> kScanMapCases = {
    {4, 1, 1, true, "tEcrPrgCasio8500ScanPlu140"},
    {4, 1, 3, true, "tEcrPrgCasio8500ScanPlu140"},
    {4, 1, 2, false, ""},
    {4, 2, 1, true, "tEcrPrgCasio7000ScanPlu140"},
    {4, 2, 3, true, "tEcrPrgCasio7000ScanPlu140"},
    {4, 2, 0, false, ""},
    {4, 3, 1, true, ""},
    {4, 3, 3, false, ""},
    {4, 4, 0, true, "tEcrPrgCasio4500ScanPlu"},
    {4, 5, 9, true, "tEcrPrgCasio3000ScanPlu"},
    {4, 6, 1, false, ""},
    {4, 7, 0, true, "tEcrPrgCasio6600ScanPlu"},
    {4, 8, 2, true, "tEcrPrgCasio2200ScanPlu"},
    {4, 9, 1, false, ""},
    {4, 0, 1, false, ""},
    // Only Casio registers have scan-code tables.
    {1, 1, 1, false, ""},
    {2, 8, 1, false, ""},
    {3, 4, 1, false, ""},
};

// HasScanTable and the rule's base name are checked together for each case.
TEST(ScanTableMap, EveryRuleAnswersItsRegisters) {
    std::set<const ScanTableRule*> reached;
    for (const ScanMapCase& c : kScanMapCases) {
        SCOPED_TRACE(testing::Message() << c.mfg << "/" << c.model << "/" << c.rom);
        const ScanTableRule& rule = FindScanTableRule(c.mfg, c.model, c.rom);
        EXPECT_EQ(HasScanTable(c.mfg, c.model, c.rom), c.hasScanTable);
        EXPECT_EQ(rule.baseName, c.baseName);
        // Only cases of the maker compared here count toward coverage. Rules reached by other
        // makers would not be entries of kScanTableRules.
        if (c.mfg == RegisterMaker::Casio)
            reached.insert(&rule);
    }
    EXPECT_EQ(reached.size(), kScanTableRules.size());
}

// A polling database with programs only: resolving reads MachinePrgs and nothing else.
class ResolveTest : public ::testing::Test {
  protected:
    // Writes program rows only, as machine id, program name and program id. One id holds a quote,
    // one machine lacks a Scan PLU row, and one has PLU but no PLU/UPC.
    ResolveTest() {
        PollingDatabaseBuilder builder(data_);
        builder.AddProgram("SHARP", "PLU", "21");
        builder.AddProgram("SHARP", "PLU/UPC", "22");
        builder.AddProgram("CASIO", "PLU", "12");
        builder.AddProgram("CASIO", "Scan PLU", "13");
        builder.AddProgram("CASIO-NOSCAN", "PLU", "15");
        builder.AddProgram("SAM4S", "PLU", "31");
        builder.AddProgram("O'NEIL", "PLU", "7");
        builder.AddProgram("O'NEIL", "Scan PLU", "8");
    }

    // dir_ is declared before data_, so it is constructed first and data_'s initializer can use
    // it.
    test::TempDir dir_;
    const std::string data_ = (dir_ / "Data").string();
};

struct ResolveCase {
    const char* what;
    std::string machineId;
    int mfg, model, rom;
    TableNameResult expected;
};

// A found name is the program id, a dot and the base name, as in "21.tEcrPrgSharp4100Plu". The
// rule's program name decides which row is read, PLU or PLU/UPC.
TEST_F(ResolveTest, PluTableNames) {
    const std::vector<ResolveCase> cases = {
        {"Sharp 0 ROM 1", "SHARP", 2, 0, 1, {true, "21.tEcrPrgSharp4100Plu"}},
        {"Sharp 0 ROM 2", "SHARP", 2, 0, 2, {true, "21.tEcrPrgSharp410PLU2A"}},
        {"Sharp 6 looks for PLU/UPC", "SHARP", 2, 6, 0, {true, "22.tEcrPrgSharp800Plu"}},
        {"Casio 1", "CASIO", 4, 1, 3, {true, "12.tEcrPrgCasio8500Plu"}},
        {"quote in the machine id", "O'NEIL", 4, 1, 3, {true, "7.tEcrPrgCasio8500Plu"}},
        {"no program row", "UNKNOWN", 4, 1, 3, {false, ""}},
        {"no PLU/UPC program row", "SAM4S", 2, 6, 0, {false, ""}},
        {"no layout, no scan table", "SAM4S", 1, 9, 0, {false, ""}},
        {"unknown maker", "SAM4S", 9, 0, 0, {false, ""}},
        {"scan-code table only", "CASIO", 4, 8, 0, {true, ""}},
        {"scan-code table only, no Scan PLU row", "CASIO-NOSCAN", 4, 8, 0, {false, ""}},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ResolvePluTableName(c.machineId, c.mfg, c.model, c.rom, data_), c.expected);
    }
}

// Unlike the PLU case, a missing Scan PLU row or an unknown layout still returns true with an
// empty name. Only a register without a scan table returns false.
TEST_F(ResolveTest, ScanTableNames) {
    const std::vector<ResolveCase> cases = {
        {"Casio 1 ROM 3", "CASIO", 4, 1, 3, {true, "13.tEcrPrgCasio8500ScanPlu140"}},
        {"Casio 8", "CASIO", 4, 8, 1, {true, "13.tEcrPrgCasio2200ScanPlu"}},
        {"quote in the machine id", "O'NEIL", 4, 7, 0, {true, "8.tEcrPrgCasio6600ScanPlu"}},
        {"Casio 1 ROM 2 has none", "CASIO", 4, 1, 2, {false, ""}},
        {"not a Casio", "SHARP", 2, 0, 1, {false, ""}},
        {"no Scan PLU row", "CASIO-NOSCAN", 4, 4, 0, {true, ""}},
        {"unknown layout", "CASIO", 4, 3, 1, {true, ""}},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ResolveScanTableName(c.machineId, c.mfg, c.model, c.rom, data_), c.expected);
    }
}

// The polling file names the data folder, and resolving by the polling path must read the programs
// from that folder.
TEST_F(ResolveTest, ScanTableNameInTheFolderThatThePollingFileNames) {
    WriteKestrelPollingFile(dir_ / "Polling", data_);
    EXPECT_EQ(ResolveScanTableNameForPollingPath("CASIO", 4, 2, 1, (dir_ / "Polling").string()),
              (TableNameResult{true, "13.tEcrPrgCasio7000ScanPlu140"}));
}

// A missing folder or an empty path throws EngineError rather than returning false.
TEST_F(ResolveTest, EngineFailuresReachTheCaller) {
    const std::string missing = (dir_ / "Nowhere").string();
    EXPECT_THROW(ResolvePluTableName("CASIO", 4, 1, 3, missing), EngineError);
    EXPECT_THROW(ResolveScanTableName("CASIO", 4, 1, 3, missing), EngineError);
    EXPECT_THROW(ResolvePluTableName("CASIO", 4, 1, 3, ""), EngineError);
}

// The texts must match exactly. Each key is compared under NOCASE and under BINARY, so an index of
// either collation can serve the search while the match stays exact.
TEST(PollingQueries, TextsAndValuesAsSent) {
    using Make = std::function<void(Query&)>;
    const struct {
        Make make;
        std::string text;
        NamedValues values;
    } cases[] = {
        {PollingQueries::MachineIds, "SELECT MachineID\nFROM Machine", {}},
        {[](Query& q) { PollingQueries::Machine(q, "R'1"); },
         "SELECT MachineID, MFG, Model, [ROM Version], StoreID\nFROM [Machine]\n"
         "WHERE MachineId = :MachineId COLLATE NOCASE AND MachineId = :MachineId COLLATE BINARY",
         {{":MachineId", "R'1"}}},
        {[](Query& q) { PollingQueries::Store(q, 7); },
         "SELECT StoreId, StoreName\nFROM Store\nWHERE StoreID = :StoreID",
         {{":StoreID", 7}}},
        {[](Query& q) { PollingQueries::PluProgram(q, "R'1", "PLU/UPC"); },
         "SELECT MachineID, PrgName, PrgID \nFROM MachinePrgs\n"
         "WHERE MachineID = :MachineID COLLATE NOCASE AND MachineID = :MachineID COLLATE BINARY "
         "AND PrgName = :PrgName COLLATE NOCASE AND PrgName = :PrgName COLLATE BINARY",
         {{":MachineID", "R'1"}, {":PrgName", "PLU/UPC"}}},
        {[](Query& q) { PollingQueries::ScanProgram(q, "R1"); },
         "SELECT MachineId, PrgName, PrgId\nFROM MachinePrgs\n"
         "WHERE MachineId = :MachineId COLLATE NOCASE AND MachineId = :MachineId COLLATE BINARY "
         "AND PrgName = 'Scan PLU' COLLATE NOCASE AND PrgName = 'Scan PLU' COLLATE BINARY",
         {{":MachineId", "R1"}}},
        {[](Query& q) { PollingQueries::PluItem(q, "12.tEcrPrgCasio8500Plu", 4011); },
         "SELECT PluCode, Description, Price1, OnSale, SalePrice\n"
         "FROM [12.tEcrPrgCasio8500Plu]\nWHERE PluCode = :PluCode",
         {{":PluCode", 4011.0}}},
        {[](Query& q) { PollingQueries::ScanItem(q, "13.tEcrPrgCasio8500ScanPlu140", 4011); },
         "SELECT ScanCode, Description, Price1, OnSale, SalePrice\n"
         "FROM [13.tEcrPrgCasio8500ScanPlu140]\nWHERE ScanCode = :ScanCode",
         {{":ScanCode", 4011.0}}},
    };
    // Queries are only built here, never opened.
    Database unused("unused");
    for (const auto& c : cases) {
        Query query(unused);
        c.make(query);
        EXPECT_EQ(query.Text(), c.text);
        EXPECT_EQ(query.Values(), c.values) << c.text;
    }
}

// The polling program's tables keyed as that program may key them, exactly or without regard to
// letter case: every look-up of one row searches the key, and text compares exactly either way.
TEST(PollingQueries, EachLookUpSearchesTheTablesOwnKeys) {
    const std::string plu = "12.tEcrPrgCasio8500Plu";
    // Two rounds: keys indexed without a collation, then keys indexed with NOCASE.
    for (const char* collate : {"", " COLLATE NOCASE"}) {
        SCOPED_TRACE(std::string("keys") + (*collate ? collate : " exact"));
        test::TempDir dir;
        const std::string c = collate;
        // Each table lives in its own file in the folder, named after the table.
        auto shell = [&](const std::string& table, const std::string& sql) {
            test::RunSqliteShell(dir / (table + ".dat"), sql);
        };
        shell("Machine",
              "CREATE TABLE Machine (MachineID VARCHAR(20), MFG INTEGER, Model INTEGER, "
              "\"ROM Version\" INTEGER, StoreID INTEGER);"
              "CREATE UNIQUE INDEX MachineKey ON Machine (MachineID" +
                  c +
                  ");"
                  "INSERT INTO Machine VALUES ('CASIO1', 4, 1, 3, 2);");
        shell("Store",
              "CREATE TABLE Store (StoreID INTEGER, StoreName VARCHAR(40));"
              "CREATE UNIQUE INDEX StoreKey ON Store (StoreID);"
              "INSERT INTO Store VALUES (2, 'Harbor Road');");
        shell("MachinePrgs",
              "CREATE TABLE MachinePrgs (MachineID VARCHAR(20), PrgName VARCHAR(20), "
              "PrgID VARCHAR(10));"
              "CREATE UNIQUE INDEX PrgKey ON MachinePrgs (MachineID" +
                  c + ", PrgName" + c +
                  ");"
                  "INSERT INTO MachinePrgs VALUES ('CASIO1', 'PLU', '12'), ('CASIO1', 'Scan PLU', "
                  "'13');");
        // The PLU table's name contains a dot, so it is quoted in every statement.
        shell(plu, "CREATE TABLE \"" + plu +
                       "\" (PluCode FLOAT, Description VARCHAR(40), Price1 REAL, "
                       "OnSale BOOLEAN, SalePrice REAL);"
                       "CREATE UNIQUE INDEX PluKey ON \"" +
                       plu +
                       "\" (PluCode);"
                       "INSERT INTO \"" +
                       plu + "\" VALUES (4011, 'BANANAS', 0.59, 0, 0);");

        Database db(dir.path().string());
        using Make = std::function<void(Query&)>;
        const Make lookUps[] = {
            [](Query& q) { PollingQueries::Machine(q, "CASIO1"); },
            [](Query& q) { PollingQueries::Store(q, 2); },
            [](Query& q) { PollingQueries::PluProgram(q, "CASIO1", "PLU"); },
            [](Query& q) { PollingQueries::ScanProgram(q, "CASIO1"); },
            [&](Query& q) { PollingQueries::PluItem(q, plu, 4011); },
        };
        // EXPLAIN QUERY PLAN is put before the look-up's text. The first plan row must start with
        // SEARCH and name an INDEX, so the key is used and the table is not scanned.
        for (const Make& make : lookUps) {
            Query q(db);
            q.Add("EXPLAIN QUERY PLAN");
            make(q);
            q.Open();
            ASSERT_FALSE(q.Eof());
            const std::string detail = q.FieldByName("detail").AsString();
            // A second copy of the look-up is built only to print its text when the check fails.
            Query shown(db);
            make(shown);
            EXPECT_TRUE(detail.starts_with("SEARCH") && detail.find("INDEX") != std::string::npos)
                << shown.Text() << "\n"
                << detail;
        }

        // The BINARY clause keeps matches exact even under a NOCASE key, so lower-case ids and
        // program names find nothing.
        const PollingDatabase polling(dir.path().string());
        EXPECT_EQ(polling.FindMachine("CASIO1"), (PollingMachine{"CASIO1", 4, 1, 3, 2}));
        EXPECT_EQ(polling.FindMachine("casio1"), std::nullopt);
        EXPECT_EQ(polling.FindPluProgramId("CASIO1", "PLU"), "12");
        EXPECT_EQ(polling.FindPluProgramId("CASIO1", "plu"), std::nullopt);
        EXPECT_EQ(polling.FindScanProgramId("CASIO1"), "13");
        EXPECT_EQ(polling.FindStoreName(2), "Harbor Road");
        ASSERT_TRUE(polling.FindPluItem(plu, 4011).has_value());
        EXPECT_EQ(polling.FindPluItem(plu, 4011)->Description, "BANANAS");
        // Closes this thread's connections before the round's temporary folder is destroyed.
        Database::CloseThreadConnections();
    }
}

TEST(PollingDatabase, RegistersAndStoresForRegistration) {
    test::TempDir dir;
    const SamplePolling sample = BuildSamplePolling(dir.path());
    const PollingDatabase polling(sample.dataPath);

    // One id per sample register. Three known ids must be among them.
    std::vector<std::string> ids = polling.MachineIds();
    std::set<std::string> idSet(ids.begin(), ids.end());
    EXPECT_EQ(ids.size(), sample.registers.size());
    EXPECT_TRUE(idSet.count("CASIO1") && idSet.count("SHARP2") && idSet.count("TEC1"));

    EXPECT_EQ(polling.FindMachine("SHARP2"), (PollingMachine{"SHARP2", 2, 6, 2, 2}));
    EXPECT_EQ(polling.FindMachine("NOSUCH"), std::nullopt);
    EXPECT_EQ(polling.FindStoreName(2), "Harbor Road");
    EXPECT_EQ(polling.FindStoreName(9), std::nullopt);

    // Every sample register resolves to the tables that the builder filled.
    for (const SampleRegister& r : sample.registers) {
        SCOPED_TRACE(r.machine.MachineID);
        const PollingMachine& m = r.machine;
        EXPECT_EQ(ResolvePluTableName(m.MachineID, m.MFG, m.Model, m.RomVersion, sample.dataPath),
                  (TableNameResult{true, r.pluTable}));
        if (HasScanTable(m.MFG, m.Model, m.RomVersion))
            EXPECT_EQ(
                ResolveScanTableName(m.MachineID, m.MFG, m.Model, m.RomVersion, sample.dataPath),
                (TableNameResult{true, r.scanTable}));
        else
            EXPECT_EQ(r.scanTable, "");
    }
}

}  // namespace
}  // namespace tellmark
