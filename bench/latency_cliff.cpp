// How this machine's round trip grows with the server's work: the floor server (BenchSupport.h)
// against the same server spending a fixed time busy on each request before it answers, at 1
// connection. On a machine whose idle processors sleep deeply (a virtual machine, typically), the
// round trip does not grow by the work alone: past a few microseconds the client's processor has
// gone to sleep by the time the answer comes, and each round trip pays for waking it. The
// look-up benchmarks' ratios at 1 connection are to be read against this.
#include <chrono>
#include <cstdio>

#include "BenchSupport.h"

using namespace tellmark::bench;

int main() {
    constexpr int kScans = 2000;
    constexpr int kRounds = 6;
    std::printf(
        "round trip of a server busy for a fixed time per request, against the floor, 1 "
        "connection, %d scans per round, %d rounds\n\n"
        "busy us   floor p50 us   busy p50 us   p50 ratio (median of rounds)\n",
        kScans, kRounds);
    FloorServer floor(tellmark::load::kNotFoundBytes);
    const Target base{floor.Port(), [&] { return floor.Workers(); }};
    for (double busy : {0.0, 1.0, 2.0, 3.0, 4.0, 6.0, 10.0}) {
        FloorServer slow(tellmark::load::kNotFoundBytes, [busy](std::string_view) {
            const auto until = std::chrono::steady_clock::now() +
                               std::chrono::nanoseconds(static_cast<long>(busy * 1000));
            while (std::chrono::steady_clock::now() < until) {
            }
        });
        const Target subject{slow.Port(), [&] { return slow.Workers(); }};
        const Comparison c =
            Compare(subject, base, 1, kScans, kRounds, tellmark::load::kNotFoundBytes.size(), "1");
        std::printf("%7.1f   %12.1f   %11.1f   x%.2f\n", busy, c.floor.p50Us, c.subject.p50Us,
                    c.p50Ratio);
        slow.Stop();
    }
    return 0;
}
