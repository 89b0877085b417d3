// Scan round trip: Tellmark's server against the floor server (BenchSupport.h), both on loopback
// in this process. For 1, 50 and 500 units at once it prints the p50 and p99 latency of a scan and
// the scans per second of each, and Tellmark's ratios against the floor; then the resident memory
// that one idle connection costs, at 1000 idle connections, each server measured in a fresh child
// process.
//
// Tellmark runs with 127.0.0.1 registered, every source answering "not found" and the scan log
// going to a sink that drops it, so the figures are those of the server and its protocol alone.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "BenchSupport.h"
#include "platform/IniFile.h"
#include "server/TellmarkServer.h"
#include "settings/ConnectedUnitList.h"
#include "settings/SettingsStore.h"

namespace {

using namespace tellmark;
using namespace tellmark::bench;

constexpr int kConcurrency[] = {1, 50, 500};
constexpr int kScansPerRound = 5000;  // per server, split evenly over the connections
constexpr int kRounds = 10;           // floor and Tellmark alternate, in turn first
constexpr int kIdleConnections = 1000;
constexpr double kP50Target = 1.3;
constexpr double kIdleTargetKiB = 64;

class DropEverything final : public ServerEvents {};

// Tellmark's server on an ephemeral port with 127.0.0.1 registered and not-found sources.
class TellmarkUnderTest {
  public:
    explicit TellmarkUnderTest(const std::filesystem::path& settings)
        : server_(store_, connected_, PriceSources{}, &events_) {
        store_.LoadAtStartup(IniFile(settings));
        server_.Start(0);
    }
    Target AsTarget() {
        return {server_.Port(), [this] { return server_.WorkerCount(); }};
    }

  private:
    SettingsStore store_;
    ConnectedUnitList connected_;
    DropEverything events_;
    TellmarkServer server_;
};

Target FloorTarget(FloorServer& floor) {
    return {floor.Port(), [&floor] { return floor.Workers(); }};
}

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

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main() {
    const auto started = std::chrono::steady_clock::now();
    const rlim_t files = RaiseOpenFileLimit(3 * kIdleConnections + 1024);
    std::printf(
        "scan round trip: Tellmark's server against the floor (one thread per connection,\n"
        "blocking POSIX sockets, read to CR, write the not-found answer) on loopback; one epoll\n"
        "client thread plays the units; %d scans per server and round, %d rounds; open-file\n"
        "limit %llu\n\n",
        kScansPerRound, kRounds, static_cast<unsigned long long>(files));

    const std::filesystem::path settings = WriteSettings();

    // Memory first, each server alone in a child process forked while this one has no threads.
    const double tellmarkIdle = MeasureInChild([&] {
        TellmarkUnderTest tellmark(settings);
        return IdleKiBPerConnection(tellmark.AsTarget(), kIdleConnections);
    });
    const double floorIdle = MeasureInChild([] {
        FloorServer floor;
        return IdleKiBPerConnection(FloorTarget(floor), kIdleConnections);
    });

    std::unique_ptr<TellmarkUnderTest> tellmark;
    try {
        tellmark = std::make_unique<TellmarkUnderTest>(settings);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot start Tellmark's server: %s\n", e.what());
        return 1;
    }
    FloorServer floor;

    PrintLatencyHeader();
    std::vector<std::pair<int, Comparison>> rows;
    for (int connections : kConcurrency) {
        const auto since = std::chrono::steady_clock::now();
        const int scansEach = std::max(1, kScansPerRound / connections);
        Comparison c = Compare(tellmark->AsTarget(), FloorTarget(floor), connections, scansEach,
                               kRounds, load::kNotFoundBytes.size());
        PrintLatencyRow(connections, "floor", c.floor);
        PrintLatencyRow(connections, "tellmark", c.subject);
        std::printf("       (%.1f s)\n", Seconds(since));
        rows.emplace_back(connections, c);
    }

    bool allOk = true;
    std::printf("\nTellmark / floor (p50: median of the rounds' ratios; target <= %.2f)\n",
                kP50Target);
    for (const auto& [connections, c] : rows)
        allOk &= PrintRatioRow(connections, "tellmark", c, kP50Target);

    std::printf("\nresident memory per idle connection, %d idle connections\n", kIdleConnections);
    auto kib = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f KiB", v);
        return v < 0 ? std::string("failed") : std::string(text);
    };
    std::printf("floor     %s\n", kib(floorIdle).c_str());
    const bool idleOk = tellmarkIdle >= 0 && tellmarkIdle <= kIdleTargetKiB;
    std::printf("tellmark  %s   %s (target <= %.0f KiB)\n", kib(tellmarkIdle).c_str(),
                idleOk ? "ok" : "MISSED", kIdleTargetKiB);
    allOk &= idleOk;

    tellmark.reset();
    floor.Stop();
    std::filesystem::remove_all(settings.parent_path());
    std::printf("\n%s (%.0f s)\n", allOk ? "all targets met" : "some targets MISSED",
                Seconds(started));
    return 0;
}
