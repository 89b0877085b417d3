// Reading the unit sections of a settings file with hundreds of units: the main window's LoadUnits
// (at start-up and after every closing of the preferences) and the preferences' read when they
// open (their values and their unit list), both on the user-interface thread. The baseline is the
// same read of the same file done with one plain parse in this program: the file read once, split
// into sections and keys, and each unit's twelve keys taken from that. Each read is timed as the
// median of several runs and printed with its ratio to the baseline, at 300 and 1,000 units. For
// context it also times the reads as they were before one reading of the file served a whole load:
// every key a read of the file of its own.
//
//     bench_unit_sections_read
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/AsciiCase.h"
#include "platform/IniFile.h"
#include "settings/PreferenceValues.h"
#include "settings/SettingsWriter.h"
#include "settings/UnitList.h"
#include "testkit/TempDir.h"

namespace {

using namespace tellmark;
using Clock = std::chrono::steady_clock;

// A store's settings file: the preferences' own sections, then one section per unit as the
// preferences' Close writes them.
void WriteSettings(const std::filesystem::path& file, int units) {
    IniFile ini(file);
    SettingsWriter writer(ini);
    PreferenceValues values;
    values.ServerPort = "9101";
    values.UseKestrelPrice = false;
    values.UseTicketOption = true;
    values.TicketDataPath = "/var/lib/tellmark";
    writer.Preferences(values);
    std::vector<tTellmarkUnit> list;
    for (int i = 0; i < units; ++i) {
        tTellmarkUnit u;
        u.IpAddress = "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
        u.UnitLocation = "Aisle " + std::to_string(i);
        u.StoreName = "Main Street";
        u.PluTblName = "TMItems";
        list.push_back(u);
    }
    writer.ReplaceUnits(list);
    writer.Commit();
}

// The baseline: one plain parse of the file into sections and keys (names upper-cased, the first
// of a name serving), then the unit records taken from it.
std::size_t PlainParse(const std::filesystem::path& file) {
    const std::string bytes = test::ReadFileBytes(file);
    std::vector<std::string> order;
    std::map<std::string, std::map<std::string, std::string>> sections;
    std::map<std::string, std::string>* current = nullptr;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t lf = bytes.find('\n', pos);
        if (lf == std::string::npos)
            lf = bytes.size();
        std::string line = bytes.substr(pos, lf - pos);
        pos = lf + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty())
            continue;
        if (line.front() == '[' && line.back() == ']') {
            std::string name = line.substr(1, line.size() - 2);
            order.push_back(name);
            auto [it, added] = sections.try_emplace(UpperAscii(name));
            current = added ? &it->second : nullptr;
        } else if (std::size_t eq = line.find('='); current && eq != std::string::npos) {
            current->try_emplace(UpperAscii(line.substr(0, eq)), line.substr(eq + 1));
        }
    }
    auto text = [](const std::map<std::string, std::string>& keys, const char* key) {
        auto it = keys.find(key);
        return it == keys.end() ? std::string() : it->second;
    };
    auto number = [&](const std::map<std::string, std::string>& keys, const char* key, int def) {
        const std::string v = text(keys, key);
        try {
            return v.empty() ? def : std::stoi(v);
        } catch (const std::exception&) {
            return def;
        }
    };
    std::vector<tTellmarkUnit> units;
    for (const std::string& name : order) {
        if (name.find("PEER") == std::string::npos)
            continue;
        const auto& keys = sections[UpperAscii(name)];
        tTellmarkUnit u;
        u.IpAddress = name.substr(5);
        u.UnitLocation = text(keys, "UNITLOCATION");
        u.StoreName = text(keys, "STORENAME");
        u.CorvaneLocation = text(keys, "CORVANELOCATION");
        u.MachineID = text(keys, "MACHINEID");
        u.PluTblName = text(keys, "PLUTBLNAME");
        u.ScanTblName = text(keys, "SCANTBLNAME");
        u.MFG = number(keys, "MFG", -1);
        u.Model = number(keys, "MODEL", -1);
        u.RomVersion = number(keys, "ROMVERSION", -1);
        u.IsCorvane = number(keys, "ISCORVANE", 0) != 0;
        u.Terminal = text(keys, "TERMINAL");
        u.CodeId = number(keys, "CODEID", 1) != 0;
        units.push_back(std::move(u));
    }
    return units.size();
}

// Every key a read of the file of its own, as each unit's keys were read before.
std::size_t PerKeyReads(const std::filesystem::path& file) {
    const IniFile ini(file);
    std::size_t units = 0;
    for (const std::string& section : ini.ReadSections()) {
        if (!IsUnitSection(section))
            continue;
        for (const char* key : {"UnitLocation", "StoreName", "CorvaneLocation", "MachineID",
                                "PluTblName", "ScanTblName", "Terminal"}) {
            ini.ReadString(section, key, "");
        }
        for (const char* key : {"MFG", "Model", "RomVersion", "IsCorvane", "CodeId"})
            ini.ReadInteger(section, key, -1);
        ++units;
    }
    return units;
}

// The median time of one call in milliseconds: at least three runs, and as many as fit in about
// half a second.
double MedianMs(const std::function<std::size_t()>& read, std::size_t expectUnits) {
    std::vector<double> ms;
    const auto start = Clock::now();
    while (ms.size() < 3 ||
           (ms.size() < 200 && Clock::now() - start < std::chrono::milliseconds(500))) {
        const auto t0 = Clock::now();
        const std::size_t got = read();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (got != expectUnits) {
            std::fprintf(stderr, "read %zu units, expected %zu\n", got, expectUnits);
            std::exit(1);
        }
    }
    std::nth_element(ms.begin(), ms.begin() + static_cast<std::ptrdiff_t>(ms.size() / 2), ms.end());
    return ms[ms.size() / 2];
}

}  // namespace

int main() {
    test::TempDir dir;
    std::printf("%-6s %-34s %10s %9s\n", "units", "read", "ms", "/ plain");
    for (int units : {300, 1000}) {
        const std::filesystem::path file = dir / ("units" + std::to_string(units) + ".INI");
        WriteSettings(file, units);
        const auto n = static_cast<std::size_t>(units);
        const double plain = MedianMs([&] { return PlainParse(file); }, n);
        const double main = MedianMs([&] { return LoadUnits(IniFile(file)).size(); }, n);
        const double prefs = MedianMs(
            [&] {
                const IniFile ini(file);
                const PreferenceValues values = ReadPreferenceValues(ini, dir.path());
                return ReadPreferenceUnits(ini, values.UseKestrelPrice).size();
            },
            n);
        const double perKey = MedianMs([&] { return PerKeyReads(file); }, n);
        auto row = [&](const char* what, double ms) {
            std::printf("%-6d %-34s %10.2f %8.1fx\n", units, what, ms, ms / plain);
        };
        row("plain parse (baseline)", plain);
        row("LoadUnits (main window)", main);
        row("preferences' values and units", prefs);
        row("every key a read of the file", perKey);
    }
    return 0;
}
