#pragma once
// The system's decimal separator for numbers (not money): the decimal point of the locale's
// LC_NUMERIC, as the environment names it.
#include <string>

namespace tellmark {

// The decimal point of the named locale ("" is the environment's); "." when the locale cannot be
// loaded or names none.
std::string DecimalSeparatorOf(const std::string& localeName);
// The environment's, read on the first call.
const std::string& DecimalSeparator();

}  // namespace tellmark
