// The headless server against faults from outside: killed (SIGKILL) in the middle of a scan storm,
// and serving from a data folder on a file system that fills up.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/Database.h"
#include "engine/Query.h"
#include "platform/IniFile.h"
#include "server/TerminalAnswer.h"
#include "settings/HeldSettings.h"
#include "tables/CheckTables.h"
#include "tables/tTickets.h"
#include "testkit/ChildProcess.h"
#include "testkit/ItemLoad.h"
#include "testkit/OpenLoopDriver.h"
#include "testkit/SmallFileSystem.h"
#include "testkit/SqliteShell.h"
#include "testkit/TempDir.h"

namespace tellmark {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ChildProcess;
using test::TempDir;

const std::string kTellmark = std::string(TELLMARK_BINARY_DIR) + "/src/app/tellmark";

// The items table as an older program made it: no DisplayDesc.
TableDefinition OldItemsDefinition() {
    tTickets t;
    TableDefinition def;
    const auto fields = t.GetTableDef();
    for (const auto& [key, f] : *fields)
        if (f->FieldName != "DisplayDesc")
            def.fields.push_back({f->FieldName, f->FieldType, f->FieldLength, f->Required});
    IndexDefinition primary;
    primary.primary = true;
    primary.fields = {"Number", "Barcode"};
    def.indexes.push_back(primary);
    return def;
}

// Items "ITEM i" with the code "C<i>" and i * 3 + 1 tickets; the server answers the tickets.
// Optionally the table of an older program, and filler rows (codes "F<n>") that make it large.
class ItemStore {
  public:
    ItemStore(const fs::path& data, int items, bool oldTable = false, int filler = 0)
        : data_(data), items_(items) {
        tTickets t;
        if (oldTable) {
            fs::create_directories(data);
            Database(data.string()).CreateTable("TMItems", OldItemsDefinition());
        } else if (!CheckTable(data.string(), t.GetTableDef(), t.GetIndexDefs(),
                               t.GetTableName())) {
            throw std::runtime_error("cannot make the items table");
        }
        Database db(data.string());
        for (int n = 0; n < filler;) {
            std::string values;
            for (int row = 0; row < 500 && n < filler; ++row, ++n) {
                values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(1000 + n) +
                          ", 'F" + std::to_string(n) + "', 'FILLER ITEM NUMBER " +
                          std::to_string(n) + "', 1.25)";
            }
            Query q(db);
            q.Add("INSERT INTO TMItems (Number, Barcode, Description, Price) VALUES " + values);
            q.ExecSQL();
        }
        for (int i = 0; i < items; ++i) {
            Query q(db);
            q.Add("INSERT INTO TMItems (Number, Barcode, Description, Tickets) VALUES (" +
                  std::to_string(i) + ", '" + Code(i) + "', 'ITEM " + std::to_string(i) + "', " +
                  std::to_string(i * 3 + 1) + ")");
            q.ExecSQL();
        }
        Database::CloseThreadConnections();  // the test holds no file open
        settings_ = dir_ / "tellmark.INI";
        test::WriteFileBytes(settings_,
                             "[Server]\nPort=0\nUseKestrelPrice=0\nUseTicketOption=1\n"
                             "[TicketOptions]\nDisplayInfo=0\nDataPath=" +
                                 data.string() +
                                 "\n[PEER 127.0.0.1]\nIPAddress=127.0.0.1\n"
                                 "StoreName=Test Store\n");
        const HeldSettings held = ReadHeldSettings(IniFile(settings_));
        notFound_ = TerminalAnswer::Build(LookupResult{}, held);
        for (int i = 0; i < items; ++i) {
            LookupResult found;
            found.found = true;
            found.description = "ITEM " + std::to_string(i);
            found.price = std::to_string(i * 3 + 1);
            answers_.push_back(TerminalAnswer::Build(found, held));
        }
    }

    static std::string Code(int i) { return "C" + std::to_string(i); }
    int Items() const { return items_; }
    const fs::path& Settings() const { return settings_; }
    const std::string& Found(int i) const { return answers_[i]; }
    const std::string& NotFound() const { return notFound_; }

    // ScanCount of every item, read by the test (null counts as 0).
    std::vector<std::int64_t> Counts() const {
        std::vector<std::int64_t> counts(items_);
        {
            Database db(data_.string());
            Query q(db);
            q.Add("SELECT Number, ScanCount FROM TMItems WHERE Number < " + std::to_string(items_));
            q.Open();
            for (; !q.Eof(); q.Next()) {
                const FieldValue& c = q.FieldByName("ScanCount");
                counts.at(q.FieldByName("Number").AsInt64()) = c.IsNull() ? 0 : c.AsInt64();
            }
        }
        Database::CloseThreadConnections();
        return counts;
    }

    void Verify() const {
        {
            Database db(data_.string());
            EXPECT_NO_THROW(db.VerifyTable("TMItems"));
        }
        Database::CloseThreadConnections();
    }

  private:
    TempDir dir_;
    fs::path data_;
    int items_;
    fs::path settings_;
    std::string notFound_;
    std::vector<std::string> answers_;
};

// The port that the headless server says it serves, 0 when it did not start.
int ServedPort(ChildProcess& child) {
    if (!child.WaitForStderr("); Ctrl+C", 20s))
        return 0;
    std::smatch m;
    const std::string err = child.Stderr();
    if (!std::regex_search(err, m, std::regex("serving on port ([0-9]+)")))
        return 0;
    return std::stoi(m[1]);
}

// A price-check unit on one connection from 127.0.0.1.
class Unit {
  public:
    explicit Unit(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval limit{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~Unit() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    bool Connected() const { return fd_ >= 0; }

    // Sends the code and reads until the bytes are one of the two answers, are neither, or the
    // connection ends (or is silent for 10 s); returns what arrived.
    std::string Scan(const std::string& code, const std::string& found,
                     const std::string& notFound) {
        const std::string request = "Q" + code + "\r";
        if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request.size()))
            return {};
        std::string got;
        char buffer[512];
        while (got != found && got != notFound &&
               (found.starts_with(got) || notFound.starts_with(got))) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

  private:
    int fd_ = -1;
};

// What the units of one run saw, per item.
struct Seen {
    explicit Seen(int items) : found(items), inFlight(items) {}
    std::vector<std::int64_t> found;     // answered as found
    std::vector<std::int64_t> inFlight;  // sent, the answer cut off by the kill
    int notFound = 0;
    int wrong = 0;

    void Add(const Seen& other) {
        for (std::size_t i = 0; i < found.size(); ++i) {
            found[i] += other.found[i];
            inFlight[i] += other.inFlight[i];
        }
        notFound += other.notFound;
        wrong += other.wrong;
    }
};

// Units scanning codes one after the other until the connection ends or maxScans each; answered
// counts the scans answered so far, when given.
Seen Storm(const ItemStore& store, int port, int units, int maxScans,
           std::atomic<int>* answered = nullptr) {
    std::vector<Seen> each(units, Seen(store.Items()));
    std::vector<std::thread> threads;
    for (int u = 0; u < units; ++u) {
        threads.emplace_back([&, u] {
            Unit unit(port);
            Seen& seen = each[u];
            for (int n = 0; unit.Connected() && n < maxScans; ++n) {
                const int item = (u * 5 + n) % store.Items();
                const std::string& found = store.Found(item);
                const std::string got = unit.Scan(ItemStore::Code(item), found, store.NotFound());
                if (got == found) {
                    ++seen.found[item];
                    if (answered)
                        ++*answered;
                } else if (got == store.NotFound()) {
                    ++seen.notFound;
                } else if (found.starts_with(got) || store.NotFound().starts_with(got)) {
                    ++seen.inFlight[item];  // cut off: the server is gone
                    break;
                } else {
                    ++seen.wrong;
                    ADD_FAILURE() << "wrong answer for " << ItemStore::Code(item) << ": " << got;
                    break;
                }
            }
        });
    }
    for (auto& t : threads)
        t.join();
    Seen all(store.Items());
    for (const Seen& s : each)
        all.Add(s);
    return all;
}

// Killed in the middle of scan storms and started again: the table passes the verification and
// every answered scan is in ScanCount (at most the scans in flight more); after a run without a
// scan in flight the counts are exact.
TEST(CrashSafety, AServerKilledDuringAScanStormLosesNoAnsweredScan) {
    constexpr int kItems = 12;
    constexpr int kUnits = 4;
    TempDir dir;
    ItemStore store(dir / "data", kItems);
    Seen total(kItems);
    std::mt19937 rng(12345);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("storm " + std::to_string(round));
        ChildProcess server({kTellmark, "--headless", "--settings", store.Settings().string()});
        const int port = ServedPort(server);
        ASSERT_NE(port, 0) << server.Stderr();
        // Killed at a random time once the storm is under way.
        std::atomic<int> answered{0};
        std::thread killer([&] {
            for (int wait = 0; answered < 20 && wait < 2000; ++wait)
                std::this_thread::sleep_for(5ms);
            std::this_thread::sleep_for(std::chrono::milliseconds(100 + rng() % 400));
            server.Signal(SIGKILL);
        });
        const Seen seen = Storm(store, port, kUnits, 1000000, &answered);
        killer.join();
        EXPECT_EQ(server.Wait(10s), 128 + SIGKILL);
        EXPECT_EQ(seen.wrong, 0);
        std::int64_t inFlight = 0;
        for (int i = 0; i < kItems; ++i)
            inFlight += seen.inFlight[i];
        EXPECT_GT(answered, 0);
        // Not found only where a row's lock could not be had in time.
        std::printf("storm %d: %d scans answered, %d not found, %lld in flight at the kill\n",
                    round, answered.load(), seen.notFound, static_cast<long long>(inFlight));
        total.Add(seen);
        store.Verify();
        const std::vector<std::int64_t> counts = store.Counts();
        for (int i = 0; i < kItems; ++i) {
            EXPECT_GE(counts[i], total.found[i]) << ItemStore::Code(i);
            EXPECT_LE(counts[i], total.found[i] + total.inFlight[i]) << ItemStore::Code(i);
        }
    }

    // Started again; every scan answered before the kill: the counts move by exactly the scans.
    const std::vector<std::int64_t> before = store.Counts();
    ChildProcess server({kTellmark, "--headless", "--settings", store.Settings().string()});
    const int port = ServedPort(server);
    ASSERT_NE(port, 0) << server.Stderr();
    const Seen quiet = Storm(store, port, 2, 3 * kItems);
    server.Signal(SIGKILL);
    EXPECT_EQ(server.Wait(10s), 128 + SIGKILL);
    store.Verify();
    const std::vector<std::int64_t> after = store.Counts();
    for (int i = 0; i < kItems; ++i) {
        EXPECT_EQ(quiet.inFlight[i], 0);
        EXPECT_EQ(after[i] - before[i], quiet.found[i]) << ItemStore::Code(i);
    }
}

// Killed in the middle of a store's load: a table that the sqlite3 shell made (switched to WAL at
// the first count), many units from addresses of their own scanning random codes at a fixed offered
// rate. Each answer goes out after its count is committed, so the table verifies and ScanCount
// holds every item answered before the kill, and at most one scan more per unit (its scan in
// flight, counted but not answered).
TEST(CrashSafety, AServerKilledUnderAStoresLoadKeepsTheCountOfEveryAnsweredScan) {
    constexpr int kUnits = 100, kItems = 20000;
    TempDir dir;
    const fs::path data = dir / "data";
    fs::create_directories(data);
    test::RunSqliteShell(data / "TMItems.dat", test::ForeignItemsTableSql(kItems));
    std::string ini =
        "[Server]\nPort=0\nUseKestrelPrice=0\nUseTicketOption=1\n"
        "[TicketOptions]\nDisplayInfo=0\nDataPath=" +
        data.string() + "\n";
    for (int u = 0; u < kUnits; ++u) {
        const std::string address = load::UnitAddress(u);
        ini += "[PEER " + address + "]\nIPAddress=" + address + "\nStoreName=Load\n";
    }
    const fs::path settings = dir / "tellmark.INI";
    test::WriteFileBytes(settings, ini);

    std::mt19937 rng(4242);
    std::int64_t answeredFound = 0;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ChildProcess server({kTellmark, "--headless", "--settings", settings.string()});
        const int port = ServedPort(server);
        ASSERT_NE(port, 0) << server.Stderr();
        std::vector<int> units;
        for (int u = 0; u < kUnits; ++u)
            units.push_back(
                load::ConnectFrom(load::UnitAddress(u), static_cast<std::uint16_t>(port)));
        std::thread killer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(700 + rng() % 600));
            server.Signal(SIGKILL);
        });
        const load::OpenLoopReport r = load::DriveOpenLoop(
            units, 500, 2.5, [](std::mt19937_64& g) { return load::RandomScan(g, kItems, 0.1); },
            77 + round, std::chrono::seconds(2));
        killer.join();
        for (int fd : units)
            if (fd >= 0)
                ::close(fd);
        EXPECT_EQ(server.Wait(10s), 128 + SIGKILL);
        EXPECT_EQ(r.wrong, 0u) << r.firstWrong;
        EXPECT_GT(r.answeredFound, 100u);
        EXPECT_GT(r.unanswered, 0u);  // the kill came in the middle of the load
        answeredFound += static_cast<std::int64_t>(r.answeredFound);

        EXPECT_EQ(test::RunSqliteShell(data / "TMItems.dat", "PRAGMA integrity_check").out, "ok\n");
        const std::int64_t counted = std::stoll(
            test::RunSqliteShell(data / "TMItems.dat", "SELECT total(ScanCount) FROM TMItems").out);
        std::printf(
            "round %d: %zu scans offered, %zu answered (%zu items), %zu unanswered; "
            "%lld counted in all, %lld items answered in all\n",
            round, r.offered, r.answered, r.answeredFound, r.unanswered,
            static_cast<long long>(counted), static_cast<long long>(answeredFound));
        EXPECT_GE(counted, answeredFound);
        EXPECT_LE(counted, answeredFound + kUnits);
        answeredFound = counted;  // the next round counts from what the table holds
    }
}

// A table check killed in the middle of its restructure while the server serves scans: the server
// goes on answering from the old table or the new one, and once a check has finished it answers
// and counts from the new table, without a restart.
TEST(CrashSafety, TheServerGoesOnServingAcrossAKilledTableCheck) {
    using namespace std::chrono;
    const std::string check = std::string(TELLMARK_BINARY_DIR) + "/tools/tellmark-check-items";
    constexpr int kItems = 8;
    TempDir dir;
    ItemStore store(dir / "data", kItems, true, 20000);
    // How long a whole check takes here, on a copy.
    fs::create_directory(dir / "copy");
    for (const char* file : {"TMItems.dat", "TMItems.dat-wal"})
        if (fs::exists(dir / "data" / file))
            fs::copy_file(dir / "data" / file, dir / "copy" / file);
    const auto start = steady_clock::now();
    ASSERT_EQ(test::RunProgram({check, (dir / "copy").string()}).status, 0);
    const auto whole = steady_clock::now() - start;

    ChildProcess server({kTellmark, "--headless", "--settings", store.Settings().string()});
    const int port = ServedPort(server);
    ASSERT_NE(port, 0) << server.Stderr();
    Unit unit(port);
    ASSERT_TRUE(unit.Connected());
    std::vector<std::int64_t> found(kItems);
    // Scans answer from the table as it stands: not found from the old one (it has no
    // DisplayDesc), found from the new one.
    auto scanAll = [&](bool mayBeOld) {
        for (int i = 0; i < kItems; ++i) {
            const std::string got = unit.Scan(ItemStore::Code(i), store.Found(i), store.NotFound());
            if (got == store.Found(i))
                ++found[i];
            else if (!mayBeOld || got != store.NotFound())
                ADD_FAILURE() << ItemStore::Code(i) << ": " << got;
        }
    };
    scanAll(true);
    {
        ChildProcess killed({check, (dir / "data").string()});
        std::this_thread::sleep_for(whole / 2);
        killed.Signal(SIGKILL);
        killed.Wait(10s);
    }
    scanAll(true);
    ASSERT_FALSE(server.Wait(0ms).has_value()) << server.Stderr();
    store.Verify();
    {
        const bool old =
            Database((dir / "data").string()).ReadDefinition("TMItems") == OldItemsDefinition();
        std::printf("check killed after %lld ms of %lld: the %s table was left\n",
                    static_cast<long long>(duration_cast<milliseconds>(whole / 2).count()),
                    static_cast<long long>(duration_cast<milliseconds>(whole).count()),
                    old ? "old" : "new");
    }
    Database::CloseThreadConnections();
    const auto finished = test::RunProgram({check, (dir / "data").string()});
    ASSERT_EQ(finished.status, 0) << finished.err;
    scanAll(false);
    scanAll(false);
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(20s), 0) << server.Stderr();
    store.Verify();
    EXPECT_EQ(store.Counts(), found);
}

// A file system that fills up under the data folder: a tmpfs or a loop-mounted image, or a file
// size limit put on the server (RLIMIT_FSIZE) where nothing can be mounted. While it is full every
// scan answers its right answer or not found, never a wrong one, and the server goes on: full
// before the table's first use (its log and shared-memory files cannot be made), the table cannot
// be read and scans are not found; full once the table is in use, it is still read and every scan
// answers its item, its count kept until space is freed. Once space is freed the scans answer and
// count again without a restart, and no count is lost.
TEST(FullDisk, ScansAnswerWhatCanBeReadAndCountOnceSpaceIsFreed) {
    enum class Method { Tmpfs, LoopImage, FileSizeLimit };
    const struct {
        const char* name;
        Method method;
    } methods[] = {{"tmpfs", Method::Tmpfs},
                   {"loop-mounted image", Method::LoopImage},
                   {"file size limit", Method::FileSizeLimit}};
    constexpr int kItems = 6;
    constexpr std::size_t kSize = 2 * 1024 * 1024;
    std::string unavailable;
    int tried = 0;
    for (const auto& m : methods) {
        SCOPED_TRACE(m.name);
        TempDir dir;
        std::unique_ptr<test::SmallFileSystem> small;
        fs::path data = dir / "data";
        if (m.method != Method::FileSizeLimit) {
            small = std::make_unique<test::SmallFileSystem>(
                m.method == Method::Tmpfs ? test::SmallFileSystem::Kind::Tmpfs
                                          : test::SmallFileSystem::Kind::LoopImage,
                kSize);
            if (!small->Mounted()) {
                unavailable += std::string(m.name) + ": " + small->Reason() + "; ";
                continue;
            }
            data = small->Path() / "data";
        }
        ++tried;
        ItemStore store(data, kItems);
        const fs::path log = data.parent_path() / "scans.log";
        std::string lastLines;  // the scan-log lines of the scans after the last freeing
        std::vector<std::int64_t> found(kItems);
        {
            // The scan log goes to a file on the same file system, as a service's log would.
            ChildProcess server({"/bin/sh", "-c", "exec \"$0\" \"$@\" > \"" + log.string() + "\"",
                                 kTellmark, "--headless", "--settings", store.Settings().string()});
            const int port = ServedPort(server);
            ASSERT_NE(port, 0) << server.Stderr();
            Unit unit(port);
            ASSERT_TRUE(unit.Connected());
            // Full before the table's first use (its journal files not made yet), then full once
            // more after scans have been counted.
            for (const bool first : {true, false}) {
                const char* when = first ? "before the first scan" : "after scans";
                SCOPED_TRACE(when);
                if (small) {
                    ASSERT_GT(small->Fill(), 0u);
                } else {
                    const rlimit none{0, RLIM_INFINITY};
                    ASSERT_EQ(::prlimit(server.Pid(), RLIMIT_FSIZE, &none, nullptr), 0);
                }
                int notFound = 0;
                for (int n = 0; n < 2 * kItems; ++n) {
                    const int item = n % kItems;
                    const std::string got =
                        unit.Scan(ItemStore::Code(item), store.Found(item), store.NotFound());
                    if (got == store.Found(item)) {
                        ++found[item];
                    } else {
                        ASSERT_EQ(got, store.NotFound()) << ItemStore::Code(item);
                        ++notFound;
                    }
                }
                if (first)
                    EXPECT_GT(notFound, 0);
                else
                    EXPECT_EQ(notFound, 0);
                std::printf("%s, full %s: %d of %d scans answered not found\n", m.name, when,
                            notFound, 2 * kItems);
                ASSERT_FALSE(server.Wait(0ms).has_value()) << server.Stderr();

                // Space again: the same connection and server answer and count.
                if (small) {
                    small->Free();
                } else {
                    const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
                    ASSERT_EQ(::prlimit(server.Pid(), RLIMIT_FSIZE, &unlimited, nullptr), 0);
                }
                lastLines.clear();
                for (int n = 0; n < 2 * kItems; ++n) {
                    const int item = n % kItems;
                    EXPECT_EQ(unit.Scan(ItemStore::Code(item), store.Found(item), store.NotFound()),
                              store.Found(item))
                        << ItemStore::Code(item);
                    ++found[item];
                    lastLines +=
                        ItemStore::Code(item) + ", ITEM " + std::to_string(item) + ", Test Store\n";
                }
            }
            // The log lost only lines of the full times: the lines of the last scans come (each
            // is logged after its answer has gone out).
            std::string logged;
            for (int wait = 0; wait < 1000 && !logged.ends_with(lastLines); ++wait) {
                std::this_thread::sleep_for(10ms);
                logged = test::ReadFileBytes(log);
            }
            EXPECT_TRUE(logged.ends_with(lastLines)) << logged;
            server.Signal(SIGTERM);
            EXPECT_EQ(server.Wait(20s), 0) << server.Stderr();
        }
        store.Verify();
        EXPECT_EQ(store.Counts(), found);
    }
    if (tried == 0)
        GTEST_SKIP() << "no way to fill a file system here: " << unavailable;
}

}  // namespace
}  // namespace tellmark
