#include "sources/SourceFactory.h"

#include <memory>

#include "sources/RandomPrizeSource.h"

namespace tellmark {

PriceSources MakePriceSources(ServerEvents* events) {
    PriceSources sources;
    sources.prize = std::make_shared<RandomPrizeSource>(events);
    return sources;
}

}  // namespace tellmark
