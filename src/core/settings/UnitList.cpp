/*
 * Holds the registered units from the settings file. LoadUnits turns each unit section into a
 * record keyed by the address taken from the section name and appends it to a UnitList. The list's
 * Find answers the first entry that matches an address without regard to case. ReadPreferenceUnits
 * reads the same sections for the preferences: it takes the address from the IPAddress key and
 * blanks the fields that do not apply to the unit's kind. Both read the shared keys through
 * ReadUnitSection, so unset numbers come back as -1 and an unset CodeId as true.
 */
#include "settings/UnitList.h"

#include "platform/AsciiCase.h"
#include "platform/IniSnapshot.h"
#include "settings/SettingsWriter.h"

namespace tellmark {

void UnitList::Append(tTellmarkUnit unit) {
    // The key is copied before the unit is moved into the entry, because the order in which
    // emplace_back's arguments are evaluated is unspecified.
    std::string key = unit.IpAddress;
    entries_.emplace_back(std::move(key), std::make_unique<tTellmarkUnit>(std::move(unit)));
}

const tTellmarkUnit* UnitList::Find(std::string_view address) const {
    // This is a linear scan in insertion order, so among duplicate addresses the one appended
    // first is found.
    for (const auto& [key, unit] : entries_) {
        if (EqualNoCase(key, address))
            return unit.get();
    }
    return nullptr;
}

namespace {

// The keys of a unit section, the address aside.
tTellmarkUnit ReadUnitSection(const IniSnapshot& ini, const std::string& section) {
    tTellmarkUnit unit;
    unit.UnitLocation = ini.ReadString(section, "UnitLocation", "");
    unit.StoreName = ini.ReadString(section, "StoreName", "");
    unit.CorvaneLocation = ini.ReadString(section, "CorvaneLocation", "");
    unit.MachineID = ini.ReadString(section, "MachineID", "");
    unit.PluTblName = ini.ReadString(section, "PluTblName", "");
    unit.ScanTblName = ini.ReadString(section, "ScanTblName", "");
    unit.MFG = ini.ReadInteger(section, "MFG", -1);
    unit.Model = ini.ReadInteger(section, "Model", -1);
    unit.RomVersion = ini.ReadInteger(section, "RomVersion", -1);
    unit.IsCorvane = ini.ReadBool(section, "IsCorvane", false);
    unit.Terminal = ini.ReadString(section, "Terminal", "");
    unit.CodeId = ini.ReadBool(section, "CodeId", true);
    return unit;
}

}  // namespace

UnitList LoadUnits(const IniSnapshot& ini) {
    UnitList list;
    for (const std::string& section : ini.ReadSections()) {
        if (!IsUnitSection(section))
            continue;
        tTellmarkUnit unit = ReadUnitSection(ini, section);
        // A section name of five characters or fewer gives an empty address instead of throwing
        // from substr.
        unit.IpAddress = section.size() > 5 ? section.substr(5) : std::string();
        list.Append(std::move(unit));
    }
    return list;
}

std::vector<tTellmarkUnit> ReadPreferenceUnits(const IniSnapshot& ini, bool isKestrel) {
    std::vector<tTellmarkUnit> units;
    for (const std::string& section : ini.ReadSections()) {
        if (!IsUnitSection(section))
            continue;
        tTellmarkUnit unit = ReadUnitSection(ini, section);
        unit.IpAddress = ini.ReadString(section, "IPAddress", "");
        unit.IsKestrel = isKestrel;
        if (!unit.IsCorvane)
            unit.CorvaneLocation.clear();
        // The machine id is kept only for a non-Corvane unit when the polling source is selected.
        if (unit.IsCorvane || !unit.IsKestrel)
            unit.MachineID.clear();
        units.push_back(std::move(unit));
    }
    return units;
}

}  // namespace tellmark
