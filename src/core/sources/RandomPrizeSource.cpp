#include "sources/RandomPrizeSource.h"

namespace tellmark {

LookupResult RandomPrizeSource::Lookup(const tTellmarkUnit& /*unit*/, const std::string& code,
                                       const HeldSettings& settings) {
    return lookup_.Lookup(settings.TicketDataPath, settings.RanGenStart, settings.RanGenEnd, code);
}

}  // namespace tellmark
