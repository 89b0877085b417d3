/*
 * Wraps the Corvane look-up for the server. The ApartmentScope lives for the whole call, so the
 * apartment is left on return and also when the look-up throws.
 */
#include "sources/CorvanePriceSource.h"

#include "automation/Apartment.h"
#include "sources/CorvanePriceLookup.h"

namespace tellmark {

LookupResult CorvanePriceSource::Lookup(const tTellmarkUnit& unit, const std::string& code,
                                        const HeldSettings& settings) {
    const ApartmentScope apartment;
    LookupResult result;
    result.found = CorvanePriceLookup(unit, code, settings.CorvanePath, result.description,
                                      result.price, result.onSale, result.salePrice);
    return result;
}

}  // namespace tellmark
