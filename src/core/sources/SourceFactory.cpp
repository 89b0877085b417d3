/*
 * Builds one shared instance of each price source with its default construction.
 */
#include "sources/SourceFactory.h"

#include <memory>

#include "sources/CorvanePriceSource.h"
#include "sources/ItemPriceLookup.h"
#include "sources/KestrelPriceSource.h"
#include "sources/RandomPrizeSource.h"

namespace tellmark {

PriceSources MakePriceSources() {
    PriceSources sources;
    sources.kestrel = std::make_shared<KestrelPriceSource>();
    sources.corvane = std::make_shared<CorvanePriceSource>();
    sources.items = std::make_shared<ItemPriceSource>();
    // With no seed source given, the prize draws are seeded from the clock.
    sources.prize = std::make_shared<RandomPrizeSource>();
    return sources;
}

}  // namespace tellmark
