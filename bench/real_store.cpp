// A real store: Tellmark's server with the item-table source on a table of 1,000,000 items that
// the sqlite3 shell made (its default rollback journal, only the table's own indexes), 500 units
// connected from loopback addresses of their own, scanning random codes of which a tenth are not
// in the table, at a fixed offered rate (an open loop: scans come when they come). In the same run
// the baseline: a plain program on SQLite's C interface doing the same work on a copy of the
// table (look the code up, and count the scan in a transaction of its own before answering), with
// the table in WAL mode as Tellmark leaves it; and the same program on the table as the shell
// made it, for context.
//
// Prints for each offered rate the p50, p99 and max latency (from the moment a scan came due to
// its whole answer), the wrong answers and the scans left unanswered; steps the rate up until p99
// passes 50 ms, which gives each server's capacity; then the counts (ScanCount against the items
// answered: none may be lost) and a reconnect storm (500 units connecting at once, as after a
// restart) against a trivial server with the same listen backlog, with the plain program (whose
// first answers also wait for their durable writes) beside them. Checks the targets:
//   at 1,000 scans/s: p99 at most 20 ms, no wrong answer, no lost count;
//   capacity at least the plain program's with its durable update per scan;
//   the storm's slowest first answer within 2x the trivial server's.
// Exits non-zero when one is missed.
//
//     bench_real_store [ITEMS [UNITS]]    (defaults 1000000 and 500)
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <unordered_map>

#include "BenchSupport.h"
#include "SqliteDirect.h"
#include "testkit/ItemLoad.h"

namespace {

using namespace tellmark;
using Clock = std::chrono::steady_clock;

constexpr double kUnknown = 0.10;
constexpr double kBaseRate = 1000;
constexpr double kRates[] = {1000, 2000, 3000, 4000, 5000, 6000, 8000, 10000, 12000, 16000};
constexpr double kShellRates[] = {100, 250, 500, 1000};
constexpr double kCapacityP99Ms = 50;
constexpr double kTargetP99Ms = 20;
constexpr double kStormRatio = 2.0;

double LoadAverage() {
    double one = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &one) != 1)
            one = 0;
        std::fclose(f);
    }
    return one;
}

// The plain program: one connection per unit's thread, statements prepared once; the scan's
// item read by its code (compared as Tellmark does, so that the table's case-insensitive index
// serves), and, for an item, its ScanCount raised in a transaction of its own, committed before
// the answer goes out; the writers of the process take turns on a mutex.
class PlainProgram {
  public:
    PlainProgram(std::filesystem::path file, bool wal) : file_(std::move(file)) {
        if (wal) {
            sqlite3* db = nullptr;
            sqlite3_open(file_.c_str(), &db);
            sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
    }

    std::string operator()(std::string_view request) {
        thread_local std::unordered_map<const PlainProgram*, Connection> connections;
        Connection& c = connections[this];
        if (!c.db) {
            sqlite3_open_v2(file_.c_str(), &c.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr);
            sqlite3_exec(c.db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
            sqlite3_busy_timeout(c.db, 2000);
            c.find =
                bench::Prepare(c.db,
                               "SELECT _rowid_, Description, DisplayDesc, Tickets FROM TMItems "
                               "WHERE Barcode = ?1 COLLATE NOCASE AND Barcode = ?1 COLLATE BINARY");
            c.begin = bench::Prepare(c.db, "BEGIN IMMEDIATE");
            c.update = bench::Prepare(
                c.db,
                "UPDATE TMItems SET ScanCount = COALESCE(ScanCount, 0) + 1 WHERE _rowid_ = ?");
            c.commit = bench::Prepare(c.db, "COMMIT");
        }
        const std::string_view code = request.substr(std::min<std::size_t>(1, request.size()));
        sqlite3_bind_text(c.find, 1, code.data(), static_cast<int>(code.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(c.find) != SQLITE_ROW) {
            sqlite3_reset(c.find);
            return load::kNotFoundBytes;
        }
        const std::int64_t rowid = sqlite3_column_int64(c.find, 0);
        std::string display = Text(c.find, 2);
        if (display.empty())
            display = Text(c.find, 1);
        const std::string tickets = Text(c.find, 3);
        sqlite3_reset(c.find);

        std::lock_guard turn(writers_);
        bench::StepOnce(c.begin);
        sqlite3_bind_int64(c.update, 1, rowid);
        bench::StepOnce(c.update);
        if (bench::StepOnce(c.commit) != SQLITE_DONE)
            return load::kNotFoundBytes;
        // The answer of the ticket option: the display text over two lines past 17 characters.
        const std::string value = "Tickets " + tickets + "\r\n";
        if (display.size() <= 17)
            return "\x1b%\r\n\x1b'00" + display + "\r\n\x1b'02" + value;
        return "\x1b%\r\n\x1b'00" + display.substr(0, 17) + "\r\n\x1b'01" + display.substr(17, 40) +
               "\r\n\x1b'03" + value;
    }

    std::int64_t CountSum() const {
        sqlite3* db = nullptr;
        sqlite3_open(file_.c_str(), &db);
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt* sum = bench::Prepare(db, "SELECT total(ScanCount) FROM TMItems");
        sqlite3_step(sum);
        const auto total = static_cast<std::int64_t>(sqlite3_column_double(sum, 0));
        sqlite3_finalize(sum);
        sqlite3_close(db);
        return total;
    }

  private:
    struct Connection {
        sqlite3* db = nullptr;
        sqlite3_stmt *find = nullptr, *begin = nullptr, *update = nullptr, *commit = nullptr;
        ~Connection() {
            for (sqlite3_stmt* s : {find, begin, update, commit})
                sqlite3_finalize(s);
            sqlite3_close_v2(db);
        }
    };
    static std::string Text(sqlite3_stmt* stmt, int column) {
        const auto* text = sqlite3_column_text(stmt, column);
        return text ? reinterpret_cast<const char*>(text) : "";
    }

    std::filesystem::path file_;
    std::mutex writers_;
};

// One server under the stepped load, with what it has answered so far.
struct Subject {
    Subject(const char* n, std::uint16_t p, std::function<std::size_t()> c)
        : name(n), port(p), connections(std::move(c)) {}
    const char* name;
    std::uint16_t port;
    std::function<std::size_t()> connections;
    std::vector<int> units;
    std::size_t answeredFound = 0;
    double capacity = 0;  // the highest rate whose p99 stayed within kCapacityP99Ms
    bool stepping = true;
    load::OpenLoopReport atBase;
    bool hasBase = false;
    std::size_t wrong = 0;
    std::size_t unanswered = 0;
};

void PrintRow(double rate, const char* name, load::OpenLoopReport& r) {
    const double p50 = load::Percentile(r.latencyUs, 0.50) / 1000;
    const double p99 = load::Percentile(r.latencyUs, 0.99) / 1000;
    const double max = r.latencyUs.empty() ? 0 : r.latencyUs.back() / 1000;
    const double achieved = r.seconds > 0 ? static_cast<double>(r.answered) / r.seconds : 0;
    std::printf("%8.0f  %-24s %8.0f %8zu %9.2f %9.2f %9.1f %6zu %6zu\n", rate, name, achieved,
                r.answered, p50, p99, max, r.wrong, r.unanswered);
    std::fflush(stdout);
}

// Runs the subject at the rate; false once it no longer keeps up (p99 past kCapacityP99Ms, or
// scans unanswered or wrong).
bool Step(Subject& s, double rate, int items, std::uint64_t seed) {
    const double seconds = std::max(4.0, 10000.0 / rate);
    load::OpenLoopReport r = load::DriveOpenLoop(
        s.units, rate, seconds,
        [items](std::mt19937_64& rng) { return load::RandomScan(rng, items, kUnknown); }, seed);
    s.answeredFound += r.answeredFound;
    s.wrong += r.wrong;
    s.unanswered += r.unanswered;
    PrintRow(rate, s.name, r);
    if (!r.firstWrong.empty())
        std::printf("          first wrong answer: %s\n", r.firstWrong.c_str());
    const double p99 = load::Percentile(r.latencyUs, 0.99) / 1000;
    const bool kept = p99 <= kCapacityP99Ms && r.unanswered == 0 && r.wrong == 0;
    if (kept)
        s.capacity = rate;
    if (rate == kBaseRate && !s.hasBase) {
        s.atBase = std::move(r);
        s.hasBase = true;
    }
    return kept;
}

void CloseUnits(Subject& s) {
    for (int& fd : s.units) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

struct StormFigures {
    double p50 = 0, p90 = 0, max = 0;
    std::size_t failed = 0, answered = 0;
};

StormFigures Storm(std::uint16_t port, int units, int items) {
    load::StormReport r = load::ReconnectStorm(port, units, [items](int u) {
        const int item = static_cast<int>((static_cast<long>(u) * 7919) % items) + 1;
        return load::OpenScan{load::ItemBarcode(item), load::ItemAnswer(item), item};
    });
    StormFigures f;
    f.answered = r.firstAnswerMs.size();
    f.failed = r.failed;
    f.p50 = load::Percentile(r.firstAnswerMs, 0.5);
    f.p90 = load::Percentile(r.firstAnswerMs, 0.9);
    f.max = r.firstAnswerMs.empty() ? 0 : r.firstAnswerMs.back();
    return f;
}

const char* Verdict(bool ok) {
    return ok ? "ok" : "MISSED";
}

}  // namespace

int main(int argc, char** argv) {
    const int items = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int units = argc > 2 ? std::atoi(argv[2]) : 500;
    if (items < 100 || units < 1 || units > 60000) {
        std::fprintf(stderr, "usage: bench_real_store [ITEMS [UNITS]]\n");
        return 2;
    }
    bench::RaiseOpenFileLimit(static_cast<rlim_t>(units) * 8 + 256);
    std::printf(
        "real store: %d items in a table made by the sqlite3 shell (rollback journal, only "
        "the table's own indexes), %d units from loopback addresses of their own, random "
        "codes (%.0f%% unknown), open loop; load average %.2f at the start\n",
        items, units, kUnknown * 100, LoadAverage());

    const auto made = Clock::now();
    load::ItemLoad tellmark(units, items, load::ItemLoad::Table::Foreign);
    const double madeSeconds = std::chrono::duration<double>(Clock::now() - made).count();
    const std::filesystem::path table = tellmark.DataFolder() / "TMItems.dat";
    // The plain program's copies, taken before Tellmark has touched the table.
    const std::filesystem::path plainWal = tellmark.DataFolder().parent_path() / "plain-wal";
    const std::filesystem::path plainShell = tellmark.DataFolder().parent_path() / "plain-shell";
    for (const auto& folder : {plainWal, plainShell}) {
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(table, folder / "TMItems.dat");
    }
    std::printf("table made in %.1f s (%.0f MB); resident memory %ld MB\n", madeSeconds,
                static_cast<double>(std::filesystem::file_size(table)) / 1e6,
                bench::ResidentKiB() / 1024);

    PlainProgram walProgram(plainWal / "TMItems.dat", true);
    PlainProgram shellProgram(plainShell / "TMItems.dat", false);
    bench::FloorServer walServer([&](std::string_view r) { return walProgram(r); });
    bench::FloorServer shellServer([&](std::string_view r) { return shellProgram(r); });

    Subject subjects[] = {
        {"tellmark", tellmark.Server().Port(), [&] { return tellmark.Server().WorkerCount(); }},
        {"plain SQLite (WAL)", walServer.Port(), [&] { return walServer.Workers(); }},
    };
    Subject shell{"plain SQLite (as made)", shellServer.Port(),
                  [&] { return shellServer.Workers(); }};
    for (Subject* s : {&subjects[0], &subjects[1], &shell})
        s->units = load::ConnectUnits(s->port, units, s->connections);

    std::printf("\n%8s  %-24s %8s %8s %9s %9s %9s %6s %6s\n", "offered", "server", "scans/s",
                "answered", "p50 ms", "p99 ms", "max ms", "wrong", "unansd");
    std::uint64_t seed = 1;
    for (double rate : kRates) {
        for (Subject& s : subjects)
            if (s.stepping)
                s.stepping = Step(s, rate, items, seed);
        ++seed;
        if (!subjects[0].stepping && !subjects[1].stepping)
            break;
    }
    std::printf("resident memory after the steps: %ld MB\n", bench::ResidentKiB() / 1024);
    for (double rate : kShellRates)
        if (shell.stepping)
            shell.stepping = Step(shell, rate, items, seed++);
    for (Subject* s : {&subjects[0], &subjects[1], &shell})
        CloseUnits(*s);

    // Every count: once the servers have let the units go.
    load::WaitFor([&] { return tellmark.Server().WorkerCount() == 0; }, std::chrono::seconds(30));
    const std::int64_t tellmarkSum = tellmark.ScanCountSum();
    const std::int64_t walSum = walProgram.CountSum();
    const std::int64_t shellSum = shellProgram.CountSum();
    std::printf("\ncounts (ScanCount summed over the table / items answered):\n");
    const auto lost = [](std::int64_t sum, std::size_t found) {
        return static_cast<std::int64_t>(found) - sum;
    };
    std::printf("  %-24s %lld / %zu, lost %lld\n", subjects[0].name,
                static_cast<long long>(tellmarkSum), subjects[0].answeredFound,
                static_cast<long long>(lost(tellmarkSum, subjects[0].answeredFound)));
    std::printf("  %-24s %lld / %zu, lost %lld\n", subjects[1].name, static_cast<long long>(walSum),
                subjects[1].answeredFound,
                static_cast<long long>(lost(walSum, subjects[1].answeredFound)));
    std::printf("  %-24s %lld / %zu, lost %lld\n", shell.name, static_cast<long long>(shellSum),
                shell.answeredFound, static_cast<long long>(lost(shellSum, shell.answeredFound)));
    const test::RunResult mode = test::RunSqliteShell(table, "PRAGMA journal_mode");
    std::printf("  Tellmark's table left in journal mode %s", mode.out.c_str());

    // The storm: the server restarted, every unit connecting at once and scanning.
    tellmark.Server().Stop();
    tellmark.Server().Start(0);
    bench::FloorServer trivial([](std::string_view request) {
        const long code = std::atol(std::string(request.substr(1)).c_str());
        return load::ItemAnswer(static_cast<int>(code - 100000000));
    });
    // Rounds alternate between the three (the plain program, whose every answer also waits for a
    // durable write, beside the trivial server); each round's slowest first answer is its figure,
    // and the median over the rounds is compared, so that a round that other work on the machine
    // disturbed does not decide.
    constexpr int kStormRounds = 5;
    constexpr int kStormServers = 3;
    std::vector<StormFigures> rounds[kStormServers];
    for (int round = 0; round < kStormRounds; ++round) {
        rounds[0].push_back(Storm(tellmark.Server().Port(), units, items));
        load::WaitFor([&] { return tellmark.Server().WorkerCount() == 0; },
                      std::chrono::seconds(30));
        rounds[1].push_back(Storm(walServer.Port(), units, items));
        load::WaitFor([&] { return walServer.Workers() == 0; }, std::chrono::seconds(30));
        rounds[2].push_back(Storm(trivial.Port(), units, items));
        load::WaitFor([&] { return trivial.Workers() == 0; }, std::chrono::seconds(30));
        tellmark.Server().Stop();
        tellmark.Server().Start(0);
    }
    std::printf(
        "\nreconnect storm: %d units at once after a restart, time to each unit's first "
        "answer; %d rounds, alternating\n",
        units, kStormRounds);
    double medianMax[kStormServers];
    std::size_t stormFailed[kStormServers] = {0, 0, 0};
    const char* stormNames[kStormServers] = {"tellmark", "plain SQLite (WAL)", "trivial server"};
    for (int who = 0; who < kStormServers; ++who) {
        std::vector<double> maxes;
        for (const StormFigures& f : rounds[who]) {
            std::printf(
                "  %-18s p50 %6.1f ms  p90 %6.1f ms  max %6.1f ms  (%zu answered, %zu "
                "failed)\n",
                stormNames[who], f.p50, f.p90, f.max, f.answered, f.failed);
            maxes.push_back(f.max);
            stormFailed[who] +=
                f.failed + (static_cast<std::size_t>(units) - f.answered - f.failed);
        }
        medianMax[who] = load::Percentile(maxes, 0.5);
    }
    std::printf(
        "  median of the rounds' max: tellmark %.1f ms, plain SQLite %.1f ms (x%.2f), trivial "
        "server %.1f ms (x%.2f)\n",
        medianMax[0], medianMax[1], medianMax[1] > 0 ? medianMax[0] / medianMax[1] : 0,
        medianMax[2], medianMax[2] > 0 ? medianMax[0] / medianMax[2] : 0);

    // The verdicts.
    Subject& t = subjects[0];
    Subject& p = subjects[1];
    const double p99 = t.hasBase ? load::Percentile(t.atBase.latencyUs, 0.99) / 1000 : 1e9;
    const bool p99Ok = t.hasBase && p99 <= kTargetP99Ms;
    const bool wrongOk = t.wrong == 0 && t.unanswered == 0;
    const bool countsOk = lost(tellmarkSum, t.answeredFound) == 0;
    const bool capacityOk = t.capacity >= p.capacity;
    const bool stormOk = stormFailed[0] == 0 && medianMax[0] <= kStormRatio * medianMax[2];
    std::printf("\ntargets:\n");
    std::printf("  at %.0f scans/s p99 %.2f ms (at most %.0f):              %s\n", kBaseRate, p99,
                kTargetP99Ms, Verdict(p99Ok));
    std::printf("  wrong answers %zu, unanswered %zu (none):                %s\n", t.wrong,
                t.unanswered, Verdict(wrongOk));
    std::printf("  lost counts %lld (none):                                 %s\n",
                static_cast<long long>(lost(tellmarkSum, t.answeredFound)), Verdict(countsOk));
    std::printf("  capacity %.0f scans/s, plain SQLite's %.0f (at least):  %s\n", t.capacity,
                p.capacity, Verdict(capacityOk));
    std::printf("  storm max %.1f ms, trivial server's %.1f (at most x%.1f): %s\n", medianMax[0],
                medianMax[2], kStormRatio, Verdict(stormOk));
    std::printf("  (the rate steps end at %.0f scans/s: a capacity there is a lower bound)\n",
                kRates[std::size(kRates) - 1]);
    std::printf("load average %.2f at the end; resident memory %ld MB\n", LoadAverage(),
                bench::ResidentKiB() / 1024);
    const bool ok = p99Ok && wrongOk && countsOk && capacityOk && stormOk;
    std::printf("\n%s\n", ok ? "all targets met" : "some targets MISSED");
    return ok ? 0 : 1;
}
