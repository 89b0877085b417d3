#pragma once
// The answer that a unit receives for one request: Clear, then the line commands of the shape
// that the settings and the look-up result choose.
#include <string>

#include "server/PriceSource.h"
#include "settings/HeldSettings.h"

namespace tellmark {

class TerminalAnswer {
  public:
    // The shape is chosen by UseRanGenOption, then UseTicketOption, then the on-sale flag. The
    // look-up's texts go out unchanged except for the conversion to US-ASCII.
    static std::string Build(const LookupResult& result, const HeldSettings& settings);
};

}  // namespace tellmark
