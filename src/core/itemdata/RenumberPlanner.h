#pragma once
// The order in which Renumber writes the new numbers, so that the table holds no number twice
// that it did not hold twice before at any moment between two of its transactions: a renumber
// stopped after any of them (cancelled, or the program ended) leaves every item with a number and
// nothing duplicated that was not before.
//
// Items take the numbers 1, 2, 3, ... in barcode order. An item whose new number no other item
// holds takes it at once; an item whose new number is still held waits until its holder has moved
// on, and then takes it. What waits at the end are rings of items each holding the number of the
// next: one item of each ring first moves to a number that no item holds (above the highest
// number, or below the lowest), the others follow round the ring, and the first one takes its own
// number last. Every item thus gets one write, plus one for each ring.
//
// Pure arithmetic on the numbers; it keeps a few integers per item (about 20 bytes).
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tellmark {

class RenumberPlanner {
  public:
    // A new number for a row (row id, number).
    using Write = std::pair<std::int64_t, std::int32_t>;

    // count: the items to renumber. holders: for each number 1..count, how many items hold it
    // now (holders[0] is not used; a shorter list counts the rest as none). lowest and highest:
    // the lowest and the highest number held now (nothing when no item has a number).
    RenumberPlanner(std::int64_t count, std::vector<std::int32_t> holders,
                    std::optional<std::pair<std::int64_t, std::int64_t>> range);

    // The next item in barcode order: its row id and its number now (nothing for null). Appends
    // the writes that can be made now.
    void Feed(std::int64_t rowId, std::optional<std::int64_t> number, std::vector<Write>& out);
    // After the last item: appends the writes of the items still waiting, ring by ring, about
    // `batch` at a time (whole rings at least one item). False once nothing is left.
    bool Finish(std::vector<Write>& out, std::size_t batch);

    // Items fed so far, and items that have their new number (written or already right).
    std::int64_t Fed() const { return fed_; }
    std::int64_t Settled() const { return settled_; }
    // Items that kept their old number because no free number was left to start a ring with
    // (every 32-bit number above the highest and below the lowest taken).
    std::int64_t Left() const { return left_; }

  private:
    static constexpr std::int64_t kNone = INT64_MIN;
    void Grow(std::int64_t number);
    void Assign(std::int64_t rowId, std::int64_t number, std::vector<Write>& out);
    // The item held `number` and has moved off it: the item waiting for it may take it, and so
    // on along the chain.
    void Release(std::int64_t number, std::vector<Write>& out);
    std::optional<std::int64_t> Spare(std::int64_t number) const;

    std::vector<std::int32_t> holders_;
    std::vector<std::int64_t> waiting_;     // by number: the row waiting for it, or kNone
    std::vector<std::int64_t> waitingOld_;  // by number: that row's number now, or kNone (null)
    std::int64_t highest_ = 0;
    std::int64_t lowest_ = 1;
    std::int64_t fed_ = 0;
    std::int64_t settled_ = 0;
    std::int64_t left_ = 0;
    std::int64_t nextWaiting_ = 1;  // where Finish looks for the next ring
    // Items of a ring that moved to a spare number and wait for their own: (row id, number).
    std::vector<std::pair<std::int64_t, std::int64_t>> parked_;
};

}  // namespace tellmark
