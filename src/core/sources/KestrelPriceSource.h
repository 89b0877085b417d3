#pragma once
// The polling price source as the server calls it: the scanned code is converted to a number and
// looked up in the unit's polling tables (KestrelPriceLookup) in the polling data folder of the
// settings in force.
#include <optional>
#include <string>
#include <string_view>

#include "server/PriceSource.h"

namespace tellmark {

// The code as a number. The whole text must be a decimal number: an optional sign, digits with an
// optional decimal point (at least one digit in all), and an optional exponent (e or E, an
// optional sign, digits). Blanks before and after the number are ignored, as register keyboards
// and scanners may pad a code. Nothing for empty text, for any other character (letters, a
// thousands separator, a second point, "inf", "nan", hexadecimal) and for a number too large or
// too small to hold.
std::optional<double> ParseKestrelCode(std::string_view code);

class KestrelPriceSource final : public PriceSource {
  public:
    // Throws LookupError for a code that is no number (the server then closes the connection
    // without an answer); every other failure answers not found.
    LookupResult Lookup(const tTellmarkUnit& unit, const std::string& code,
                        const HeldSettings& settings) override;
};

}  // namespace tellmark
