#pragma once
// Price-check units on loopback, played from one client thread, for the tests, the benchmarks and
// the load checks: connecting from a loopback address of one's own, waiting for a condition with a
// bound, writing and reading whole messages, driving many units at once with every answer checked
// byte for byte, and the percentiles of the latencies.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tellmark::load {

// The not-found answer, spelt out.
inline const std::string kNotFoundBytes =
    "\x1b%\r\n"
    "\x1b'00ITEM NOT FOUND\r\n"
    "\x1b'02Please contact a\r\n"
    "\x1b'03store associate\r\n";

// The loopback address of unit u (0-based): 127.1.0.1, 127.1.0.2, ... 250 to a third byte.
inline std::string UnitAddress(int unit) {
    return "127.1." + std::to_string(unit / 250) + "." + std::to_string(unit % 250 + 1);
}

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

// A TCP connection to 127.0.0.1:port with Nagle off, or -1: from the loopback address `from`
// (bound before connecting), or from the address the system picks when from is empty.
inline int ConnectFrom(const std::string& from, std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = true;
    if (!from.empty()) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        ok = ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    }
    if (!ok || ::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        ::close(fd);
        return -1;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// A TCP connection to 127.0.0.1:port with Nagle off, or -1.
inline int ConnectLoopback(std::uint16_t port) {
    return ConnectFrom({}, port);
}

inline bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

inline bool ReadExactly(int fd, char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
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
        if (!WriteAll(u.fd, request.data(), request.size()))
            end(u, true);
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

}  // namespace tellmark::load
