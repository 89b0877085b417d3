#pragma once
// How far a long run (on a table, a file) has come, read by another thread (the window's progress
// dialog, the command line's progress line) while the run goes on, and its Cancel, which the run
// looks at between two of its steps.
#include <atomic>
#include <cstdint>

namespace tellmark {

class RunProgress {
  public:
    void Set(std::int64_t done, std::int64_t total) {
        total_.store(total, std::memory_order_relaxed);
        done_.store(done, std::memory_order_relaxed);
    }
    std::int64_t Done() const { return done_.load(std::memory_order_relaxed); }
    std::int64_t Total() const { return total_.load(std::memory_order_relaxed); }
    // Done as a share of the total, 0 to 1.
    double Fraction() const {
        const std::int64_t total = Total();
        return total > 0 ? static_cast<double>(Done()) / static_cast<double>(total) : 0.0;
    }

    void Cancel() { cancelled_.store(true, std::memory_order_relaxed); }
    bool Cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

  private:
    std::atomic<std::int64_t> done_{0};
    std::atomic<std::int64_t> total_{0};
    std::atomic<bool> cancelled_{false};
};

}  // namespace tellmark
