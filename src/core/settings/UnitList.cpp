#include "settings/UnitList.h"

#include <algorithm>
#include <cctype>

#include "platform/AsciiCase.h"
#include "platform/IniFile.h"

namespace tellmark {

void UnitList::Append(tTellmarkUnit unit) {
    std::string key = unit.IpAddress;
    entries_.emplace_back(std::move(key), std::make_unique<tTellmarkUnit>(std::move(unit)));
}

const tTellmarkUnit* UnitList::Find(std::string_view address) const {
    for (const auto& [key, unit] : entries_) {
        if (EqualNoCase(key, address))
            return unit.get();
    }
    return nullptr;
}

UnitList LoadUnits(const IniFile& ini) {
    UnitList list;
    for (const std::string& section : ini.ReadSections()) {
        if (section.find("PEER") == std::string::npos)
            continue;
        tTellmarkUnit unit;
        unit.IpAddress = section.size() > 5 ? section.substr(5) : std::string();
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
        list.Append(std::move(unit));
    }
    return list;
}

}  // namespace tellmark
