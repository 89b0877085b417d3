/*
 * Feed collects bytes, cuts them at each CR LF and hands each command to Apply. Apply sorts a
 * command into a clear, a line write or an unknown command. DisplayText and EscapeBytes render the
 * result as readable text.
 */
#include "server/DisplayDecoder.h"

namespace tellmark {

namespace {

constexpr char kEsc = '\x1b';

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

void DisplayDecoder::Feed(std::string_view bytes) {
    pending_.append(bytes);
    std::size_t start = 0;
    for (;;) {
        std::size_t end = pending_.find("\r\n", start);
        if (end == std::string::npos)
            break;
        Apply(std::string_view(pending_).substr(start, end - start));
        start = end + 2;
    }
    // Only complete commands are removed. Since the search runs over pending_, a CR at the end of
    // one Feed and the LF that starts the next still end a command.
    pending_.erase(0, start);
}

void DisplayDecoder::Reset() {
    *this = DisplayDecoder();
}

void DisplayDecoder::Apply(std::string_view command) {
    ++commands_;
    // Only the exact clear command empties the display; any text after ESC % makes it unknown.
    if (command == "\x1b%") {
        ++clears_;
        lines_.clear();
        return;
    }
    if (command.size() >= 4 && command[0] == kEsc && command[1] == '\'' && IsDigit(command[2]) &&
        IsDigit(command[3])) {
        int line = (command[2] - '0') * 10 + (command[3] - '0');
        lines_[line] = std::string(command.substr(4));
        return;
    }
    unknown_.push_back(EscapeBytes(command));
}

std::vector<std::string> DisplayDecoder::DisplayText() const {
    std::vector<std::string> out;
    for (const auto& [number, text] : lines_) {
        std::string label = "line ";
        label += static_cast<char>('0' + number / 10);
        label += static_cast<char>('0' + number % 10);
        out.push_back(label + ": " + EscapeBytes(text));
    }
    return out;
}

std::string EscapeBytes(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case 0x1b:
                out += "\\e";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (c >= 0x20 && c < 0x7f) {
                    out += ch;
                } else {
                    out += "\\x";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xf];
                }
        }
    }
    return out;
}

}  // namespace tellmark
