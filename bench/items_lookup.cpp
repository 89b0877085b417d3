// Item-table scan round trip: Tellmark's server answering from the items table against the floor
// server (BenchSupport.h) answering the same bytes without any look-up, both on loopback in this
// process. For tables of 100 and of 1,000,000 items and for 1 and 50 units at once it prints the
// p50 and p99 latency and the scans per second of each, and Tellmark's ratios against the floor.
// Every scan reads the item through the engine and raises its ScanCount in a write transaction;
// the count is checked against the scans served at the end.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "BenchSupport.h"
#include "platform/Database.h"
#include "platform/IniFile.h"
#include "platform/Query.h"
#include "server/TellmarkServer.h"
#include "server/TerminalAnswer.h"
#include "settings/ConnectedUnitList.h"
#include "settings/SettingsStore.h"
#include "sources/ItemPriceLookup.h"
#include "sources/SourceFactory.h"
#include "tables/CheckTables.h"
#include "tables/tTickets.h"

namespace {

using namespace std::chrono_literals;
using namespace tellmark;
using namespace tellmark::bench;

constexpr int kItemCounts[] = {100, 1000000};
constexpr int kConcurrency[] = {1, 50};
constexpr int kScansPerRound = 2000;  // per server, split evenly over the connections
constexpr int kRounds = 8;            // floor and Tellmark alternate, in turn first
constexpr double kP50Target[] = {2.0, 3.0};

class DropEverything final : public ServerEvents {};

std::filesystem::path MakeFolder() {
    std::string dir = (std::filesystem::temp_directory_path() / "tellmark-items-XXXXXX").string();
    if (!mkdtemp(dir.data()))
        throw std::runtime_error("cannot make a temporary folder");
    return dir;
}

void FillItems(const std::filesystem::path& data, int count) {
    tTickets tickets;
    if (!CheckTable(data.string(), tickets.GetTableDef(), tickets.GetIndexDefs(),
                    tickets.GetTableName()))
        throw std::runtime_error("cannot create the items table");
    Database db(data.string());
    Query q(db);
    q.Add("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
          std::to_string(count) + ")");
    q.Add("INSERT INTO TMItems (Number, Barcode, Description, DisplayDesc, Price, Tickets)");
    q.Add("SELECT i, '' || (100000000 + i), 'ITEM NUMBER ' || i, '', i * 0.25, i % 50 FROM n");
    q.ExecSQL();
}

std::int64_t ScanCount(const std::filesystem::path& data, const std::string& code) {
    Database db(data.string());
    Query q(db);
    q.Add("SELECT ScanCount FROM TMItems WHERE Barcode = '" + code + "'");
    q.Open();
    return q.Eof() ? -1 : q.FieldByName("ScanCount").AsInt64();
}

}  // namespace

int main() {
    RaiseOpenFileLimit(4096);
    std::printf(
        "item-table scan round trip: Tellmark's server with the item-table source against the\n"
        "floor (one thread per connection, blocking POSIX sockets, read to CR, write the same\n"
        "answer without a look-up), loopback, %d scans per server and round, %d rounds\n",
        kScansPerRound, kRounds);
    bool allOk = true;
    for (int items : kItemCounts) {
        const std::filesystem::path folder = MakeFolder();
        const std::filesystem::path data = folder / "data";
        const auto fillStart = std::chrono::steady_clock::now();
        FillItems(data, items);
        const double fillSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - fillStart).count();
        const std::filesystem::path settingsPath = folder / "tellmark.INI";
        std::ofstream(settingsPath) << "[Server]\nPort=0\nUseKestrelPrice=0\nUseTicketOption=1\n"
                                       "[TicketOptions]\nDataPath="
                                    << data.string()
                                    << "\nDisplayInfo=1\n"
                                       "[PEER 127.0.0.1]\nIPAddress=127.0.0.1\nStoreName=Bench\n";
        SettingsStore store;
        store.LoadAtStartup(IniFile(settingsPath));
        const HeldSettings settings = store.Settings();

        // The code of an item in the middle of the table, and the answer that it gets.
        const std::string code = std::to_string(100000000 + items / 2);
        LookupResult expected;
        expected.found = ItemPriceLookup(tTellmarkUnit{}, code, expected.description,
                                         expected.secondLine, expected.price, settings);
        if (!expected.found) {
            std::fprintf(stderr, "the bench item %s is missing\n", code.c_str());
            return 1;
        }
        const std::string answer = TerminalAnswer::Build(expected, settings);
        const std::int64_t countBefore = ScanCount(data, code);

        ConnectedUnitList connected;
        DropEverything events;
        TellmarkServer server(store, connected, MakePriceSources(&events), &events);
        server.Start(0);
        FloorServer floor(answer);

        std::printf("\n%d items (filled in %.1f s), scanning %s\n", items, fillSeconds,
                    code.c_str());
        PrintLatencyHeader();
        std::vector<std::pair<int, Comparison>> rows;
        std::size_t served = 0;
        for (int connections : kConcurrency) {
            const int scansEach = std::max(1, kScansPerRound / connections);
            const Target subject{server.Port(), [&] { return server.WorkerCount(); }};
            const Target base{floor.Port(), [&] { return floor.Workers(); }};
            Comparison c =
                Compare(subject, base, connections, scansEach, kRounds, answer.size(), code);
            PrintLatencyRow(connections, "floor", c.floor);
            PrintLatencyRow(connections, "tellmark", c.subject);
            // Compare also runs 2 warm-up scans per connection.
            served += c.subject.scans + static_cast<std::size_t>(connections) * 2;
            rows.emplace_back(connections, c);
            WaitUntil([&] { return server.WorkerCount() == 0 && floor.Workers() == 0; }, 30s);
        }
        std::printf("Tellmark / floor (p50: median of the rounds' ratios)\n");
        for (std::size_t i = 0; i < rows.size(); ++i) {
            std::printf("target <= %.1f: ", kP50Target[i]);
            allOk &= PrintRatioRow(rows[i].first, "tellmark", rows[i].second, kP50Target[i]);
        }
        server.Stop();
        floor.Stop();
        const std::int64_t counted = ScanCount(data, code) - countBefore;
        const bool exact = counted == static_cast<std::int64_t>(served);
        std::printf("ScanCount rose by %lld for %zu scans served: %s\n",
                    static_cast<long long>(counted), served, exact ? "ok" : "MISMATCH");
        allOk &= exact;
        Database::CloseThreadConnections();
        std::filesystem::remove_all(folder);
    }
    std::printf("\n%s\n", allOk ? "all targets met" : "some targets MISSED");
    return 0;
}
