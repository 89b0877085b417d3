// Item-table scan round trip: Tellmark's server answering from the items table against the floor
// server (BenchSupport.h) answering the same bytes without any look-up, both on loopback in this
// process. For tables of 100 and of 1,000,000 items and for 1 and 50 units at once it prints the
// p50 and p99 latency and the scans per second of each, and Tellmark's ratios against the floor.
// Every scan reads the item through the engine and raises its ScanCount in a write transaction;
// the count is checked against the scans served at the end. The floor doing the same look-up and
// count straight on SQLite ("direct") shows the share of SQLite itself.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>
#include <tuple>

#include <sqlite3.h>

#include "BenchSupport.h"
#include "engine/Database.h"
#include "engine/Query.h"
#include "platform/IniFile.h"
#include "platform/MoneyFormat.h"
#include "server/TellmarkServer.h"
#include "server/TerminalAnswer.h"
#include "settings/ConnectedUnitList.h"
#include "settings/SettingsStore.h"
#include "sources/ItemPriceLookup.h"
#include "sources/SourceFactory.h"
#include "tables/ItemsTable.h"
#include "testkit/ItemLoad.h"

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

std::int64_t ScanCount(const std::filesystem::path& data, const std::string& code) {
    Database db(data.string());
    Query q(db);
    ItemsTable::SelectByBarcode(q, code);
    q.Open();
    return q.Eof() ? -1 : ItemsTable::Read(q).ScanCount.value_or(0);
}

// The same look-up made straight on SQLite's C interface, as a program would that keeps one
// connection per thread and prepares its statements once: read the item by its barcode, then,
// with the process's writers taking turns on a mutex, raise its ScanCount in a write transaction
// that reads the row again first (so that no increment is lost), and commit before answering.
// What the look-up with its count costs in SQLite itself.
class DirectLookup {
  public:
    explicit DirectLookup(std::string file) : file_(std::move(file)) {}

    void operator()(std::string_view request) const {
        thread_local Connection c;
        if (!c.db) {
            sqlite3_open_v2(file_.c_str(), &c.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr);
            sqlite3_exec(c.db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
            sqlite3_busy_timeout(c.db, 2000);
            c.find = Prepare(c.db, "SELECT _rowid_, * FROM TMItems WHERE Barcode = ?");
            c.begin = Prepare(c.db, "BEGIN IMMEDIATE");
            c.reread = Prepare(c.db, "SELECT ScanCount FROM TMItems WHERE _rowid_ = ?");
            c.update = Prepare(c.db, "UPDATE TMItems SET ScanCount = ? WHERE _rowid_ = ?");
            c.commit = Prepare(c.db, "COMMIT");
        }
        const std::string code(request.substr(std::min<std::size_t>(1, request.size())));
        sqlite3_bind_text(c.find, 1, code.data(), static_cast<int>(code.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(c.find) != SQLITE_ROW) {
            sqlite3_reset(c.find);
            return;
        }
        const std::int64_t rowid = sqlite3_column_int64(c.find, 0);
        const auto* text = sqlite3_column_text(c.find, 3);
        const std::string description(text ? reinterpret_cast<const char*>(text) : "");
        const std::string price = MoneyText(sqlite3_column_double(c.find, 5));
        (void)description;
        (void)price;
        sqlite3_reset(c.find);

        std::lock_guard turn(writers_);
        Step(c.begin);
        sqlite3_bind_int64(c.reread, 1, rowid);
        sqlite3_step(c.reread);
        const std::int64_t count = sqlite3_column_int64(c.reread, 0);
        sqlite3_reset(c.reread);
        sqlite3_bind_int64(c.update, 1, count + 1);
        sqlite3_bind_int64(c.update, 2, rowid);
        Step(c.update);
        Step(c.commit);
    }

  private:
    struct Connection {
        sqlite3* db = nullptr;
        sqlite3_stmt *find = nullptr, *begin = nullptr, *reread = nullptr, *update = nullptr,
                     *commit = nullptr;
        ~Connection() {
            for (sqlite3_stmt* s : {find, begin, reread, update, commit})
                sqlite3_finalize(s);
            sqlite3_close_v2(db);
        }
    };
    static sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        return stmt;
    }
    static void Step(sqlite3_stmt* stmt) {
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }

    std::string file_;
    static inline std::mutex writers_;
};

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
        load::FillItems(data.string(), items);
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
        const std::string code = load::ItemBarcode(items / 2);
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
        TellmarkServer server(store, connected, MakePriceSources(), &events);
        server.Start(0);
        FloorServer floor(answer);
        FloorServer direct(answer, DirectLookup((data / "TMItems.dat").string()));

        std::printf("\n%d items (filled in %.1f s), scanning %s\n", items, fillSeconds,
                    code.c_str());
        PrintLatencyHeader();
        std::vector<std::tuple<int, Comparison, Comparison>> rows;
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
            const Target baseline{direct.Port(), [&] { return direct.Workers(); }};
            Comparison d =
                Compare(baseline, base, connections, scansEach, kRounds, answer.size(), code);
            PrintLatencyRow(connections, "direct", d.subject);
            served += d.subject.scans + static_cast<std::size_t>(connections) * 2;
            rows.emplace_back(connections, c, d);
            WaitFor(
                [&] {
                    return server.WorkerCount() == 0 && floor.Workers() == 0 &&
                           direct.Workers() == 0;
                },
                30s);
        }
        std::printf("Tellmark / floor (p50: median of the rounds' ratios)\n");
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto& [connections, c, d] = rows[i];
            std::printf("target <= %.1f: ", kP50Target[i]);
            allOk &= PrintRatioRow(connections, "tellmark", c, kP50Target[i]);
            std::printf("%-15s", "");
            PrintRatioRow(connections, "direct", d, 1e9);
        }
        server.Stop();
        floor.Stop();
        direct.Stop();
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
