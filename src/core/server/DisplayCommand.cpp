#include "server/DisplayCommand.h"

#include <stdexcept>

namespace tellmark {

std::string DisplayCommand::Clear() {
    return std::string{kEsc, '%', '\r', '\n'};
}

std::string DisplayCommand::Line(int line, std::string_view text) {
    if (line < 0 || line > 99)
        throw std::out_of_range("display line out of range");
    std::string out;
    out.reserve(text.size() + 6);
    out += kEsc;
    out += '\'';
    out += static_cast<char>('0' + line / 10);
    out += static_cast<char>('0' + line % 10);
    out += text;
    out += "\r\n";
    return out;
}

}  // namespace tellmark
