/*
 * Answers a prize scan by passing the TicketDataPath folder and the RanGenStart..RanGenEnd range
 * of the held settings to RandomPrizeLookup, then adding any engine notices to the operator
 * message.
 */
#include "sources/RandomPrizeSource.h"

#include "sources/ItemPriceLookup.h"

namespace tellmark {

LookupResult RandomPrizeSource::Lookup(const tTellmarkUnit& /*unit*/, const std::string& code,
                                       const HeldSettings& settings) {
    LookupResult result =
        lookup_.Lookup(settings.TicketDataPath, settings.RanGenStart, settings.RanGenEnd, code);
    const std::string notices = EngineNoticesMessage();
    if (!notices.empty()) {
        // The notices go after the look-up's own message on a new line, or stand alone when that
        // message is empty.
        result.operatorMessage =
            result.operatorMessage.empty() ? notices : result.operatorMessage + "\n" + notices;
    }
    return result;
}

}  // namespace tellmark
