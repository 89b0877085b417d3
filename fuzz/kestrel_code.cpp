// The polling source's code-to-number conversion against a plain model: a regular expression for
// the accepted form and the C library's strtod (in the C locale) for the value. Every number it
// accepts also gives a code text for the query: integral codes below 10^15 as their digits and
// ".0".
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

    const std::string codeText = tellmark::KestrelCodeText(*parsed);
    if (codeText.size() < 3 || codeText.compare(codeText.size() - 2, 2, ".0") != 0)
        std::abort();
    if (std::trunc(*parsed) == *parsed && std::fabs(*parsed) < 1e15) {
        const std::string digits = codeText.substr(0, codeText.size() - 2);
        if (digits.find_first_not_of("-0123456789") != std::string::npos ||
            std::strtod(digits.c_str(), nullptr) != *parsed)
            std::abort();
    }
    return 0;
}
