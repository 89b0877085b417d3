#include "sources/SourceFactory.h"

#include "sources/CorvanePriceSource.h"
#include "sources/ItemPriceLookup.h"
#include "sources/KestrelPriceSource.h"

namespace tellmark {

PriceSources MakePriceSources(ServerEvents* /*events*/) {
    PriceSources sources;
    sources.corvane = std::make_shared<CorvanePriceSource>();
    sources.kestrel = std::make_shared<KestrelPriceSource>();
    sources.items = std::make_shared<ItemPriceSource>();
    return sources;
}

}  // namespace tellmark
