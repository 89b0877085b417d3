#include "sources/SourceFactory.h"

#include "sources/ItemPriceLookup.h"

namespace tellmark {

PriceSources MakePriceSources(ServerEvents* /*events*/) {
    PriceSources sources;
    sources.items = std::make_shared<ItemPriceSource>();
    return sources;
}

}  // namespace tellmark
