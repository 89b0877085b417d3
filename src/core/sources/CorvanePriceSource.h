#pragma once
// The server's Corvane source: enters the apartment on the worker, looks the code up, and leaves
// the apartment again, also when the look-up fails.
#include "server/PriceSource.h"

namespace tellmark {

class CorvanePriceSource final : public PriceSource {
  public:
    // Throws LookupError when Corvane cannot be asked or its answer is too short.
    LookupResult Lookup(const tTellmarkUnit& unit, const std::string& code,
                        const HeldSettings& settings) override;
};

}  // namespace tellmark
