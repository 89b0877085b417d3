#pragma once
// The system's messages hold their line breaks as LF CR pairs; what shows them (a message box, a
// terminal) wants plain lines.
#include <string>
#include <string_view>

namespace tellmark {

// The message with each LF CR pair turned into one LF; everything else as it is.
std::string PlainLineBreaks(std::string_view message);

// The message as plain lines for a message box or a terminal: each LF CR pair, and each CR LF pair
// (the order a few messages use), turned into one LF.
std::string PlainText(std::string_view message);

}  // namespace tellmark
