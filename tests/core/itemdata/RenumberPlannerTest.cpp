// The order of Renumber's writes: after every single write no number is held more often than it
// was before (or once), and at the end every item holds its place in barcode order, with one write
// per item that moves and one more per ring of items holding each other's numbers.
#include "itemdata/RenumberPlanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <numeric>
#include <random>

namespace tellmark {
namespace {

using Numbers = std::vector<std::optional<std::int64_t>>;

struct Outcome {
    Numbers final;
    std::size_t writes = 0;
    std::int64_t left = 0;
};

// Plans the renumbering of items in barcode order holding `numbers` (row ids 1, 2, ...) and
// applies every write in turn, checking each step.
Outcome Plan(const Numbers& numbers, std::size_t batch = 3) {
    const auto count = static_cast<std::int64_t>(numbers.size());
    std::vector<std::int32_t> holders(numbers.size() + 1, 0);
    std::map<std::int64_t, int> before;
    std::optional<std::pair<std::int64_t, std::int64_t>> range;
    for (const auto& n : numbers) {
        if (!n)
            continue;
        ++before[*n];
        if (*n >= 1 && *n <= count)
            ++holders[static_cast<std::size_t>(*n)];
        range = range ? std::make_pair(std::min(range->first, *n), std::max(range->second, *n))
                      : std::make_pair(*n, *n);
    }
    RenumberPlanner planner(count, holders, range);
    Outcome outcome;
    outcome.final = numbers;
    std::map<std::int64_t, int> now = before;
    auto apply = [&](const std::vector<RenumberPlanner::Write>& writes) {
        for (const auto& [rowId, number] : writes) {
            auto& held = outcome.final[static_cast<std::size_t>(rowId - 1)];
            if (held)
                --now[*held];
            held = number;
            const int holding = ++now[number];
            EXPECT_LE(holding, std::max(1, before.count(number) ? before[number] : 0))
                << "number " << number << " held twice after write " << outcome.writes;
            ++outcome.writes;
        }
    };
    std::vector<RenumberPlanner::Write> writes;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        writes.clear();
        planner.Feed(static_cast<std::int64_t>(i + 1), numbers[i], writes);
        apply(writes);
    }
    for (bool more = true; more;) {
        writes.clear();
        more = planner.Finish(writes, batch);
        apply(writes);
    }
    EXPECT_EQ(planner.Fed(), count);
    EXPECT_EQ(planner.Settled() + planner.Left(), count);
    outcome.left = planner.Left();
    return outcome;
}

Numbers InOrder(std::int64_t count) {
    Numbers n;
    for (std::int64_t i = 1; i <= count; ++i)
        n.push_back(i);
    return n;
}

TEST(RenumberPlanner, EveryItemTakesItsPlaceWithoutANumberHeldTwice) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    const std::nullopt_t null = std::nullopt;
    const struct {
        const char* name;
        Numbers numbers;
        std::size_t writes;
    } cases[] = {
        {"already in order", InOrder(6), 0},
        {"a gap after a deletion", {1, 3, 4, 5}, 3},
        {"a number held twice", {1, 3, 4, 5, 5}, 3},
        {"reversed: two rings", {5, 4, 3, 2, 1}, 6},
        {"nulls, zero, negatives, numbers beyond the count", {null, 7, 7, 0, -3, 2, 2, 100}, 9},
        {"a chain", {kMax, 1, 3, 2}, 3},
        {"a ring started below the lowest number", {2, 3, 1, kMax}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = Plan(c.numbers);
        EXPECT_EQ(o.final, InOrder(std::ssize(c.numbers)));
        EXPECT_EQ(o.writes, c.writes);
        EXPECT_EQ(o.left, 0);
    }
}

TEST(RenumberPlanner, ShuffledTablesNeedAboutOneWritePerItem) {
    for (unsigned seed : {1u, 2u, 3u}) {
        Numbers numbers = InOrder(500);
        std::shuffle(numbers.begin(), numbers.end(), std::mt19937(seed));
        const Outcome o = Plan(numbers, 37);
        EXPECT_EQ(o.final, InOrder(500));
        EXPECT_LE(o.writes, 500u + 20u);  // a random order holds a handful of rings
    }
}

TEST(RenumberPlanner, WithoutASpareNumberARingKeepsItsNumbers) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    // Items 1 and 2 hold each other's numbers, and every number above and below is out of reach.
    const Outcome o = Plan({2, 1, kMax, kMin});
    EXPECT_EQ(o.final, (Numbers{2, 1, 3, 4}));
    EXPECT_EQ(o.left, 2);
}

}  // namespace
}  // namespace tellmark
