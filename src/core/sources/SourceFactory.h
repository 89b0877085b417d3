#pragma once
// Builds the four price sources that the server dispatches to.
#include "server/PriceSource.h"

namespace tellmark {

PriceSources MakePriceSources();

}  // namespace tellmark
