#include "sources/SourceFactory.h"

#include "sources/KestrelPriceSource.h"

namespace tellmark {

PriceSources MakePriceSources(ServerEvents* /*events*/) {
    PriceSources sources;
    sources.kestrel = std::make_shared<KestrelPriceSource>();
    return sources;
}

}  // namespace tellmark
