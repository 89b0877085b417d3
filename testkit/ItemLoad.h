#pragma once
// Many price-check units at once against Tellmark's server with the item-table source, shared by
// bench_load_items (the full load) and the server tests (a scaled-down load that CI runs).
//
// The items table in a temporary folder holds items 1..N (FillItems): barcode 100000000 + i,
// description "ITEM NUMBER i", price i * 0.25, i % 50 tickets; made by Tellmark, or, as a store's
// table may be, by the sqlite3 shell in its rollback journal with only the table's own indexes
// (testkit/SqliteShell.h), with the same items. Each unit connects from a loopback
// address of its own (all registered) and scans its codes one after the other, half of them items
// of the table and half codes that are not there. Every answer is checked byte for byte against the
// answer that its own code must get, so an answer that went to the wrong connection or came out of
// order shows. One client thread drives every unit through epoll (LoadDriver).
#include <cstdlib>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/Database.h"
#include "engine/Query.h"
#include "scanlog/ScanLogSelection.h"
#include "server/ServerEvents.h"
#include "server/TellmarkServer.h"
#include "settings/ConnectedUnitList.h"
#include "settings/SettingsStore.h"
#include "sources/SourceFactory.h"
#include "tables/ItemsTable.h"
#include "testkit/LoadDriver.h"
#include "testkit/OpenLoopDriver.h"
#include "testkit/SqliteShell.h"

namespace tellmark::load {

inline std::string ItemBarcode(int item) {
    return std::to_string(100000000 + item);
}

// Creates the items table in the folder with the items 1..count.
inline void FillItems(const std::string& folder, int count) {
    if (!ItemsTable::Check(folder))
        throw std::runtime_error("cannot create the items table");
    Database db(folder);
    constexpr int kChunk = 10000;
    std::vector<ItemRow> chunk;
    for (int first = 1; first <= count; first += kChunk) {
        chunk.clear();
        for (int i = first; i <= count && i < first + kChunk; ++i)
            chunk.push_back({i, ItemBarcode(i), "ITEM NUMBER " + std::to_string(i), "", i * 0.25,
                             i % 50, std::nullopt});
        ItemsTable::Insert(db, chunk);
    }
}

// The answer to item i with the ticket option: its description (over two lines once it is longer
// than 17 characters, from item 100000 on) and its tickets.
inline std::string ItemAnswer(int item) {
    const std::string text = "ITEM NUMBER " + std::to_string(item);
    const std::string tickets = "Tickets " + std::to_string(item % 50) + "\r\n";
    if (text.size() <= 17)
        return "\x1b%\r\n\x1b'00" + text + "\r\n\x1b'02" + tickets;
    return "\x1b%\r\n\x1b'00" + text.substr(0, 17) + "\r\n\x1b'01" + text.substr(17) +
           "\r\n\x1b'03" + tickets;
}

// What unit u scans k-th: even (u + k) an item, odd a code the table lacks.
struct Scan {
    std::string code;
    int item = 0;  // 0: not in the table
};

// A scan of a store: a random item of the table, or (with the chance unknown) a code that the
// table lacks, with the answer that it must get.
inline OpenScan RandomScan(std::mt19937_64& rng, int items, double unknown) {
    if (std::uniform_real_distribution<double>(0, 1)(rng) < unknown)
        return {std::to_string(300000000 + rng() % 100000000), kNotFoundBytes, 0};
    const int item = static_cast<int>(rng() % static_cast<std::uint64_t>(items)) + 1;
    return {ItemBarcode(item), ItemAnswer(item), item};
}

inline Scan ScanOf(int unit, int k, int items) {
    if ((unit + k) % 2 == 0) {
        const int item = static_cast<int>((static_cast<long>(unit) * 7919 + k * 31) % items) + 1;
        return {ItemBarcode(item), item};
    }
    return {std::to_string(900000000 + unit * 10000 + k), 0};
}

// Counts the server's events.
class CountingEvents final : public ServerEvents {
  public:
    void ConnectedUnitsChanged() override { ++changes; }
    void ScanLogged(const std::string& line) override {
        ++lines;
        if (line.find(kItemNotFound) == std::string::npos)
            ++foundLines;
    }
    std::atomic<std::size_t> changes{0};
    std::atomic<std::size_t> lines{0};
    std::atomic<std::size_t> foundLines{0};
};

// The outcome of a load on Tellmark's server, with its checks.
struct LoadReport {
    DriveReport drive;
    std::size_t expectedScans = 0;
    std::size_t expectedFound = 0;
    std::int64_t scanCountSum = 0;    // SUM(ScanCount) of the items table after the load
    std::size_t itemsMiscounted = 0;  // items whose ScanCount is not their scans
    std::size_t foundLogLines = 0;    // scan-log lines of found items
    std::size_t logLines = 0;         // every scan-log line
    std::size_t peakConnected = 0;    // connected-unit list at its fullest
    std::size_t workersAfter = 0;     // WorkerCount once every unit disconnected
    std::size_t connectedAfter = 0;   // connected-unit list once every unit disconnected

    bool AnsweredAll() const {
        return drive.scans == expectedScans && drive.wrongAnswers == 0 && drive.failedUnits == 0;
    }
    bool CountsExact() const {
        return scanCountSum == static_cast<std::int64_t>(expectedFound) && itemsMiscounted == 0 &&
               foundLogLines == expectedFound && logLines == expectedScans;
    }
    bool AllLetGo() const { return workersAfter == 0 && connectedAfter == 0; }
};

// An items table of `items` items in a temporary folder, `units` registered units, and
// Tellmark's server with the real price sources on an ephemeral port.
class ItemLoad {
  public:
    enum class Table { Tellmark, Foreign };

    ItemLoad(int units, int items, Table table = Table::Tellmark) : units_(units), items_(items) {
        std::string dir =
            (std::filesystem::temp_directory_path() / "tellmark-load-XXXXXX").string();
        if (!::mkdtemp(dir.data()))
            throw std::runtime_error("cannot make a temporary folder");
        folder_ = dir;
        const std::string data = (folder_ / "data").string();
        if (table == Table::Foreign) {
            std::filesystem::create_directories(data);
            test::RunSqliteShell(folder_ / "data" / "TMItems.dat",
                                 test::ForeignItemsTableSql(items));
        } else {
            FillItems(data, items);
        }
        HeldSettings settings;
        settings.UseKestrelPrice = false;
        settings.UseTicketOption = true;
        settings.TicketDataPath = data;
        settings.DisplayInfoType = 0;
        UnitList list;
        for (int u = 0; u < units; ++u) {
            tTellmarkUnit unit;
            unit.IpAddress = UnitAddress(u);
            unit.StoreName = "Load";
            list.Append(unit);
        }
        store_.Assign(settings, std::move(list));
        server_ =
            std::make_unique<TellmarkServer>(store_, connected_, MakePriceSources(), &events_);
        server_->Start(0);
    }

    ~ItemLoad() {
        server_.reset();
        Database::CloseThreadConnections();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    ItemLoad(const ItemLoad&) = delete;
    ItemLoad& operator=(const ItemLoad&) = delete;

    TellmarkServer& Server() { return *server_; }
    std::filesystem::path DataFolder() const { return folder_ / "data"; }
    // The sum of ScanCount over the table, as another program reads it.
    std::int64_t ScanCountSum() const {
        const test::RunResult sum = test::RunSqliteShell(DataFolder() / "TMItems.dat",
                                                         "SELECT total(ScanCount) FROM TMItems");
        return static_cast<std::int64_t>(std::stod(sum.out));
    }
    ConnectedUnitList& Connected() { return connected_; }
    const CountingEvents& Events() const { return events_; }

    // Every unit scans scansEach codes (an even number gives exactly half found); then every unit
    // disconnects and the server is given up to 30 s to let go of them.
    LoadReport Run(int scansEach) {
        LoadReport r;
        std::map<int, std::int64_t> perItem;
        for (int u = 0; u < units_; ++u) {
            for (int k = 0; k < scansEach; ++k) {
                const Scan scan = ScanOf(u, k, items_);
                if (scan.item != 0) {
                    ++perItem[scan.item];
                    ++r.expectedFound;
                }
                ++r.expectedScans;
            }
        }
        std::atomic<bool> sampling{true};
        std::atomic<std::size_t> peak{0};
        std::thread sampler([&] {
            while (sampling) {
                peak = std::max(peak.load(), connected_.size());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const int items = items_;
        r.drive = DriveUnits(
            server_->Port(), units_, scansEach,
            [items](int u, int k) { return ScanOf(u, k, items).code; },
            [items](int u, int k) {
                const Scan scan = ScanOf(u, k, items);
                return scan.item != 0 ? ItemAnswer(scan.item) : kNotFoundBytes;
            },
            [this] { return server_->WorkerCount(); });
        WaitFor([&] { return server_->WorkerCount() == 0 && connected_.size() == 0; },
                std::chrono::seconds(30));
        sampling = false;
        sampler.join();
        r.peakConnected = peak;
        r.workersAfter = server_->WorkerCount();
        r.connectedAfter = connected_.size();
        r.logLines = events_.lines;
        r.foundLogLines = events_.foundLines;

        Database db((folder_ / "data").string());
        Query q(db);
        ItemsTable::SelectAll(q);
        q.Open();
        for (; !q.Eof(); q.Next()) {
            const ItemRow row = ItemsTable::Read(q);
            const std::int64_t n = row.ScanCount.value_or(0);
            r.scanCountSum += n;
            const int item = static_cast<int>(std::stol(row.Barcode) - 100000000);
            const auto it = perItem.find(item);
            if (n != (it == perItem.end() ? 0 : it->second))
                ++r.itemsMiscounted;
        }
        return r;
    }

  private:
    int units_;
    int items_;
    std::filesystem::path folder_;
    SettingsStore store_;
    ConnectedUnitList connected_;
    CountingEvents events_;
    std::unique_ptr<TellmarkServer> server_;
};

}  // namespace tellmark::load
