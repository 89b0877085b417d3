// A stranger (an unregistered loopback address, 127.0.0.2) opening connections as fast as it can:
// Tellmark's server must close every one at once and keep no worker behind. Two ways, 10,000
// connections each: dropped by the stranger right after its connect, and held until the server
// closes them (whose time to close is measured too). The baseline is the least a server can do
// with a stranger: a listener with the same backlog that closes each connection as it accepts it,
// on one thread, in the same run. Prints connections per second, the ratios, and the checks'
// verdicts (no worker and no listed unit left, no event); exits non-zero when a check fails. While
// the strangers drop theirs, a registered unit connects and scans every 100 ms: its times show what
// the crowd costs a real unit.
//
//     bench_connection_abuse [CONNECTIONS]    (default 10000)
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "BenchSupport.h"
#include "testkit/ItemLoad.h"

namespace {

using namespace tellmark;
using Clock = std::chrono::steady_clock;

constexpr const char* kStranger = "127.0.0.2";

// Accepts on 127.0.0.1 and closes each connection at once, on one thread.
class ClosingFloor {
  public:
    ClosingFloor() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener_, TellmarkServer::ListenBacklog()) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("closing floor: cannot listen");
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
                else if (stopping_)
                    return;
            }
        });
    }
    ~ClosingFloor() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    std::uint16_t Port() const { return port_; }

  private:
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

struct AbuseResult {
    double seconds = 0;
    std::size_t failed = 0;       // connect failed, or (held) not closed within 5 s
    std::vector<double> closeUs;  // held: connect to end of stream
};

AbuseResult Abuse(std::uint16_t port, int count, bool hold) {
    AbuseResult r;
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        const auto opened = Clock::now();
        const int fd = load::ConnectFrom(kStranger, port);
        if (fd < 0) {
            ++r.failed;
            continue;
        }
        if (hold) {
            pollfd p{fd, POLLIN, 0};
            char byte;
            if (::poll(&p, 1, 5000) == 1 && ::recv(fd, &byte, 1, 0) <= 0)
                r.closeUs.push_back(
                    std::chrono::duration<double, std::micro>(Clock::now() - opened).count());
            else
                ++r.failed;
        }
        ::close(fd);
    }
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return r;
}

// A registered unit that connects anew every 100 ms while it runs, scans item 3 and closes: how
// long its connect and answer take (ms) while strangers crowd the listener.
class Prober {
  public:
    Prober(std::uint16_t port, std::string from) {
        thread_ = std::thread([this, port, from] {
            const std::string request = "X" + load::ItemBarcode(3) + "\r";
            const std::string want = load::ItemAnswer(3);
            while (!stop_) {
                const auto start = Clock::now();
                const int fd = load::ConnectFrom(from, port);
                std::string got(want.size(), '\0');
                const bool ok = fd >= 0 && load::WriteAll(fd, request.data(), request.size()) &&
                                load::ReadExactly(fd, got.data(), got.size()) && got == want;
                if (fd >= 0)
                    ::close(fd);
                if (ok)
                    ms_.push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                else
                    ++failed_;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    // Stops and returns the times.
    std::vector<double> Finish() {
        stop_ = true;
        thread_.join();
        return ms_;
    }
    std::size_t Failed() const { return failed_; }

  private:
    std::atomic<bool> stop_{false};
    std::vector<double> ms_;
    std::size_t failed_ = 0;
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    if (count <= 0) {
        std::fprintf(stderr, "usage: bench_connection_abuse [CONNECTIONS]\n");
        return 2;
    }
    std::printf("connection abuse: %d connections from the unregistered %s, per way and server\n\n",
                count, kStranger);
    // One registered unit, a bystander that stays connected and is served throughout.
    load::ItemLoad tellmark(2, 10);
    ClosingFloor floor;
    const int bystander = load::ConnectFrom(load::UnitAddress(0), tellmark.Server().Port());
    if (bystander < 0 || !load::WaitFor([&] { return tellmark.Server().WorkerCount() == 1; },
                                        std::chrono::seconds(5))) {
        std::fprintf(stderr, "the bystander could not connect\n");
        return 1;
    }

    std::printf("%-8s %-9s %12s %9s %8s %13s %13s\n", "way", "server", "conns/s", "seconds",
                "failed", "close p50 us", "close p99 us");
    bool ok = true;
    // The prober alone first, for its baseline.
    Prober alone(tellmark.Server().Port(), load::UnitAddress(1));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::vector<double> quietMs = alone.Finish();
    std::vector<double> crowdedMs;
    std::size_t probesFailed = alone.Failed();
    for (const bool hold : {false, true}) {
        const char* way = hold ? "held" : "dropped";
        const AbuseResult base = Abuse(floor.Port(), count, hold);
        std::optional<Prober> prober;
        if (!hold)
            prober.emplace(tellmark.Server().Port(), load::UnitAddress(1));
        const AbuseResult subject = Abuse(tellmark.Server().Port(), count, hold);
        if (prober) {
            crowdedMs = prober->Finish();
            probesFailed += prober->Failed();
        }
        for (const auto* r : {&base, &subject}) {
            auto samples = r->closeUs;
            std::printf("%-8s %-9s %12.0f %9.2f %8zu %13.1f %13.1f\n", way,
                        r == &base ? "floor" : "tellmark", count / r->seconds, r->seconds,
                        r->failed, load::Percentile(samples, 0.5), load::Percentile(samples, 0.99));
        }
        std::printf("%-8s tellmark / floor: conns/s x%.2f\n", way, base.seconds / subject.seconds);
        ok &= subject.failed == 0;
    }

    const double quietP50 = load::Percentile(quietMs, 0.5);
    const double crowdedP50 = load::Percentile(crowdedMs, 0.5);
    std::printf(
        "\na registered unit connecting and scanning every 100 ms: alone p50 %.2f ms, "
        "max %.1f ms (%zu); among the dropped strangers p50 %.2f ms (x%.1f), p99 %.1f ms, "
        "max %.1f ms (%zu); %zu failed\n",
        quietP50, quietMs.empty() ? 0 : quietMs.back(), quietMs.size(), crowdedP50,
        quietP50 > 0 ? crowdedP50 / quietP50 : 0, load::Percentile(crowdedMs, 0.99),
        crowdedMs.empty() ? 0 : crowdedMs.back(), crowdedMs.size(), probesFailed);
    ok &= probesFailed == 0;

    const auto settle = Clock::now();
    const bool drained = load::WaitFor([&] { return tellmark.Server().WorkerCount() == 1; },
                                       std::chrono::seconds(10));
    const double settleMs =
        std::chrono::duration<double, std::milli>(Clock::now() - settle).count();
    // The bystander is still served.
    const std::string request = "X" + load::ItemBarcode(3) + "\r";
    const std::string want = load::ItemAnswer(3);
    std::string got(want.size(), '\0');
    const bool served = load::WriteAll(bystander, request.data(), request.size()) &&
                        load::ReadExactly(bystander, got.data(), got.size()) && got == want;
    ::close(bystander);
    const bool released = load::WaitFor([&] { return tellmark.Server().WorkerCount() == 0; },
                                        std::chrono::seconds(10));
    // Only the bystander's scan and the prober's are logged.
    const bool quiet = tellmark.Events().lines == 1 + quietMs.size() + crowdedMs.size() &&
                       tellmark.Connected().size() == 0;

    std::printf("\nevery stranger's connection closed by the server:   %s\n", ok ? "ok" : "FAILED");
    std::printf("no stranger's worker left (%.0f ms after the last):  %s\n", settleMs,
                drained ? "ok" : "FAILED");
    std::printf("the bystander served, then let go of:               %s\n",
                served && released ? "ok" : "FAILED");
    std::printf("no event for a stranger:                            %s\n",
                quiet ? "ok" : "FAILED");
    ok &= drained && served && released && quiet;
    std::printf("\n%s\n", ok ? "all checks passed" : "some checks FAILED");
    return ok ? 0 : 1;
}
