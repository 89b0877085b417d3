#pragma once
#include <string>
#include <string_view>

namespace tellmark {

// The text enclosed in single quotes with every single quote inside doubled: O'BRIEN gives
// 'O''BRIEN'. Every SQL text built from a text value uses it. A text with NUL bytes, which SQLite
// cannot read inside quotes, gives its bytes as a blob read as a text instead: "A\0B" gives
// CAST(X'410042' AS TEXT). Either way the result stands wherever a value does, has the same
// value, and never holds a NUL byte itself.
std::string SqlStringLiteral(std::string_view text);

}  // namespace tellmark
