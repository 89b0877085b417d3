/*
 * Holds the fixed table of symbology names and NQuire code-ids, and looks entries up either by
 * name or by the code-id a scanned code starts with.
 */
#include "server/NQuireCodeId.h"

#include "platform/AsciiCase.h"

namespace tellmark {

const std::vector<NQuireCodeId::Symbology>& NQuireCodeId::Symbologies() {
    // A function-local static built on the first call, so the pointers that Find returns stay
    // valid.
    static const std::vector<Symbology> table = {
        {"upca", "A"},    {"ean13", "F"},   {"ean8", "FF"},   {"upce", "E"},  {"code128", "#"},
        {"gs1-128", "P"}, {"code39", "*"},  {"codabar", "%"}, {"i2of5", "i"}, {"code93", "c"},
        {"itf14", "q"},   {"databar", "R"}, {"isbn", "B"},    {"qr", "s"},    {"datamatrix", "u"},
        {"pdf417", "r"},  {"aztec", "z"},
    };
    return table;
}

const NQuireCodeId::Symbology* NQuireCodeId::Find(std::string_view name) {
    for (const Symbology& s : Symbologies())
        if (EqualNoCase(s.name, name))
            return &s;
    return nullptr;
}

std::string_view NQuireCodeId::Strip(std::string_view code) {
    std::size_t longest = 0;
    for (const Symbology& s : Symbologies())
        if (s.codeId.size() > longest && code.starts_with(s.codeId))
            longest = s.codeId.size();
    return code.substr(longest);
}

}  // namespace tellmark
