#pragma once
// The prize slot of the price sources: RandomPrizeLookup with the folder and the range of the held
// settings in force for the request.
#include <string>

#include "server/PriceSource.h"
#include "sources/RandomPrizeLookup.h"

namespace tellmark {

class RandomPrizeSource final : public PriceSource {
  public:
    explicit RandomPrizeSource(RandomPrizeLookup::SeedSource seeds = {})
        : lookup_(std::move(seeds)) {}

    // The unit's record is not used.
    LookupResult Lookup(const tTellmarkUnit& unit, const std::string& code,
                        const HeldSettings& settings) override;

  private:
    RandomPrizeLookup lookup_;
};

}  // namespace tellmark
