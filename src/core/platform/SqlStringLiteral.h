#pragma once
#include <string>
#include <string_view>

namespace tellmark {

// The text enclosed in single quotes with every single quote inside doubled: O'BRIEN gives
// 'O''BRIEN'. Every SQL text built from a text value uses it.
std::string SqlStringLiteral(std::string_view text);

}  // namespace tellmark
