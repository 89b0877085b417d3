#include "itemdata/RenumberPlanner.h"

#include <algorithm>
#include <limits>

namespace tellmark {

RenumberPlanner::RenumberPlanner(std::int64_t count, std::vector<std::int32_t> holders,
                                 std::optional<std::pair<std::int64_t, std::int64_t>> range)
    : holders_(std::move(holders)) {
    if (range) {
        lowest_ = std::min<std::int64_t>(range->first, 1);
        highest_ = std::max(range->second, count);
    } else {
        highest_ = count;
    }
    Grow(count);
}

void RenumberPlanner::Grow(std::int64_t number) {
    const auto size = static_cast<std::size_t>(number) + 1;
    if (holders_.size() < size)
        holders_.resize(size, 0);
    if (waiting_.size() < size) {
        waiting_.resize(size, kNone);
        waitingOld_.resize(size, kNone);
    }
}

void RenumberPlanner::Assign(std::int64_t rowId, std::int64_t number, std::vector<Write>& out) {
    out.emplace_back(rowId, static_cast<std::int32_t>(number));
}

void RenumberPlanner::Feed(std::int64_t rowId, std::optional<std::int64_t> number,
                           std::vector<Write>& out) {
    const std::int64_t target = ++fed_;
    if (number == target) {
        ++settled_;
        return;
    }
    // More items than counted at the start (added meanwhile): their numbers were free then.
    Grow(target);
    highest_ = std::max(highest_, target);
    const auto t = static_cast<std::size_t>(target);
    if (holders_[t] == 0) {
        Assign(rowId, target, out);
        ++holders_[t];
        ++settled_;
        if (number)
            Release(*number, out);
    } else {
        waiting_[t] = rowId;
        waitingOld_[t] = number.value_or(kNone);
    }
}

void RenumberPlanner::Release(std::int64_t number, std::vector<Write>& out) {
    while (number >= 1 && number < static_cast<std::int64_t>(holders_.size())) {
        const auto n = static_cast<std::size_t>(number);
        if (--holders_[n] > 0 || waiting_[n] == kNone)
            return;
        const std::int64_t rowId = waiting_[n];
        const std::int64_t old = waitingOld_[n];
        waiting_[n] = kNone;
        Assign(rowId, number, out);
        ++holders_[n];
        ++settled_;
        if (old == kNone)
            return;
        number = old;
    }
}

std::optional<std::int64_t> RenumberPlanner::Spare(std::int64_t number) const {
    // A number that no item holds and no item will take, one for each number: above the highest
    // number (and above every new number), or else below the lowest.
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    const auto size = static_cast<std::int64_t>(holders_.size()) - 1;
    if (highest_ + size <= kMax)
        return highest_ + number;
    if (lowest_ - size >= kMin)
        return lowest_ - number;
    return std::nullopt;
}

bool RenumberPlanner::Finish(std::vector<Write>& out, std::size_t batch) {
    const std::size_t start = out.size();
    const auto size = static_cast<std::int64_t>(waiting_.size());
    while (out.size() - start < batch) {
        // Parked items whose own number has come free take it.
        for (std::size_t i = 0; i < parked_.size();) {
            const auto [rowId, number] = parked_[i];
            const auto n = static_cast<std::size_t>(number);
            if (holders_[n] == 0) {
                Assign(rowId, number, out);
                ++holders_[n];
                ++settled_;
                parked_[i] = parked_.back();
                parked_.pop_back();
            } else {
                ++i;
            }
        }
        while (nextWaiting_ < size && waiting_[static_cast<std::size_t>(nextWaiting_)] == kNone)
            ++nextWaiting_;
        if (nextWaiting_ >= size) {
            // Nothing waits any more: a parked item could only be held off by another parked one.
            left_ += static_cast<std::int64_t>(parked_.size());
            parked_.clear();
            return out.size() > start;
        }
        const std::int64_t number = nextWaiting_;
        const auto n = static_cast<std::size_t>(number);
        const std::int64_t rowId = waiting_[n];
        const std::int64_t old = waitingOld_[n];
        waiting_[n] = kNone;
        const auto spare = Spare(number);
        if (!spare) {
            ++left_;
            continue;
        }
        // Start the ring: off its old number, which the item waiting for it takes, and so on.
        Assign(rowId, *spare, out);
        parked_.emplace_back(rowId, number);
        if (old != kNone)
            Release(old, out);
    }
    return true;
}

}  // namespace tellmark
