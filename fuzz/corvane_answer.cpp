// Reads arbitrary bytes as a Corvane answer. Besides not crashing: an answer either reads or is
// a LookupError; no field read keeps a "|" or a blank or control character at either end; and a
// failed read leaves the outputs alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "server/PriceSource.h"
#include "sources/CorvanePriceLookup.h"

namespace {

bool Clean(const std::string& field) {
    if (field.find('|') != std::string::npos)
        return false;
    if (field.empty())
        return true;
    const auto edge = [](unsigned char c) { return c <= ' ' || c == 0x7F; };
    return !edge(static_cast<unsigned char>(field.front())) &&
           !edge(static_cast<unsigned char>(field.back()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string answer(reinterpret_cast<const char*>(data), size);
    // "|" can never be read as a field, so it marks an output as untouched.
    std::string description = "|", price = "|", salePrice = "|";
    bool onSale = false;
    try {
        const bool found =
            tellmark::ReadCorvaneAnswer(answer, description, price, onSale, salePrice);
        const bool untouched = description == "|" && price == "|" && salePrice == "|" && !onSale;
        if (!found && !untouched)
            abort();
        if (found && (!Clean(description) || !Clean(price)))
            abort();
        if (found && (onSale ? !Clean(salePrice) : salePrice != "|"))
            abort();
    } catch (const tellmark::LookupError&) {
        if (description != "|" || price != "|" || salePrice != "|" || onSale)
            abort();
    }

    // Walking the fields to the end always moves forward and ends in an error.
    std::size_t position = 1;
    for (;;) {
        const std::size_t before = position;
        try {
            const std::string field = tellmark::NextResultField(answer, position);
            if (position <= before || position > answer.size() + 1 || !Clean(field))
                abort();
        } catch (const tellmark::LookupError&) {
            if (before <= answer.size())
                abort();
            break;
        }
    }
    return 0;
}
