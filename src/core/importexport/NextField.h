#pragma once
// Splitting one line of a delimited item file into its fields.
#include <string_view>

namespace tellmark {

// Takes the next field off the front of rest and returns it; the field and the delimiter after
// it are removed from rest. An empty rest gives an empty field.
//
// With textHasQuotes, a rest that begins with a double quote is a quoted field, which ends at the
// next double quote: the field is the text from the opening through the closing quote, both
// included, and the one character after the closing quote is taken to be the delimiter without
// being looked at. A closing quote that is the last character leaves rest empty. Without a
// closing quote the field is the opening quote alone, and the opening quote and the character
// after it are removed. A double quote inside a quoted field cannot be escaped.
//
// Otherwise the field ends at the first delimiter, or is the whole rest when there is none.
// The field is a view of rest's text, which is UTF-8: a character is a whole UTF-8 sequence.
std::string_view NextField(std::string_view& rest, char delimiter, bool textHasQuotes);

}  // namespace tellmark
