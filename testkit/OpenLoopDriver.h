#pragma once
// Price-check units driven at a fixed offered rate (an open loop), as a store's customers scan:
// a scan comes when it comes, whether or not the server has answered the ones before, so a slow
// server shows as scans that wait, not as fewer scans. And a storm of units reconnecting at once.
// One client thread drives every unit through epoll; every answer is checked byte for byte.
#include <fcntl.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "testkit/LoadDriver.h"

namespace tellmark::load {

// One scan: its code, the answer that it must get, and its item (0: a code the table lacks).
struct OpenScan {
    std::string code;
    std::string answer;
    int item = 0;
};

struct OpenLoopReport {
    std::size_t offered = 0;        // scans that came due in the drive's time
    std::size_t answered = 0;       // answered with their right answer
    std::size_t answeredFound = 0;  // of those, items of the table
    std::size_t wrong = 0;          // answered with another answer
    std::size_t unanswered = 0;     // no answer in time, or the unit's connection ended
    std::vector<double> latencyUs;  // from the moment each scan came due to its whole answer
    double seconds = 0;             // from the first scan due to the last answer
    std::string firstWrong;         // the code and the answer of the first wrong answer
};

// Connects units from UnitAddress(0..units-1) to the port, a few ahead of the connections that
// the server has taken (connections()), and waits until it holds them all. -1 for a unit that
// could not connect.
inline std::vector<int> ConnectUnits(std::uint16_t port, int units,
                                     const std::function<std::size_t()>& connections) {
    std::vector<int> fds;
    const std::size_t base = connections();
    constexpr std::size_t kAhead = 64;
    for (int u = 0; u < units; ++u) {
        const auto opened = static_cast<std::size_t>(u);
        if (opened >= kAhead)
            WaitFor([&] { return connections() + kAhead >= base + opened; },
                    std::chrono::seconds(5));
        fds.push_back(ConnectFrom(UnitAddress(u), port));
    }
    WaitFor([&] { return connections() >= base + fds.size(); }, std::chrono::seconds(10));
    return fds;
}

// Plays the connected units (fds, each an idle unit) at the offered rate, in scans per second,
// for the given seconds: scans come due as a Poisson stream (seeded), each for a unit drawn at
// random, and queue behind that unit's scans still unanswered (a unit sends its next scan only
// once the whole answer to the one before has come). next gives each scan. Waits up to grace for
// the answers of the last scans. A unit that gets a wrong answer is not used any more (its
// queued scans count as unanswered); the descriptors stay open.
inline OpenLoopReport DriveOpenLoop(const std::vector<int>& fds, double rate, double seconds,
                                    const std::function<OpenScan(std::mt19937_64&)>& next,
                                    std::uint64_t seed,
                                    std::chrono::milliseconds grace = std::chrono::seconds(10)) {
    using Clock = std::chrono::steady_clock;
    struct Pending {
        OpenScan scan;
        Clock::time_point due;
    };
    struct Unit {
        int fd = -1;
        std::deque<Pending> queue;  // front: sent, awaiting its answer, when busy
        bool busy = false;
        bool dead = false;
        std::string got;
    };
    OpenLoopReport report;
    std::vector<Unit> units(fds.size());
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    std::vector<std::size_t> live;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        units[i].fd = fds[i];
        if (fds[i] < 0)
            continue;
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = i;
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, fds[i], &ev);
        live.push_back(i);
    }
    std::mt19937_64 rng(seed);
    std::exponential_distribution<double> gap(rate);
    const auto start = Clock::now();
    const auto end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    auto nextDue = start;
    std::size_t waiting = 0;  // scans due and not yet answered
    auto lastAnswer = start;

    auto drop = [&](Unit& u) {
        u.dead = true;
        ::epoll_ctl(epoll, EPOLL_CTL_DEL, u.fd, nullptr);
        report.unanswered += u.queue.size();
        waiting -= u.queue.size();
        u.queue.clear();
        u.busy = false;
    };
    auto send = [&](Unit& u) {
        const std::string request = "X" + u.queue.front().scan.code + "\r";
        u.busy = true;
        u.got.clear();
        if (!WriteAll(u.fd, request.data(), request.size()))
            drop(u);
    };

    std::vector<epoll_event> events(std::max<std::size_t>(units.size(), 1));
    std::vector<char> buffer(4096);
    for (;;) {
        auto now = Clock::now();
        // Every scan that has come due goes to its unit.
        while (nextDue <= now && nextDue < end && !live.empty()) {
            Unit& u =
                units[live[std::uniform_int_distribution<std::size_t>(0, live.size() - 1)(rng)]];
            ++report.offered;
            if (u.dead) {
                ++report.unanswered;
            } else {
                u.queue.push_back({next(rng), nextDue});
                ++waiting;
                if (!u.busy)
                    send(u);
            }
            nextDue += std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(gap(rng)));
        }
        const bool sending = nextDue < end;
        if (!sending && waiting == 0)
            break;
        if (!sending && now > end + grace)
            break;
        int timeoutMs = 100;
        if (sending) {
            const auto until = std::chrono::duration_cast<std::chrono::microseconds>(nextDue - now);
            timeoutMs = static_cast<int>(std::max<long>(0, (until.count() + 999) / 1000));
        }
        const int n = ::epoll_wait(epoll, events.data(), static_cast<int>(events.size()),
                                   std::min(timeoutMs, 100));
        if (n < 0 && errno != EINTR)
            break;
        for (int e = 0; e < n; ++e) {
            Unit& u = units[events[static_cast<std::size_t>(e)].data.u64];
            if (u.dead)
                continue;
            const ssize_t got = ::recv(u.fd, buffer.data(), buffer.size(), 0);
            if (got <= 0 || !u.busy) {
                drop(u);
                continue;
            }
            u.got.append(buffer.data(), static_cast<std::size_t>(got));
            const Pending& p = u.queue.front();
            if (u.got.size() < p.scan.answer.size() && p.scan.answer.starts_with(u.got))
                continue;
            if (u.got != p.scan.answer) {
                if (report.wrong == 0)
                    report.firstWrong = p.scan.code + " got " + u.got;
                ++report.wrong;
                --waiting;
                u.queue.pop_front();
                drop(u);
                continue;
            }
            lastAnswer = Clock::now();
            report.latencyUs.push_back(
                std::chrono::duration<double, std::micro>(lastAnswer - p.due).count());
            ++report.answered;
            report.answeredFound += p.scan.item != 0;
            --waiting;
            u.queue.pop_front();
            u.busy = false;
            if (!u.queue.empty())
                send(u);
        }
    }
    report.unanswered += waiting;
    report.seconds = std::chrono::duration<double>(lastAnswer - start).count();
    ::close(epoll);
    return report;
}

// A storm: units reconnecting all at once, as after a restart of the server. Each of `units`
// connects from UnitAddress(u) at the same moment (non-blocking connects issued in a row) and
// sends its scan as soon as it is connected. firstAnswerMs: for each unit that got the right
// answer, the time from the storm's start to its whole answer.
struct StormReport {
    std::vector<double> firstAnswerMs;
    std::size_t failed = 0;  // could not connect, or no right answer within the time limit
};

inline StormReport ReconnectStorm(std::uint16_t port, int units,
                                  const std::function<OpenScan(int)>& scanOf,
                                  std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    using Clock = std::chrono::steady_clock;
    struct Unit {
        int fd = -1;
        OpenScan scan;
        bool sent = false;
        std::string got;
    };
    StormReport report;
    std::vector<Unit> all(static_cast<std::size_t>(units));
    for (int u = 0; u < units; ++u)
        all[static_cast<std::size_t>(u)].scan = scanOf(u);
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    int active = 0;
    auto finish = [&](Unit& u, bool ok, Clock::time_point start) {
        if (ok)
            report.firstAnswerMs.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        else
            ++report.failed;
        ::epoll_ctl(epoll, EPOLL_CTL_DEL, u.fd, nullptr);
        ::close(u.fd);
        u.fd = -1;
        --active;
    };
    const auto start = Clock::now();
    for (int i = 0; i < units; ++i) {
        Unit& u = all[static_cast<std::size_t>(i)];
        u.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in local{}, server{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, UnitAddress(i).c_str(), &local.sin_addr);
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (u.fd < 0 || ::bind(u.fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            (::connect(u.fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0 &&
             errno != EINPROGRESS)) {
            if (u.fd >= 0)
                ::close(u.fd);
            u.fd = -1;
            ++report.failed;
            continue;
        }
        const int on = 1;
        ::setsockopt(u.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        epoll_event ev{};
        ev.events = EPOLLOUT | EPOLLIN;
        ev.data.u64 = static_cast<std::uint64_t>(i);
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, u.fd, &ev);
        ++active;
    }
    std::vector<epoll_event> events(static_cast<std::size_t>(std::max(units, 1)));
    char buffer[4096];
    while (active > 0 && Clock::now() - start < limit) {
        const int n = ::epoll_wait(epoll, events.data(), static_cast<int>(events.size()), 100);
        for (int e = 0; e < n; ++e) {
            Unit& u = all[events[static_cast<std::size_t>(e)].data.u64];
            if (u.fd < 0)
                continue;
            if (!u.sent) {
                int error = 0;
                socklen_t len = sizeof error;
                ::getsockopt(u.fd, SOL_SOCKET, SO_ERROR, &error, &len);
                if (error != 0) {
                    finish(u, false, start);
                    continue;
                }
                if (!(events[static_cast<std::size_t>(e)].events & EPOLLOUT))
                    continue;
                const std::string request = "X" + u.scan.code + "\r";
                if (::send(u.fd, request.data(), request.size(), MSG_NOSIGNAL) !=
                    static_cast<ssize_t>(request.size())) {
                    finish(u, false, start);
                    continue;
                }
                u.sent = true;
                epoll_event ev{};
                ev.events = EPOLLIN;
                ev.data.u64 = events[static_cast<std::size_t>(e)].data.u64;
                ::epoll_ctl(epoll, EPOLL_CTL_MOD, u.fd, &ev);
                continue;
            }
            const ssize_t got = ::recv(u.fd, buffer, sizeof buffer, 0);
            if (got < 0 && errno == EAGAIN)
                continue;
            if (got <= 0) {
                finish(u, false, start);
                continue;
            }
            u.got.append(buffer, static_cast<std::size_t>(got));
            if (u.got.size() < u.scan.answer.size() && u.scan.answer.starts_with(u.got))
                continue;
            finish(u, u.got == u.scan.answer, start);
        }
    }
    for (Unit& u : all)
        if (u.fd >= 0)
            finish(u, false, start);
    ::close(epoll);
    return report;
}

}  // namespace tellmark::load
