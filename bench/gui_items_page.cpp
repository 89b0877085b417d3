// The Item Data page on a store's table of a million items, made with the sqlite3 shell as
// another program would make it (barcodes and descriptions in no relation to the numbers). Prints
// ratios against baselines run alike in the same process:
//
//   page   the page's own path, offscreen (OpenItemsTable, the navigator's Last, a click on the
//          Description title, the incremental search typed key by key), each up to the painted
//          grid, against the 200 ms target and against direct SQLite reading the same rows;
//   runs   Renumber and Reset Scanned in their short transactions against one plain SQL UPDATE
//          doing the same work on a copy of the same table (SQLite's defaults, and with the
//          renumbering's page cache);
//   scans  the server's scans from many units on loopback at a fixed offered rate (open loop,
//          half of the codes unknown), their p50/p99 while the page is idle and while it
//          renumbers and resets the scan counts.
//
// The table is in the sqlite3 shell's rollback journal, as another program leaves it; with "wal"
// it is in a write-ahead log first, as Tellmark keeps the tables it opens (the baselines run on
// the same file).
//
//     bench_gui_items_page [ITEMS [wal] [page|runs|scans ...]]   (default 1000000, all three)
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "engine/Database.h"
#include "itemdata/ItemsMaintenance.h"
#include "items/ItemsGrid.h"
#include "items/ItemsTableModel.h"
#include "items/TfraItemData.h"
#include "server/TellmarkServer.h"
#include "settings/ConnectedUnitList.h"
#include "settings/SettingsStore.h"
#include "sources/SourceFactory.h"
#include "tables/ItemsTable.h"
#include "testkit/ChildProcess.h"
#include "testkit/ItemLoad.h"
#include "testkit/TempDir.h"
#include "testkit/gui/ScriptedUserPrompts.h"

using namespace tellmark;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Item i's barcode: 13 digits, unique, in no order of i.
std::string Barcode(long i) {
    char text[32];
    std::snprintf(text, sizeof text, "%013lld",
                  static_cast<long long>((i * 2654435761LL) % 10000000000000LL));
    return text;
}

// The table: Tellmark's structure, filled by the sqlite3 shell.
void MakeTable(const fs::path& folder, long items, bool wal) {
    fs::create_directories(folder);
    if (!ItemsTable::Check(folder.string()))
        throw std::runtime_error("cannot make the items table");
    Database::CloseThreadConnections();
    const std::string sql =
        std::string(wal ? "PRAGMA journal_mode=WAL; " : "") +
        "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " +
        std::to_string(items) +
        ") INSERT INTO TMItems SELECT i, printf('%013d', (i * 2654435761) % 10000000000000), "
        "'ITEM DESCRIPTION ' || ((i * 48271) % 1000003), '', (i % 10000) / 100.0, i % 50, "
        "CASE i % 4 WHEN 0 THEN NULL ELSE i % 97 END FROM c;";
    std::string shell = "/usr/bin/sqlite3";
    for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin"}) {
        if (fs::exists(fs::path(dir) / "sqlite3")) {
            shell = (fs::path(dir) / "sqlite3").string();
            break;
        }
    }
    const test::RunResult r =
        test::RunProgram({shell, (folder / "TMItems.dat").string(), sql}, std::chrono::minutes(10));
    if (r.status != 0)
        throw std::runtime_error("sqlite3: " + r.err);
}

// A fresh copy of the table's file in its own folder.
fs::path Copy(const fs::path& base, const fs::path& to) {
    fs::remove_all(to);
    fs::create_directories(to);
    fs::copy_file(base / "TMItems.dat", to / "TMItems.dat");
    return to;
}

// Plain SQL on its own SQLite connection, as the engine opens one; cacheKiB 0: SQLite's default.
double PlainSql(const fs::path& folder, const std::string& sql, int cacheKiB) {
    sqlite3* db = nullptr;
    sqlite3_open((folder / "TMItems.dat").c_str(), &db);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    if (cacheKiB > 0)
        sqlite3_exec(db, ("PRAGMA cache_size=-" + std::to_string(cacheKiB)).c_str(), nullptr,
                     nullptr, nullptr);
    const auto start = Clock::now();
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "plain SQL: %s\n", error ? error : "?");
        sqlite3_free(error);
    }
    const double ms = Ms(Clock::now() - start);
    sqlite3_close(db);
    return ms;
}

// Rows read with direct SQLite, as the grid shows them: a page of the order after skipping.
double PlainRead(const fs::path& folder, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open((folder / "TMItems.dat").c_str(), &db);
    const auto start = Clock::now();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    long rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            rows += sqlite3_column_bytes(stmt, c) >= 0;
    sqlite3_finalize(stmt);
    const double ms = Ms(Clock::now() - start);
    sqlite3_close(db);
    return ms;
}

const char* kRenumberSql =
    "UPDATE TMItems SET Number = r.n FROM (SELECT _rowid_ AS id, row_number() OVER (ORDER BY "
    "Barcode COLLATE NOCASE, _rowid_) AS n FROM TMItems) AS r WHERE TMItems._rowid_ = r.id AND "
    "TMItems.Number IS NOT r.n";
const char* kResetSql = "UPDATE TMItems SET ScanCount = 0 WHERE ScanCount > 0";

// ---- page ----------------------------------------------------------------------------------

void Paint(TfraItemData& page) {
    page.grdItems->viewport()->repaint();
    page.grdItems->verticalHeader()->viewport()->repaint();
    QCoreApplication::processEvents();
}

void PagePart(const fs::path& base, const fs::path& work, long items) {
    ScriptedUserPrompts prompts;
    const fs::path folder = Copy(base, work / "page");
    std::printf("\npage: the Item Data page on %ld items (offscreen, painted)\n", items);
    std::printf("%-34s %9s %9s %11s %9s\n", "", "page ms", "target", "page/target", "plain ms");
    auto row = [](const char* what, double ms, double plain) {
        std::printf("%-34s %9.1f %9d %11.2f %9.1f\n", what, ms, 200, ms / 200, plain);
    };
    std::vector<double> open, last, sort, search, check;
    for (int round = 0; round < 3; ++round) {
        TfraItemData page(nullptr, prompts);
        page.resize(1000, 600);
        page.show();
        QCoreApplication::processEvents();
        auto t = Clock::now();
        page.OpenItemsTable(QString::fromStdString(folder.string()), QStringLiteral("Tickets"));
        Paint(page);
        open.push_back(Ms(Clock::now() - t));
        if (!QTest::qWaitFor([&] { return !page.Checking(); }, 60000))
            std::fprintf(stderr, "the check did not end within a minute\n");
        check.push_back(Ms(Clock::now() - t));
        QCoreApplication::processEvents();

        t = Clock::now();
        QTest::mouseClick(page.wwDBNavigator1->ButtonOf(ItemsNavigator::Button::Last),
                          Qt::LeftButton);
        Paint(page);
        last.push_back(Ms(Clock::now() - t));

        t = Clock::now();
        page.grdItemsTitleButtonClick(ItemField::Description);
        Paint(page);
        sort.push_back(Ms(Clock::now() - t));

        // Key by key: the slowest keystroke counts.
        double slowest = 0;
        const QString typed = QStringLiteral("ITEM DESCRIPTION 5123");
        for (int k = 1; k <= typed.size(); ++k) {
            t = Clock::now();
            page.isSearch->setText(typed.left(k));
            page.isSearchChange(typed.left(k));
            Paint(page);
            slowest = std::max(slowest, Ms(Clock::now() - t));
        }
        search.push_back(slowest);
        page.FormClose();
        Database::CloseThreadConnections();
    }
    const double rows = 40;
    row("open (shown, check running)", Median(open),
        PlainRead(folder, "SELECT COUNT(*) FROM TMItems") +
            PlainRead(folder, "SELECT _rowid_, * FROM TMItems ORDER BY Number, Barcode LIMIT 40"));
    row("Last (scroll to the end)", Median(last),
        PlainRead(folder,
                  "SELECT _rowid_, * FROM TMItems ORDER BY Number, Barcode LIMIT 40 "
                  "OFFSET " +
                      std::to_string(items - 40)));
    row("sort by Description", Median(sort),
        PlainRead(folder,
                  "SELECT _rowid_, * FROM TMItems ORDER BY Description COLLATE NOCASE "
                  "LIMIT 40 OFFSET " +
                      std::to_string(items - 40)));
    row("incremental search, slowest key", Median(search),
        PlainRead(folder,
                  "SELECT COUNT(*) FROM TMItems WHERE Description COLLATE NOCASE < "
                  "'ITEM DESCRIPTION 5123'"));
    std::printf("%-34s %9.1f   (the table's check, on its own thread)\n", "check done",
                Median(check));
    (void)rows;
}

// ---- runs ----------------------------------------------------------------------------------

void RunsPart(const fs::path& base, const fs::path& work, long items, int rounds) {
    std::printf("\nruns: on %ld items, median of %d\n", items, rounds);
    std::vector<double> ours, plain, plainCache, oursReset, plainReset, transactions;
    RenumberResult renumbered;
    for (int round = 0; round < rounds; ++round) {
        {
            const fs::path folder = Copy(base, work / "runs");
            std::thread run([&] {
                Database db(folder.string());
                RunProgress progress;
                const auto t = Clock::now();
                renumbered = ItemsMaintenance::Renumber(db, progress);
                ours.push_back(Ms(Clock::now() - t));
                Database::CloseThreadConnections();
            });
            run.join();
        }
        plain.push_back(PlainSql(Copy(base, work / "runs"), kRenumberSql, 0));
        plainCache.push_back(PlainSql(Copy(base, work / "runs"), kRenumberSql, 32 * 1024));
        {
            const fs::path folder = Copy(base, work / "runs");
            std::thread run([&] {
                Database db(folder.string());
                RunProgress progress;
                const auto t = Clock::now();
                ItemsMaintenance::ResetScanned(db, progress);
                oursReset.push_back(Ms(Clock::now() - t));
                Database::CloseThreadConnections();
            });
            run.join();
        }
        plainReset.push_back(PlainSql(Copy(base, work / "runs"), kResetSql, 0));
    }
    const double transactionsPerRun =
        static_cast<double>(renumbered.changed) / ItemsMaintenance::kRowsPerTransaction;
    std::printf("%-44s %10s %10s %8s\n", "", "Tellmark s", "plain s", "ratio");
    std::printf("%-44s %10.1f %10.1f %8.2f\n", "Renumber vs one UPDATE (SQLite's defaults)",
                Median(ours) / 1000, Median(plain) / 1000, Median(ours) / Median(plain));
    std::printf("%-44s %10.1f %10.1f %8.2f\n", "Renumber vs one UPDATE (the same page cache)",
                Median(ours) / 1000, Median(plainCache) / 1000, Median(ours) / Median(plainCache));
    std::printf("%-44s %10.1f %10.1f %8.2f\n", "Reset Scanned vs one UPDATE",
                Median(oursReset) / 1000, Median(plainReset) / 1000,
                Median(oursReset) / Median(plainReset));
    std::printf(
        "Renumber: %lld items, %lld written, about %.0f transactions of up to %d rows, "
        "%.0f ms each on average\n",
        static_cast<long long>(renumbered.items), static_cast<long long>(renumbered.changed),
        transactionsPerRun, ItemsMaintenance::kRowsPerTransaction,
        transactionsPerRun > 0 ? Median(ours) / transactionsPerRun : 0.0);
}

// ---- scans ---------------------------------------------------------------------------------

struct Latencies {
    std::vector<double> us;
    std::size_t scans = 0, wrong = 0;
};

// Units on loopback, each a thread sending its scans as they come due (a Poisson stream of
// rate / units a second each), latency counted from the moment a scan came due.
Latencies DriveOpenLoop(std::uint16_t port, int units, double rate, const std::atomic<bool>& stop,
                        long items) {
    Latencies all;
    std::mutex mutex;
    std::vector<std::thread> threads;
    for (int u = 0; u < units; ++u) {
        threads.emplace_back([&, u] {
            const int fd = load::ConnectFrom(load::UnitAddress(u), port);
            if (fd < 0)
                return;
            std::mt19937_64 random(static_cast<std::uint64_t>(u) * 7919 + 1);
            std::exponential_distribution<double> gap(rate / units);
            Latencies mine;
            auto due = Clock::now();
            std::string got;
            char buffer[1024];
            while (!stop) {
                due += std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(gap(random)));
                std::this_thread::sleep_until(due);
                const long item =
                    static_cast<long>(random() % static_cast<unsigned long>(items)) + 1;
                const std::string code = random() % 2 ? Barcode(item) : "9" + std::to_string(item);
                const std::string request = "X" + code + "\r";
                if (!load::WriteAll(fd, request.data(), request.size()))
                    break;
                got.clear();
                // A whole answer: the not-found screen's last line, or the ticket line.
                while (!(got.size() > 2 && got.ends_with("\r\n") &&
                         (got.find("\x1b'03") != std::string::npos ||
                          got.find("\x1b'02Tickets") != std::string::npos))) {
                    const ssize_t n = ::read(fd, buffer, sizeof buffer);
                    if (n <= 0)
                        break;
                    got.append(buffer, static_cast<std::size_t>(n));
                }
                mine.us.push_back(
                    std::chrono::duration<double, std::micro>(Clock::now() - due).count());
                ++mine.scans;
            }
            ::close(fd);
            std::lock_guard lock(mutex);
            all.us.insert(all.us.end(), mine.us.begin(), mine.us.end());
            all.scans += mine.scans;
        });
    }
    for (auto& t : threads)
        t.join();
    return all;
}

void ScansPart(const fs::path& base, const fs::path& work, long items) {
    constexpr int kUnits = 100;
    constexpr double kRate = 500;  // scans a second, offered
    const fs::path folder = Copy(base, work / "scans");
    HeldSettings settings;
    settings.UseKestrelPrice = false;
    settings.UseTicketOption = true;
    settings.TicketDataPath = folder.string();
    settings.DisplayInfoType = 0;
    UnitList list;
    for (int u = 0; u < kUnits; ++u) {
        tTellmarkUnit unit;
        unit.IpAddress = load::UnitAddress(u);
        unit.StoreName = "Load";
        list.Append(unit);
    }
    SettingsStore store;
    store.Assign(settings, std::move(list));
    ConnectedUnitList connected;
    load::CountingEvents events;
    TellmarkServer server(store, connected, MakePriceSources(), &events);
    server.Start(0);

    std::printf("\nscans: %d units on loopback, %.0f scans/s offered (open loop), half unknown\n",
                kUnits, kRate);
    std::printf("%-30s %9s %9s %9s %9s %8s %8s\n", "while the page", "scans", "p50 us", "p99 us",
                "max ms", "seconds", "run s");
    // The units drive the server for at least minSeconds and for as long as the work runs, so
    // that a run's window holds little idle time.
    auto measure = [&](const char* what, const std::function<void()>& work, double minSeconds,
                       bool print = true) {
        std::atomic<bool> stop{false};
        Latencies l;
        const auto start = Clock::now();
        std::thread drive([&] { l = DriveOpenLoop(server.Port(), kUnits, kRate, stop, items); });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto runStart = Clock::now();
        if (work)
            work();
        const double runSeconds = std::chrono::duration<double>(Clock::now() - runStart).count();
        while (Clock::now() - start < std::chrono::duration<double>(minSeconds))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop = true;
        drive.join();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double p50 = load::Percentile(l.us, 0.50), p99 = load::Percentile(l.us, 0.99);
        if (print)
            std::printf("%-30s %9zu %9.0f %9.0f %9.1f %8.1f %8.1f\n", what, l.scans, p50, p99,
                        l.us.empty() ? 0 : l.us.back() / 1000, seconds, runSeconds);
        return p99;
    };
    // Warm up: the units' first connections and the table's pages in the cache.
    measure("warming up", {}, 3, false);
    const double idle = measure("is idle", {}, 10);
    auto onThread = [&](auto run) {
        return [&, run] {
            std::thread t([&] {
                Database db(folder.string());
                RunProgress progress;
                run(db, progress);
                Database::CloseThreadConnections();
            });
            t.join();
        };
    };
    const double renumbering = measure(
        "renumbers",
        onThread([](Database& db, RunProgress& p) { ItemsMaintenance::Renumber(db, p); }), 2);
    const double resetting = measure(
        "resets the scan counts",
        onThread([](Database& db, RunProgress& p) { ItemsMaintenance::ResetScanned(db, p); }), 2);
    std::printf("p99 renumbering / idle x%.2f, resetting / idle x%.2f\n", renumbering / idle,
                resetting / idle);
    server.Stop();
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const long items = argc > 1 ? std::atol(argv[1]) : 1000000;
    std::set<std::string> parts;
    for (int i = 2; i < argc; ++i)
        parts.insert(argv[i]);
    const bool wal = parts.erase("wal") > 0;
    if (parts.empty())
        parts = {"page", "runs", "scans"};
    if (items < 1000) {
        std::fprintf(stderr, "usage: bench_gui_items_page [ITEMS [wal] [page|runs|scans ...]]\n");
        return 2;
    }
    bench::RaiseOpenFileLimit(1024);
    test::TempDir work;
    const fs::path base = work / "base";
    const auto made = Clock::now();
    MakeTable(base, items, wal);
    std::printf("items table of %ld items made with the sqlite3 shell in %.1f s (%.0f MB, %s)\n",
                items, Ms(Clock::now() - made) / 1000,
                static_cast<double>(fs::file_size(base / "TMItems.dat")) / 1e6,
                wal ? "write-ahead log" : "rollback journal");
    if (parts.count("page"))
        PagePart(base, work.path(), items);
    if (parts.count("runs"))
        RunsPart(base, work.path(), items, 1);
    if (parts.count("scans"))
        ScansPart(base, work.path(), items);
    return 0;
}
