#include "sources/SourceFactory.h"

#include <memory>

#include "sources/ItemPriceLookup.h"
#include "sources/RandomPrizeSource.h"

namespace tellmark {

PriceSources MakePriceSources(ServerEvents* events) {
    PriceSources sources;
    sources.items = std::make_shared<ItemPriceSource>();
    sources.prize = std::make_shared<RandomPrizeSource>(events);
    return sources;
}

}  // namespace tellmark
