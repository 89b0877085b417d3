#pragma once
#include <string>

namespace tellmark {

// The program version, four numbers joined by points, compiled in from the project version.
std::string GetVersion();

}  // namespace tellmark
