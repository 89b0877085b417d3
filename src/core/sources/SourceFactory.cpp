#include "sources/SourceFactory.h"

#include "sources/CorvanePriceSource.h"

namespace tellmark {

PriceSources MakePriceSources(ServerEvents* /*events*/) {
    PriceSources sources;
    sources.corvane = std::make_shared<CorvanePriceSource>();
    return sources;
}

}  // namespace tellmark
