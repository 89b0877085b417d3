#pragma once
// Builds the four price sources that the server dispatches to.
#include "server/PriceSource.h"
#include "server/ServerEvents.h"

namespace tellmark {

// events receives the operator messages that a source raises while serving (may be null).
PriceSources MakePriceSources(ServerEvents* events);

}  // namespace tellmark
