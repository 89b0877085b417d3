/*
 * Rewrites the system's LF CR line breaks as plain LF; PlainText first collapses LF CR pairs, then
 * drops the CR of any CR LF pair.
 */
#include "app/SystemMessage.h"

namespace tellmark {

std::string PlainLineBreaks(std::string_view message) {
    std::string out;
    out.reserve(message.size());
    for (std::size_t i = 0; i < message.size(); ++i) {
        out += message[i];
        // The CR after an LF is skipped, so "a\n\rb" becomes "a\nb".
        if (message[i] == '\n' && i + 1 < message.size() && message[i + 1] == '\r')
            ++i;
    }
    return out;
}

std::string PlainText(std::string_view message) {
    const std::string lines = PlainLineBreaks(message);
    std::string out;
    out.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Only the CR is dropped and the LF is copied on the next pass. For example "\r\n\r"
        // becomes "\r\n" after PlainLineBreaks, then "\n".
        if (lines[i] == '\r' && i + 1 < lines.size() && lines[i + 1] == '\n')
            continue;
        out += lines[i];
    }
    return out;
}

}  // namespace tellmark
