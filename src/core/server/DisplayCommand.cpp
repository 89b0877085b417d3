/*
 * Clear and Line build fresh strings from the same pieces that AppendClear, BeginLine and EndLine
 * add in place, so both ways give identical bytes.
 */
#include "server/DisplayCommand.h"

#include <stdexcept>

namespace tellmark {

std::string DisplayCommand::Clear() {
    std::string out;
    AppendClear(out);
    return out;
}

std::string DisplayCommand::Line(int line, std::string_view text) {
    std::string out;
    out.reserve(text.size() + 6);
    BeginLine(out, line);
    out += text;
    EndLine(out);
    return out;
}

void DisplayCommand::AppendClear(std::string& out) {
    out += kEsc;
    out += "%\r\n";
}

void DisplayCommand::BeginLine(std::string& out, int line) {
    if (line < 0 || line > 99)
        throw std::out_of_range("display line out of range");
    out += kEsc;
    out += '\'';
    out += static_cast<char>('0' + line / 10);
    out += static_cast<char>('0' + line % 10);
}

void DisplayCommand::EndLine(std::string& out) {
    out += "\r\n";
}

}  // namespace tellmark
