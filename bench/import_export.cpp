// Item import and export at a store's size: a file of 1,000,000 lines imported into an items table
// of 1,000,000 items with each of the three options, and the 1,000,000 items exported, each timed
// against the sqlite3 shell doing the plain form of the same work in the same run:
//
//   import   against  sqlite3 ".import --csv FILE plain" into a new table without indexes
//   export   against  sqlite3 -csv "SELECT <the same columns> FROM TMItems ORDER BY Number,
//   Barcode"
//
// The import's ratio against the shell storing the same new rows into a copy of the same table in
// one transaction ("shell into TMItems") shows how much of the time is the upkeep of the table's
// eight indexes, which the plain table has none of. The peak memory of each import (its growth
// of resident memory) shows that the file is streamed. Then the price-check server answers scans
// of the table at a fixed offered rate from many loopback addresses, first alone and then while an
// import runs, and the scans' p50/p99 of both are printed.
//
// The table: items 1..N, a random 13-digit barcode each, a description of a few words, a price,
// tickets. The file, as a back office's price file: a header, then 90% of the table's items in
// another order with new prices and tickets, and 10% new items.
//
//     bench_import_export [ITEMS]    (default 1000000)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "engine/Database.h"
#include "importexport/ItemExport.h"
#include "importexport/ItemImport.h"
#include "server/TellmarkServer.h"
#include "settings/ConnectedUnitList.h"
#include "settings/HeldSettings.h"
#include "settings/SettingsStore.h"
#include "settings/UnitList.h"
#include "sources/SourceFactory.h"
#include "tables/ItemsTable.h"
#include "testkit/TempDir.h"

namespace {

using namespace tellmark;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr double kTarget = 3.0;
constexpr int kScanUnits = 50;
constexpr double kScanRate = 500;  // scans per second, all units together

extern "C" char** environ;

// Runs the command (argv[0] found on PATH) with its standard output to outFile ("" : /dev/null);
// returns the wall time in seconds, or -1 when it fails.
double Run(const std::vector<std::string>& argv, const std::string& outFile = "") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.empty() ? "/dev/null" : outFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void CopyTable(const fs::path& from, const fs::path& folder) {
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(folder / (std::string("TMItems.dat") + suffix));
    fs::copy_file(from, folder / "TMItems.dat");
}

struct Fixture {
    fs::path base;                          // the table of N items, as made
    fs::path itemsFile;                     // the import's file
    std::vector<std::string> barcodes;      // of the table, by Number - 1
    std::vector<std::string> descriptions;  // of the table, by Number - 1
};

std::string Description(std::mt19937_64& random) {
    static const char* words[] = {"APPLE", "BANANA", "COLA",   "MILK", "BREAD", "CHEESE",
                                  "WATER", "JUICE",  "SOAP",   "RICE", "PASTA", "SUGAR",
                                  "SALT",  "TEA",    "COFFEE", "BEER", "WINE",  "BUTTER"};
    std::string d;
    for (int w = 0; w < 3; ++w) {
        d += words[random() % std::size(words)];
        d += ' ';
    }
    return d + std::to_string(random() % 999 + 1) + "G";
}

std::string Price(std::mt19937_64& random) {
    char text[16];
    std::snprintf(text, sizeof text, "%d.%02d", static_cast<int>(random() % 100),
                  static_cast<int>(random() % 100));
    return text;
}

Fixture MakeFixture(const fs::path& dir, int items) {
    Fixture f;
    std::mt19937_64 random(17);
    const fs::path made = dir / "made";
    fs::create_directories(made);
    if (!ItemsTable::Check(made.string()))
        throw std::runtime_error("cannot create the items table");
    {
        std::ofstream out(dir / "existing.csv");
        for (int i = 1; i <= items; ++i) {
            std::string barcode = std::to_string(1000000000000ULL + random() % 9000000000000ULL);
            std::string description = Description(random);
            out << i << ',' << barcode << ',' << description << ",," << Price(random) << ','
                << random() % 50 << ",\n";
            f.barcodes.push_back(std::move(barcode));
            f.descriptions.push_back(std::move(description));
        }
    }
    // The table as another program fills it: the sqlite3 shell, a large cache, one transaction.
    const auto start = Clock::now();
    if (Run({"sqlite3", "-cmd", "PRAGMA cache_size=-400000", (made / "TMItems.dat").string(),
             ".import --csv " + (dir / "existing.csv").string() + " TMItems"}) < 0)
        throw std::runtime_error("the sqlite3 shell failed to fill the table");
    std::printf("table of %d items made with the sqlite3 shell in %.1f s\n", items, Seconds(start));
    fs::remove(dir / "existing.csv");
    f.base = made / "TMItems.dat";

    f.itemsFile = dir / "items.csv";
    std::vector<int> order(static_cast<std::size_t>(items));
    for (int i = 0; i < items; ++i)
        order[static_cast<std::size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), random);
    std::ofstream out(f.itemsFile);
    out << "Barcode,Description,DisplayDesc,Price,Tickets\n";
    for (int k = 0; k < items; ++k) {
        if (k % 10 == 9) {
            out << 9000000000000ULL + random() % 999999999999ULL << ',' << Description(random)
                << ",," << Price(random) << ',' << random() % 50 << '\n';
        } else {
            // The back office's price file: the item as it is, with a new price.
            const auto i = static_cast<std::size_t>(order[static_cast<std::size_t>(k)]);
            out << f.barcodes[i] << ',' << f.descriptions[i] << ",," << Price(random) << ','
                << random() % 50 << '\n';
        }
    }
    return f;
}

// Units scanning at a fixed offered rate (open loop): unit u sends its k-th scan at
// start + (k * units + u) / rate, or as soon as the answer to its previous scan has come when that
// is later, and each scan's latency counts from the moment it was due, so that a server that
// stalls is charged for the scans that queued up behind the stall. Half the codes are items of the
// table, half are not. One client thread drives every unit through epoll.
class OfferedLoad {
  public:
    OfferedLoad(std::uint16_t port, int units, double rate, const std::vector<std::string>& found,
                std::function<std::size_t()> connections)
        : port_(port),
          units_(units),
          rate_(rate),
          found_(found),
          connections_(std::move(connections)) {}

    // Connects the units, then drives them for the time given; returns the latencies in
    // microseconds, -1 for a scan that failed.
    std::vector<double> Drive(std::chrono::milliseconds duration) {
        std::atomic<bool> stop{false};
        return Drive(stop, duration);
    }
    // The same until stop is set.
    std::vector<double> Drive(const std::atomic<bool>& stop,
                              std::chrono::milliseconds duration = std::chrono::hours(1)) {
        struct Unit {
            int fd = -1;
            int next = 0;           // the scan to send next
            bool waiting = false;   // for an answer
            Clock::time_point due;  // of the scan in flight
            std::string answer;
        };
        std::vector<Unit> units(static_cast<std::size_t>(units_));
        const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
        // The connections of an earlier drive are gone first, so that they are not counted as
        // this drive's. A few connections ahead of the server at most: its small backlog drops
        // the rest.
        load::WaitFor([&] { return connections_() == 0; }, std::chrono::seconds(10));
        const std::size_t base = connections_();
        for (int u = 0; u < units_; ++u) {
            load::WaitFor([&] { return connections_() + 8 >= base + static_cast<std::size_t>(u); },
                          std::chrono::seconds(5));
            Unit& unit = units[static_cast<std::size_t>(u)];
            unit.fd = load::ConnectFrom(load::UnitAddress(u), port_);
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.u64 = static_cast<std::uint64_t>(u);
            if (unit.fd >= 0)
                ::epoll_ctl(epoll, EPOLL_CTL_ADD, unit.fd, &ev);
        }
        std::vector<double> latencies;
        const auto start = Clock::now() + std::chrono::milliseconds(200);
        const auto end = start + duration;
        const auto dueOf = [&](int u, int k) {
            return start + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>((k * units_ + u) / rate_));
        };
        char buffer[512];
        epoll_event events[64];
        while (!stop && Clock::now() < end) {
            // Send every scan that is due from a unit that is not waiting.
            auto nextDue = Clock::now() + std::chrono::milliseconds(50);
            for (int u = 0; u < units_; ++u) {
                Unit& unit = units[static_cast<std::size_t>(u)];
                if (unit.fd < 0 || unit.waiting)
                    continue;
                const auto due = dueOf(u, unit.next);
                if (due > Clock::now()) {
                    nextDue = std::min(nextDue, due);
                    continue;
                }
                const int k = unit.next++;
                const bool item = (u + k) % 2 == 0;
                const std::string code =
                    item ? found_[static_cast<std::size_t>(k * 7919 + u) % found_.size()]
                         : std::to_string(5000000000000ULL + static_cast<unsigned>(k * units_ + u));
                const std::string request = "X" + code + "\r";
                unit.due = due;
                unit.answer.clear();
                unit.waiting = load::WriteAll(unit.fd, request.data(), request.size());
                if (!unit.waiting) {
                    latencies.push_back(-1);
                    ::close(unit.fd);
                    unit.fd = -1;
                }
            }
            const auto wait =
                std::chrono::duration_cast<std::chrono::milliseconds>(nextDue - Clock::now());
            const int n =
                ::epoll_wait(epoll, events, 64, static_cast<int>(std::max<long>(0, wait.count())));
            for (int e = 0; e < n; ++e) {
                Unit& unit = units[events[e].data.u64];
                const ssize_t got = ::recv(unit.fd, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    latencies.push_back(-1);
                    ::epoll_ctl(epoll, EPOLL_CTL_DEL, unit.fd, nullptr);
                    ::close(unit.fd);
                    unit.fd = -1;
                    continue;
                }
                unit.answer.append(buffer, static_cast<std::size_t>(got));
                if (AnswerComplete(unit.answer)) {
                    latencies.push_back(
                        std::chrono::duration<double, std::micro>(Clock::now() - unit.due).count());
                    unit.waiting = false;
                }
            }
        }
        for (Unit& unit : units)
            if (unit.fd >= 0)
                ::close(unit.fd);
        ::close(epoll);
        return latencies;
    }

  private:
    // An answer ends with its last line command: line 3 of the not-found screen, line 2 (the
    // tickets) of an item's.
    static bool AnswerComplete(const std::string& answer) {
        if (answer.size() < 2 || answer.compare(answer.size() - 2, 2, "\r\n") != 0)
            return false;
        const std::size_t lastStart = answer.rfind("\r\n", answer.size() - 3);
        const std::string_view last =
            std::string_view(answer).substr(lastStart == std::string::npos ? 0 : lastStart + 2);
        if (last.starts_with("\x1b'03"))
            return true;
        return last.starts_with("\x1b'02") && answer.find("ITEM NOT FOUND") == std::string::npos;
    }

    std::uint16_t port_;
    int units_;
    double rate_;
    const std::vector<std::string>& found_;
    std::function<std::size_t()> connections_;
};

class QuietHost final : public ImportHost {
  public:
    void Warning(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    void Message(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    LineAnswer AskContinue(const std::string&) override { return LineAnswer::YesToAll; }
    void Progress(const ImportProgress&) override {}
    bool CancelRequested() override { return false; }
};

class QuietExportHost final : public ExportHost {
  public:
    void Progress(std::int64_t, std::int64_t) override {}
    bool CancelRequested() override { return false; }
};

ImportRun ImportOf(const fs::path& file, const fs::path& log, int option) {
    ImportRun run;
    run.setup.SelectedList = {"Barcode", "Description", "DisplayDesc", "Price", "Tickets"};
    run.setup.ImpFileName = file.string();
    run.setup.Delimiter = 0;
    run.setup.ImportOpts = option;
    run.setup.SkipFirstLine = true;
    run.errorLog = log;
    return run;
}

const char* OptionName(int option) {
    return option == kOverwriteReplace ? "replace" : option == kAppendSkip ? "skip" : "update";
}

}  // namespace

int main(int argc, char** argv) {
    const int items = argc > 1 ? std::atoi(argv[1]) : 1000000;
    if (items < 1000) {
        std::fprintf(stderr, "usage: bench_import_export [ITEMS] (at least 1000)\n");
        return 2;
    }
    test::TempDir dir;
    const Fixture f = MakeFixture(dir.path(), items);
    const fs::path work = dir / "work";
    fs::create_directories(work);
    bool ok = true;

    // The baseline: the shell's .import of the same file into a new plain table, best of three.
    double plain = 1e9;
    for (int i = 0; i < 3; ++i) {
        fs::remove(dir / "plain.db");
        const double s = Run({"sqlite3", (dir / "plain.db").string(),
                              ".import --csv " + f.itemsFile.string() + " plain"});
        if (s > 0)
            plain = std::min(plain, s);
    }
    std::printf("\nimport of %d lines into a table of %d items\n", items, items);
    std::printf("%-30s %9.2f s\n", "sqlite3 .import, plain table", plain);
    // What SQLite itself takes to replace the table's items by the file's in one transaction,
    // the file already parsed: the floor of "replace", eight indexes kept up.
    CopyTable(f.base, work);
    const double floor =
        Run({"sqlite3", "-cmd", "PRAGMA cache_size=-400000", (work / "TMItems.dat").string(),
             "ATTACH '" + (dir / "plain.db").string() + "' AS p", "BEGIN", "DELETE FROM TMItems",
             "INSERT INTO TMItems (Number, Barcode, Description, DisplayDesc, "
             "Price, Tickets) SELECT rowid, Barcode, Description, DisplayDesc, "
             "Price, Tickets FROM p.plain",
             "COMMIT"});
    std::printf("%-30s %9.2f s  x%.2f\n", "sqlite3, replace in TMItems", floor, floor / plain);

    for (const int option : {kOverwriteReplace, kAppendSkip, kAppendUpdate}) {
        CopyTable(f.base, work);
        PlainItemsTable table(work.string());
        QuietHost host;
        const ImportRun run = ImportOf(f.itemsFile, dir / "ImportErrors.txt", option);
        const long before = bench::ResidentKiB();
        const auto start = Clock::now();
        const ImportResult r = RunImport(run, table, host);
        const double s = Seconds(start);
        const double grownMiB = (bench::ResidentKiB() - before) / 1024.0;
        Database::CloseThreadConnections();
        const bool met = s <= kTarget * plain && r.end == ImportResult::End::Completed;
        ok = ok && met;
        std::printf(
            "%-30s %9.2f s  x%.2f  (%lld added, %lld updated, %lld unchanged, %lld "
            "skipped; resident +%.0f MiB)  %s\n",
            (std::string("tellmark import, ") + OptionName(option)).c_str(), s, s / plain,
            static_cast<long long>(r.added), static_cast<long long>(r.updated),
            static_cast<long long>(r.unchanged), static_cast<long long>(r.skipped), grownMiB,
            met ? "ok" : "MISSED");
    }

    // Export: the table as made, five columns, against the shell's CSV of the same columns.
    CopyTable(f.base, work);
    const std::string columns = "Barcode, Description, DisplayDesc, Price, Tickets";
    double shell = 1e9;
    for (int i = 0; i < 3; ++i) {
        const double s = Run({"sqlite3", "-csv", (work / "TMItems.dat").string(),
                              "SELECT " + columns + " FROM TMItems ORDER BY Number, Barcode"},
                             (dir / "shell.csv").string());
        if (s > 0)
            shell = std::min(shell, s);
    }
    double exported = 1e9;
    ExportResult er;
    for (int i = 0; i < 3; ++i) {
        ExportRun run;
        run.setup.SelectedList = {"Barcode", "Description", "DisplayDesc", "Price", "Tickets"};
        run.setup.ImpFileName = (dir / "export.csv").string();
        run.folder = work.string();
        QuietExportHost host;
        const auto start = Clock::now();
        er = RunExport(run, host);
        exported = std::min(exported, Seconds(start));
    }
    const bool exportMet = exported <= kTarget * shell && er.end == ExportResult::End::Exported;
    ok = ok && exportMet;
    std::printf("\nexport of %lld items\n%-30s %9.2f s\n%-30s %9.2f s  x%.2f  %s\n",
                static_cast<long long>(er.records), "sqlite3 -csv", shell, "tellmark export",
                exported, exported / shell, exportMet ? "ok" : "MISSED");

    // The server's scans at a fixed offered rate, alone and while an "update" import runs on the
    // same table in this process (as the window runs it).
    CopyTable(f.base, work);
    SettingsStore store;
    {
        HeldSettings settings;
        settings.UseKestrelPrice = false;
        settings.UseTicketOption = true;
        settings.TicketDataPath = work.string();
        UnitList list;
        for (int u = 0; u < kScanUnits; ++u) {
            tTellmarkUnit unit;
            unit.IpAddress = load::UnitAddress(u);
            unit.StoreName = "Load";
            list.Append(unit);
        }
        store.Assign(settings, std::move(list));
    }
    ConnectedUnitList connected;
    TellmarkServer server(store, connected, MakePriceSources(), nullptr);
    server.Start(0);
    OfferedLoad load(server.Port(), kScanUnits, kScanRate, f.barcodes,
                     [&server] { return server.WorkerCount(); });
    const auto summary = [](std::vector<double> latencies, const char* name) {
        const std::size_t failed =
            static_cast<std::size_t>(std::count(latencies.begin(), latencies.end(), -1.0));
        latencies.erase(std::remove(latencies.begin(), latencies.end(), -1.0), latencies.end());
        const double p50 = load::Percentile(latencies, 0.5);
        const double p99 = load::Percentile(latencies, 0.99);
        std::printf("%-30s %9zu scans  p50 %8.2f ms  p99 %8.2f ms  max %8.2f ms  %zu failed\n",
                    name, latencies.size(), p50 / 1000, p99 / 1000,
                    latencies.empty() ? 0.0 : latencies.back() / 1000, failed);
        return std::pair{p99, failed};
    };
    std::printf("\nscans from %d units at %.0f scans/s (open loop)\n", kScanUnits, kScanRate);
    const auto alone = summary(load.Drive(std::chrono::seconds(10)), "alone");
    std::atomic<bool> stop{false};
    ImportResult during;
    double importSeconds = 0;
    std::thread importer([&] {
        PlainItemsTable table(work.string());
        QuietHost host;
        const auto start = Clock::now();
        during =
            RunImport(ImportOf(f.itemsFile, dir / "ImportErrors.txt", kAppendUpdate), table, host);
        importSeconds = Seconds(start);
        stop = true;
    });
    const auto alongside = summary(load.Drive(stop), "while importing");
    importer.join();
    server.Stop();
    std::printf("import alongside: %.1f s (%lld lines); p99 x%.2f of the scans alone\n",
                importSeconds, static_cast<long long>(during.lines),
                alone.first > 0 ? alongside.first / alone.first : 0.0);
    ok = ok && alongside.second == 0;

    std::printf("\n%s\n", ok ? "all targets met" : "some targets MISSED");
    return ok ? 0 : 1;
}
