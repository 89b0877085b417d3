#pragma once
// The whole numbers of a range in a uniformly random order, each exactly once, produced one at a
// time. Only the numbers handed out so far cost memory (a lazy Fisher-Yates shuffle), so a range
// of four billion numbers is as cheap to start as a range of ten.
#include <cstdint>
#include <optional>
#include <random>
#include <unordered_map>

namespace tellmark {

class RangeShuffle {
  public:
    // The numbers low, low + 1, ..., low + count - 1.
    RangeShuffle(std::int64_t low, std::uint64_t count, std::uint64_t seed);

    // The next number, or nothing once every number of the range has been handed out.
    std::optional<std::int64_t> Next();

    std::uint64_t Remaining() const { return count_ - handed_; }

  private:
    std::uint64_t Slot(std::uint64_t index) const;

    std::int64_t low_;
    std::uint64_t count_;
    std::uint64_t handed_ = 0;
    std::mt19937_64 random_;
    // Positions whose number differs from the position itself.
    std::unordered_map<std::uint64_t, std::uint64_t> swapped_;
};

}  // namespace tellmark
