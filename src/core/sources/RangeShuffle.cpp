#include "sources/RangeShuffle.h"

namespace tellmark {

RangeShuffle::RangeShuffle(std::int64_t low, std::uint64_t count, std::uint64_t seed)
    : low_(low), count_(count), random_(seed) {}

std::uint64_t RangeShuffle::Slot(std::uint64_t index) const {
    auto it = swapped_.find(index);
    return it == swapped_.end() ? index : it->second;
}

std::optional<std::int64_t> RangeShuffle::Next() {
    if (handed_ >= count_)
        return std::nullopt;
    // Swap a random position of the untouched tail into the next position and hand it out.
    std::uniform_int_distribution<std::uint64_t> pick(handed_, count_ - 1);
    const std::uint64_t j = pick(random_);
    const std::uint64_t chosen = Slot(j);
    if (j != handed_)
        swapped_[j] = Slot(handed_);
    swapped_.erase(handed_);
    ++handed_;
    return low_ + static_cast<std::int64_t>(chosen);
}

}  // namespace tellmark
