#pragma once
// The polling table names of a register: which program of the polling database holds its PLU
// table and, for some Casio models, its scan-code table, and the table layout that its make, model
// and ROM version use. A register's table is named <PrgID>.<base name>, for example
// 12.tEcrPrgCasio8500Plu; the names are resolved once, when a unit is registered, and stored with
// the unit.
#include <array>
#include <climits>
#include <string>
#include <string_view>

namespace tellmark {

// Makers in the polling Machine table (MFG).
namespace RegisterMaker {
inline constexpr int Sam4s = 1;
inline constexpr int Sharp = 2;
inline constexpr int TEC = 3;
inline constexpr int Casio = 4;
}  // namespace RegisterMaker

// Matches every model or every ROM version in a rule.
inline constexpr int kAnyValue = INT_MIN;

// One row of the PLU map: the first rule that matches the register decides. An empty baseName
// means the layout of the register's PLU table is not known.
struct PluTableRule {
    int mfg;
    int model;
    int romVersion;
    std::string_view prgName;
    std::string_view baseName;
};

// One row of the scan-code map (Casio registers only). A rule with hasScanTable and an empty
// baseName is a register that has a scan-code table of unknown layout.
struct ScanTableRule {
    int model;
    int romVersion;
    bool hasScanTable;
    std::string_view baseName;
};

// In order; the last rule of each maker catches its other models, the very last every other
// maker.
inline constexpr std::array kPluTableRules = {
    PluTableRule{1, 0, kAnyValue, "PLU", "tEcrPrgSam4s7000Plu"},
    PluTableRule{1, 1, kAnyValue, "PLU", "tEcrPrgSam4s2000PLU"},
    PluTableRule{1, 2, kAnyValue, "PLU", "tEcrPrgSam4s1000PLU"},
    PluTableRule{1, 3, kAnyValue, "PLU", "tEcrPrgSam4s5200Plu"},
    PluTableRule{1, 4, kAnyValue, "PLU", "tEcrPrgSam4s650PLU"},
    PluTableRule{1, 5, kAnyValue, "PLU", "tEcrPrgSam4s280PLU"},
    PluTableRule{1, 6, kAnyValue, "PLU", "tEcrPrgSam4s520PLU"},
    PluTableRule{1, 7, kAnyValue, "PLU", "tEcrPrgSam4s390PLU"},
    PluTableRule{1, 8, kAnyValue, "PLU", "tEcrPrgSam4s320PLU"},
    PluTableRule{1, 12, kAnyValue, "PLU", "tEcrPrgSam4s900PLU"},
    PluTableRule{1, kAnyValue, kAnyValue, "PLU", ""},
    PluTableRule{2, 0, 1, "PLU", "tEcrPrgSharp4100Plu"},
    PluTableRule{2, 0, kAnyValue, "PLU", "tEcrPrgSharp410PLU2A"},
    PluTableRule{2, 1, 1, "PLU", "tEcrPrgSharp420Plu"},
    PluTableRule{2, 1, kAnyValue, "PLU", "tEcrPrgSharp420PLU2A"},
    PluTableRule{2, 2, kAnyValue, "PLU/UPC", "tEcrPrgSharp600Plu"},
    PluTableRule{2, 3, kAnyValue, "PLU/UPC", "tEcrPrgSharp700Plu"},
    PluTableRule{2, 4, kAnyValue, "PLU/UPC", "tEcrPrgSharp3500Plu"},
    PluTableRule{2, 5, kAnyValue, "PLU/UPC", "tEcrPrgSharp800Plu"},
    PluTableRule{2, 6, kAnyValue, "PLU/UPC", "tEcrPrgSharp800Plu"},
    PluTableRule{2, 7, kAnyValue, "PLU/UPC", "tEcrPrgSharp800Plu"},
    PluTableRule{2, 8, kAnyValue, "PLU", "tEcrPrgSharp520Plu"},
    PluTableRule{2, 9, kAnyValue, "PLU", "tEcrPrgSharp530Plu"},
    PluTableRule{2, kAnyValue, kAnyValue, "", ""},
    PluTableRule{3, 0, kAnyValue, "PLU", "tEcrPrgTEC1595PLU"},
    PluTableRule{3, 1, kAnyValue, "PLU", "tEcrPrgTECMA1650PLU"},
    PluTableRule{3, kAnyValue, kAnyValue, "PLU", ""},
    PluTableRule{4, 1, kAnyValue, "PLU", "tEcrPrgCasio8500Plu"},
    PluTableRule{4, 2, kAnyValue, "PLU", "tEcrPrgCasio7000Plu"},
    PluTableRule{4, 3, kAnyValue, "PLU", "tEcrPrgCasio6000Plu"},
    PluTableRule{4, 4, kAnyValue, "PLU", "tEcrPrgCasio4500Plu"},
    PluTableRule{4, 5, kAnyValue, "PLU", "tEcrPrgCasio3000Plu"},
    PluTableRule{4, 6, kAnyValue, "PLU", "tEcrPrgCasio6100Plu"},
    PluTableRule{4, 7, kAnyValue, "PLU", "tEcrPrgCasio6600Plu"},
    PluTableRule{4, kAnyValue, kAnyValue, "PLU", ""},
    PluTableRule{kAnyValue, kAnyValue, kAnyValue, "", ""},
};

// Casio models, in order; the last rule catches every other model.
inline constexpr std::array kScanTableRules = {
    ScanTableRule{1, 1, true, "tEcrPrgCasio8500ScanPlu140"},
    ScanTableRule{1, 3, true, "tEcrPrgCasio8500ScanPlu140"},
    ScanTableRule{1, kAnyValue, false, ""},
    ScanTableRule{2, 1, true, "tEcrPrgCasio7000ScanPlu140"},
    ScanTableRule{2, 3, true, "tEcrPrgCasio7000ScanPlu140"},
    ScanTableRule{2, kAnyValue, false, ""},
    ScanTableRule{3, 1, true, ""},
    ScanTableRule{3, kAnyValue, false, ""},
    ScanTableRule{4, kAnyValue, true, "tEcrPrgCasio4500ScanPlu"},
    ScanTableRule{5, kAnyValue, true, "tEcrPrgCasio3000ScanPlu"},
    ScanTableRule{6, kAnyValue, false, ""},
    ScanTableRule{7, kAnyValue, true, "tEcrPrgCasio6600ScanPlu"},
    ScanTableRule{8, kAnyValue, true, "tEcrPrgCasio2200ScanPlu"},
    ScanTableRule{kAnyValue, kAnyValue, false, ""},
};

// The program name of a register's scan-code table in MachinePrgs.
inline constexpr std::string_view kScanPrgName = "Scan PLU";

// The first PLU rule that matches the register (the last rule matches every register).
const PluTableRule& FindPluTableRule(int mfg, int model, int romVersion);
// The first scan-code rule that matches a Casio model; every other maker gets the rule without a
// scan-code table.
const ScanTableRule& FindScanTableRule(int mfg, int model, int romVersion);

struct TableNameResult {
    bool ok = false;
    std::string name;

    bool operator==(const TableNameResult&) const = default;
};

// The name of the register's PLU table, from the register's program in MachinePrgs of the polling
// database in pollingDataFolder: <PrgID>.<base name>. Not ok when the program row is missing.
//
// A register whose PLU layout is not known but that has a scan-code table of a known layout (Casio
// model 8) has no PLU table: the result is ok with an empty name when its "Scan PLU" program row
// exists, and its look-ups go straight to the scan-code table. A register with neither is not ok:
// a unit registered under a name that no table can have would answer every scan as not found.
//
// Engine failures of the query (missing folder or table) are thrown as EngineError.
TableNameResult ResolvePluTableName(const std::string& machineId, int mfg, int model,
                                    int romVersion, const std::string& pollingDataFolder);

// Whether the register has a scan-code table (Casio registers only).
bool HasScanTable(int mfg, int model, int romVersion);

// The name of the register's scan-code table in the polling database in pollingDataFolder:
// <PrgID of its "Scan PLU" program>.<base name>. Not ok when the register has no scan-code table.
// Ok with an empty name when the "Scan PLU" program row is missing, and for a scan-code table of
// unknown layout (Casio model 3 with ROM version 1): such a unit has no scan-code table.
//
// Engine failures of the query are thrown as EngineError.
TableNameResult ResolveScanTableName(const std::string& machineId, int mfg, int model,
                                     int romVersion, const std::string& pollingDataFolder);

// ResolveScanTableName in the polling data folder that KestrelPolling.txt in pollingPath (the
// polling program's folder of the settings in force) names.
TableNameResult ResolveScanTableNameForPollingPath(const std::string& machineId, int mfg, int model,
                                                   int romVersion, const std::string& pollingPath);

}  // namespace tellmark
