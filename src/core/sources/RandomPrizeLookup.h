#pragma once
// The random-prize look-up. The codes that customers scan are prize codes, the items of TMItems;
// the prizes are the rows of RanNumbers (Number, Selected, Discount) in the same folder, each given
// out once. The first scan of a code draws a free number of the configured range, claims its prize
// and stores it in the item's Price; later scans show the stored prize.
//
// Every look-up runs as a whole under one lock shared by all random-prize look-ups of the process,
// so that no number is claimed twice and no code draws twice; each calling thread reaches the
// database through its own engine connection.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "server/PriceSource.h"

namespace tellmark {

class RandomPrizeLookup {
  public:
    // Gives the seed of each draw's generator (every draw seeds anew).
    using SeedSource = std::function<std::uint64_t()>;

    // Without a seed source the seeds come from the clock.
    explicit RandomPrizeLookup(SeedSource seeds = {});

    // The look-up of one scanned code with the prize table in folder and the range start..end.
    // Not found when RanNumbers is missing or no free number remains in the range; the first such
    // answer carries a message for the operator (operatorMessage), the next ones do not until the
    // condition has gone away. Throws
    // LookupError when the code is no 32-bit whole number or the database fails (apart from the
    // scan count, whose failure is ignored).
    LookupResult Lookup(const std::string& folder, int rangeStart, int rangeEnd,
                        const std::string& code);

    // The steps of a look-up; the caller holds the look-up lock. Engine failures are thrown as
    // EngineError.

    // -1 when no item has the code; otherwise the stored prize (the whole part of Price when it is
    // above 0, else 1), after filling the two lines and counting the scan.
    static std::int64_t ReadPrizeItem(std::int32_t code, const std::string& folder,
                                      std::string& firstLine, std::string& secondLine);
    // Claims a random free number of the range for the code and returns its amount; nothing when
    // every number of the range has been tried and none could be claimed.
    std::optional<std::int64_t> DrawPrize(std::int32_t code, const std::string& folder,
                                          int rangeStart, int rangeEnd);
    // Claims the number when its row exists and is not yet selected: sets Selected and writes the
    // amount (the whole part of Discount) into the item's Price, holding both rows before writing
    // either (the number is committed first).
    static bool ClaimNumber(std::int32_t code, const std::string& folder, std::int64_t number,
                            std::int64_t& amount);

    static std::string MissingTableMessage(const std::string& folder);
    static std::string UsedUpMessage(const std::string& folder, int rangeStart, int rangeEnd);

  private:
    SeedSource seeds_;
    // Guarded by the look-up lock. Each operator message is shown once until its condition has
    // gone away: the folder whose table was reported missing (cleared when a scan finds the table),
    // and the folder and range reported used up (cleared when a number is claimed).
    std::optional<std::string> missingTableTold_;
    std::optional<std::string> usedUpTold_;
};

}  // namespace tellmark
