/*
 * Builds one scan-log line from the request's code, the look-up result and the unit's store name.
 */
#include "server/ScanLogLine.h"

#include "scanlog/ScanLogSelection.h"

namespace tellmark {

std::string ScanLogLine::Format(std::string_view code, const LookupResult& result,
                                const tTellmarkUnit& unit) {
    std::string line;
    // The reserve only sizes the buffer ahead of time, with 20 spare bytes for the separators and
    // the not-found text; a longer line still grows.
    line.reserve(code.size() + result.description.size() + result.secondLine.size() +
                 unit.StoreName.size() + 20);
    line += code;
    if (result.found) {
        line += ", ";
        line += result.description;
        // The second line follows the description with no separator.
        line += result.secondLine;
        line += ", ";
    } else {
        line += ", ";
        line += kItemNotFound;
        line += ", ";
    }
    line += unit.StoreName;
    return line;
}

}  // namespace tellmark
