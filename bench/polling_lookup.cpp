// Polling scan round trip: Tellmark's server with the polling source against the floor server
// (BenchSupport.h), both on loopback in this process. The unit's register has a PLU table of
// 200,000 rows and a scan-code table; the scans are a code of the PLU table on sale (one query)
// and a code found only in the scan-code table (two queries). The floor answers with the same
// bytes, so the difference is the server with its protocol plus the polling look-up. For context
// it also measures the server without a look-up (every code not found) against the floor, and
// the floor doing the same look-up straight on SQLite ("direct"): the share of SQLite itself.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include <sqlite3.h>

#include "BenchSupport.h"
#include "engine/Database.h"
#include "platform/MoneyFormat.h"
#include "server/TellmarkServer.h"
#include "settings/ConnectedUnitList.h"
#include "settings/SettingsStore.h"
#include "sources/SourceFactory.h"
#include "testkit/PollingDatabaseBuilder.h"

namespace {

using namespace std::chrono_literals;
using namespace tellmark;
using namespace tellmark::bench;

constexpr int kPluRows = 200000;
constexpr int kConcurrency[] = {1, 50};
constexpr int kScansPerRound = 2000;
constexpr int kRounds = 10;
constexpr double kP50Target = 2.0;  // at 1 connection
constexpr const char* kPlu = "12.tEcrPrgCasio8500Plu";
constexpr const char* kScan = "13.tEcrPrgCasio8500ScanPlu140";

class DropEverything final : public ServerEvents {};

std::string SaleAnswer(const std::string& description, double price, double sale) {
    return "\x1b%\r\n\x1b'00" + description + "\r\n\x1b'02Regular Price " + MoneyText(price) +
           "\r\n\x1b'04Sale Price " + MoneyText(sale) + "\r\n";
}

// The polling data folder with the two tables filled; returns the seconds it took.
double BuildTables(const std::string& dataFolder) {
    const auto start = std::chrono::steady_clock::now();
    PollingDatabaseBuilder builder(dataFolder);
    builder.CreatePluTable(kPlu);
    std::vector<PollingItemRow> rows;
    rows.reserve(kPluRows);
    for (int i = 0; i < kPluRows; ++i) {
        // Codes spread like UPC codes, every tenth item on sale.
        const double code = 10000000000.0 + static_cast<double>(i) * 37;
        rows.push_back({code, "ITEM " + std::to_string(i), 1.0 + i % 100, i % 10 == 0, 0.5});
    }
    builder.AddPluItems(kPlu, rows);
    builder.CreateScanTable(kScan);
    builder.AddScanItems(kScan, {{4011, "BANANAS LB", 0.59, true, 0.49}});
    // Closing this thread's connections checkpoints the write-ahead logs of the fill, so that
    // the measurement reads settled tables, as a store's tables are between polls.
    Database::CloseThreadConnections();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The same look-up made straight on SQLite's C interface, as a program would that keeps one
// connection per table and thread and prepares its statements once: what the look-up costs in
// SQLite itself, which no engine layer over SQLite can undercut. It formats the same money text.
class DirectLookup {
  public:
    explicit DirectLookup(std::string data) : data_(std::move(data)) {}

    void operator()(std::string_view request) const {
        struct Table {
            sqlite3* db = nullptr;
            sqlite3_stmt* find = nullptr;
            ~Table() {
                sqlite3_finalize(find);
                sqlite3_close_v2(db);
            }
        };
        thread_local Table plu, scan;
        const double code = std::strtod(
            std::string(request.substr(std::min<std::size_t>(1, request.size()))).c_str(), nullptr);
        if (!Find(plu, kPlu, "PluCode", code))
            Find(scan, kScan, "ScanCode", code);
    }

  private:
    template <class Table>
    bool Find(Table& t, const std::string& table, const std::string& key, double code) const {
        if (!t.db) {
            const std::string file = data_ + "/" + table + ".dat";
            sqlite3_open_v2(file.c_str(), &t.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr);
            const std::string sql = "SELECT " + key +
                                    ", Description, Price1, OnSale, SalePrice FROM [" + table +
                                    "] WHERE " + key + " = ?";
            sqlite3_prepare_v3(t.db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &t.find, nullptr);
        }
        sqlite3_bind_double(t.find, 1, code);
        const bool found = sqlite3_step(t.find) == SQLITE_ROW;
        if (found) {
            const auto* text = sqlite3_column_text(t.find, 1);
            const std::string description(text ? reinterpret_cast<const char*>(text) : "");
            const std::string price = MoneyText(sqlite3_column_double(t.find, 2));
            const std::string sale = sqlite3_column_int(t.find, 3) != 0
                                         ? MoneyText(sqlite3_column_double(t.find, 4))
                                         : std::string();
            (void)description;
            (void)price;
            (void)sale;
        }
        sqlite3_reset(t.find);
        return found;
    }

    std::string data_;
};

}  // namespace

int main() {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("tellmark-bench-polling-" + std::to_string(getpid()));
    const std::string data = (dir / "Data").string();
    const double buildSeconds = BuildTables(data);
    std::printf(
        "polling scan round trip: Tellmark's server with the polling source against the floor\n"
        "(one thread per connection, blocking POSIX sockets, read to CR, write the same answer),\n"
        "loopback, PLU table of %d rows (built in %.1f s), %d scans per server and round, %d "
        "rounds\n\n",
        kPluRows, buildSeconds, kScansPerRound, kRounds);

    HeldSettings settings;
    settings.UseKestrelPrice = true;
    settings.KestrelDataPath = data;
    tTellmarkUnit unit;
    unit.IpAddress = "127.0.0.1";
    unit.StoreName = "Bench";
    unit.PluTblName = kPlu;
    unit.ScanTblName = kScan;
    UnitList units;
    units.Append(unit);
    SettingsStore store;
    store.Assign(settings, std::move(units));
    ConnectedUnitList connected;
    DropEverything events;
    TellmarkServer server(store, connected, MakePriceSources(), &events);
    // The same server with every source answering "not found" at once: what the server and its
    // protocol cost without the look-up.
    ConnectedUnitList bareConnected;
    TellmarkServer bare(store, bareConnected, PriceSources{}, &events);
    try {
        server.Start(0);
        bare.Start(0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot start Tellmark's server: %s\n", e.what());
        return 1;
    }

    struct Scan {
        const char* what;
        TellmarkServer* server;
        std::string code;
        std::string answer;
    };
    // Row 100000 (on sale): code 10000000000 + 100000 * 37.
    const std::vector<Scan> scans = {
        {"PLU table", &server, "10003700000", SaleAnswer("ITEM 100000", 1.0, 0.5)},
        {"scan-code table", &server, "4011", SaleAnswer("BANANAS LB", 0.59, 0.49)},
        {"no look-up", &bare, "10003700000", load::kNotFoundBytes},
    };

    bool allOk = true;
    std::vector<std::tuple<const char*, int, const char*, Comparison>> rows;
    PrintLatencyHeader();
    for (const Scan& scan : scans) {
        // Check the answer once before measuring it.
        TellmarkServer& subjectServer = *scan.server;
        const int fd = ConnectLoopback(subjectServer.Port());
        std::string request = "X" + scan.code + "\r";
        std::string got(scan.answer.size(), '\0');
        if (fd < 0 || !WriteAll(fd, request.data(), request.size()) ||
            !ReadExactly(fd, got.data(), got.size()) || got != scan.answer) {
            std::fprintf(stderr, "wrong answer for %s\n", scan.code.c_str());
            return 1;
        }
        ::close(fd);
        FloorServer floor(scan.answer);
        const bool lookUp = scan.server != &bare;
        FloorServer direct(
            scan.answer,
            lookUp ? std::function<void(std::string_view)>(DirectLookup(data)) : nullptr);
        for (int connections : kConcurrency) {
            const int scansEach = std::max(1, kScansPerRound / connections);
            const Target subject{subjectServer.Port(), [&] { return subjectServer.WorkerCount(); }};
            const Target base{floor.Port(), [&] { return floor.Workers(); }};
            Comparison c = Compare(subject, base, connections, scansEach, kRounds,
                                   scan.answer.size(), scan.code);
            std::printf("%s:\n", scan.what);
            PrintLatencyRow(connections, "floor", c.floor);
            PrintLatencyRow(connections, "tellmark", c.subject);
            rows.emplace_back(scan.what, connections, "tellmark", c);
            if (lookUp) {
                const Target baseline{direct.Port(), [&] { return direct.Workers(); }};
                Comparison d = Compare(baseline, base, connections, scansEach, kRounds,
                                       scan.answer.size(), scan.code);
                PrintLatencyRow(connections, "direct", d.subject);
                rows.emplace_back(scan.what, connections, "direct", d);
            }
            WaitFor(
                [&] {
                    return subjectServer.WorkerCount() == 0 && floor.Workers() == 0 &&
                           direct.Workers() == 0;
                },
                30s);
        }
        floor.Stop();
        direct.Stop();
    }

    std::printf(
        "\nTellmark / floor (p50: median of the rounds' ratios; target <= %.2f for the PLU table "
        "at 1 connection)\n",
        kP50Target);
    for (const auto& [what, connections, who, c] : rows) {
        std::printf("%-16s ", what);
        // The target holds for Tellmark's look-up in the PLU table at 1 connection. The rest is
        // context: the scan-code case runs two queries, and SQLite alone ("direct") takes more
        // than the target there.
        const bool targeted =
            connections == 1 && std::string(what) == "PLU table" && std::string(who) == "tellmark";
        const bool ok = PrintRatioRow(connections, who, c, targeted ? kP50Target : 1e9);
        if (targeted)
            allOk &= ok;
    }

    server.Stop();
    bare.Stop();
    std::filesystem::remove_all(dir);
    std::printf("\n%s\n", allOk ? "all targets met" : "some targets MISSED");
    return 0;
}
