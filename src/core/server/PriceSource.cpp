/*
 * Routes each look-up to one price source, chosen by the first settings flag that is set, in a
 * fixed order.
 */
#include "server/PriceSource.h"

namespace tellmark {

LookupResult DispatchLookup(const PriceSources& sources, const tTellmarkUnit& unit,
                            const std::string& code, const HeldSettings& settings) {
    if (settings.UseKestrelPrice)
        return sources.kestrel->Lookup(unit, code, settings);
    if (settings.UseCorvanePrice)
        return sources.corvane->Lookup(unit, code, settings);
    // Whatever the item table returns, its result never shows as on sale.
    if (settings.UseTicketOption) {
        LookupResult result = sources.items->Lookup(unit, code, settings);
        result.onSale = false;
        return result;
    }
    return sources.prize->Lookup(unit, code, settings);
}

}  // namespace tellmark
