// The polling source's code-to-number conversion against a plain model: a regular expression for
// the accepted form and the C library's strtod (in the C locale) for the value. Every whole number
// below 10^15 that it accepts is the value that the query compares; any other number has none.
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "sources/KestrelPriceLookup.h"
#include "sources/KestrelPriceSource.h"

namespace {

const std::regex& Form() {
    static const std::regex form(R"( *[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)? *)");
    return form;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 256)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<double> parsed = tellmark::ParseKestrelCode(text);

    const bool wellFormed = std::regex_match(text, Form());
    if (!wellFormed) {
        if (parsed)
            std::abort();
        return 0;
    }
    errno = 0;
    const double model = std::strtod(text.c_str(), nullptr);
    const bool outOfRange = errno == ERANGE || !std::isfinite(model);
    if (parsed) {
        if (!std::isfinite(*parsed))
            std::abort();
        if (!outOfRange && *parsed != model)
            std::abort();
    } else if (!outOfRange) {
        std::abort();
    }
    if (!parsed)
        return 0;

    // A whole number below 10^15 is looked up as itself; any other gives a code text that is no
    // number, and is never found.
    const std::optional<double> value = tellmark::KestrelCodeValue(*parsed);
    const bool whole = std::trunc(*parsed) == *parsed && std::fabs(*parsed) < 1e15;
    if (value.has_value() != whole || (value && *value != *parsed))
        std::abort();
    return 0;
}
