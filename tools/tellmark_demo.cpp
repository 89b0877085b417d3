// tellmark-demo DIR [--source NAME]: makes a ready-to-run demo folder for Tellmark when DIR does
// not hold one yet: the settings file DIR/tellmark.INI (port 9101, the server started at once,
// 127.0.0.1 registered as a unit) and the data of the chosen price source. An existing
// DIR/tellmark.INI is left alone.
//
// Each price source is one entry of kSources: its settings and its sample data. A new source adds
// an entry.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "CorvaneDemo.h"
#include "engine/Database.h"
#include "platform/IniFile.h"
#include "settings/PreferenceValues.h"
#include "settings/SettingsWriter.h"
#include "sources/TellmarkUtils.h"
#include "tables/ItemsTable.h"
#include "tables/PrizeTable.h"
#include "testkit/PollingDatabaseBuilder.h"

namespace {

namespace fs = std::filesystem;
using namespace tellmark;

constexpr int kPort = 9101;

// What a source puts into the settings file: the preferences' values and the demo unit, as the
// preferences and the unit registration would write them.
struct DemoSettings {
    PreferenceValues values;
    tTellmarkUnit unit;
    bool offerRandomPrize = false;
};

struct DemoSource {
    const char* name;
    const char* summary;
    // Sets the source's settings and makes its data below dir.
    std::function<void(DemoSettings& settings, const fs::path& dir)> make;
};

// Selects one price source, as the preferences' radio buttons do.
void Select(PreferenceValues& v, bool PreferenceValues::*source) {
    v.UseKestrelPrice = v.UseCorvanePrice = v.UseTicketOption = v.UseRanGenOption = false;
    v.*source = true;
}

// A unit registered under the item table or the random prize.
void ItemTableUnit(tTellmarkUnit& unit) {
    unit.PluTblName = "TMItems";
    unit.MFG = unit.Model = unit.RomVersion = 0;
}

struct SampleItem {
    const char* barcode;
    const char* description;
    const char* displayDesc;
    double price;
    int tickets;
};

// A few dozen items; some display texts run over the 17 characters of a display line.
const SampleItem kItems[] = {
    {"012345678905", "COFFEE MUG", "", 7.99, 5},
    {"036000291452", "PAPER TOWELS 6 ROLL", "", 8.49, 6},
    {"041220576753", "BLUE WIDGET", "BLUE WIDGET EXTRA LARGE", 12.50, 10},
    {"049000028911", "COLA 12 PACK", "", 5.99, 4},
    {"070847811169", "ENERGY DRINK", "", 2.79, 2},
    {"073141550128", "LED BULB 60W", "LED BULB 60W EQUIVALENT SOFT WHITE", 4.25, 3},
    {"078742040127", "AA BATTERIES 8PK", "", 6.97, 5},
    {"079400066619", "TOOTHPASTE", "", 3.29, 2},
    {"085239011123", "DISH SOAP", "", 2.99, 2},
    {"088491212602", "PEANUT BUTTER", "CREAMY PEANUT BUTTER 16 OZ", 3.49, 3},
    {"096619756803", "OLIVE OIL", "EXTRA VIRGIN OLIVE OIL 1 LITRE", 11.99, 9},
    {"001111101220", "WHOLE MILK GALLON", "", 3.68, 3},
    {"002100065883", "MAC AND CHEESE", "", 1.25, 1},
    {"003338366601", "CEREAL", "HONEY OAT CEREAL FAMILY SIZE", 4.99, 4},
    {"004100000434", "BREAD WHITE", "", 2.49, 2},
    {"007874235186", "PAPER PLATES", "", 3.99, 3},
    {"011110038364", "BANANAS PER LB", "", 0.59, 1},
    {"012000161155", "BOTTLED WATER 24", "", 4.47, 4},
    {"013000006408", "KETCHUP", "", 2.98, 2},
    {"016000275287", "GRANOLA BARS", "", 3.79, 3},
    {"021000658831", "CREAM CHEESE", "", 2.18, 2},
    {"024000167136", "TOMATO SAUCE", "", 0.89, 1},
    {"028400090896", "POTATO CHIPS", "", 3.99, 3},
    {"030000010402", "OATMEAL", "", 4.29, 3},
    {"037000127888", "LAUNDRY PODS", "LAUNDRY DETERGENT PODS 42 CT", 13.97, 12},
    {"038000138416", "RICE CRISPY", "", 3.50, 3},
    {"040000424314", "CHOCOLATE BAR", "", 1.50, 1},
    {"043000200254", "GELATIN MIX", "", 1.12, 1},
    {"044000032029", "SANDWICH COOKIES", "", 3.98, 3},
    {"051000012616", "CHICKEN SOUP", "", 1.39, 1},
    {"054000000012", "FLASHLIGHT", "", 4.99, 4},
    {"071012050201", "DOG FOOD 15 LB", "", 18.99, 15},
    {"072250037068", "HOT DOG BUNS", "", 2.29, 2},
    {"074323095562", "AIR FRESHENER", "", 3.57, 3},
    {"076808280371", "SPAGHETTI", "", 1.49, 1},
    {"4011", "BANANA", "", 0.25, 1},
};

// Creates or checks the items table in the database's folder; true when it holds no item yet, so
// that a demo fills it only once.
bool CheckedItemsTableIsEmpty(Database& db) {
    if (!ItemsTable::Check(db.Folder()))
        throw std::runtime_error("cannot create the items table in " + db.Folder());
    return ItemsTable::Count(db) == 0;
}

void MakeItems(DemoSettings& settings, const fs::path& dir) {
    const fs::path data = dir / "data";
    Database db(data.string());
    if (CheckedItemsTableIsEmpty(db)) {
        std::vector<ItemRow> items;
        for (const auto& item : kItems) {
            items.push_back({static_cast<std::int32_t>(items.size()) + 1, item.barcode,
                             item.description, item.displayDesc, item.price, item.tickets,
                             std::nullopt});
        }
        ItemsTable::Insert(db, items);
    }
    PreferenceValues& v = settings.values;
    Select(v, &PreferenceValues::UseTicketOption);
    v.TicketDataPath = data.string();
    v.DisplayInfo = 1;  // show the price
    v.TicketCaption = "Price";
    ItemTableUnit(settings.unit);
}

// Corvane answered by the substitute server built with Tellmark, registered in DIR/automation.ini,
// from the prices in DIR/corvane/CorvanePrices.txt for the location MAIN.
void MakeCorvane(DemoSettings& settings, const fs::path& dir) {
    const CorvaneDemoFiles files = WriteCorvaneDemoFiles(dir);
    Select(settings.values, &PreferenceValues::UseCorvanePrice);
    settings.values.CorvanePath = files.corvanePath;
    settings.unit.IsCorvane = true;
    settings.unit.CorvaneLocation = files.location;
    settings.unit.MFG = settings.unit.Model = settings.unit.RomVersion = 0;
    std::cout << "tellmark-demo: Corvane is the substitute server registered in "
              << files.registryFile.string()
              << ", beside the settings file, where tellmark looks for it. Its prices:\n"
              << CorvaneDemoPrices();
}

// The sample polling database in DIR/polling, and the demo unit registered against its Casio
// register with both a PLU and a scan-code table, its table names resolved as the unit
// registration resolves them.
void MakePolling(DemoSettings& settings, const fs::path& dir) {
    const fs::path pollingPath = dir / "polling";
    const SamplePolling sample = BuildSamplePolling(pollingPath);
    const PollingMachine machine = *PollingDatabase(sample.dataPath).FindMachine("CASIO1");
    const TableNameResult plu = ResolvePluTableName(machine.MachineID, machine.MFG, machine.Model,
                                                    machine.RomVersion, sample.dataPath);
    const TableNameResult scan = ResolveScanTableNameForPollingPath(
        machine.MachineID, machine.MFG, machine.Model, machine.RomVersion, pollingPath.string());
    if (!plu.ok || !scan.ok)
        throw std::runtime_error("cannot resolve the demo register's tables");
    Select(settings.values, &PreferenceValues::UseKestrelPrice);
    settings.values.PollingPath = pollingPath.string();
    tTellmarkUnit& unit = settings.unit;
    unit.IsKestrel = true;
    unit.MachineID = machine.MachineID;
    unit.PluTblName = plu.name;
    unit.ScanTblName = scan.name;
    unit.MFG = machine.MFG;
    unit.Model = machine.Model;
    unit.RomVersion = machine.RomVersion;
}

// Random prizes: the prize codes 1001 to 1020 in TMItems and the prizes 1 to 99 in RanNumbers,
// drawn with RanGenStart 1 and RanGenEnd 100.
void MakePrize(DemoSettings& settings, const fs::path& dir) {
    const fs::path data = dir / "data";
    Database db(data.string());
    if (CheckedItemsTableIsEmpty(db)) {
        std::vector<ItemRow> items;
        for (int code = 1001; code <= 1020; ++code) {
            ItemRow item;
            item.Number = code - 1000;
            item.Barcode = std::to_string(code);
            item.Description = "CARD " + std::to_string(code);
            item.DisplayDesc = "SCRATCH AND WIN";
            items.push_back(item);
        }
        ItemsTable::Insert(db, items);
    }
    if (!db.TableExists(PrizeTable::kName)) {
        std::vector<PrizeRow> prizes;
        for (int n = 1; n <= 99; ++n) {
            const double amount = n % 33 == 0 ? 100 : n % 10 == 0 ? 25 : n % 5 == 0 ? 10 : 5;
            prizes.push_back({n, amount, false});
        }
        PrizeTable::Create(data.string(), prizes, false);
    }
    PreferenceValues& v = settings.values;
    Select(v, &PreferenceValues::UseRanGenOption);
    settings.offerRandomPrize = true;  // so that the preferences keep the option
    v.RanGenStart = 1;
    v.RanGenEnd = 100;
    v.TicketDataPath = data.string();
    ItemTableUnit(settings.unit);
}

const std::vector<DemoSource> kSources = {
    {"items", "the local items table (TMItems in DIR/data), showing prices", MakeItems},
    {"corvane", "Corvane, answered by a substitute server from DIR/corvane/CorvanePrices.txt",
     MakeCorvane},
    {"polling",
     "the register polling program's database (DIR/polling): codes 4011 (a price), 1001 and\n"
     "           12345678905 (regular and sale price; the second from the scan-code table)",
     MakePolling},
    {"prize", "random prizes: prize codes 1001-1020 in TMItems, prizes 1-99 in RanNumbers",
     MakePrize},
};

int Usage() {
    std::cerr << "usage: tellmark-demo DIR [--source NAME]\n"
                 "makes a demo folder DIR for tellmark --settings DIR/tellmark.INI\n"
                 "sources:\n";
    for (const auto& s : kSources)
        std::cerr << "  " << s.name << "  " << s.summary << "\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    std::string source = "items";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--source" && i + 1 < argc) {
            source = argv[++i];
        } else if (arg == "-h" || arg == "--help") {
            return Usage();
        } else if (dir.empty() && !arg.empty() && arg[0] != '-') {
            dir = arg;
        } else {
            return Usage();
        }
    }
    if (dir.empty())
        return Usage();
    const DemoSource* chosen = nullptr;
    for (const auto& s : kSources)
        if (s.name == source)
            chosen = &s;
    if (!chosen) {
        std::cerr << "tellmark-demo: unknown source " << source << "\n";
        return Usage();
    }
    try {
        const fs::path root = fs::absolute(dir);
        const fs::path settings = root / "tellmark.INI";
        if (fs::exists(settings)) {
            std::cout << "tellmark-demo: " << settings.string() << " exists; left as it is\n";
            return 0;
        }
        fs::create_directories(root);
        DemoSettings demo;
        demo.values.ServerPort = std::to_string(kPort);
        demo.values.AutoStartServer = true;
        demo.unit.IpAddress = "127.0.0.1";
        demo.unit.UnitLocation = "Demo unit";
        demo.unit.StoreName = "Demo Store";
        chosen->make(demo, root);
        // Written once, at the end, so that a failed run leaves no settings file.
        IniFile ini(settings);
        SettingsWriter writer(ini);
        writer.Preferences(demo.values);
        if (demo.offerRandomPrize)
            writer.OfferRandomPrize();
        writer.Unit(demo.unit, SettingsWriter::UnitKeyOrder::Registration);
        // A second unit, an NQuire price checker in its factory settings: tellmark-scan
        // --terminal nquire --bind 127.0.0.2 plays it. It is registered as the first one is.
        tTellmarkUnit nquire = demo.unit;
        nquire.IpAddress = "127.0.0.2";
        nquire.UnitLocation = "Demo NQuire unit";
        nquire.Terminal = "NQuire";
        writer.Unit(nquire, SettingsWriter::UnitKeyOrder::Registration);
        writer.Commit();
        std::cout << "tellmark-demo: made " << settings.string() << " (source " << chosen->name
                  << ", port " << kPort << ")\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "tellmark-demo: " << e.what() << "\n";
        return 1;
    }
}
