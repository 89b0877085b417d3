#pragma once
#include <string>
#include <string_view>

namespace tellmark {

// The text enclosed in single quotes with every single quote inside doubled: O'BRIEN gives
// 'O''BRIEN'. Every SQL text built from a text value uses it. A text with NUL bytes, which SQLite
// cannot read inside quotes, gives a parenthesized text expression of the same value instead:
// "A\0B" gives ('A'||char(0)||'B'). Either way the result stands wherever a value does and
// never holds a NUL byte itself.
std::string SqlStringLiteral(std::string_view text);

}  // namespace tellmark
