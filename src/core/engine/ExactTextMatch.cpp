/*
 * Builds the exact text comparison by appending column and value twice, once under NOCASE and once
 * under BINARY collation.
 */
#include "engine/ExactTextMatch.h"

namespace tellmark {

std::string ExactTextMatch(std::string_view column, std::string_view value) {
    std::string out;
    out.reserve(2 * (column.size() + value.size()) + 40);
    out.append(column).append(" = ").append(value).append(" COLLATE NOCASE AND ");
    out.append(column).append(" = ").append(value).append(" COLLATE BINARY");
    return out;
}

}  // namespace tellmark
