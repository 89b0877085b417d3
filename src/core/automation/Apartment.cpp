#include "automation/Apartment.h"

#include "automation/AutomationError.h"

namespace tellmark {

namespace {
thread_local int tDepth = 0;
}

void Apartment::Enter() {
    ++tDepth;
}

void Apartment::Leave() {
    if (tDepth == 0)
        throw AutomationError(TM_E_FAIL, "Leaving an apartment that was not entered");
    --tDepth;
}

bool Apartment::Entered() {
    return tDepth > 0;
}

int Apartment::Depth() {
    return tDepth;
}

ApartmentScope::~ApartmentScope() {
    // The scope entered, so the depth is above zero and Leave cannot throw.
    --tDepth;
}

}  // namespace tellmark
