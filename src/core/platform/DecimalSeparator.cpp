/*
 * Reads the decimal point from the LC_NUMERIC category of a named locale.
 */
#include "platform/DecimalSeparator.h"

#include <langinfo.h>
#include <locale.h>

namespace tellmark {

std::string DecimalSeparatorOf(const std::string& localeName) {
    locale_t loc = newlocale(LC_NUMERIC_MASK, localeName.c_str(), nullptr);
    if (loc == nullptr)
        return ".";
    const char* point = nl_langinfo_l(RADIXCHAR, loc);
    // A locale that loads but reports an empty radix character still yields ".".
    std::string separator = point != nullptr && *point != '\0' ? point : ".";
    freelocale(loc);
    return separator;
}

const std::string& DecimalSeparator() {
    // Initialised once, safely across threads, from the environment's locale; later locale changes
    // are not seen.
    static const std::string separator = DecimalSeparatorOf("");
    return separator;
}

}  // namespace tellmark
