#include "importexport/NextField.h"

#include <algorithm>

namespace tellmark {

std::string_view NextField(std::string_view& rest, char delimiter, bool textHasQuotes) {
    std::string_view field;
    if (textHasQuotes && !rest.empty() && rest.front() == '"') {
        const std::size_t close = rest.find('"', 1);
        if (close == std::string_view::npos) {
            field = rest.substr(0, 1);
            rest.remove_prefix(std::min<std::size_t>(2, rest.size()));
        } else if (close + 1 < rest.size()) {
            field = rest.substr(0, close + 1);
            rest.remove_prefix(close + 2);
        } else {
            field = rest;
            rest = {};
        }
        return field;
    }
    const std::size_t end = rest.find(delimiter);
    if (end == std::string_view::npos) {
        field = rest;
        rest = {};
    } else {
        field = rest.substr(0, end);
        rest.remove_prefix(end + 1);
    }
    return field;
}

}  // namespace tellmark
