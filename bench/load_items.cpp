// The item-table source under the full load: 500 units connected at once, each from a loopback
// address of its own, each scanning 1,000 codes of which half are items of the table. Prints the
// scans per second and the p50/p99 latency of Tellmark's server against the floor server
// (BenchSupport.h) driven alike in the same run, and the verdicts of the checks: every answer the
// one its own code must get, ScanCount raised exactly once per found scan, every unit listed while
// connected, and no worker and no listed unit left once the units have gone. Exits non-zero when a
// check fails.
//
//     bench_load_items [UNITS [SCANS]]    (defaults 500 and 1000)
#include <cstdio>
#include <cstdlib>

#include "BenchSupport.h"
#include "testkit/ItemLoad.h"

namespace {

using namespace tellmark;

constexpr int kItems = 10000;
constexpr int kFloorScans = 200;  // per unit: the floor needs fewer for steady figures

const char* Verdict(bool ok) {
    return ok ? "ok" : "FAILED";
}

}  // namespace

int main(int argc, char** argv) {
    const int units = argc > 1 ? std::atoi(argv[1]) : 500;
    const int scans = argc > 2 ? std::atoi(argv[2]) : 1000;
    if (units <= 0 || units > 60000 || scans < 0 || scans % 2 != 0) {
        std::fprintf(stderr, "usage: bench_load_items [UNITS [SCANS]] (SCANS even)\n");
        return 2;
    }
    bench::RaiseOpenFileLimit(static_cast<rlim_t>(units) * 2 + 256);
    std::printf("load: %d units at once, %d scans each (half found), items table of %d items\n",
                units, scans, kItems);

    // The floor: the same units, one fixed answer for every code, no look-up.
    bench::FloorServer floor(load::kNotFoundBytes);
    load::DriveReport base = load::DriveUnits(
        floor.Port(), units, kFloorScans,
        [](int u, int k) { return std::to_string(u * 10000 + k); },
        [](int, int) { return load::kNotFoundBytes; }, [&floor] { return floor.Workers(); });
    load::WaitFor([&] { return floor.Workers() == 0; }, std::chrono::seconds(30));
    floor.Stop();

    const auto setupStart = std::chrono::steady_clock::now();
    load::ItemLoad tellmarkLoad(units, kItems);
    const double setupSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - setupStart).count();
    load::LoadReport r = tellmarkLoad.Run(scans);

    const double baseRate = base.seconds > 0 ? static_cast<double>(base.scans) / base.seconds : 0;
    const double rate =
        r.drive.seconds > 0 ? static_cast<double>(r.drive.scans) / r.drive.seconds : 0;
    const double baseP50 = load::Percentile(base.latencyUs, 0.50);
    const double baseP99 = load::Percentile(base.latencyUs, 0.99);
    const double p50 = load::Percentile(r.drive.latencyUs, 0.50);
    const double p99 = load::Percentile(r.drive.latencyUs, 0.99);
    const double pMax = r.drive.latencyUs.empty() ? 0 : r.drive.latencyUs.back();

    std::printf("\n%-9s %9s %9s %11s %9s %8s\n", "server", "p50 us", "p99 us", "scans/s", "scans",
                "seconds");
    std::printf("%-9s %9.1f %9.1f %11.0f %9zu %8.1f\n", "floor", baseP50, baseP99, baseRate,
                base.scans, base.seconds);
    std::printf("%-9s %9.1f %9.1f %11.0f %9zu %8.1f   (max %.1f ms; table made in %.1f s)\n",
                "tellmark", p50, p99, rate, r.drive.scans, r.drive.seconds, pMax / 1000,
                setupSeconds);
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    std::printf("tellmark / floor: p50 x%.2f  p99 x%.2f  scans/s x%.3f\n\n", ratio(p50, baseP50),
                ratio(p99, baseP99), ratio(rate, baseRate));

    const bool floorOk = base.failedUnits == 0 && base.wrongAnswers == 0;
    std::printf("floor answered every scan:                            %s\n", Verdict(floorOk));
    std::printf(
        "every scan answered, in order, on its own connection: %s (%zu of %zu, %zu wrong, "
        "%zu units failed)\n",
        Verdict(r.AnsweredAll()), r.drive.scans, r.expectedScans, r.drive.wrongAnswers,
        r.drive.failedUnits);
    std::printf(
        "ScanCount adds up to the found scans:                 %s (sum %lld for %zu found; "
        "%zu items miscounted; log lines %zu, found %zu)\n",
        Verdict(r.CountsExact()), static_cast<long long>(r.scanCountSum), r.expectedFound,
        r.itemsMiscounted, r.logLines, r.foundLogLines);
    if (!r.drive.firstWrong.empty()) {
        std::string shown;
        for (const char c : r.drive.firstWrong)
            shown += c == '\x1b' ? std::string("<ESC>")
                     : c == '\r' ? ""
                     : c == '\n' ? " | "
                                 : std::string(1, c);
        std::printf("  first wrong answer: %s\n", shown.c_str());
    }
    const bool listed = r.peakConnected == static_cast<std::size_t>(units);
    std::printf("every unit listed while connected:                    %s (%zu at most)\n",
                Verdict(listed), r.peakConnected);
    std::printf(
        "no worker and no listed unit left after:              %s (%zu workers, %zu listed)\n",
        Verdict(r.AllLetGo()), r.workersAfter, r.connectedAfter);
    const bool ok = floorOk && r.AnsweredAll() && r.CountsExact() && listed && r.AllLetGo();
    std::printf("\n%s\n", ok ? "all checks passed" : "some checks FAILED");
    return ok ? 0 : 1;
}
