#pragma once
// Many price-check units at once against Tellmark's server with the item-table source, shared by
// bench_load_items (the full load) and the server tests (a scaled-down load that CI runs).
//
// The items table in a temporary folder holds items 1..N: barcode 100000000 + i, description
// "ITEM NUMBER i", i % 50 tickets. Each unit connects from a loopback address of its own (all
// registered) and scans its codes one after the other, half of them items of the table and half
// codes that are not there. Every answer is checked byte for byte against the answer that its own
// code must get, so an answer that went to the wrong connection or came out of order shows. One
// client thread drives every unit through epoll.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/Database.h"
#include "engine/Query.h"
#include "server/ServerEvents.h"
#include "server/TellmarkServer.h"
#include "settings/ConnectedUnitList.h"
#include "settings/SettingsStore.h"
#include "sources/SourceFactory.h"
#include "tables/CheckTables.h"
#include "tables/tTickets.h"

namespace tellmark::load {

// The not-found answer, spelt out.
inline const std::string kNotFoundBytes =
    "\x1b%\r\n"
    "\x1b'00ITEM NOT FOUND\r\n"
    "\x1b'02Please contact a\r\n"
    "\x1b'03store associate\r\n";

inline std::string ItemBarcode(int item) {
    return std::to_string(100000000 + item);
}

// The answer to item i with the ticket option: its description and its tickets.
inline std::string ItemAnswer(int item) {
    return "\x1b%\r\n\x1b'00ITEM NUMBER " + std::to_string(item) + "\r\n\x1b'02Tickets " +
           std::to_string(item % 50) + "\r\n";
}

// The loopback address of unit u (0-based): 127.1.0.1, 127.1.0.2, ... 250 to a third byte.
inline std::string UnitAddress(int unit) {
    return "127.1." + std::to_string(unit / 250) + "." + std::to_string(unit % 250 + 1);
}

// What unit u scans k-th: even (u + k) an item, odd a code the table lacks.
struct Scan {
    std::string code;
    int item = 0;  // 0: not in the table
};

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
        if (line.find("Item not found") == std::string::npos)
            ++foundLines;
    }
    std::atomic<std::size_t> changes{0};
    std::atomic<std::size_t> lines{0};
    std::atomic<std::size_t> foundLines{0};
};

// The outcome of one drive.
struct DriveReport {
    std::size_t scans = 0;         // answered correctly
    std::size_t wrongAnswers = 0;  // an answer other than the one its code must get
    std::size_t failedUnits = 0;   // could not connect, lost the connection or timed out
    std::vector<double> latencyUs;
    double seconds = 0;
    std::string firstWrong;  // the code and the answer of the first wrong answer, if any
};

inline bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A TCP connection from the loopback address `from` to 127.0.0.1:port, or -1.
inline int ConnectFrom(const std::string& from, std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        ::close(fd);
        return -1;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// Plays `units` units against port: unit u connects from UnitAddress(u) and sends its scans in
// turn ("X", code, CR), each after the whole answer to the one before; expected(u, k) is the
// answer that scan k of unit u must get, and code(u, k) its code. connections() counts the
// server's connections: the units connect at most a few ahead of it, so that a small listen
// backlog drops no SYN (a dropped SYN stalls its connect for a second). Closes every connection
// before it returns.
inline DriveReport DriveUnits(std::uint16_t port, int units, int scansEach,
                              const std::function<std::string(int, int)>& code,
                              const std::function<std::string(int, int)>& expected,
                              const std::function<std::size_t()>& connections) {
    using Clock = std::chrono::steady_clock;
    struct Unit {
        int fd = -1;
        int sent = 0;
        std::string want;
        std::string got;
        Clock::time_point start;
    };
    DriveReport report;
    report.latencyUs.reserve(static_cast<std::size_t>(units) * static_cast<std::size_t>(scansEach));
    std::vector<Unit> all(static_cast<std::size_t>(units));
    const std::size_t base = connections();
    constexpr std::size_t kAhead = 8;
    for (int u = 0; u < units; ++u) {
        const auto opened = static_cast<std::size_t>(u);
        if (opened >= kAhead)
            WaitFor([&] { return connections() + kAhead >= base + opened; },
                    std::chrono::seconds(5));
        all[opened].fd = ConnectFrom(UnitAddress(u), port);
    }
    WaitFor([&] { return connections() >= base + static_cast<std::size_t>(units); },
            std::chrono::seconds(10));

    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    int active = 0;
    auto end = [&](Unit& u, bool failed) {
        if (failed)
            ++report.failedUnits;
        ::epoll_ctl(epoll, EPOLL_CTL_DEL, u.fd, nullptr);
        ::close(u.fd);
        u.fd = -1;
        --active;
    };
    auto send = [&](int index) {
        Unit& u = all[static_cast<std::size_t>(index)];
        const std::string request = "X" + code(index, u.sent) + "\r";
        u.want = expected(index, u.sent);
        u.got.clear();
        ++u.sent;
        u.start = Clock::now();
        const char* data = request.data();
        std::size_t left = request.size();
        while (left > 0) {
            const ssize_t n = ::send(u.fd, data, left, MSG_NOSIGNAL);
            if (n <= 0) {
                end(u, true);
                return;
            }
            data += n;
            left -= static_cast<std::size_t>(n);
        }
    };

    const auto start = Clock::now();
    for (int i = 0; i < units; ++i) {
        Unit& u = all[static_cast<std::size_t>(i)];
        if (u.fd < 0) {
            ++report.failedUnits;
            continue;
        }
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = static_cast<std::uint64_t>(i);
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, u.fd, &ev);
        ++active;
    }
    for (int i = 0; i < units; ++i) {
        if (all[static_cast<std::size_t>(i)].fd >= 0) {
            if (scansEach == 0)
                end(all[static_cast<std::size_t>(i)], false);
            else
                send(i);
        }
    }
    std::vector<epoll_event> events(static_cast<std::size_t>(std::max(units, 1)));
    char buffer[512];
    while (active > 0) {
        const int n = ::epoll_wait(epoll, events.data(), static_cast<int>(events.size()), 30000);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;  // 30 s without a byte: the units left count as failed
        for (int e = 0; e < n; ++e) {
            const int index = static_cast<int>(events[static_cast<std::size_t>(e)].data.u64);
            Unit& u = all[static_cast<std::size_t>(index)];
            if (u.fd < 0)
                continue;
            // Never read past this answer: a byte more would belong to no request.
            const std::size_t room = std::max<std::size_t>(u.want.size() - u.got.size(), 1);
            const ssize_t got = ::recv(u.fd, buffer, std::min(room, sizeof buffer), 0);
            if (got <= 0) {
                end(u, true);
                continue;
            }
            u.got.append(buffer, static_cast<std::size_t>(got));
            if (u.got.size() < u.want.size())
                continue;
            if (u.got != u.want) {
                if (report.wrongAnswers == 0)
                    report.firstWrong = code(index, u.sent - 1) + " got " + u.got;
                ++report.wrongAnswers;
                end(u, true);
                continue;
            }
            report.latencyUs.push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - u.start).count());
            ++report.scans;
            if (u.sent < scansEach)
                send(index);
            else
                end(u, false);
        }
    }
    for (Unit& u : all) {
        if (u.fd >= 0)
            end(u, true);
    }
    report.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(epoll);
    return report;
}

// The value below which the fraction p of the samples lie (nearest rank); sorts them.
inline double Percentile(std::vector<double>& samples, double p) {
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const auto rank = static_cast<std::size_t>(p * static_cast<double>(samples.size()));
    return samples[std::min(rank, samples.size() - 1)];
}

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
    ItemLoad(int units, int items) : units_(units), items_(items) {
        std::string dir =
            (std::filesystem::temp_directory_path() / "tellmark-load-XXXXXX").string();
        if (!::mkdtemp(dir.data()))
            throw std::runtime_error("cannot make a temporary folder");
        folder_ = dir;
        const std::string data = (folder_ / "data").string();
        tTickets tickets;
        if (!CheckTable(data, tickets.GetTableDef(), tickets.GetIndexDefs(),
                        tickets.GetTableName()))
            throw std::runtime_error("cannot create the items table");
        {
            Database db(data);
            Query q(db);
            q.Add("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                  std::to_string(items) + ")");
            q.Add(
                "INSERT INTO TMItems (Number, Barcode, Description, DisplayDesc, Price, "
                "Tickets)");
            q.Add(
                "SELECT i, '' || (100000000 + i), 'ITEM NUMBER ' || i, '', i * 0.25, i % 50 "
                "FROM n");
            q.ExecSQL();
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
        q.Add("SELECT Barcode, ScanCount FROM TMItems");
        q.Open();
        for (; !q.Eof(); q.Next()) {
            const FieldValue& count = q.FieldByName("ScanCount");
            const std::int64_t n = count.IsNull() ? 0 : count.AsInt64();
            r.scanCountSum += n;
            const int item =
                static_cast<int>(std::stol(q.FieldByName("Barcode").AsString()) - 100000000);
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
