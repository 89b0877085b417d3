#include "sources/SourceFactory.h"

namespace tellmark {

PriceSources MakePriceSources(ServerEvents* /*events*/) {
    PriceSources sources;
    return sources;
}

}  // namespace tellmark
