#pragma once
// The system's messages hold their line breaks as LF CR pairs; what shows them (a message box, a
// terminal) wants plain lines.
#include <string>
#include <string_view>

namespace tellmark {

// The message with each LF CR pair turned into one LF; everything else as it is.
std::string PlainLineBreaks(std::string_view message);

}  // namespace tellmark
