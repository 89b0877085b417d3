// Item-table scan round trip: Tellmark's server answering from the items table against the same
// look-up made straight on SQLite's C interface ("direct": the floor server doing, on each
// connection's thread, the read of the item and the update of its ScanCount in a write
// transaction committed before the answer), both on loopback in this process; the floor server
// answering the same bytes without any look-up is shown beside them. For tables of 100 and of
// 1,000,000 items, in WAL mode (a local file system) and in the rollback journal (a network share,
// which keeps it), and for 1 and 50 units at once it prints the p50 and p99 latency and the scans
// per second of each, and checks the targets: at 1 connection Tellmark's p50 at most 1.3 times
// direct's, at 50 connections its scans per second at least direct's. Every unit scans one item
// in the middle of the table; the count is checked against the scans served at the end.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string_view>
#include <tuple>

#include <sqlite3.h>

#include "BenchSupport.h"
#include "SqliteDirect.h"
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
#include "testkit/FakeNetworkShare.h"
#include "testkit/ItemLoad.h"

namespace {

using namespace std::chrono_literals;
using namespace tellmark;
using namespace tellmark::bench;

constexpr int kItemCounts[] = {100, 1000000};
constexpr int kConcurrency[] = {1, 50};
constexpr int kScansPerRound = 2000;  // per server, split evenly over the connections
constexpr int kRounds = 8;            // the two servers alternate, in turn first
constexpr double kP50Target = 1.3;    // Tellmark / direct at 1 connection
constexpr double kRateTarget = 1.0;   // Tellmark / direct, scans per second at 50 connections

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
            c.find = bench::Prepare(c.db, "SELECT _rowid_, * FROM TMItems WHERE Barcode = ?");
            c.begin = bench::Prepare(c.db, "BEGIN IMMEDIATE");
            c.reread = bench::Prepare(c.db, "SELECT ScanCount FROM TMItems WHERE _rowid_ = ?");
            c.update = bench::Prepare(c.db, "UPDATE TMItems SET ScanCount = ? WHERE _rowid_ = ?");
            c.commit = bench::Prepare(c.db, "COMMIT");
        }
        const std::string code(request.substr(std::min<std::size_t>(1, request.size())));
        sqlite3_bind_text(c.find, 1, code.data(), static_cast<int>(code.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(c.find) != SQLITE_ROW) {
            sqlite3_reset(c.find);
            ++failed_;  // the bench's item is there: the table could not be read in time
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
        bench::StepOnce(c.begin);
        sqlite3_bind_int64(c.reread, 1, rowid);
        sqlite3_step(c.reread);
        const std::int64_t count = sqlite3_column_int64(c.reread, 0);
        sqlite3_reset(c.reread);
        sqlite3_bind_int64(c.update, 1, count + 1);
        sqlite3_bind_int64(c.update, 2, rowid);
        bench::StepOnce(c.update);
        if (bench::StepOnce(c.commit) != SQLITE_DONE) {
            sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
            ++failed_;
        }
    }

    // Scans whose count could not be stored (the table busy beyond the wait).
    static std::size_t Failed() { return failed_; }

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

    std::string file_;
    static inline std::mutex writers_;
    static inline std::atomic<std::size_t> failed_{0};
};

}  // namespace

int main() {
    RaiseOpenFileLimit(4096);
    std::printf(
        "item-table scan round trip: Tellmark's server with the item-table source against the\n"
        "same look-up and count made straight on SQLite (direct), and the floor (one thread per\n"
        "connection, blocking POSIX sockets, read to CR, write the same answer without a\n"
        "look-up), loopback, %d scans per server and round, %d rounds\n",
        kScansPerRound, kRounds);
    bool allOk = true;
    for (const bool share : {false, true}) {
        for (int items : kItemCounts) {
            const std::filesystem::path folder = MakeFolder();
            const std::filesystem::path data = folder / "data";
            std::optional<test::FakeNetworkShare> onShare;
            if (share)
                onShare.emplace(data);
            const auto fillStart = std::chrono::steady_clock::now();
            load::FillItems(data.string(), items);
            const double fillSeconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - fillStart).count();
            const std::filesystem::path settingsPath = folder / "tellmark.INI";
            std::ofstream(settingsPath)
                << "[Server]\nPort=0\nUseKestrelPrice=0\nUseTicketOption=1\n"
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
            const std::string mode = Database(data.string()).PrepareForWriting(ItemsTable::kName);
            const std::size_t directFailedBefore = DirectLookup::Failed();

            ConnectedUnitList connected;
            DropEverything events;
            TellmarkServer server(store, connected, MakePriceSources(), &events);
            server.Start(0);
            FloorServer floor(answer);
            FloorServer direct(answer, DirectLookup((data / "TMItems.dat").string()));

            std::printf("\n%d items (filled in %.1f s), journal mode %s%s, scanning %s\n", items,
                        fillSeconds, mode.c_str(), share ? " (a network share)" : "", code.c_str());
            PrintLatencyHeader();
            std::size_t served = 0;
            std::vector<std::pair<int, Comparison>> rows;
            for (int connections : kConcurrency) {
                const int scansEach = std::max(1, kScansPerRound / connections);
                const Target subject{server.Port(), [&] { return server.WorkerCount(); }};
                const Target base{direct.Port(), [&] { return direct.Workers(); }};
                const Target bare{floor.Port(), [&] { return floor.Workers(); }};
                Comparison f =
                    Compare(bare, base, connections, scansEach, kRounds / 2, answer.size(), code);
                Comparison c =
                    Compare(subject, base, connections, scansEach, kRounds, answer.size(), code);
                PrintLatencyRow(connections, "floor", f.subject);
                PrintLatencyRow(connections, "direct", c.floor);
                PrintLatencyRow(connections, "tellmark", c.subject);
                // Compare also runs 2 warm-up scans per connection and server.
                served += c.subject.scans + static_cast<std::size_t>(connections) * 2;
                served += c.floor.scans + f.floor.scans + static_cast<std::size_t>(connections) * 4;
                rows.emplace_back(connections, c);
                WaitFor(
                    [&] {
                        return server.WorkerCount() == 0 && floor.Workers() == 0 &&
                               direct.Workers() == 0;
                    },
                    30s);
            }
            std::printf("Tellmark / direct (p50: median of the rounds' ratios)\n");
            for (const auto& [connections, c] : rows) {
                const double rate = c.floor.scansPerSecond > 0
                                        ? c.subject.scansPerSecond / c.floor.scansPerSecond
                                        : 0;
                bool ok = c.subject.failures == 0;
                if (connections == 1) {
                    ok = ok && c.p50Ratio <= kP50Target;
                    std::printf("target p50 <= x%.1f:      ", kP50Target);
                } else {
                    ok = ok && rate >= kRateTarget;
                    std::printf("target scans/s >= x%.1f:  ", kRateTarget);
                }
                std::printf("%-6d p50 x%.2f  p99 x%.2f  scans/s x%.2f   %s\n", connections,
                            c.p50Ratio, c.floor.p99Us > 0 ? c.subject.p99Us / c.floor.p99Us : 0,
                            rate, ok ? "ok" : "MISSED");
                allOk &= ok;
            }
            server.Stop();
            floor.Stop();
            direct.Stop();
            Database::StorePendingChanges();
            const std::size_t uncounted = DirectLookup::Failed() - directFailedBefore;
            const std::int64_t counted = ScanCount(data, code) - countBefore;
            const bool exact = counted == static_cast<std::int64_t>(served - uncounted);
            std::printf(
                "ScanCount rose by %lld for %zu scans served (%zu of them direct's that it "
                "could not count): %s\n",
                static_cast<long long>(counted), served, uncounted, exact ? "ok" : "MISMATCH");
            allOk &= exact;
            Database::CloseThreadConnections();
            std::filesystem::remove_all(folder);
        }
    }
    std::printf("\n%s\n", allOk ? "all targets met" : "some targets MISSED");
    return allOk ? 0 : 1;
}
