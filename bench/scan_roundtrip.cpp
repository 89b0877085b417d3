// Scan round trip: Tellmark's server against the floor server (BenchSupport.h), both on loopback
// in this process. For 1, 50 and 500 units at once it prints the p50 and p99 latency of a scan and
// the scans per second of each, and Tellmark's ratios against the floor; then the resident memory
// that one idle connection costs, at 1000 idle connections.
//
// Tellmark runs with 127.0.0.1 registered, every source answering "not found" and the scan log
// going to a sink that drops it, so the figures are those of the server and its protocol alone.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "BenchSupport.h"
#include "platform/IniFile.h"
#include "server/TellmarkServer.h"
#include "settings/ConnectedUnitList.h"
#include "settings/SettingsStore.h"

namespace {

using namespace std::chrono_literals;
using namespace tellmark;
using namespace tellmark::bench;

constexpr int kConcurrency[] = {1, 50, 500};
constexpr int kScansPerRound = 5000;  // per server, split evenly over the connections
constexpr int kRounds = 10;           // floor and Tellmark alternate, in turn first
constexpr int kIdleConnections = 1000;
constexpr double kP50Target = 1.3;
constexpr double kIdleTargetKiB = 64;

class DropEverything final : public ServerEvents {};

// A settings file with 127.0.0.1 registered, in a fresh temporary folder.
std::filesystem::path WriteSettings() {
    std::string dir = (std::filesystem::temp_directory_path() / "tellmark-bench-XXXXXX").string();
    if (!mkdtemp(dir.data()))
        throw std::runtime_error("cannot make a temporary folder");
    std::filesystem::path path = std::filesystem::path(dir) / "tellmark.INI";
    std::ofstream(path) << "[Server]\nPort=0\nUseKestrelPrice=0\n"
                           "[PEER 127.0.0.1]\nIPAddress=127.0.0.1\nStoreName=Bench\n";
    return path;
}

struct Idle {
    double perConnectionKiB = 0;
    bool complete = false;
};

template <class WorkerCount>
Idle MeasureIdle(std::uint16_t port, WorkerCount workers) {
    const std::size_t base = workers();
    const long before = ResidentKiB();
    IdleConnections idle(port, kIdleConnections);
    Idle result;
    result.complete = WaitUntil([&] { return workers() >= base + kIdleConnections; }, 30s);
    std::this_thread::sleep_for(200ms);  // let every worker reach its blocking read
    const long after = ResidentKiB();
    result.perConnectionKiB = static_cast<double>(after - before) / kIdleConnections;
    return result;
}

}  // namespace

int main() {
    const rlim_t files = RaiseOpenFileLimit(3 * kIdleConnections + 1024);
    std::printf(
        "scan round trip: Tellmark's server against the floor (one thread per connection,\n"
        "blocking POSIX sockets, read to CR, write the not-found answer), loopback,\n"
        "%d scans per server and round, %d rounds, open-file limit %llu\n\n",
        kScansPerRound, kRounds, static_cast<unsigned long long>(files));

    const std::filesystem::path settingsPath = WriteSettings();
    SettingsStore store;
    store.LoadAtStartup(IniFile(settingsPath));
    ConnectedUnitList connected;
    DropEverything events;
    TellmarkServer server(store, connected, PriceSources{}, &events);
    try {
        server.Start(0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot start Tellmark's server: %s\n", e.what());
        return 1;
    }
    FloorServer floor;

    // Memory first, while both servers are fresh.
    Idle tellmarkIdle = MeasureIdle(server.Port(), [&] { return server.WorkerCount(); });
    WaitUntil([&] { return server.WorkerCount() == 0; }, 30s);
    Idle floorIdle = MeasureIdle(floor.Port(), [&] { return floor.Workers(); });
    WaitUntil([&] { return floor.Workers() == 0; }, 30s);

    PrintLatencyHeader();
    bool allOk = true;
    std::vector<std::pair<int, Comparison>> rows;
    for (int connections : kConcurrency) {
        const int scansEach = std::max(1, kScansPerRound / connections);
        Comparison c = Compare(server.Port(), floor.Port(), connections, scansEach, kRounds,
                               kNotFoundAnswer.size());
        PrintLatencyRow(connections, "floor", c.floor);
        PrintLatencyRow(connections, "tellmark", c.subject);
        rows.emplace_back(connections, c);
        // The workers of the finished connections end before the next concurrency starts.
        WaitUntil([&] { return server.WorkerCount() == 0 && floor.Workers() == 0; }, 30s);
    }

    std::printf("\nTellmark / floor (p50: median of the rounds' ratios; target <= %.2f)\n",
                kP50Target);
    for (const auto& [connections, c] : rows) {
        allOk &= PrintRatioRow(connections, "tellmark", c, kP50Target);
    }

    std::printf("\nresident memory per idle connection, %d idle connections\n", kIdleConnections);
    std::printf("floor     %7.1f KiB%s\n", floorIdle.perConnectionKiB,
                floorIdle.complete ? "" : " (not every worker started)");
    const bool idleOk = tellmarkIdle.complete && tellmarkIdle.perConnectionKiB <= kIdleTargetKiB;
    std::printf("tellmark  %7.1f KiB%s   %s (target <= %.0f KiB)\n", tellmarkIdle.perConnectionKiB,
                tellmarkIdle.complete ? "" : " (not every worker started)",
                idleOk ? "ok" : "MISSED", kIdleTargetKiB);
    allOk &= idleOk;

    server.Stop();
    floor.Stop();
    std::filesystem::remove_all(settingsPath.parent_path());
    std::printf("\n%s\n", allOk ? "all targets met" : "some targets MISSED");
    return 0;
}
