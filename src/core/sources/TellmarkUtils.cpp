/*
 * Chooses a register's PLU and scan-code table layouts from the rule tables by maker, model and
 * ROM version, then reads the matching PrgID from the polling database to form the table name.
 * Rules are matched first-come in table order, with kAnyValue as a wildcard. The resolvers open a
 * PollingDatabase only when a program row must be read, and engine errors pass through to the
 * caller.
 */
#include "sources/TellmarkUtils.h"

#include "settings/HeldSettings.h"
#include "sources/PollingDatabase.h"

namespace tellmark {

namespace {

constexpr bool Matches(int ruleValue, int value) {
    return ruleValue == kAnyValue || ruleValue == value;
}

// Returned by reference for every non-Casio maker and for any unmatched model, so it lives at
// namespace scope; hasScanTable false means no scan-code table.
constexpr ScanTableRule kNoScanTable{kAnyValue, kAnyValue, false, ""};

std::string TableName(const std::string& prgId, std::string_view baseName) {
    return prgId + "." + std::string(baseName);
}

}  // namespace

const PluTableRule& FindPluTableRule(int mfg, int model, int romVersion) {
    for (const PluTableRule& rule : kPluTableRules) {
        if (Matches(rule.mfg, mfg) && Matches(rule.model, model) &&
            Matches(rule.romVersion, romVersion))
            return rule;
    }
    // Not reached, because the last rule has wildcards in all three fields and so matches every
    // register; it only gives the function a reference to return on every path.
    return kPluTableRules.back();
}

const ScanTableRule& FindScanTableRule(int mfg, int model, int romVersion) {
    // The scan rules have no maker column and are all Casio rules, so every other maker is
    // screened out here first.
    if (mfg != RegisterMaker::Casio)
        return kNoScanTable;
    for (const ScanTableRule& rule : kScanTableRules) {
        if (Matches(rule.model, model) && Matches(rule.romVersion, romVersion))
            return rule;
    }
    return kNoScanTable;
}

bool HasScanTable(int mfg, int model, int romVersion) {
    return FindScanTableRule(mfg, model, romVersion).hasScanTable;
}

TableNameResult ResolvePluTableName(const std::string& machineId, int mfg, int model,
                                    int romVersion, const std::string& pollingDataFolder) {
    PollingDatabase polling(pollingDataFolder);
    // For example, Sharp (MFG 2) model 0 with ROM 1 stops at its first rule and gets
    // tEcrPrgSharp4100Plu. With ROM 2 it falls to the next rule and gets tEcrPrgSharp410PLU2A. An
    // unlisted Sharp model reaches that maker's catch-all rule, whose names are empty.
    const PluTableRule& rule = FindPluTableRule(mfg, model, romVersion);
    if (rule.baseName.empty()) {
        // No known PLU layout: only a register whose scan-code table resolves is usable.
        const ScanTableRule& scan = FindScanTableRule(mfg, model, romVersion);
        if (scan.hasScanTable && !scan.baseName.empty() &&
            polling.FindScanProgramId(machineId).has_value())
            return {true, ""};
        return {false, ""};
    }
    std::optional<std::string> prgId =
        polling.FindPluProgramId(machineId, std::string(rule.prgName));
    if (!prgId)
        return {false, ""};
    return {true, TableName(*prgId, rule.baseName)};
}

TableNameResult ResolveScanTableName(const std::string& machineId, int mfg, int model,
                                     int romVersion, const std::string& pollingDataFolder) {
    const ScanTableRule& rule = FindScanTableRule(mfg, model, romVersion);
    if (!rule.hasScanTable)
        return {false, ""};
    // A scan-code table whose layout is not known is left out: the unit answers from its PLU
    // table alone.
    if (rule.baseName.empty())
        return {true, ""};
    std::optional<std::string> prgId =
        PollingDatabase(pollingDataFolder).FindScanProgramId(machineId);
    if (!prgId)
        return {true, ""};
    return {true, TableName(*prgId, rule.baseName)};
}

TableNameResult ResolveScanTableNameForPollingPath(const std::string& machineId, int mfg, int model,
                                                   int romVersion, const std::string& pollingPath) {
    return ResolveScanTableName(machineId, mfg, model, romVersion,
                                ReadKestrelDataPath(pollingPath));
}

}  // namespace tellmark
