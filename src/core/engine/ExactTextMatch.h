#pragma once
#include <string>
#include <string_view>

namespace tellmark {

// The WHERE terms that compare a text column with a value exactly (letter case and every byte)
// and let an index of the column serve the comparison whichever letter-case rule the index has:
// "column = value COLLATE NOCASE AND column = value COLLATE BINARY". A case-insensitive index
// finds the rows equal but for letter case and the exact term keeps the one that is equal; an
// exact index serves the exact term. value is any SQL value, usually a bound parameter
// (":Barcode"). Numbers compare by value whatever the collation: this is for text keys.
std::string ExactTextMatch(std::string_view column, std::string_view value);

}  // namespace tellmark
