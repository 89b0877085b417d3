#pragma once
// Helpers shared by the benchmarks: the floor server that every server benchmark compares against,
// a client driver that plays many units at once, idle connections, resident memory, and the
// printing of latency figures.
//
// The floor is the least that a server of Tellmark's shape can do: one thread per connection on
// blocking POSIX sockets, reading up to CR and writing a fixed answer, with no look-up, no lock
// and no log. A benchmark reports Tellmark's figures as ratios against it, measured in the same
// run.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/TellmarkServer.h"
#include "testkit/LoadDriver.h"

namespace tellmark::bench {

using load::ConnectLoopback;
using load::Percentile;
using load::ReadExactly;
using load::WaitFor;
using load::WriteAll;

// The process's resident memory in KiB (VmRSS of /proc/self/status), 0 when unknown.
inline long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

// Raises the soft limit of open files to at least want (up to the hard limit); returns the
// limit in force.
inline rlim_t RaiseOpenFileLimit(rlim_t want) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < want) {
        limit.rlim_cur = std::min(want, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur;
}

// The floor server on 127.0.0.1, an ephemeral port, with the listen backlog of Tellmark's server
// (the system's largest): one thread per connection, blocking sockets;
// every request up to CR gets the fixed answer. With work, each request (the bytes before its CR,
// when they came in one read) is first handed to work on the connection's thread: a baseline
// that does a look-up of its own.
class FloorServer {
  public:
    explicit FloorServer(std::string answer = load::kNotFoundBytes,
                         std::function<void(std::string_view)> work = {})
        : answer_(std::move(answer)), work_(std::move(work)) {
        Listen();
    }
    // A floor whose answer to each request (the bytes before its CR, when they came in one read)
    // is what respond gives: a baseline server that looks its answers up itself.
    explicit FloorServer(std::function<std::string(std::string_view)> respond)
        : respond_(std::move(respond)) {
        Listen();
    }

    ~FloorServer() { Stop(); }
    FloorServer(const FloorServer&) = delete;
    FloorServer& operator=(const FloorServer&) = delete;

  private:
    void Listen() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener_, TellmarkServer::ListenBacklog()) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            ::close(listener_);
            throw std::runtime_error("floor server: cannot listen");
        }
        port_ = ntohs(addr.sin_port);
        acceptor_ = std::thread([this] { Accept(); });
    }

  public:
    std::uint16_t Port() const { return port_; }
    // Connections whose worker runs.
    std::size_t Workers() const {
        std::lock_guard lock(mu_);
        return workers_;
    }

    void Stop() {
        if (stopping_.exchange(true))
            return;
        ::shutdown(listener_, SHUT_RDWR);  // wakes the blocking accept
        acceptor_.join();
        ::close(listener_);
        std::unique_lock lock(mu_);
        for (int fd : fds_)
            ::shutdown(fd, SHUT_RDWR);  // wakes the blocking reads
        ended_.wait(lock, [this] { return workers_ == 0; });
    }

  private:
    void Accept() {
        for (;;) {
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (stopping_)
                    return;
                continue;
            }
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::lock_guard lock(mu_);
            if (stopping_) {
                ::close(fd);
                return;
            }
            fds_.push_back(fd);
            ++workers_;
            std::thread([this, fd] { Serve(fd); }).detach();
        }
    }

    void Serve(int fd) {
        char buffer[512];
        for (bool open = true; open;) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            ssize_t start = 0;
            for (ssize_t i = 0; i < n && open; ++i) {
                if (buffer[i] != '\r')
                    continue;
                const std::string_view request(buffer + start, static_cast<std::size_t>(i - start));
                start = i + 1;
                if (respond_) {
                    const std::string answer = respond_(request);
                    open = WriteAll(fd, answer.data(), answer.size());
                    continue;
                }
                if (work_)
                    work_(request);
                open = WriteAll(fd, answer_.data(), answer_.size());
            }
        }
        std::lock_guard lock(mu_);
        fds_.erase(std::find(fds_.begin(), fds_.end(), fd));
        ::close(fd);
        --workers_;
        ended_.notify_all();  // under the lock: the stop may free the object right after
    }

    std::string answer_;
    std::function<void(std::string_view)> work_;
    std::function<std::string(std::string_view)> respond_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mu_;
    std::condition_variable ended_;
    std::size_t workers_ = 0;  // guarded by mu_
    std::vector<int> fds_;     // guarded by mu_
    std::thread acceptor_;
};

// A server under measurement: its loopback port and the number of connections it holds (its
// running workers).
struct Target {
    std::uint16_t port = 0;
    std::function<std::size_t()> connections;
};

// Opens count connections to the target, never more than a few ahead of the connections it has
// taken: a listener with a small backlog drops the SYNs beyond it, and each dropped SYN would stall
// its connect for a second (Tellmark and the floor listen with the system's largest backlog, but
// the connections of a drive are to be measured, not their connects). Returns the descriptors, -1
// for a failure.
inline std::vector<int> ConnectMany(const Target& target, int count) {
    constexpr std::size_t kAhead = 8;
    const std::size_t base = target.connections();
    std::vector<int> fds;
    fds.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::size_t opened = static_cast<std::size_t>(i);
        if (opened >= kAhead) {
            WaitFor([&] { return target.connections() + kAhead >= base + opened; },
                    std::chrono::seconds(5));
        }
        fds.push_back(ConnectLoopback(target.port));
    }
    WaitFor([&] { return target.connections() >= base + fds.size(); }, std::chrono::seconds(5));
    return fds;
}

// Closes the descriptors and waits until the target has let go of the connections.
inline void CloseAll(const Target& target, std::vector<int>& fds) {
    const std::size_t open = static_cast<std::size_t>(
        std::count_if(fds.begin(), fds.end(), [](int fd) { return fd >= 0; }));
    const std::size_t before = target.connections();
    for (int& fd : fds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    const std::size_t left = before > open ? before - open : 0;
    WaitFor([&] { return target.connections() <= left; }, std::chrono::seconds(10));
}

// The outcome of one drive: the latency of every scan in microseconds and the wall time.
struct DriveResult {
    std::vector<double> latencyUs;
    double seconds = 0;
    std::size_t failures = 0;  // connections that could not connect or lost their connection
};

// Plays `connections` units at once against the target. All connect first, then start together;
// each sends `scansEach` requests ("X", code, CR), one after the other, and waits for the whole
// answer (answerSize bytes) before the next. One client thread drives every connection through
// epoll, so that at high concurrency the client adds one thread, not one per unit, and the
// scheduler's noise stays on the server's side, where it is measured. Returns once the target has
// let go of the connections again.
inline DriveResult Drive(const Target& target, int connections, int scansEach,
                         std::size_t answerSize, const std::string& code = "123") {
    using Clock = std::chrono::steady_clock;
    struct Unit {
        int fd = -1;
        int sent = 0;
        std::size_t received = 0;
        Clock::time_point start;
    };
    const std::string request = "X" + code + "\r";
    DriveResult result;
    result.latencyUs.reserve(static_cast<std::size_t>(connections) *
                             static_cast<std::size_t>(scansEach));
    std::vector<int> fds = ConnectMany(target, connections);
    std::vector<Unit> units(fds.size());
    int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i].fd = fds[i];
        if (units[i].fd < 0) {
            ++result.failures;
            continue;
        }
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = i;
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, units[i].fd, &ev);
    }
    auto finish = [&](Unit& u, bool failed) {
        if (failed)
            ++result.failures;
        ::epoll_ctl(epoll, EPOLL_CTL_DEL, u.fd, nullptr);
        u.fd = -1;
    };
    auto send = [&](Unit& u) {
        u.start = Clock::now();
        u.received = 0;
        ++u.sent;
        if (!WriteAll(u.fd, request.data(), request.size()))
            finish(u, true);
    };

    const auto start = Clock::now();
    int active = 0;
    for (Unit& u : units) {
        if (u.fd < 0)
            continue;
        if (scansEach == 0) {
            finish(u, false);
            continue;
        }
        send(u);
        if (u.fd >= 0)
            ++active;
    }
    std::vector<epoll_event> events(std::max<std::size_t>(units.size(), 1));
    std::vector<char> buffer(std::max<std::size_t>(answerSize, 512));
    while (active > 0) {
        int n = ::epoll_wait(epoll, events.data(), static_cast<int>(events.size()), 30000);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            break;  // 30 s without a byte: the rest count as failed
        }
        for (int e = 0; e < n; ++e) {
            Unit& u = units[events[static_cast<std::size_t>(e)].data.u64];
            if (u.fd < 0)
                continue;
            ssize_t got = ::recv(u.fd, buffer.data(), answerSize - u.received, 0);
            if (got <= 0) {
                finish(u, true);
                --active;
                continue;
            }
            u.received += static_cast<std::size_t>(got);
            if (u.received < answerSize)
                continue;
            result.latencyUs.push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - u.start).count());
            if (u.sent < scansEach) {
                send(u);
                if (u.fd < 0)
                    --active;
            } else {
                finish(u, false);
                --active;
            }
        }
    }
    for (Unit& u : units) {
        if (u.fd >= 0)
            finish(u, true);
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(epoll);
    CloseAll(target, fds);
    return result;
}

// Connections to the target that send nothing, held until destroyed.
class IdleConnections {
  public:
    IdleConnections(const Target& target, int count)
        : target_(target), fds_(ConnectMany(target, count)) {}
    ~IdleConnections() { CloseAll(target_, fds_); }
    IdleConnections(const IdleConnections&) = delete;
    IdleConnections& operator=(const IdleConnections&) = delete;

    std::size_t Failed() const {
        return static_cast<std::size_t>(std::count(fds_.begin(), fds_.end(), -1));
    }

  private:
    Target target_;
    std::vector<int> fds_;
};

// Runs measure() in a child process of its own, so that it starts from this process's state as
// it is now and leaves nothing behind (threads, heap, cached stacks) for the next measurement.
// Returns its result, or -1 when the child failed. Call it while this process has no other
// threads.
inline double MeasureInChild(const std::function<double()>& measure) {
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    std::fflush(nullptr);  // or the child writes this process's buffered output again
    pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return -1;
    }
    if (child == 0) {
        ::close(fds[0]);
        double value = -1;
        try {
            value = measure();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "measurement failed: %s\n", e.what());
        }
        ssize_t written = ::write(fds[1], &value, sizeof value);
        ::_exit(written == sizeof value ? 0 : 1);
    }
    ::close(fds[1]);
    double value = -1;
    if (::read(fds[0], &value, sizeof value) != sizeof value)  // one write of 8 bytes: atomic
        value = -1;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status))
        std::fprintf(stderr, "measurement ended by signal %d\n", WTERMSIG(status));
    return value;
}

// The resident memory that one idle connection costs the target, in KiB: the growth of this
// process's resident memory while `count` idle connections are held, divided by count; -1 when not
// every connection was taken. The target must run in this process.
inline double IdleKiBPerConnection(const Target& target, int count) {
    const std::size_t base = target.connections();
    const long before = ResidentKiB();
    IdleConnections idle(target, count);
    if (idle.Failed() > 0) {
        std::fprintf(stderr, "%zu of %d idle connections failed\n", idle.Failed(), count);
        return -1;
    }
    if (!WaitFor([&] { return target.connections() >= base + static_cast<std::size_t>(count); },
                 std::chrono::seconds(30))) {
        std::fprintf(stderr, "only %zu of %d idle connections were taken\n",
                     target.connections() - base, count);
        return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // every worker in its read
    return static_cast<double>(ResidentKiB() - before) / count;
}

// The figures of a set of drives taken together.
struct LatencySummary {
    double p50Us = 0;
    double p99Us = 0;
    double scansPerSecond = 0;
    std::size_t scans = 0;
    std::size_t failures = 0;
};

inline LatencySummary Summarize(const std::vector<DriveResult>& runs) {
    LatencySummary s;
    std::vector<double> all;
    double seconds = 0;
    for (const auto& r : runs) {
        all.insert(all.end(), r.latencyUs.begin(), r.latencyUs.end());
        seconds += r.seconds;
        s.failures += r.failures;
    }
    s.scans = all.size();
    s.scansPerSecond = seconds > 0 ? static_cast<double>(all.size()) / seconds : 0;
    s.p50Us = Percentile(all, 0.50);
    s.p99Us = Percentile(all, 0.99);
    return s;
}

// A server measured against the floor: both driven alike in alternating turns.
struct Comparison {
    LatencySummary subject;  // every round taken together
    LatencySummary floor;
    // The median over the rounds of (subject p50 / floor p50 of the same round): each round's
    // ratio is taken under the same load of the machine, so the median shrugs off rounds that
    // other work on the machine disturbed.
    double p50Ratio = 0;
};

// Drives the subject and the floor `rounds` times each, alternating which goes first, each drive
// with `connections` units sending `scansEach` scans each.
inline Comparison Compare(const Target& subjectServer, const Target& floorServer, int connections,
                          int scansEach, int rounds, std::size_t answerSize,
                          const std::string& code = "123") {
    Drive(subjectServer, connections, 2, answerSize, code);  // warm-up: threads, caches, pools
    Drive(floorServer, connections, 2, answerSize, code);
    std::vector<DriveResult> subjectRuns;
    std::vector<DriveResult> floorRuns;
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        DriveResult subject, floor;
        if (round % 2 == 0) {
            floor = Drive(floorServer, connections, scansEach, answerSize, code);
            subject = Drive(subjectServer, connections, scansEach, answerSize, code);
        } else {
            subject = Drive(subjectServer, connections, scansEach, answerSize, code);
            floor = Drive(floorServer, connections, scansEach, answerSize, code);
        }
        double floorP50 = Summarize({floor}).p50Us;
        if (floorP50 > 0)
            ratios.push_back(Summarize({subject}).p50Us / floorP50);
        subjectRuns.push_back(std::move(subject));
        floorRuns.push_back(std::move(floor));
    }
    Comparison c;
    c.subject = Summarize(subjectRuns);
    c.floor = Summarize(floorRuns);
    c.p50Ratio = Percentile(ratios, 0.5);
    return c;
}

inline void PrintLatencyHeader() {
    std::printf("%-6s %-9s %9s %9s %11s %7s\n", "conns", "server", "p50 us", "p99 us", "scans/s",
                "failed");
}

inline void PrintLatencyRow(int connections, const char* server, const LatencySummary& s) {
    std::printf("%-6d %-9s %9.1f %9.1f %11.0f %7zu\n", connections, server, s.p50Us, s.p99Us,
                s.scansPerSecond, s.failures);
}

// Prints the subject's ratios against the floor and the verdict against the p50 target; returns
// whether the target was met.
inline bool PrintRatioRow(int connections, const char* server, const Comparison& c,
                          double p50Target) {
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    bool ok = c.p50Ratio <= p50Target && c.subject.failures == 0;
    std::printf("%-6d %-9s p50 x%.2f (all rounds x%.2f)  p99 x%.2f  scans/s x%.2f   %s\n",
                connections, server, c.p50Ratio, ratio(c.subject.p50Us, c.floor.p50Us),
                ratio(c.subject.p99Us, c.floor.p99Us),
                ratio(c.subject.scansPerSecond, c.floor.scansPerSecond), ok ? "ok" : "MISSED");
    return ok;
}

}  // namespace tellmark::bench
