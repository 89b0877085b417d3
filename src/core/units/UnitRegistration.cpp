/*
 * Validates the add/edit dialog and turns it into a registered unit. RegisterUnit normalises the
 * address and refuses one already listed under another index. It then fills a tTellmarkUnit for
 * the chosen source, for a polling unit through ResolvePollingUnit against the polling database.
 * It writes the unit's section to the settings file and only then changes the in-memory list. Each
 * failure returns a RegistrationOutcome with ok false and the operator's message, with the list
 * left as it was.
 */
#include "units/UnitRegistration.h"

#include "engine/EngineError.h"
#include "platform/IniFile.h"
#include "server/TerminalProfile.h"
#include "settings/HeldSettings.h"
#include "settings/SettingsWriter.h"
#include "sources/PollingDatabase.h"
#include "sources/TellmarkUtils.h"
#include "units/FormatIPAddress.h"

namespace tellmark {

namespace UnitMessages {

std::string AlreadyRegistered(const std::string& address) {
    return "The IP address " + address +
           " is already registered.\n\r\n\rEdit that unit, or remove it first.";
}

std::string UnknownTerminal(const std::string& name) {
    return "Unknown terminal \"" + name + "\".\r\n\r\nThe terminal must be Standard or NQuire.";
}

std::string MachineListFailed(const std::string& reason) {
    return "Unable to read the machine list of Kestrel Polling.\n\r\n\r" + reason;
}

}  // namespace UnitMessages

namespace {

// Builds a failed outcome: ok stays false and unit stays default; only the message is set.
RegistrationOutcome Refused(std::string message) {
    RegistrationOutcome out;
    out.message = std::move(message);
    return out;
}

// The register of a polling unit: its make, model and ROM version and its store from the polling
// database, its tables resolved. Nothing and the message when it cannot be registered.
std::optional<std::string> ResolvePollingUnit(tTellmarkUnit& unit,
                                              const RegistrationSetting& setting) {
    const PollingDatabase polling(setting.kestrelDataPath);
    PollingMachine machine;  // all 0 when the machine id is not in the table
    try {
        // A machine id missing from the table leaves the zeroed register and is not an error here;
        // only an engine failure in this lookup is, and it gives the bare SQL message without the
        // engine's reason.
        if (auto found = polling.FindMachine(unit.MachineID))
            machine = *found;
    } catch (const EngineError&) {
        return std::string(UnitMessages::kErrorInSql);
    }
    unit.MFG = machine.MFG;
    unit.Model = machine.Model;
    unit.RomVersion = machine.RomVersion;
    try {
        // A store id with no name gives an empty store name rather than a failure.
        unit.StoreName = polling.FindStoreName(machine.StoreID).value_or("");
        const TableNameResult plu = ResolvePluTableName(unit.MachineID, unit.MFG, unit.Model,
                                                        unit.RomVersion, setting.kestrelDataPath);
        if (!plu.ok)
            return std::string(UnitMessages::kPluTableNotFound);
        unit.PluTblName = plu.name;
        // Only registers that have a scan table resolve one; otherwise ScanTblName keeps its
        // default value.
        if (HasScanTable(unit.MFG, unit.Model, unit.RomVersion)) {
            const TableNameResult scan = ResolveScanTableName(
                unit.MachineID, unit.MFG, unit.Model, unit.RomVersion, setting.kestrelDataPath);
            if (!scan.ok)
                return std::string(UnitMessages::kMachineNotFound);
            unit.ScanTblName = scan.name;
        }
    } catch (const EngineError& e) {
        // The store and program queries: the operator learns which query and why.
        return std::string(UnitMessages::kErrorInSql) + "\n\r\n\r" + e.what();
    }
    return std::nullopt;
}

}  // namespace

// Checks run in the dialog's order and the first failure wins, naming the box to focus; the
// Corvane fields are checked only in Corvane mode.
std::optional<UnitFormProblem> CheckUnitForm(SourceMode mode, const UnitForm& form) {
    if (mode == SourceMode::Corvane) {
        if (form.StoreName.empty())
            return UnitFormProblem{UnitMessages::kMissingCorvaneStoreName, UnitField::StoreName};
        if (form.ConnectTo.empty())
            return UnitFormProblem{UnitMessages::kMissingCorvaneLocation, UnitField::ConnectTo};
    }
    if (form.UnitLocation.empty())
        return UnitFormProblem{UnitMessages::kMissingUnitLocation, UnitField::UnitLocation};
    if (form.IPAddress.empty())
        return UnitFormProblem{UnitMessages::kMissingIPAddress, UnitField::IPAddress};
    if (!FormatIPAddress(form.IPAddress))
        return UnitFormProblem{UnitMessages::kInvalidIPAddress, UnitField::IPAddress};
    // A scratch unit carrying only the terminal name lets TerminalProfile::Of judge the name as it
    // would a registered unit's.
    tTellmarkUnit terminal;
    terminal.Terminal = form.Terminal;
    if (!TerminalProfile::Of(terminal))
        return UnitFormProblem{UnitMessages::UnknownTerminal(form.Terminal), UnitField::Terminal};
    return std::nullopt;
}

std::vector<std::string> ListPollingMachines(const std::string& pollingPath) {
    return PollingDatabase(ReadKestrelDataPath(pollingPath)).MachineIds();
}

RegistrationOutcome RegisterUnit(ConnectionList& list, const UnitForm& form,
                                 const RegistrationSetting& setting,
                                 const std::filesystem::path& settingsFile,
                                 std::optional<std::size_t> replacing) {
    const std::optional<std::string> address = FormatIPAddress(form.IPAddress);
    if (!address)
        return Refused(UnitMessages::kInvalidIPAddress);
    // When editing, the address found at the replaced index itself is allowed: editing entry 2
    // while keeping its address gives listed 2, equal to replacing 2. A match at any other index,
    // or any match when adding, is refused.
    if (const auto listed = list.IndexOf(*address); listed && listed != replacing)
        return Refused(UnitMessages::AlreadyRegistered(*address));

    tTellmarkUnit unit;
    unit.IpAddress = *address;
    unit.UnitLocation = form.UnitLocation;
    unit.Terminal = form.Terminal;
    unit.CodeId = form.CodeId;
    // The register fields start at zero, so Corvane and items units never carry a polling
    // register.
    unit.MFG = unit.Model = unit.RomVersion = 0;
    switch (setting.source) {
        case SourceMode::Corvane:
            unit.IsCorvane = true;
            unit.CorvaneLocation = form.ConnectTo;
            unit.StoreName = form.StoreName;
            break;
        case SourceMode::Polling:
            unit.IsKestrel = true;
            unit.MachineID = form.ConnectTo;
            if (auto problem = ResolvePollingUnit(unit, setting))
                return Refused(*problem);
            break;
        case SourceMode::Items:
            unit.PluTblName = "TMItems";
            unit.StoreName = form.StoreName;
            break;
    }

    try {
        // The file is written before the list changes, so a write failure returns with the list
        // untouched.
        IniFile file(settingsFile);
        SettingsWriter writer(file);
        writer.Unit(unit, SettingsWriter::UnitKeyOrder::Registration);
        writer.Commit();
    } catch (const std::exception& e) {
        return Refused(e.what());
    }

    if (replacing)
        list.Remove(*replacing);
    list.Add(unit);
    RegistrationOutcome out;
    out.ok = true;
    out.unit = std::move(unit);
    return out;
}

}  // namespace tellmark
